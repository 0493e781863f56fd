#pragma once
// The LZW variant of packed tape files. Codes 0-255 are single bytes, 256 is never
// used, new strings get 257 upwards; when a string is to be added while the next
// code is already 65000, the dictionary goes back to its single bytes and that
// string is not added. The encoder ends every input with the pending string and
// then the last byte as two codes, so the last string it adds may repeat one.
#include <cstddef>
#include <cstdint>
#include <vector>

class CLzwCoder
{
public:
    static constexpr uint32_t kFirstCode = 257;
    static constexpr uint32_t kCodeLimit = 65000;
    static constexpr uint16_t kNone = 0xFFFF;

    CLzwCoder() = default;
    CLzwCoder(const CLzwCoder&) = delete;
    CLzwCoder& operator=(const CLzwCoder&) = delete;

    // The codes of the bytes (none for no bytes). The encoder's table, 256 child
    // codes per string (33 MB), is allocated on the first call and kept; it may
    // throw std::bad_alloc. The encoder and the decoder keep apart tables, so
    // one coder may pack and unpack in any order.
    std::vector<uint16_t> Encode(const uint8_t* data, size_t size);

    // Decodes into out[0 .. capacity); produced gets the byte count. False for a
    // code the dictionary does not hold yet (256 included) or for output that
    // would pass the capacity.
    [[nodiscard]] bool Decode(const uint16_t* codes, size_t count, uint8_t* out, size_t capacity,
                              size_t& produced);

    // The most bytes count codes can decode to: each code's string is at most one
    // byte longer than the one before it, and none is longer than the dictionary.
    static uint64_t MaxDecodedSize(uint64_t count);

    // How many times the dictionary went back to its single bytes in the last call.
    size_t GetResetCount() const { return m_nResets; }

private:
    void ResetEncoder();

    // Encoder: the links from each string to its one-byte-longer strings, and per
    // code the link that made it (its reset clears exactly those links).
    std::vector<uint16_t> m_Children; // kCodeLimit x 256, kNone for no string
    std::vector<uint16_t> m_Prefix;   // per code: the string without its last byte
    std::vector<uint8_t> m_Last;      // per code: its last byte
    uint32_t m_nNextCode = kFirstCode;
    // Decoder: per code its prefix, last byte, first byte and length.
    std::vector<uint16_t> m_DecodePrefix;
    std::vector<uint8_t> m_DecodeLast;
    std::vector<uint8_t> m_DecodeFirst;
    std::vector<uint16_t> m_DecodeLength;
    size_t m_nResets = 0;
};
