#pragma once
// Disk images for the file-system tests and figures, built byte by byte from
// the layouts.
#include "support/Files.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace qxtest
{
class CImageBuilder
{
public:
    explicit CImageBuilder(size_t size = 819200) : m_data(size, 0) {}

    CImageBuilder& PutByte(size_t offset, uint8_t value)
    {
        m_data.at(offset) = value;
        return *this;
    }
    CImageBuilder& PutWord(size_t offset, uint16_t value)
    {
        PutByte(offset, static_cast<uint8_t>(value));
        return PutByte(offset + 1, static_cast<uint8_t>(value >> 8));
    }
    CImageBuilder& PutDword(size_t offset, uint32_t value)
    {
        PutWord(offset, static_cast<uint16_t>(value));
        return PutWord(offset + 2, static_cast<uint16_t>(value >> 16));
    }
    CImageBuilder& PutBytes(size_t offset, const void* bytes, size_t count)
    {
        if (offset + count > m_data.size())
            throw std::out_of_range("CImageBuilder");
        std::memcpy(m_data.data() + offset, bytes, count);
        return *this;
    }
    CImageBuilder& PutBytes(size_t offset, const std::vector<uint8_t>& bytes)
    {
        return PutBytes(offset, bytes.data(), bytes.size());
    }
    CImageBuilder& PutBytes(size_t offset, std::initializer_list<uint8_t> bytes)
    {
        return PutBytes(offset, std::vector<uint8_t>(bytes));
    }
    CImageBuilder& PutText(size_t offset, const std::string& text)
    {
        return PutBytes(offset, text.data(), text.size());
    }
    CImageBuilder& Fill(size_t offset, size_t count, uint8_t value)
    {
        if (offset + count > m_data.size())
            throw std::out_of_range("CImageBuilder");
        std::memset(m_data.data() + offset, value, count);
        return *this;
    }
    // A MicroDOS-family record: status, directory, 14 name bytes (padded with blanks), words.
    CImageBuilder& PutRecord(size_t offset, uint8_t status, uint8_t dir, const std::string& name,
                             uint16_t start, uint16_t blocks, uint16_t address, uint16_t length)
    {
        PutByte(offset, status).PutByte(offset + 1, dir);
        std::string padded = name.substr(0, 14);
        padded.resize(14, ' ');
        PutText(offset + 2, padded);
        return PutWord(offset + 16, start)
            .PutWord(offset + 18, blocks)
            .PutWord(offset + 20, address)
            .PutWord(offset + 22, length);
    }
    // Places a whole inner disk at the offset.
    CImageBuilder& Nest(size_t offset, const CImageBuilder& inner) { return PutBytes(offset, inner.m_data); }

    std::vector<uint8_t>& Bytes() { return m_data; }
    const std::vector<uint8_t>& Bytes() const { return m_data; }
    size_t Size() const { return m_data.size(); }

    void WriteTo(const std::filesystem::path& path) const { WriteFile(path, m_data); }

private:
    std::vector<uint8_t> m_data;
};

// A formatted, empty ANDOS disk: 80 tracks, 2 heads, 10 sectors, 4 sectors per cluster,
// 2 FATs of 2 sectors, 112 root entries.
inline CImageBuilder MakeAndosImage(const char* oemName = "ANDOS ")
{
    CImageBuilder d(819200);
    d.PutBytes(0, {0xEB, 0x3C, 0x90}).PutText(3, " ").PutText(4, oemName).PutText(10, " ");
    d.PutWord(0x0B, 512).PutByte(0x0D, 4).PutWord(0x0E, 1).PutByte(0x10, 2).PutWord(0x11, 112);
    d.PutWord(0x13, 1600).PutByte(0x15, 0xF9).PutWord(0x16, 2).PutWord(0x18, 10).PutWord(0x1A, 2);
    d.PutByte(0x26, 0x29).PutText(0x2B, "NO NAME    ").PutText(0x36, "FAT12   ").PutWord(0x1FE, 0xAA55);
    d.PutBytes(512, {0xF9, 0xFF, 0xFF}).PutBytes(1536, {0xF9, 0xFF, 0xFF});
    return d;
}
} // namespace qxtest
