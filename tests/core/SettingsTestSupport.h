#pragma once
// Shared pieces of the settings and text-helper tests: a temporary folder, whole
// file reads and writes, a message-box host that records, and Python for the
// oracle tests.
#include "common/MessageBox.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class CSettingsTempFolder : public qxtest::CTempFolder
{
public:
    CSettingsTempFolder() : qxtest::CTempFolder("qxsettings") {}
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lines joined with CR LF, each line ended.
inline std::string CrLfLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

class CRecordingMessageBoxHost : public CMessageBoxHost
{
public:
    CRecordingMessageBoxHost() { SetMessageBoxHost(this); }
    ~CRecordingMessageBoxHost() override { SetMessageBoxHost(nullptr); }
    int Show(const std::string& text, unsigned flags) override
    {
        m_Boxes.emplace_back(text, flags);
        return DefaultMessageBoxAnswer(flags);
    }
    std::vector<std::pair<std::string, unsigned>> m_Boxes;
};

// Runs the Python script (written into the folder) and returns what it printed;
// false when python3 could not be run or the script failed.
inline bool RunPython(const std::string& folder, const std::string& script, std::string& output)
{
    const std::string scriptPath = folder + "oracle.py";
    WriteBytes(scriptPath, script);
    const std::string command = "python3 '" + scriptPath + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return false;
    output.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    return ::pclose(pipe) == 0;
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}
