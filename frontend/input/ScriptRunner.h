#pragma once
// Types a text file into the machine as if its keys were pressed, one character
// per emulated frame, and only while the machine is ready for it: the previous
// code read (bit 7 of 0177660 clear) and the keyboard interrupt takeable (PSW
// bit 7 clear). Every script begins with a 5-second wait, and a vertical bar in
// the text waits again. Cyrillic letters (Windows-1251 bytes 0300-0377) are
// typed after the РУС code 016 and Latin ones after the ЛАТ code 017, as the
// machine's keyboard would send them.
//
// Start runs on the UI thread, Tick on the emulation thread after each frame;
// the mutex keeps Start from changing the script under a Tick that reads it.
// No Qt here: the runner touches only the board's keyboard registers.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CMotherBoard;

class CScriptRunner
{
public:
    // A larger script is refused with a message rather than read.
    static constexpr uint64_t kMaxScriptSize = 1024 * 1024;

    CScriptRunner();
    virtual ~CScriptRunner();
    CScriptRunner(const CScriptRunner&) = delete;
    CScriptRunner& operator=(const CScriptRunner&) = delete;

    // The board whose keyboard registers are written; null lets go of it.
    void SetBoard(CMotherBoard* pBoard);
    // Milliseconds of a free-running 32-bit clock (tests give their own).
    void SetClock(std::function<uint32_t()> clock);

    // Ends the running script, if any, and names the next one (folder ends in
    // "/"), which the next Tick opens. Two empty strings just end the script.
    void Start(const std::string& folder, const std::string& fileName);
    // After each emulated frame: at most one character.
    void Tick();

    bool IsRunning() const;
    bool IsCyrillicMode() const;
    // The text of the last script refused as unreadable or too large; empty
    // when none was.
    std::string LastRefusal() const;

private:
    // The Tick under the lock; true when a key code was put into the registers.
    // A refusal text is handed out to be shown once the lock is released.
    bool TickLocked(std::string& refusal);
    void StartLocked(const std::string& folder, const std::string& fileName);
    [[nodiscard]] bool OpenLocked(std::string& refusal);
    bool ReadLineLocked();
    bool TypeChar(uint8_t byte);
    void PressKey(uint8_t code);

    mutable std::mutex m_Mutex;
    CMotherBoard* m_pBoard = nullptr;
    // The whole script, read at open; m_nFileOffset is where the next line begins.
    std::vector<uint8_t> m_File;
    bool m_bFileOpen = false;
    size_t m_nFileOffset = 0;
    std::string m_strFolder;
    std::string m_strFileName; // empty: no script
    std::string m_Line;        // Windows-1251 bytes of the current line and its line feed
    int32_t m_nPosition = 0;
    uint32_t m_nStartTime = 0;
    double m_dDelay = 5.0;
    int32_t m_nCyrillicMode = 0;
    // A code this runner typed still shows as a key held in 0177716.
    bool m_bKeyDown = false;
    std::string m_strLastRefusal;
    std::function<uint32_t()> m_Clock;
};
