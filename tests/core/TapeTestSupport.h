#pragma once
// Shared pieces of the state-container and tape tests: a temporary folder, whole
// file reads and writes, a guard that puts g_Config back, and running a tool.
#include "settings/Config.h"
#include "state/MSFManager.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qxtape
{
class CTempFolder : public qxtest::CTempFolder
{
public:
    CTempFolder() : qxtest::CTempFolder("qxtape") {}
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that differ from block to block and from offset to offset.
inline std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

// Puts back every g_Config value a state file can hold.
class CConfigGuard
{
public:
    CConfigGuard() { CMSFManager::TakeConfigSnapshot(m_Saved); }
    ~CConfigGuard()
    {
        CMSFManager::ApplyConfigSnapshot(m_Saved);
        std::string* folders[] = {
            &g_Config.m_strProgramDir,   &g_Config.m_strToolsDir, &g_Config.m_strMemoryDir,
            &g_Config.m_strUserSavesDir, &g_Config.m_strTapesDir, &g_Config.m_strScriptsDir,
            &g_Config.m_strRomDir,       &g_Config.m_strImgDir,   &g_Config.m_strScreenshotsDir};
        for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kFolderCount; i++)
            *folders[i] = m_Saved.strFolders[i];
        for (int i = 0; i < 4; i++)
            g_Config.m_strDrives[i] = m_Saved.strDrives[i];
        g_Config.m_strHdd[0] = m_Saved.strDrives[4];
        g_Config.m_strHdd[1] = m_Saved.strDrives[5];
    }
    CConfigGuard(const CConfigGuard&) = delete;
    CConfigGuard& operator=(const CConfigGuard&) = delete;

private:
    MSF_CONFIG_SNAPSHOT m_Saved;
};

// Runs a shell command and returns its standard output; false when it failed.
inline bool RunCommand(const std::string& command, std::string& output)
{
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    output.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    return ::pclose(pipe) == 0;
}
} // namespace qxtape
