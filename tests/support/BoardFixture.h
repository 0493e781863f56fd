#pragma once
// Helpers for tests that run a real board: fixture ROM folders, a program
// board, running instructions the way the frame loop does, and the reason a
// memory access halts.
#include "board/MotherBoard.h"
#include "settings/RomSettings.h"
#include "support/BoardInside.h"
#include "support/Files.h"
#include "support/RecordingMessageBoxHost.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qxtest
{
// A ROM folder of test-made images, installed as the boards' ROM source.
class CFixtureRoms : public CRomSettings
{
public:
    CFixtureRoms() { SetRomSettings(this); }
    ~CFixtureRoms() override { SetRomSettings(nullptr); }

    void Add(const std::string& key, const std::vector<uint8_t>& bytes)
    {
        std::string name = "rom" + std::to_string(m_files.size()) + ".rom";
        WriteFile(m_dir / name, bytes);
        m_files[key] = name;
    }
    // A key whose file does not exist.
    void AddMissing(const std::string& key)
    {
        m_files[key] = "missing-" + std::to_string(m_files.size()) + ".rom";
    }
    // A key whose entry holds the name as it stands (an empty one included).
    void SetName(const std::string& key, const std::string& name) { m_files[key] = name; }
    // A folder of that name inside the ROM folder.
    void AddFolder(const std::string& name) { std::filesystem::create_directories(m_dir / name); }

    std::string GetRomFolder() override { return m_dir.Path(); }
    std::string GetRomFileName(const std::string& key) override
    {
        auto it = m_files.find(key);
        return it == m_files.end() ? key : it->second;
    }

private:
    CTempFolder m_dir;
    std::map<std::string, std::string> m_files;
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
inline void AddBaseRoms(CFixtureRoms& roms)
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

// A base board made ready to run `words` from 01000 in RAM: SP at 0700, the
// vectors 4 and 010 on a BR . at 03000, the frame vector 0100 on an RTI at
// 03100, and the PSW given.
inline void SetUpProgramBoard(CMotherBoard& board, const std::vector<uint16_t>& words, uint16_t psw = 0)
{
    board.BuildMemoryMap();
    board.InitFrameBuffer();
    LoadWords(board, 01000, words);
    LoadWords(board, 03000, {000777});
    LoadWords(board, 03100, {000002}); // RTI
    for (uint16_t v : {4, 010})
    {
        board.SetWordIndirect(v, 03000);
        board.SetWordIndirect(static_cast<uint16_t>(v + 2), 0);
    }
    board.SetWordIndirect(0100, 03100);
    board.SetWordIndirect(0102, 0);
    Inside(board).m_CPU.m_R[6] = 0700;
    Inside(board).m_CPU.m_R[7] = 01000;
    Inside(board).m_CPU.m_nPSW = psw;
}

// The two programs the processor's speed is measured on, at 01000 (each ends
// with a HALT at the address FigureProgramEnd gives):
// the register loop, outer x inner passes of INC R2 / SOB:
//   MOV #outer,R0 / loop: MOV #inner,R1 / INC R2 / SOB R1,.-2 / SOB R0,loop / HALT
inline std::vector<uint16_t> RegisterLoopProgram(uint16_t outer, uint16_t inner)
{
    return {012700, outer, 012701, inner, 005202, 077102, 077005, 000000};
}
// and a program with memory operands, the stack, a subroutine and a branch
// that depends on the data: `outer` passes over the 16 words at 02000
// (MixedProgramData) that read, sum and write back into the data:
//   MOV #outer,R0 / BR loop
//   sub: ADD R4,R3 / RTS PC
//   loop: MOV #2000,R1 / MOV #16.,R5
//   inner: MOV (R1)+,R2 / ADD R2,R3 / MOVB R3,-2(R1) / XOR R2,R4 / ROR R4
//          BIT #1,R3 / BEQ .+4 / INC R4 / JSR PC,sub / SOB R5,inner
//   SOB R0,loop / HALT
inline std::vector<uint16_t> MixedProgram(uint16_t outer)
{
    // clang-format off
    return {
        012700, outer,          // MOV #outer, R0
        000402,                 // BR loop
        060403,                 // sub: ADD R4, R3
        000207,                 // RTS PC
        012701, 002000,         // loop: MOV #2000, R1
        012705, 000020,         // MOV #16., R5
        012102,                 // inner: MOV (R1)+, R2
        060203,                 // ADD R2, R3
        0110361, 0177776,       // MOVB R3, -2(R1)
        074204,                 // XOR R2, R4
        006004,                 // ROR R4
        032703, 000001,         // BIT #1, R3
        001401,                 // BEQ .+4
        005204,                 // INC R4
        004767, 0177734,        // JSR PC, sub
        077515,                 // SOB R5, inner
        077022,                 // SOB R0, loop
        000000,                 // HALT
    };
    // clang-format on
}
inline constexpr uint16_t kMixedProgramData = 02000;
inline std::vector<uint16_t> MixedProgramData()
{
    std::vector<uint16_t> data;
    for (uint16_t i = 0; i < 16; i++)
        data.push_back(static_cast<uint16_t>(0123456 ^ (i * 010421)));
    return data;
}
// The address of the HALT that ends such a program at 01000.
inline uint16_t FigureProgramEnd(const std::vector<uint16_t>& program)
{
    return static_cast<uint16_t>(01000 + 2 * (program.size() - 1));
}

// The reason the access halted the machine with (and the address, if asked);
// empty when it did not.
inline std::string ReasonOf(const std::function<void()>& access, int32_t* address = nullptr)
{
    try
    {
        access();
    }
    catch (const CExceptionHalt& e)
    {
        if (address)
            *address = e.m_nAddress;
        return e.m_strReason;
    }
    return "";
}
} // namespace qxtest
