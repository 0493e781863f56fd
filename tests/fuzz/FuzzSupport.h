#pragma once
// What the fuzz targets share: a scratch folder of their own for the files the
// readers under test open, reading files back, and a message-box host that
// answers every box of the core with its default button, silently.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxfuzz
{
// A folder of this process (in memory where the system has one), ending in "/",
// removed with everything in it when the process ends normally.
const std::string& ScratchFolder();
// Writes the bytes to the scratch file of that name and returns its path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
std::string WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Empties the scratch folder (what an earlier input left).
void ClearScratchFolder();
// Writes each seed to folder as seed-0, seed-1, ... (the folder is made).
bool WriteSeeds(const std::string& folder, const std::vector<std::vector<uint8_t>>& seeds);
// A libFuzzer program started with QX_FUZZ_WRITE_SEEDS=<folder> in its
// environment writes its seeds there and ends, so the fuzz build needs no
// program of its own to make them.
void WriteSeedsWhenAsked(std::vector<std::vector<uint8_t>> (*seeds)());

// Installs, once, the silent host for the core's message boxes.
void QuietMessageBoxes();

// Input taken apart from the front: values first, the rest as a block.
class CFuzzInput
{
public:
    CFuzzInput(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    uint8_t Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
    uint16_t Word()
    {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    const uint8_t* Rest() const { return m_pData + m_nPos; }
    size_t RestSize() const { return m_nSize - m_nPos; }
    std::vector<uint8_t> RestBytes() const { return std::vector<uint8_t>(Rest(), Rest() + RestSize()); }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// Seeds: appends the bytes of value to a seed, little-endian.
inline void PutLE16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
} // namespace qxfuzz
