/*
 * Converts between byte buffers and host integers or doubles by shifting bytes one at a time, so
 * the pointer needs no alignment. The 64-bit functions are built from the 32-bit ones, and the
 * double functions from the 64-bit ones. The caller must provide as many bytes as the value is
 * wide.
 */
#pragma once
// Little-endian words of the emulator's files, independent of the host's byte order.
#include <cstdint>
#include <cstring>

inline uint16_t GetLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t GetLE32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a byte of 0x80 or more shifted by 24
    // would reach the sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline int32_t GetLE32Signed(const uint8_t* p)
{
    return static_cast<int32_t>(GetLE32(p));
}

inline uint64_t GetLE64(const uint8_t* p)
{
    return uint64_t{GetLE32(p)} | (uint64_t{GetLE32(p + 4)} << 32);
}

inline void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void PutLE64(uint8_t* p, uint64_t v)
{
    PutLE32(p, static_cast<uint32_t>(v));
    PutLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

// An IEEE binary64 value as its eight bytes.
inline double GetLEDouble(const uint8_t* p)
{
    const uint64_t bits = GetLE64(p);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline void PutLEDouble(uint8_t* p, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    PutLE64(p, bits);
}
