/*
 * Gives the fuzz targets temporary files, seed output and silent message boxes. The scratch folder
 * is made on first use and kept by a function-local static, so every helper that needs it sees the
 * same path for the life of the process. Writing a scratch file under a name already used replaces
 * the earlier contents. When the environment asks for seeds, the process writes them and exits
 * before any fuzzing.
 */
#include "FuzzSupport.h"

#include "common/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <system_error>
#include <unistd.h>

namespace qxfuzz
{
namespace
{
class CScratchFolder
{
public:
    CScratchFolder()
    {
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        // The directory may exist and still refuse writes, so both are tested before the system's
        // temporary folder is chosen instead.
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, ec) && ::access("/dev/shm", W_OK) == 0
                ? shm
                : std::filesystem::temp_directory_path();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer. If it
        // fails, the path stays empty and the destructor removes nothing.
        std::string pattern = (base / "qxfuzz-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
            m_strPath = std::string(made) + "/";
    }
    ~CScratchFolder()
    {
        std::error_code ec;
        if (!m_strPath.empty())
            std::filesystem::remove_all(m_strPath, ec);
    }
    std::string m_strPath;
};

class CSilentMessageBoxHost : public CMessageBoxHost
{
public:
    int Show(const std::string&, unsigned flags) override { return DefaultMessageBoxAnswer(flags); }
};
} // namespace

const std::string& ScratchFolder()
{
    static CScratchFolder folder;
    return folder.m_strPath;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = ScratchFolder() + name;
    // The stream closes on return, so the data is flushed before the caller opens the path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

std::string WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    return WriteScratchFile(name, bytes.data(), bytes.size());
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // Opening at the end makes tellg give the size. A file that cannot be opened gives the same
    // empty result as an empty file.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that comes up short leaves only the bytes that arrived, without a tail of zeros.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

bool WriteSeeds(const std::string& folder, const std::vector<std::vector<uint8_t>>& seeds)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (size_t i = 0; i < seeds.size(); i++)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / ("seed-" + std::to_string(i));
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seeds[i].data()),
                  static_cast<std::streamsize>(seeds[i].size()));
        if (!out)
            return false;
    }
    return true;
}

void WriteSeedsWhenAsked(std::vector<std::vector<uint8_t>> (*seeds)())
{
    const char* folder = std::getenv("QX_FUZZ_WRITE_SEEDS");
    if (!folder || !*folder)
        return;
    const std::vector<std::vector<uint8_t>> made = seeds();
    const bool ok = WriteSeeds(folder, made);
    std::printf("%zu seeds written to %s\n", made.size(), folder);
    // exit runs static destructors, so the scratch folder that making the seeds may have created
    // is removed too.
    std::exit(ok ? 0 : 1);
}

void ClearScratchFolder()
{
    std::error_code ec;
    // Only the entries go. The folder itself must stay, because ScratchFolder keeps returning the
    // same path.
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

void QuietMessageBoxes()
{
    static CSilentMessageBoxHost host;
    // A host that is already set is kept. The static one outlives this call, so the stored pointer
    // stays valid.
    if (GetMessageBoxHost() == nullptr)
        SetMessageBoxHost(&host);
}
} // namespace qxfuzz
