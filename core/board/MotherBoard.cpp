/*
 * Answers a 16-bit machine's bus from one byte array: the top four address bits pick a 4096-byte
 * page, whose map entry gives its place in the array and its access rights. Ordinary pages reach
 * the processor as direct pointers; other accesses go through ProtectedRead and ProtectedWrite,
 * which try the top page's registers before the map and throw CExceptionHalt when access is
 * refused. Those pointers derive from the map, the array and the screen page, so UpdateDirectPages
 * must follow a change of any of them. InitBoard loads the ROMs before it lays the map and resets.
 * Saved states pass through a BOARD_STATE, checked before it is applied.
 */
#include "board/MotherBoard.h"

#include "board/FDDBoardLink.h"
#include "common/BinaryFile.h"
#include "common/MessageBox.h"
#include "common/StringTable.h"
#include "screen/Screen.h"
#include "settings/Config.h"
#include "settings/RomSettings.h"
#include "sound/Covox.h"
#include "sound/EMU2149.h"
#include "sound/QxSound.h"
#include "sound/Speaker.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

CMotherBoard::CMotherBoard() : m_CPU(this)
{
    // Every address some board hooks: the board's own InterceptRomCalls makes
    // the exact test.
    m_CPU.SetHookAddresses({kTapeRoutineAddress, CFDDBoardLink::kNewerRomHook, CFDDBoardLink::kOlderRomHook});
    AllocateMemory(0x10000);
    // Two 16-bit values per sample, left and right: 882 samples give 1764 entries.
    m_FrameBuffer.assign(static_cast<size_t>(m_nSamplesPerFrame) * 2, 0);
}

CMotherBoard::~CMotherBoard() = default;

// The assignment may move the array and leave the processor's page pointers dangling, so they are
// rebuilt before anything else runs. When the constructor calls this, the virtual FillRamPattern
// resolves to this class's version, whatever board is being built.
void CMotherBoard::AllocateMemory(size_t size)
{
    m_Memory.assign(size, 0);
    for (MEMORY_MAP_ENTRY& e : m_MemoryMap)
        e = {};
    UpdateDirectPages();
    FillRamPattern();
}

// Words lie low byte first: bytes 0x34, 0x12 read as 0x1234. There is no bounds check, so the
// caller must make sure that both offset and offset + 1 lie inside the array.
uint16_t CMotherBoard::ReadArrayWord(int32_t offset) const
{
    return static_cast<uint16_t>(m_Memory[offset] | (m_Memory[offset + 1] << 8));
}

void CMotherBoard::WriteArrayWord(int32_t offset, uint16_t value)
{
    m_Memory[offset] = static_cast<uint8_t>(value);
    m_Memory[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void CMotherBoard::UpdateDirectPages()
{
    // Writes into the video page the raster shows come through the board
    // while a screen is wired, so that the raster first draws what is due
    // from the bytes as they were.
    const int64_t screenBase = static_cast<int64_t>(GetScreenPage()) * 16384;
    for (int n = 0; n < 16; n++)
    {
        const MEMORY_MAP_ENTRY& e = m_MemoryMap[n];
        // The register page always takes the slow path: its upper part holds
        // the registers and, on the disk controllers, the paging windows.
        bool inArray = n < 15 && e.offset >= 0 && static_cast<size_t>(e.offset) + 4096 <= m_Memory.size();
        // With the identity map and screen page 1 the range is 16384 to 32767, which takes the
        // write pointers from pages 4 to 7. Their read pointers stay, since reading does not
        // disturb the picture.
        const bool shown = m_pScreen && e.offset >= screenBase && e.offset < screenBase + 16384;
        m_CPU.SetDirectPage(n, (inArray && e.readable) ? m_Memory.data() + e.offset : nullptr,
                            (inArray && e.writable && !shown) ? m_Memory.data() + e.offset : nullptr);
    }
}

// ---------------------------------------------------------------------------
// Wiring and power-on

void CMotherBoard::AttachDevices(const BOARD_DEVICES& devices)
{
    m_pScreen = devices.pScreen;
    m_pSound = devices.pSound;
    m_pSpeaker = devices.pSpeaker;
    m_pCovox = devices.pCovox;
    m_pAY = devices.pAY;
    m_pDebugger = devices.pDebugger;
    m_pMainFrame = devices.pHost;
    // Whether the video page loses its write pointers depends on m_pScreen, so attaching or
    // removing a screen changes the direct pages although the map is the same.
    UpdateDirectPages();
    if (m_pMainFrame)
        m_pMainFrame->RecreateScopeContext();
}

void CMotherBoard::SetClock(int32_t baseFrequency, double factor)
{
    m_nBaseFrequency = baseFrequency;
    // The conversion drops any fraction of a cycle: 3000000 at a factor of 1.5 runs at 4500000.
    m_nFrequency = static_cast<int32_t>(baseFrequency * factor);
}

int32_t CMotherBoard::InitFrameBuffer()
{
    // The limits follow the frame's sample count: 882 samples give 441000 to 44100000. A board
    // that changes m_nSamplesPerFrame must do so before this call, which also sizes the buffer by
    // it.
    m_nMinFrequency = m_nSamplesPerFrame * 500;
    m_nMaxFrequency = m_nSamplesPerFrame * 50000;
    m_FrameBuffer.assign(static_cast<size_t>(m_nSamplesPerFrame) * 2, 0);
    m_nFramePos = 0;
    return m_nSamplesPerFrame;
}

// The registers get their values first because OnReset hands 0177664 to the screen as its scroll.
// The upper byte of 0177716 carries the start address: 0100000 is stored, and ResetDevices adds
// 0300 to make 0100300. A ROM that fails to load ends the sequence before the reset and the sound
// devices.
bool CMotherBoard::InitBoard()
{
    m_Reg177716In = m_nStartAddress & 0177400;
    m_Reg177662In = 0;
    m_Reg177662Out = 047400;
    m_Reg177664 = 01330;
    ResetDevices();
    if (!InitMemoryModules())
        return false;
    Reset();
    if (m_pSpeaker)
        m_pSpeaker->Reset();
    if (m_pCovox)
        m_pCovox->Reset();
    return true;
}

void CMotherBoard::Restart(uint16_t mask)
{
    // The mask takes bits out of the start address for the one read below. With 0100000 as the
    // start, a mask of 0 gives PC 0100000, and a mask of 0100000 gives PC 0.
    m_Reg177716In = static_cast<uint16_t>(~mask & m_nStartAddress & 0177400);
    m_Reg177662Out = 047400;
    m_Reg177664 = 01330;
    ResetDevices();
    m_CPU.m_R[7] = ReadWord(0177716) & 0177400;
    // The masked-out bits come back once the PC has been taken, so a program that reads 0177716
    // later sees the full start address again.
    m_Reg177716In |= m_nStartAddress & 0177400;
}

void CMotherBoard::OnReset()
{
    if (m_pScreen)
    {
        m_pScreen->m_nPalette = 0;
        m_pScreen->LatchScroll(m_Reg177664);
    }
    m_CPU.Reset();
    m_nCycleCarry = 0;
}

// The 0100 in 0177660 masks the keyboard interrupt and also drops bit 7, so an unread key code is
// forgotten. The 0300 is ORed into 0177716 rather than assigned, because the upper byte holds the
// start address that InitBoard or Restart has just put there; its bit 6 means that no key is held.
void CMotherBoard::ResetDevices()
{
    m_Reg177660 = 0100;
    m_Reg177716In |= 0300;
    m_Reg177714In = 0;
    m_Reg177714Out = 0;
    m_Reg177716Out = 0200;
    if (m_pAY)
        m_pAY->Reset();
}

void CMotherBoard::StopKeyDown()
{
    if (!m_bStopBlocked.load())
        m_CPU.RequestHalt();
}

void CMotherBoard::StopKeyUp()
{
    if (!m_bStopBlocked.load())
        m_CPU.ReleaseHalt();
}

void CMotherBoard::KeyboardInterrupt(uint16_t vector)
{
    // A masked request is dropped, not kept for later. The code still waits in 0177662 with bit 7
    // of 0177660 set, so a program can poll for it.
    if (!(m_Reg177660 & 0100))
        m_CPU.QueueInterrupt(vector);
}

bool CMotherBoard::PressKey(uint16_t code, uint16_t vector)
{
    // The held bit changes even when the code is refused below, so a program that watches 0177716
    // sees the key although the earlier code is still unread.
    HoldKey();
    if (IsKeyCodePending())
        return false;
    // The code must be in place before the interrupt is requested, as the handler reads it from
    // 0177662. Just seven bits are kept: 0301 becomes 0101.
    m_Reg177662In = code & 0177;
    m_Reg177660 |= 0200;
    KeyboardInterrupt(vector);
    return true;
}

// ---------------------------------------------------------------------------
// The debugger's reads and edits

void CMotherBoard::SetCpuRegister(int n, uint16_t value)
{
    if (n < 0 || n >= 8)
        return;
    m_CPU.m_R[n] = value;
    // The run-to-address test compares the stop address with the PC the last
    // instruction left; a new PC is where the machine now is.
    if (n == 7)
        m_nNextPC = value;
}

uint16_t CMotherBoard::GetRegisterImage(int number) const
{
    // This relies on the six processor registers being numbered in a row, directly before
    // STATE_REG_177714_IN. The image of 0177710 is STATE_REG_177700 + 4 and so comes from
    // m_InternalRegs[4].
    if (number >= STATE_REG_177700 && number < STATE_REG_177714_IN)
        return m_CPU.m_InternalRegs[number - STATE_REG_177700];
    // clang-format off
    switch (number)
    {
    case STATE_REG_177660: return m_Reg177660;
    case STATE_REG_177662_IN: return m_Reg177662In;
    case STATE_REG_177662_OUT: return m_Reg177662Out;
    case STATE_REG_177664: return m_Reg177664;
    case STATE_REG_177714_IN: return m_Reg177714In;
    case STATE_REG_177714_OUT: return m_Reg177714Out;
    case STATE_REG_177716_IN: return m_Reg177716In;
    case STATE_REG_177716_OUT: return m_Reg177716Out;
    case STATE_REG_PAGE: return m_PageRegister;
    default: return 0;
    }
    // clang-format on
}

void CMotherBoard::SetRegisterImage(int number, uint16_t value)
{
    if (number >= STATE_REG_177700 && number < STATE_REG_177714_IN)
    {
        // Turns the image number back into a bus address: the fifth of the six gives 0177700 + 2 *
        // 4 = 0177710.
        SetWordIndirect(static_cast<uint16_t>(0177700 + 2 * (number - STATE_REG_177700)), value);
        return;
    }
    // clang-format off
    switch (number)
    {
    case STATE_REG_177660: m_Reg177660 = value; break;
    case STATE_REG_177662_IN: m_Reg177662In = value; break;
    // By default this register is also the one GetScreenPage tests, so an edit may move the
    // displayed page and with it the pages whose writes must go through the board.
    case STATE_REG_177662_OUT: m_Reg177662Out = value; UpdatePalette(); UpdateDirectPages(); break;
    case STATE_REG_177664: m_Reg177664 = value; break;
    case STATE_REG_177714_IN: m_Reg177714In = value; break;
    case STATE_REG_177714_OUT: m_Reg177714Out = value; break;
    case STATE_REG_177716_IN: m_Reg177716In = value; break;
    case STATE_REG_177716_OUT: m_Reg177716Out = value; break;
    case STATE_REG_PAGE: m_PageRegister = value; UpdateDirectPages(); break;
    default: break;
    }
    // clang-format on
}

bool CMotherBoard::SetMemoryControl(MEMORY_CONTROL_FIELD field, uint16_t value)
{
    if (field == MEMORY_CONTROL_MODE)
        m_MemoryControl.mode = value;
    else if (field == MEMORY_CONTROL_FLAGS)
        m_MemoryControl.flags = value;
    else
        return false;
    // The call is virtual: the map laid by this class does not depend on either field, while a
    // variant may lay its pages by them. An unknown field returns before this and leaves the map
    // alone.
    BuildMemoryMap();
    return true;
}

// ---------------------------------------------------------------------------
// Memory map and ROMs

void CMotherBoard::BuildMemoryMap()
{
    // Identity layout: page 5 lies at offset 20480 in bank 1. Pages 0 to 7 take writes; from page
    // 8, address 0100000, a protected write throws. CheckState expects the same bank rule, page /
    // 4.
    for (int n = 0; n < 16; n++)
        m_MemoryMap[n] = {1, n < 8 ? 1 : 0, n, n / 4, n * 4096};
    UpdateDirectPages();
}

void CMotherBoard::FillRamPattern()
{
    // Words alternate 0 and 0177777, except that the value is not toggled
    // after every 64th word, so words 64k and 64k+1 are equal.
    size_t words = std::min<size_t>(16384, m_Memory.size() / 2);
    uint16_t value = 0;
    for (size_t i = 0; i < words; i++)
    {
        WriteArrayWord(static_cast<int32_t>(i * 2), value);
        // Word 0 is exempt from the skip, so word 1 is already 0177777. Word 64 is 0 and is not
        // followed by a toggle, so word 65 is 0 as well and word 66 is 0177777; from there odd and
        // even words have swapped values until word 128.
        if (i == 0 || i % 64 != 0)
            value = static_cast<uint16_t>(~value);
    }
}

namespace
{
// Replaces the first %s and nothing else, by plain text substitution, so percent signs in a file
// name or key are harmless. A string without %s comes back unchanged and the argument does not
// appear.
std::string WithArgument(int id, const std::string& argument)
{
    std::string text = LoadQxString(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}
} // namespace

bool CMotherBoard::LoadRomModule(int page, const std::string& key)
{
    CRomSettings& settings = GetRomSettings();
    const std::string name = settings.GetRomFileName(key);
    const std::string path = settings.GetRomFolder() + name;
    const std::string quoted = "'" + path + "'";
    // Only a regular file opens: an empty name makes the path the ROM folder
    // itself, and a folder or a device would otherwise fail further on
    // without a word, leaving the user no clue which entry is wrong.
    CBinaryFile file;
    if (!file.Open(path))
    {
        std::string text = LoadQxString(IDS_CANNOT_OPEN_FILE) + quoted;
        if (name.empty())
            text += "\n" + WithArgument(IDS_ROM_NO_FILE_NAME, key);
        QxMessageBox(text, MB_ICONERROR);
        return false;
    }
    // The image goes in from its page on, never past the end of the array.
    const size_t start = static_cast<size_t>(std::max(page, 0)) * 4096;
    // In a 65536-byte array page 8 starts at 32768 and leaves 32768 bytes. A negative page, or one
    // beyond the array, leaves no room, so a file with any content is then reported as too long.
    const size_t room = page >= 0 && start <= m_Memory.size() ? m_Memory.size() - start : 0;
    const uint64_t length = file.GetSize();
    const size_t toRead = static_cast<size_t>(std::min<uint64_t>(length, room));
    const size_t got = toRead > 0 ? file.Read(m_Memory.data() + start, toRead) : 0;
    // Success means that the whole file went in; an empty file passes with 0 equal to 0. Otherwise
    // a short read is told from a long file: 40000 bytes at page 8 read 32768 in full and end in
    // the too-long message. The bytes already read stay in the array.
    if (got == length)
        return true;
    // A failed load ends the board's power-on, and its caller counts on the
    // board to have said why.
    if (got < toRead)
        QxMessageBox(LoadQxString(IDS_ROM_READ_ERROR) + " " + quoted, MB_ICONERROR);
    else
        QxMessageBox(WithArgument(IDS_ROM_TOO_LONG, std::to_string(room)) + " " + quoted, MB_ICONERROR);
    return false;
}

// The pages 8, 10, 12 and 14 put the images at 0100000, 0120000, 0140000 and 0160000. They are
// loaded in ascending order, so the part of an image that runs past 8 KB is overwritten by the
// next one. LoadRomModule writes to the array itself, which is why the map with its read-only
// pages can wait until the end.
bool CMotherBoard::InitMemoryModules()
{
    static const struct
    {
        int page;
        const char* key;
    } modules[] = {{8, "QX10 Monitor"}, {10, "QX10 Basic1"}, {12, "QX10 Basic2"}, {14, "QX10 Basic3"}};
    for (const auto& m : modules)
        if (!LoadRomModule(m.page, m.key))
            return false;
    BuildMemoryMap();
    return true;
}

// ---------------------------------------------------------------------------
// Protected access

bool CMotherBoard::RegisterWindowReadable(uint16_t address) const
{
    int32_t mode = m_MemoryControl.mode;
    // Mode 020 answers here for addresses below 0177600 while bit 3 of lastBits is set.
    // ProtectedRead asks from m_nIOStart upwards, so this case matters where that start is lower
    // than its default of 0177600.
    if (m_nFDDType == FDD_A16M)
        return mode == MEMORY_MODE_0160 ||
               (mode == MEMORY_MODE_020 && address < 0177600 && (m_MemoryControl.lastBits & 010));
    if (m_nFDDType == FDD_SMK512)
        return mode == MEMORY_MODE_0160 || mode == MEMORY_MODE_020;
    return false;
}

bool CMotherBoard::RegisterWindowWritable() const
{
    int32_t mode = m_MemoryControl.mode;
    if (m_nFDDType == FDD_A16M)
        return mode == MEMORY_MODE_020000;
    if (m_nFDDType == FDD_SMK512)
        return mode == MEMORY_MODE_020000 || mode == MEMORY_MODE_0100;
    return false;
}

// Around a register write: a new screen page moves the write watch onto its
// memory, and a frame interrupt turned on or off moves the end of the stretch.
class CMotherBoard::CRegisterWriteWatch
{
public:
    explicit CRegisterWriteWatch(CMotherBoard& board)
        : m_Board(board), m_nScreenPage(board.GetScreenPage()), m_nReg177662Out(board.m_Reg177662Out)
    {
    }
    // Being a destructor, this also runs when the write ends in CExceptionHalt. It compares the
    // state after the write with the one noted before it, so writes that move neither the page nor
    // the interrupt bit cost no rebuild.
    ~CRegisterWriteWatch()
    {
        if (m_Board.GetScreenPage() != m_nScreenPage)
            m_Board.UpdateDirectPages();
        // The XOR leaves the bits that changed: from 047400 to 007400 it gives 040000, so the
        // limit is recomputed. Outside a stretch there is no limit to move.
        if (m_Board.m_bInStretch && ((m_Board.m_Reg177662Out ^ m_nReg177662Out) & 040000))
            m_Board.m_CPU.LimitStretch(m_Board.StretchLimit());
    }
    CRegisterWriteWatch(const CRegisterWriteWatch&) = delete;
    CRegisterWriteWatch& operator=(const CRegisterWriteWatch&) = delete;

private:
    CMotherBoard& m_Board;
    int m_nScreenPage;
    uint16_t m_nReg177662Out;
};

template <bool bByte>
uint16_t CMotherBoard::ReadArray(int32_t offset) const
{
    if constexpr (bByte)
        return m_Memory[offset];
    else
        return ReadArrayWord(offset);
}

template <bool bByte>
void CMotherBoard::WriteArray(int32_t offset, uint16_t value)
{
    if constexpr (bByte)
        m_Memory[offset] = static_cast<uint8_t>(value);
    else
        WriteArrayWord(offset, value);
}

// The devices are brought up to date first, so that the value read belongs to this moment of the
// instruction. A word access drops bit 0 of the address, so 01001 reads the word at 01000; a byte
// access keeps it to choose the half.
template <bool bByte>
uint16_t CMotherBoard::ProtectedRead(uint16_t address)
{
    CatchUp();
    if constexpr (!bByte)
        address &= 0177776;
    const int page = address >> 12;
    if (page == 15)
    {
        if (address >= m_nIOStart)
        {
            uint16_t value = 0;
            if (RegisterWindowReadable(address))
            {
                uint16_t reg = 0;
                // Memory and register share the address here and their values are ORed. An address
                // without a register gives the memory byte or word alone and does not throw.
                value = ReadArray<bByte>(ArrayOffset(address));
                if (GetSystemRegister(address, &reg, bByte))
                    value |= bByte ? (reg & 0377) : reg;
                return value;
            }
            if (GetSystemRegister(address, &value, bByte))
                return value;
            // On the SMK512 an address without a register falls through to the page map, which
            // decides whether it can be read. With the other controllers nothing is left to answer
            // it.
            if (m_nFDDType != FDD_SMK512)
                throw CExceptionHalt(address, QX_CANT_READ);
        }
        else if (m_nFDDType == FDD_SMK512 && m_MemoryControl.mode != MEMORY_MODE_0160)
            return ReadArray<bByte>(ArrayOffset(address));
    }
    if (!m_MemoryMap[page].readable)
        throw CExceptionHalt(address, QX_CANT_READ);
    return ReadArray<bByte>(ArrayOffset(address));
}

template <bool bByte>
void CMotherBoard::ProtectedWrite(uint16_t address, uint16_t value)
{
    CatchUp();
    if constexpr (!bByte)
        address &= 0177776;
    const int page = address >> 12;
    if (page == 15)
    {
        if (address >= m_nIOStart)
        {
            // Created before the first register write, so that it notes the old screen page and
            // interrupt bit; both register paths below need the comparison when it goes out of
            // scope.
            const CRegisterWriteWatch watch(*this);
            if (RegisterWindowWritable())
            {
                // The result is ignored because in this window the memory takes the value whether
                // or not a register did. The offset is looked up after the register write, so if
                // that write lays the map anew, the value lands where the new map points.
                SetSystemRegister(address, value, bByte);
                WriteArray<bByte>(ArrayOffset(address), value);
                return;
            }
            if (SetSystemRegister(address, value, bByte))
                return;
            if (m_nFDDType != FDD_SMK512)
                throw CExceptionHalt(address, QX_CANT_WRITE);
        }
        else if (m_nFDDType == FDD_SMK512 && m_MemoryControl.mode != MEMORY_MODE_0160)
        {
            WriteArray<bByte>(ArrayOffset(address), value);
            return;
        }
    }
    // This is what protects the ROM: on this board a write to 0100000 reaches page 8, which is not
    // writable, and throws with the array unchanged.
    if (!m_MemoryMap[page].writable)
        throw CExceptionHalt(address, QX_CANT_WRITE);
    WriteArray<bByte>(ArrayOffset(address), value);
}

uint16_t CMotherBoard::ReadWord(uint16_t address)
{
    return ProtectedRead<false>(address);
}

uint8_t CMotherBoard::ReadByte(uint16_t address)
{
    return static_cast<uint8_t>(ProtectedRead<true>(address));
}

void CMotherBoard::SetWord(uint16_t address, uint16_t value)
{
    ProtectedWrite<false>(address, value);
}

void CMotherBoard::SetByte(uint16_t address, uint8_t value)
{
    ProtectedWrite<true>(address, value);
}

// ---------------------------------------------------------------------------
// System registers

namespace
{
// A byte write to the odd address lands in the high half, to the even address
// in the low half; the other half becomes 0.
inline uint16_t PortValue(uint16_t address, uint16_t value, bool bByte)
{
    if (!bByte)
        return value;
    value &= 0377;
    return (address & 1) ? static_cast<uint16_t>(value << 8) : value;
}
} // namespace

// Returns whether the address is a writable register; the caller turns false into a memory write
// or an exception. Address 0177662 is absent although GetSystemRegister reads it, so on this board
// a write there is not taken as a register write.
bool CMotherBoard::SetSystemRegister(uint16_t address, uint16_t value, bool bByte)
{
    switch (address & 0177776)
    {
    case 0177660:
    {
        // A byte is merged with the other half of the register before the mask is applied. Since
        // just bit 6 can be changed by a program, a byte written to 0177661 leaves the register as
        // it was, and the key-pending bit 7 survives either write.
        uint16_t word = value;
        if (bByte)
            word = (address & 1) ? static_cast<uint16_t>(((value & 0377) << 8) | (m_Reg177660 & 0377))
                                 : static_cast<uint16_t>((m_Reg177660 & 0177400) | (value & 0377));
        m_Reg177660 = static_cast<uint16_t>((m_Reg177660 & ~0100) | (word & 0100));
        return true;
    }
    case 0177664:
    {
        uint16_t word = bByte ? (value & 0377) : value;
        // The mask lets through bits 0 to 7 and bit 9. A byte write carries zeros above bit 7 and
        // so clears bit 9: with 01330 in the register, writing the byte 0330 leaves 0330.
        m_Reg177664 = static_cast<uint16_t>((m_Reg177664 & ~01377) | (word & 01377));
        return true;
    }
    case 0177714:
        m_Reg177714Out = PortValue(address, value, bByte);
        return true;
    case 0177716:
        // Bit 2 of the input image records that the register has been written; the next read
        // through GetSystemRegister returns it and then clears it.
        m_Reg177716In |= 04;
        // Unlike 0177660, the other half is lost on a byte write: 0245 written to 0177717 stores
        // 0122400.
        m_Reg177716Out = PortValue(address, value, bByte);
        return true;
    default:
        return false;
    }
}

bool CMotherBoard::GetSystemRegister(uint16_t address, uint16_t* pValue, bool bByte)
{
    uint16_t value;
    switch (address & 0177776)
    {
    case 0177660:
        value = m_Reg177660;
        break;
    case 0177662:
        value = m_Reg177662In;
        // Reading the code, even one byte of it, frees the register for the next key: PressKey
        // refuses codes while this bit is set.
        m_Reg177660 &= ~0200;
        break;
    case 0177664:
        value = m_Reg177664;
        break;
    case 0177714:
        value = m_Reg177714In;
        break;
    case 0177716:
        value = m_Reg177716In;
        m_Reg177716In &= ~04;
        break;
    default:
        return false;
    }
    *pValue = (bByte && (address & 1)) ? static_cast<uint16_t>(value >> 8) : value;
    return true;
}

void CMotherBoard::InterceptRomCalls()
{
    // The QX-0010-01 monitor's tape routine: the host emulates it.
    if ((m_CPU.m_R[7] & 0177776) == kTapeRoutineAddress && m_pMainFrame)
        m_pMainFrame->OnTapeRoutine(*this);
}

// ---------------------------------------------------------------------------
// Unprotected access (debugger, panes, state loader): never throws.

uint16_t CMotherBoard::GetWordIndirect(uint16_t address)
{
    address &= 0177776;
    uint16_t value = 0;
    bool orArray = m_MemoryControl.mode == MEMORY_MODE_0160;
    if (GetSystemRegister(address, &value, false))
        return orArray ? static_cast<uint16_t>(value | ReadArrayWord(ArrayOffset(address))) : value;
    if (CCPU::IsInternalRegister(address))
    {
        value = m_CPU.GetInternalRegister(address);
        return orArray ? static_cast<uint16_t>(value | ReadArrayWord(ArrayOffset(address))) : value;
    }
    return ReadArrayWord(ArrayOffset(address));
}

uint8_t CMotherBoard::GetByteIndirect(uint16_t address)
{
    uint16_t value = 0;
    bool orArray = m_MemoryControl.mode == MEMORY_MODE_0160;
    if (GetSystemRegister(address, &value, true))
        return static_cast<uint8_t>(orArray ? (value | m_Memory[ArrayOffset(address)]) : value);
    if (CCPU::IsInternalRegister(address))
    {
        uint16_t w = m_CPU.GetInternalRegister(address);
        // GetSystemRegister has picked the half for its own registers, but the processor's come
        // back as whole words, so the half is chosen here.
        uint8_t b = static_cast<uint8_t>((address & 1) ? w >> 8 : w);
        return static_cast<uint8_t>(orArray ? (b | m_Memory[ArrayOffset(address)]) : b);
    }
    return m_Memory[ArrayOffset(address)];
}

void CMotherBoard::SetWordIndirect(uint16_t address, uint16_t value)
{
    address &= 0177776;
    bool handled = SetSystemRegister(address, value, false);
    if (!handled && CCPU::IsInternalRegister(address))
    {
        m_CPU.SetInternalRegister(address, value);
        handled = true;
    }
    // Memory takes the value when no register did, and also beneath a register in the modes that
    // write through. The writable flag is not consulted, which is how the debugger can change ROM
    // pages.
    if (!handled || m_MemoryControl.mode == MEMORY_MODE_020000 ||
        (m_MemoryControl.mode == MEMORY_MODE_0100 && m_nFDDType == FDD_SMK512))
        WriteArrayWord(ArrayOffset(address), value);
}

void CMotherBoard::SetByteIndirect(uint16_t address, uint8_t value)
{
    bool handled = SetSystemRegister(address, value, true);
    if (!handled && CCPU::IsInternalRegister(address))
    {
        // The half that is not written becomes 0: the byte 5 at an odd address is passed on as
        // 02400.
        m_CPU.SetInternalRegister(address, (address & 1) ? static_cast<uint16_t>(value << 8) : value);
        handled = true;
    }
    if (!handled || m_MemoryControl.mode == MEMORY_MODE_020000 ||
        (m_MemoryControl.mode == MEMORY_MODE_0100 && m_nFDDType == FDD_SMK512))
        m_Memory[ArrayOffset(address)] = value;
}

uint16_t CMotherBoard::PeekWord(uint16_t address)
{
    // Register images are read as they are, without the read-clears of
    // GetSystemRegister, so looking at 0177662 or 0177716 changes nothing.
    address &= 0177776;
    uint16_t value;
    bool reg = true;
    switch (address)
    {
    case 0177660:
        value = m_Reg177660;
        break;
    case 0177662:
        value = m_Reg177662In;
        break;
    case 0177664:
        value = m_Reg177664;
        break;
    case 0177714:
        value = m_Reg177714In;
        break;
    case 0177716:
        value = m_Reg177716In;
        break;
    default:
        reg = false;
        value = 0;
        break;
    }
    bool orArray = m_MemoryControl.mode == MEMORY_MODE_0160;
    if (!reg && CCPU::IsInternalRegister(address))
    {
        value = m_CPU.GetInternalRegister(address);
        reg = true;
    }
    if (!reg)
        return ReadArrayWord(ArrayOffset(address));
    return orArray ? static_cast<uint16_t>(value | ReadArrayWord(ArrayOffset(address))) : value;
}

// PeekWord drops bit 0 itself, so an odd address fetches the word that contains it and the upper
// half is taken from that.
uint8_t CMotherBoard::PeekByte(uint16_t address)
{
    uint16_t w = PeekWord(address);
    return static_cast<uint8_t>((address & 1) ? w >> 8 : w);
}

// ---------------------------------------------------------------------------
// Machine state

uint8_t* CMotherBoard::StateMemory(BOARD_STATE& state, size_t offset, size_t size)
{
    // Subtracting after the first test avoids offset + size, which could wrap around for large
    // values and pass. An empty range at the very end of the array is accepted.
    if (offset > state.memory.size() || size > state.memory.size() - offset)
        return nullptr;
    return state.memory.data() + offset;
}

int32_t CMotherBoard::StateConfigurationRow()
{
    int row = 0;
    g_Config.FindConfiguration(row);
    const int32_t boardType = GetBoardType();
    if (g_Configurations[row].nBoardType == boardType && g_Configurations[row].nFDDType == m_nFDDType)
        return row;
    // The settings name another machine (a board made for a program file, for
    // one): the row must describe the machine saved, or its own load would
    // give it another controller, model and memory layout.
    int sameBoard = -1;
    for (int r = 0; r < CONFIGURATION_COUNT; r++)
    {
        if (g_Configurations[r].nBoardType != boardType)
            continue;
        if (g_Configurations[r].nFDDType == m_nFDDType)
            return r;
        if (sameBoard < 0)
            sameBoard = r;
    }
    // The row kept here has the right board type but another controller. It is preferred to the
    // configured row because CheckState refuses a row whose board type differs.
    return sameBoard >= 0 ? sameBoard : row;
}

bool CMotherBoard::SerializePreview(CMSFManager& msf, const uint32_t* pBitmap, int width, int height)
{
    if (msf.IsReading())
        return true; // the picture is for the load dialog, not for the machine
    if (pBitmap == nullptr)
    {
        std::vector<uint32_t> black(static_cast<size_t>(MSF_PREVIEW_WIDTH) * MSF_PREVIEW_HEIGHT, 0);
        return msf.SerializeBlockPreview(black.data());
    }
    return msf.SetBlockPreviewFromBitmap(pBitmap, width, height);
}

bool CMotherBoard::SerializeConfig(CMSFManager& msf, BOARD_STATE& state)
{
    return msf.SerializeConfig(state.config);
}

bool CMotherBoard::SerializeRegisters(CMSFManager& msf, BOARD_STATE& state)
{
    return msf.SerializeBlockRegisters(state.cpuRegisters) &&
           msf.SerializeBlockSystemRegisters(state.systemRegisters);
}

bool CMotherBoard::SerializeMemoryMap(CMSFManager& msf, BOARD_STATE& state)
{
    if (!msf.SerializeBlockMemoryMap(state.map, state.control))
        return false;
    if (!msf.IsReading())
        return true;
    // The saved configuration names the controller, and with it the size of
    // the array the memory blocks fill (the SMK512 enlarges it). Bytes no
    // block covers keep what the board has.
    state.fddType = g_Configurations[state.control.row].nFDDType;
    // Starting from the board's own bytes keeps those that no block covers, and whatever the new
    // size adds is zero. The size must be settled here, before SerializeMemory asks for a pointer
    // into the array.
    state.memory.assign(m_Memory.begin(), m_Memory.end());
    state.memory.resize(StateMemorySize(state.fddType), 0);
    return true;
}

bool CMotherBoard::SerializeMemory(CMSFManager& msf, BOARD_STATE& state)
{
    uint8_t* p = StateMemory(state, 0, MSF_MEMORY_SIZE);
    if (p == nullptr)
        return false;
    return msf.SerializeBlockMemory(p);
}

bool CMotherBoard::SerializeState(CMSFManager& msf, BOARD_STATE& state, const uint32_t* pBitmap, int width,
                                  int height)
{
    // The order matters on loading: the memory map block sizes state.memory, which the memory
    // block then fills. The first block that fails stops the rest.
    return SerializePreview(msf, pBitmap, width, height) && SerializeConfig(msf, state) &&
           SerializeRegisters(msf, state) && SerializeMemoryMap(msf, state) && SerializeMemory(msf, state);
}

void CMotherBoard::CaptureState(BOARD_STATE& state)
{
    CMSFManager::TakeConfigSnapshot(state.config);
    for (int i = 0; i < 8; i++)
        state.cpuRegisters[i] = m_CPU.m_R[i];
    state.cpuRegisters[8] = m_CPU.m_nPSW;

    for (int i = 0; i < MSF_SYSTEM_REGISTER_COUNT; i++)
        state.systemRegisters[i] = GetRegisterImage(i);

    // The row goes into the board's own control first, because the state takes its copy of the
    // whole structure two statements further on.
    m_MemoryControl.row = StateConfigurationRow();
    std::copy(std::begin(m_MemoryMap), std::end(m_MemoryMap), std::begin(state.map));
    state.control = m_MemoryControl;
    state.fddType = m_nFDDType;
    // A copy, so the machine keeps its array and can run on after the save.
    state.memory = m_Memory;
}

bool CMotherBoard::CheckState(const BOARD_STATE& state)
{
    // A row of another board class would give this board a model, a
    // controller and a memory layout it does not have.
    if (state.control.row < 0 || state.control.row >= CONFIGURATION_COUNT ||
        g_Configurations[state.control.row].nBoardType != GetBoardType())
        return false;
    if (state.memory.size() != StateMemorySize(state.fddType))
        return false;
    // The access routines use the offsets as they stand: every page must lie
    // inside the array the board will have. The bank is the page's, as the
    // memory-map viewer takes it.
    for (const MEMORY_MAP_ENTRY& e : state.map)
        if (e.bank != e.page / 4)
            return false;
    return CMSFManager::CheckMemoryMap(state.map, state.memory.size());
}

void CMotherBoard::ApplyState(BOARD_STATE& state)
{
    // The controller first: on the floppy boards the SMK512 enlarges the
    // array, which the saved memory then fills.
    SetFDDType(state.fddType, false);
    // The move gives the board another buffer, so the direct page pointers are stale from here
    // until UpdateDirectPages runs below; nothing in between may run the processor. The state's
    // own array is used up by this.
    m_Memory = std::move(state.memory);

    for (int i = 0; i < 8; i++)
        m_CPU.m_R[i] = state.cpuRegisters[i];
    m_CPU.m_nPSW = state.cpuRegisters[8];

    const uint16_t* r = state.systemRegisters;
    m_Reg177660 = r[STATE_REG_177660];
    m_Reg177662In = r[STATE_REG_177662_IN];
    m_Reg177662Out = r[STATE_REG_177662_OUT];
    m_Reg177664 = r[STATE_REG_177664];
    m_Reg177714In = r[STATE_REG_177714_IN];
    m_Reg177714Out = r[STATE_REG_177714_OUT];
    m_Reg177716In = r[STATE_REG_177716_IN];
    m_Reg177716Out = r[STATE_REG_177716_OUT];
    m_PageRegister = r[STATE_REG_PAGE];
    // Through the processor's own writes, so that their masks apply; the
    // write of 0177712 reloads the counter, which then gets its saved value
    // (its own write mask would keep the reload).
    for (int i = 0; i < 6; i++)
        m_CPU.SetInternalRegister(static_cast<uint16_t>(0177700 + 2 * i), r[STATE_REG_177700 + i]);
    m_CPU.m_InternalRegs[4] = r[STATE_REG_177700 + 4];

    std::copy(std::begin(state.map), std::end(state.map), std::begin(m_MemoryMap));
    m_MemoryControl = state.control;
    // Has to come after the array, the map and the screen page register are in place, since the
    // pointers and the write watch are worked out from all three.
    UpdateDirectPages();
    m_nNextPC = m_CPU.m_R[7];
}

bool CMotherBoard::SaveState(CMSFManager& msf, const uint32_t* pBitmap, int width, int height)
{
    if (msf.IsReading() || !msf.IsOpen())
        return false;
    BOARD_STATE state;
    CaptureState(state);
    return SerializeState(msf, state, pBitmap, width, height);
}

MSF_ERROR CMotherBoard::SaveStateFile(const std::string& path, const uint32_t* pBitmap, int width, int height)
{
    CMSFManager msf;
    msf.SetBoardType(static_cast<uint32_t>(GetBoardType()));
    if (!msf.OpenFile(false, path))
        return msf.GetError();
    if (!SaveState(msf, pBitmap, width, height))
    {
        // The error is noted before Discard is called on the container. A failure that left no
        // error in it, such as a memory array too small for its block, is reported as a write
        // error.
        const MSF_ERROR error = msf.GetError();
        msf.Discard();
        return error != MSF_OK ? error : MSF_ERROR_WRITE;
    }
    // Closing can fail as well, so the save counts as done when Close has succeeded and not when
    // the last block was written.
    if (!msf.Close())
        return msf.GetError() != MSF_OK ? msf.GetError() : MSF_ERROR_WRITE;
    return MSF_OK;
}

MSF_ERROR CMotherBoard::LoadState(CMSFManager& msf)
{
    if (!msf.IsReading() || !msf.IsOpen())
        return MSF_ERROR_NOT_OPEN;
    if (!msf.IsStateVersion())
        return MSF_ERROR_OLD_VERSION;
    if (msf.GetBoardType() != static_cast<uint32_t>(GetBoardType()))
        return MSF_ERROR_BOARD_TYPE;

    // Everything is read into this local object, so a return before ApplyState leaves the machine
    // as it was. The picture arguments are empty because SerializePreview does nothing while
    // reading.
    BOARD_STATE state;
    if (!SerializeState(msf, state, nullptr, 0, 0))
        return msf.GetError() != MSF_OK ? msf.GetError() : MSF_ERROR_BAD_VALUE;
    if (!CheckState(state))
        return MSF_ERROR_BAD_VALUE;

    ApplyState(state);
    // The settings only now, with the machine: a file that failed above has
    // changed none of them.
    CMSFManager::ApplyConfigSnapshot(state.config, msf.GetPath());
    // The row and the controller type are set after the snapshot, so the configured machine ends
    // up as the one just loaded. Both are still valid here, as ApplyState moves out nothing but
    // the memory.
    g_Config.SetConfiguration(state.control.row);
    g_Config.m_nFDDType = state.fddType;
    return MSF_OK;
}

MSF_ERROR CMotherBoard::LoadStateFile(const std::string& path)
{
    CMSFManager msf;
    if (!msf.OpenFile(true, path))
        return msf.GetError();
    return LoadState(msf);
}
