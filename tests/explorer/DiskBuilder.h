/*
 * Builds disk images in memory for tests and supplies the files and folders they are written to. A
 * DiskBuilder starts as zero bytes of a fixed size; its put calls overwrite bytes at absolute
 * offsets and return the builder, so they chain and a later call wins where two overlap. writeTo
 * then stores the result, usually under a TempDir, which must outlive every use of the path. The
 * free functions give a formatted ANDOS disk to start from, whole-file reading and writing, and
 * repeatable test data.
 */
#pragma once
// Fixture images for the file-system tests, built byte by byte from the layouts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

class DiskBuilder
{
public:
    explicit DiskBuilder(size_t size = 819200) : m_data(size, 0) {}

    DiskBuilder& putByte(size_t offset, uint8_t value)
    {
        // at() throws std::out_of_range past the end, so a wrong offset stops the test instead of
        // growing the image.
        m_data.at(offset) = value;
        return *this;
    }
    DiskBuilder& putWord(size_t offset, uint16_t value)
    {
        // Low byte first, whatever the host's byte order: 0x1234 at offset 10 gives 0x34 at 10 and
        // 0x12 at 11.
        putByte(offset, static_cast<uint8_t>(value));
        return putByte(offset + 1, static_cast<uint8_t>(value >> 8));
    }
    DiskBuilder& putDword(size_t offset, uint32_t value)
    {
        // The low word comes first as well, so 0x11223344 is stored as 44 33 22 11.
        putWord(offset, static_cast<uint16_t>(value));
        return putWord(offset + 2, static_cast<uint16_t>(value >> 16));
    }
    DiskBuilder& putBytes(size_t offset, const void* bytes, size_t count)
    {
        // The range is checked before the copy, whereas putWord at the last byte stores its low
        // byte and then throws.
        if (offset + count > m_data.size())
            throw std::out_of_range("DiskBuilder");
        std::memcpy(m_data.data() + offset, bytes, count);
        return *this;
    }
    DiskBuilder& putText(size_t offset, const std::string& text)
    {
        // Neither a terminator nor padding is written, so callers pass the blanks a fixed-width
        // field needs.
        return putBytes(offset, text.data(), text.size());
    }
    DiskBuilder& putBytes(size_t offset, std::initializer_list<uint8_t> bytes)
    {
        std::vector<uint8_t> v(bytes);
        return putBytes(offset, v.data(), v.size());
    }
    DiskBuilder& fill(size_t offset, size_t count, uint8_t value)
    {
        if (offset + count > m_data.size())
            throw std::out_of_range("DiskBuilder");
        std::memset(m_data.data() + offset, value, count);
        return *this;
    }
    // A MicroDOS-family record: status, directory, 14 name bytes (padded with blanks), words.
    DiskBuilder& putRecord(size_t offset, uint8_t status, uint8_t dir, const std::string& name,
                           uint16_t start, uint16_t blocks, uint16_t address, uint16_t length)
    {
        // The record takes 24 bytes: status at 0, directory at 1, name at 2 to 15 and four words
        // from 16 to 23. The next record in a table therefore starts at offset + 24.
        putByte(offset, status).putByte(offset + 1, dir);
        // Cutting first and padding after makes the name exactly 14 bytes: "F0.TXT" gets 8 blanks,
        // and a longer name loses its end.
        std::string padded = name.substr(0, 14);
        padded.resize(14, ' ');
        putText(offset + 2, padded);
        return putWord(offset + 16, start)
            .putWord(offset + 18, blocks)
            .putWord(offset + 20, address)
            .putWord(offset + 22, length);
    }
    // Places a whole inner disk at the offset.
    DiskBuilder& nest(size_t offset, const DiskBuilder& inner)
    {
        // The bytes are copied, so later changes to the inner disk do not show in the outer one.
        return putBytes(offset, inner.m_data.data(), inner.m_data.size());
    }

    std::vector<uint8_t>& data() { return m_data; }
    const std::vector<uint8_t>& data() const { return m_data; }
    size_t size() const { return m_data.size(); }

    void writeTo(const std::filesystem::path& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(m_data.data()), static_cast<std::streamsize>(m_data.size()));
    }

private:
    std::vector<uint8_t> m_data;
};

// A formatted, empty ANDOS disk: 80 tracks, 2 heads, 10 sectors, 4 sectors per cluster,
// 2 FATs of 2 sectors, 112 root entries.
inline DiskBuilder MakeAndosDisk(const char* oemName = "ANDOS ")
{
    // 80 * 2 * 10 sectors of 512 bytes make 819200, which must agree with the 1600 sectors entered
    // at 0x13.
    DiskBuilder d(819200);
    // The OEM field is bytes 3 to 10: a blank, six characters of name, a blank. A shorter name
    // needs its own padding, as in "ANDOS ", or zero bytes remain.
    d.putBytes(0, {0xEB, 0x3C, 0x90}).putText(3, " ").putText(4, oemName).putText(10, " ");
    d.putWord(0x0B, 512).putByte(0x0D, 4).putWord(0x0E, 1).putByte(0x10, 2).putWord(0x11, 112);
    d.putWord(0x13, 1600).putByte(0x15, 0xF9).putWord(0x16, 2).putWord(0x18, 10).putWord(0x1A, 2);
    d.putByte(0x26, 0x29).putText(0x2B, "NO NAME    ").putText(0x36, "FAT12   ").putWord(0x1FE, 0xAA55);
    // The FATs start at sector 1 and, two sectors on, at sector 3. Each begins with the media byte
    // from 0x15 and fills the two reserved 12-bit entries; the zeros after them mean free
    // clusters.
    d.putBytes(512, {0xF9, 0xFF, 0xFF}).putBytes(1536, {0xF9, 0xFF, 0xFF});
    return d;
}

inline std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> v(count);
    // The same seed always gives the same bytes, and a shorter run is the beginning of a longer
    // one. Unsigned arithmetic wraps by definition, so the result does not depend on the platform.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v)
    {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest one merely alternates.
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// A private folder removed with everything in it when the test ends.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qxfs-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy
        // of the pattern.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            throw std::runtime_error("mkdtemp");
        m_path = name.data();
    }
    ~TempDir()
    {
        std::error_code ec;
        // A test may have taken write permission from the folder, which would stop its entries
        // from being removed. The error_code forms keep a failure here from throwing out of the
        // destructor.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};
