#pragma once
// Helpers for tests that run a real board: fixture ROM folders, a scripted
// message box, and running instructions the way the frame loop does.
#include "board/MotherBoard.h"
#include "common/MessageBox.h"
#include "settings/RomSettings.h"
#include "support/BoardInside.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace qxtest
{
// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("qx-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Octal words, little-endian, padded with zeros to size bytes.
inline std::vector<uint8_t> WordsToBytes(const std::vector<uint16_t>& words, size_t size = 0)
{
    std::vector<uint8_t> bytes;
    for (uint16_t w : words)
    {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    if (bytes.size() < size)
        bytes.resize(size, 0);
    return bytes;
}

// A ROM folder of test-made images, installed as the boards' ROM source.
class FixtureRoms : public CRomSettings
{
public:
    FixtureRoms() { SetRomSettings(this); }
    ~FixtureRoms() override { SetRomSettings(nullptr); }

    void Add(const std::string& key, const std::vector<uint8_t>& bytes)
    {
        std::string name = "rom" + std::to_string(m_files.size()) + ".rom";
        WriteFile(m_dir.Path() / name, bytes);
        m_files[key] = name;
    }
    // A key whose file does not exist.
    void AddMissing(const std::string& key)
    {
        m_files[key] = "missing-" + std::to_string(m_files.size()) + ".rom";
    }

    std::string GetRomFolder() override { return m_dir.Path().string() + "/"; }
    std::string GetRomFileName(const std::string& key) override
    {
        auto it = m_files.find(key);
        return it == m_files.end() ? key : it->second;
    }

private:
    TempDir m_dir;
    std::map<std::string, std::string> m_files;
};

// Records every box and answers from a script (the default button once it runs out).
class ScriptedMessageBox : public CMessageBoxHost
{
public:
    ScriptedMessageBox() { SetMessageBoxHost(this); }
    ~ScriptedMessageBox() override { SetMessageBoxHost(nullptr); }

    int Show(const std::string& text, unsigned flags) override
    {
        m_texts.push_back(text);
        m_flags.push_back(flags);
        if (m_answers.empty())
            return DefaultMessageBoxAnswer(flags);
        int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }

    std::vector<std::string> m_texts;
    std::vector<unsigned> m_flags;
    std::deque<int> m_answers;
};

// The tiny monitor of the keyboard tests, at 0100000:
//   MOV #1000,SP; MOV #ISR,@#60; MOV #200,@#62; CLR @#177660; MOV #2000,R4;
//   MTPS #0; loop: INC R2; BR loop
//   ISR (0100100): MOVB @#177662,(R4)+; RTI
inline std::vector<uint8_t> MonitorRom()
{
    // clang-format off
    std::vector<uint16_t> words = {
        012706, 001000,         // MOV #1000, SP
        012737, 0100100, 060,   // MOV #ISR, @#60
        012737, 0200, 062,      // MOV #200, @#62
        005037, 0177660,        // CLR @#177660
        012704, 002000,         // MOV #2000, R4
        0106427, 0,             // MTPS #0
        005202,                 // loop: INC R2
        000776,                 // BR loop
    };
    words.resize(040, 0);       // up to 0100100
    words.push_back(0113724);   // ISR: MOVB @#177662, (R4)+
    words.push_back(0177662);
    words.push_back(000002);    // RTI
    return WordsToBytes(words, 8192);
    // clang-format on
}

// The base board's ROM set with the monitor above.
inline void AddBaseRoms(FixtureRoms& roms)
{
    roms.Add("QX10 Monitor", MonitorRom());
    roms.Add("QX10 Basic1", std::vector<uint8_t>(8192, 0));
    roms.Add("QX10 Basic2", std::vector<uint8_t>(8192, 0));
    roms.Add("QX10 Basic3", std::vector<uint8_t>(8192, 0));
}

// One Execute the way the frame loop runs it: a memory-access exception
// becomes the processor's bus error. Returns true when one was thrown.
inline bool Step(CMotherBoard& board)
{
    try
    {
        Inside(board).m_CPU.Execute();
        return false;
    }
    catch (const CExceptionHalt&)
    {
        Inside(board).m_CPU.BusError();
        return true;
    }
}

inline void Steps(CMotherBoard& board, int n)
{
    for (int i = 0; i < n; i++)
        Step(board);
}

// A base board with RAM and ROM pages mapped and the words at address.
inline void LoadWords(CMotherBoard& board, uint16_t address, const std::vector<uint16_t>& words)
{
    for (size_t i = 0; i < words.size(); i++)
        board.SetWordIndirect(static_cast<uint16_t>(address + 2 * i), words[i]);
}
} // namespace qxtest
