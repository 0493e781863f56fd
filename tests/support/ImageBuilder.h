/*
 * Builds disk images in memory at a size fixed on construction and hands them over as bytes or as
 * a file. The builder's put calls return the builder, so they chain, and they throw when data
 * would pass the end instead of growing the image. MakeAndosImage uses them to lay down a boot
 * sector and the start of two FATs, and CAndosDisk adds file allocation, directory entries and
 * contents on top. Those three parts are written separately, so a test must itself make an entry's
 * first cluster and length agree with the chain and the data.
 */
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
        // at() throws std::out_of_range for an offset past the end; the word and dword writers get
        // their bounds check from here.
        m_data.at(offset) = value;
        return *this;
    }
    CImageBuilder& PutWord(size_t offset, uint16_t value)
    {
        // Low byte first, whatever the host's byte order: 0xAA55 is stored as 55 AA.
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
        // Checked before copying, so a block that doesn't fit leaves the image untouched.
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
        // The explicit vector selects the vector overload; passing the list on as it is would call
        // this same function again.
        return PutBytes(offset, std::vector<uint8_t>(bytes));
    }
    CImageBuilder& PutText(size_t offset, const std::string& text)
    {
        // Writes the characters alone, with no terminating zero and no padding; fixed-width fields
        // must be padded by the caller.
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
        // A longer name is cut to 14 characters and a shorter one filled up, so the field always
        // covers offsets 2 to 15 and the four words after it end the record at 24 bytes.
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
    // The six-character default name fills bytes 4 to 9 between two blanks. A longer name is cut
    // off by the writes that follow, at byte 10 and from 0x0B on.
    d.PutBytes(0, {0xEB, 0x3C, 0x90}).PutText(3, " ").PutText(4, oemName).PutText(10, " ");
    d.PutWord(0x0B, 512).PutByte(0x0D, 4).PutWord(0x0E, 1).PutByte(0x10, 2).PutWord(0x11, 112);
    // 1600 sectors are 80 tracks x 2 heads x 10 sectors, and at 512 bytes each they give the
    // 819200 bytes allocated above.
    d.PutWord(0x13, 1600).PutByte(0x15, 0xF9).PutWord(0x16, 2).PutWord(0x18, 10).PutWord(0x1A, 2);
    d.PutByte(0x26, 0x29).PutText(0x2B, "NO NAME    ").PutText(0x36, "FAT12   ").PutWord(0x1FE, 0xAA55);
    // FAT entries 0 and 1 are reserved and take these three bytes; the rest stay zero, which marks
    // the clusters from 2 on as free.
    d.PutBytes(512, {0xF9, 0xFF, 0xFF}).PutBytes(1536, {0xF9, 0xFF, 0xFF});
    return d;
}
// An ANDOS disk of MakeAndosImage whose FAT (both copies), root and clusters a test sets
// by hand.
struct CAndosDisk
{
    // Follows from the boot sector's values: one boot sector of 512 bytes, two FATs of 1024 each,
    // then 112 root entries x 32 = 3584 bytes, so data starts at 2560 + 3584 = 6144. Change them
    // together with MakeAndosImage.
    static constexpr size_t kFat1 = 512, kFat2 = 1536, kRoot = 2560, kData = 6144, kCluster = 2048;
    CImageBuilder disk;

    explicit CAndosDisk(const char* oemName = "ANDOS ") : disk(MakeAndosImage(oemName)) {}
    // Stores one 12-bit entry in both FAT copies, keeping them equal. The value must lie within 0
    // to 0xFFF, since for an even n higher bits would reach the neighbouring entry.
    void setFat(int n, int value)
    {
        for (size_t fat : {kFat1, kFat2})
        {
            // Two entries share three bytes: entry 2 starts at byte 3 of the FAT and entry 3 at
            // byte 4, in the middle of entry 2's last byte.
            size_t at = fat + static_cast<size_t>(n) * 3 / 2;
            uint16_t w = static_cast<uint16_t>(disk.Bytes()[at] | (disk.Bytes()[at + 1] << 8));
            // An odd entry takes the upper 12 bits of the word and an even one the lower 12; the
            // other four bits belong to the neighbour and are kept.
            w = (n & 1) ? static_cast<uint16_t>((value << 4) | (w & 0xF))
                        : static_cast<uint16_t>((w & 0xF000) | value);
            disk.PutWord(at, w);
        }
    }
    void chain(std::vector<int> clusters)
    {
        // {2, 3, 5} links 2 to 3 and 3 to 5, and marks 5 with 0xFFF as the end of the chain. An
        // empty list changes nothing.
        for (size_t i = 0; i < clusters.size(); i++)
            setFat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0xFFF);
    }
    void entry(int index, const std::string& name, const std::string& ext, uint8_t own, uint8_t parent,
               uint16_t load, uint16_t date, uint16_t cluster, uint32_t length)
    {
        // Index runs from 0 to 111; entry 112 would land on the first data cluster.
        size_t at = kRoot + static_cast<size_t>(index) * 32;
        std::string n = name, e = ext;
        n.resize(8, ' ');
        e.resize(3, ' ');
        disk.PutText(at, n).PutText(at + 8, e).PutByte(at + 0x14, own).PutByte(at + 0x15, parent);
        disk.PutWord(at + 0x16, load)
            .PutWord(at + 0x18, date)
            .PutWord(at + 0x1A, cluster)
            .PutDword(at + 0x1C, length);
    }
    // Data clusters are numbered from 2, so cluster 2 is at 6144 and cluster 3 at 8192. The last
    // that fits the image is 398.
    static size_t ClusterOffset(int n) { return kData + static_cast<size_t>(n - 2) * kCluster; }
    void cluster(int n, const std::vector<uint8_t>& bytes, size_t offset = 0)
    {
        // Only the image's end limits the copy: bytes beyond 2048 run on into the next cluster by
        // number, whatever the chain says.
        disk.PutBytes(ClusterOffset(n) + offset, bytes.data(), bytes.size());
    }
};
} // namespace qxtest
