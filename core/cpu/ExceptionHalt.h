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
    std::string m_strReason; // QX_CANT_READ or QX_CANT_WRITE, in the UI's language
};

inline constexpr const char* QX_CANT_READ = "Адрес недоступен для чтения.";
inline constexpr const char* QX_CANT_WRITE = "Адрес недоступен для записи.";
