/*
 * Packs bytes into 16-bit LZW codes and unpacks them, the decoder rebuilding the encoder's
 * dictionary from the codes alone. Encode walks a trie of child codes and emits a code where the
 * walk ends; Decode runs one step behind, adding the string of the previous code when the next one
 * arrives. Both have to add, skip and reset at the same codes, so a change to one side needs its
 * mirror in the other.
 */
#include "tape/LzwCoder.h"

#include <algorithm>

void CLzwCoder::ResetEncoder()
{
    // Only the links made since the last reset point anywhere; clearing those
    // leaves every child table empty again without touching all 33 MB.
    for (uint32_t code = kFirstCode; code < m_nNextCode; code++)
        m_Children[size_t{m_Prefix[code]} * 256 + m_Last[code]] = kNone;
    m_nNextCode = kFirstCode;
}

std::vector<uint16_t> CLzwCoder::Encode(const uint8_t* data, size_t size)
{
    std::vector<uint16_t> codes;
    m_nResets = 0;
    if (size == 0)
        return codes;
    if (m_Children.empty())
    {
        m_Children.assign(size_t{kCodeLimit} * 256, kNone);
        m_Prefix.assign(kCodeLimit, 0);
        m_Last.assign(kCodeLimit, 0);
        m_nNextCode = kFirstCode;
    }
    else
        ResetEncoder();
    codes.reserve(size / 2 + 16);

    uint32_t w = kNone;
    for (size_t i = 0; i < size; i++)
    {
        const uint8_t b = data[i];
        const uint32_t c = w == kNone ? b : m_Children[size_t{w} * 256 + b];
        // The last byte ends the walk even when the longer string is known, so the pending string
        // and that byte go out apart. AAAA gives 65, 257, 65: the first A, AA as the new code 257,
        // then the last A.
        if (c != kNone && i != size - 1)
        {
            w = c;
            continue;
        }
        if (w != kNone)
        {
            codes.push_back(static_cast<uint16_t>(w));
            if (m_nNextCode >= kCodeLimit)
            {
                ResetEncoder();
                m_nResets++;
            }
            else
            {
                uint16_t& child = m_Children[size_t{w} * 256 + b];
                // On the last byte the string may be there already. Its first code is kept, but a
                // new number is used up all the same, because the decoder adds an entry here too.
                if (child == kNone)
                    child = static_cast<uint16_t>(m_nNextCode);
                m_Prefix[m_nNextCode] = static_cast<uint16_t>(w);
                m_Last[m_nNextCode] = b;
                m_nNextCode++;
            }
        }
        w = b;
    }
    codes.push_back(data[size - 1]);
    return codes;
}

uint64_t CLzwCoder::MaxDecodedSize(uint64_t count)
{
    // The i-th code (from 0) is at most i + 1 bytes, and at most kCodeLimit.
    const uint64_t growing = std::min<uint64_t>(count, kCodeLimit);
    return growing * (growing + 1) / 2 + (count - growing) * kCodeLimit;
}

bool CLzwCoder::Decode(const uint16_t* codes, size_t count, uint8_t* out, size_t capacity, size_t& produced)
{
    produced = 0;
    m_nResets = 0;
    if (count == 0)
        return true;
    if (m_DecodeLength.empty())
    {
        m_DecodePrefix.assign(kCodeLimit, 0);
        m_DecodeLast.assign(kCodeLimit, 0);
        m_DecodeFirst.assign(kCodeLimit, 0);
        m_DecodeLength.assign(kCodeLimit, 0);
    }
    for (uint32_t b = 0; b < 256; b++)
    {
        m_DecodeFirst[b] = static_cast<uint8_t>(b);
        m_DecodeLength[b] = 1;
    }
    uint32_t next = kFirstCode;
    uint32_t previous = kNone;
    size_t position = 0;
    for (size_t i = 0; i < count; i++)
    {
        const uint32_t code = codes[i];
        if (previous != kNone)
        {
            // The string the encoder added after the previous code: the previous
            // string and the first byte of this one.
            if (next >= kCodeLimit)
            {
                next = kFirstCode; // the addition that resets is dropped
                m_nResets++;
            }
            else
            {
                uint8_t first;
                if (code < 256)
                    first = static_cast<uint8_t>(code);
                else if (code >= kFirstCode && code < next)
                    first = m_DecodeFirst[code];
                else if (code == next)
                    first = m_DecodeFirst[previous]; // defined by this very step
                else
                    return false;
                m_DecodePrefix[next] = static_cast<uint16_t>(previous);
                m_DecodeLast[next] = first;
                m_DecodeFirst[next] = m_DecodeFirst[previous];
                m_DecodeLength[next] = static_cast<uint16_t>(m_DecodeLength[previous] + 1);
                next++;
            }
        }
        // After a reset only single bytes pass, and the same goes for the first code of the input.
        // Entries left from before the reset or from an earlier call stay in the tables, and this
        // check keeps them from being expanded.
        if (code == 256 || code >= next)
            return false;
        const size_t length = m_DecodeLength[code];
        if (length > capacity - position)
            return false;
        // The prefix links run from the last byte to the first, so the string is filled in from
        // its end; what remains in p is a single-byte code, the first byte.
        uint32_t p = code;
        for (size_t k = length; k-- > 1;)
        {
            out[position + k] = m_DecodeLast[p];
            p = m_DecodePrefix[p];
        }
        out[position] = static_cast<uint8_t>(p);
        position += length;
        previous = code;
    }
    produced = position;
    return true;
}
