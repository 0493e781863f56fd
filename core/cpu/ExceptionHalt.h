#pragma once
// Thrown by the board's protected accesses when an address is missing or
// read-only. The frame routine catches it around each instruction and turns it
// into the processor's bus error.
#include <cstdint>
#include <string>

class CExceptionHalt
{
public:
    CExceptionHalt(int32_t address, std::string reason) : m_nAddress(address), m_strReason(std::move(reason))
    {
    }

    int32_t m_nAddress;      // the 16-bit address whose access failed (even for words)
    std::string m_strReason; // "Can't read this address." or "Can't write this address."
};

inline constexpr const char* QX_CANT_READ = "Can't read this address.";
inline constexpr const char* QX_CANT_WRITE = "Can't write this address.";
