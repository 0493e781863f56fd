// The three floppy boards against a recording stand-in for their controller:
// what reaches the controller and in which order, the memory-mode rebuilds,
// the hidden registers, the IDE port's complement, the A16M ROM overlay and the
// disk ROM's sector-routine hook.
#include "board/BoardFactory.h"
#include "board/MotherBoard_11M_FDD.h"
#include "board/MotherBoard_11_FDD.h"
#include "board/MotherBoard_FDD.h"
#include "settings/Config.h"
#include "support/BoardInside.h"
#include "support/VariantRoms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace qxtest;

namespace
{
std::string Octal(unsigned v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%o", v);
    return text;
}

class FakeController : public CFDDControllerInterface
{
public:
    void SetControllerType(FDD_TYPE type) override { Log("type " + std::to_string(type)); }
    void ResetController() override { Log("reset"); }
    void MountDrivesFromConfig() override { Log("mount"); }
    std::vector<std::string> AttachHardDisks() override
    {
        Log("attach");
        return m_HardDiskFailures;
    }
    void RotationTick() override { Log("rotate"); }

    uint16_t ReadPort(uint16_t address, bool bByte) override
    {
        Log("read " + Octal(address) + (bByte ? " b" : " w"));
        return m_nPortValue;
    }
    void WritePort(uint16_t address, uint16_t value, bool bByte) override
    {
        Log("write " + Octal(address) + " " + Octal(value) + (bByte ? " b" : " w"));
    }
    bool SetMemoryMode(uint16_t value, MEMORY_CONTROL& control) override
    {
        Log("mode " + Octal(value));
        control.lastBits = value & 014;
        if (!m_bModeChanges)
            return false;
        control.mode = m_nNextMode;
        return true;
    }
    void MapA16M_10(const MEMORY_CONTROL& c, MEMORY_MAP_ENTRY map[16]) override { Lay("A16M_10", c, map); }
    void MapSMK512_10(const MEMORY_CONTROL& c, MEMORY_MAP_ENTRY map[16]) override
    {
        Lay("SMK512_10", c, map);
    }
    void MapA16M_11M(const MEMORY_CONTROL& c, MEMORY_MAP_ENTRY map[16]) override { Lay("A16M_11M", c, map); }
    void MapSMK512_11M(const MEMORY_CONTROL& c, MEMORY_MAP_ENTRY map[16]) override
    {
        Lay("SMK512_11M", c, map);
    }

    static bool IsIde(uint16_t address) { return address >= 0177740 && address <= 0177757; }
    bool WriteIdePort(uint16_t address, uint16_t value) override
    {
        Log("ide write " + Octal(address) + " " + Octal(value));
        return IsIde(address);
    }
    bool ReadIdePort(uint16_t address, uint16_t* pValue) override
    {
        if (!IsIde(address))
            return false;
        Log("ide read " + Octal(address));
        *pValue = m_nIdeValue;
        return true;
    }
    bool PeekPort(uint16_t address, uint16_t* pValue) override
    {
        if ((address & 0177774) == 0177130)
            *pValue = m_nPortValue;
        else if (IsIde(address))
            *pValue = m_nIdeValue;
        else
            return false;
        Log("peek " + Octal(address));
        return true;
    }
    ROMDISK_RESULT RunRomDiskRequest(const uint8_t*, bool, CCpuBus& bus) override
    {
        Log("disk call at " + Octal(dynamic_cast<CMotherBoard&>(bus).Cpu().m_R[7]));
        return ROMDISK_OK;
    }

    void Log(const std::string& s) { m_Log.push_back(s); }
    std::vector<std::string> Take()
    {
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }
    // Lays a recognisable window: RAM page 18 at 0120000, and notes what the
    // board had at 0140000 when it was called.
    void Lay(const std::string& name, const MEMORY_CONTROL& c, MEMORY_MAP_ENTRY map[16])
    {
        Log("map " + name + " mode " + std::to_string(c.mode));
        m_nSeenPage12 = map[12].page;
        map[10] = {1, 1, m_nWindowPage, m_nWindowPage / 4, m_nWindowPage * 4096};
        map[12] = {1, 1, m_nWindowPage + 1, (m_nWindowPage + 1) / 4, (m_nWindowPage + 1) * 4096};
    }

    std::vector<std::string> m_Log;
    std::vector<std::string> m_HardDiskFailures; // what AttachHardDisks answers
    uint16_t m_nPortValue = 0123;
    uint16_t m_nIdeValue = 0177400;
    bool m_bModeChanges = false;
    int32_t m_nNextMode = 0;
    int32_t m_nWindowPage = 18;
    int32_t m_nSeenPage12 = -1;
};

using Log = std::vector<std::string>;

// A floppy board of a configuration row with the stand-in attached and its ROMs loaded.
struct FloppyBoard
{
    explicit FloppyBoard(int row, bool init = true)
    {
        board = CreateMotherBoard(g_Configurations[row].nBoardType);
        link = Link(*board);
        link->Attach(&fdd);
        board->SetFDDType(g_Configurations[row].nFDDType, true);
        if (init)
        {
            EXPECT_TRUE(board->InitBoard());
        }
    }
    static CFDDBoardLink* Link(CMotherBoard& b)
    {
        if (auto* p = dynamic_cast<CMotherBoard_FDD*>(&b))
            return &p->GetFDDLink();
        if (auto* p = dynamic_cast<CMotherBoard_11M_FDD*>(&b))
            return &p->GetFDDLink();
        if (auto* p = dynamic_cast<CMotherBoard_11_FDD*>(&b))
            return &p->GetFDDLink();
        return nullptr;
    }
    FakeController fdd;
    std::unique_ptr<CMotherBoard> board;
    CFDDBoardLink* link = nullptr;
};

// One row per floppy controller on each floppy board.
constexpr int kFloppyRows[] = {3, 4, 5, 7, 8, 10, 11, 12};
} // namespace

TEST(FloppyBoards, PowerOnTalksToTheController)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    // The type, then InitBoard: bus reset, the ROM set with its map, the hard
    // disks (the controller's type known), the board's reset (the processor's
    // reset resets the bus again) with the drives mounted.
    const struct
    {
        int row;
        Log log;
    } rows[] = {
        {3, {"type 0", "reset", "map A16M_10 mode 48", "attach", "reset", "mount"}},
        {4, {"type 1", "reset", "map A16M_10 mode 112", "attach", "reset", "mount"}},
        {5, {"type 2", "reset", "map SMK512_10 mode 112", "attach", "reset", "mount"}},
        {7, {"type 0", "reset", "attach", "reset", "mount"}},
        {8, {"type 2", "reset", "map SMK512_11M mode 112", "attach", "reset", "mount"}},
        {10, {"type 0", "reset", "attach", "reset", "mount"}},
        {11, {"type 1", "reset", "map A16M_11M mode 112", "attach", "reset", "mount"}},
        {12, {"type 2", "reset", "map SMK512_11M mode 112", "attach", "reset", "mount"}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(g_Configurations[r.row].strName);
        FloppyBoard f(r.row);
        EXPECT_EQ(f.fdd.Take(), r.log);
        // The RESET instruction resets the controller too.
        f.board->ResetDevices();
        EXPECT_EQ(f.fdd.Take(), Log{"reset"});
    }
}

TEST(FloppyBoards, ControlRegisterFeedsTheMemoryLatchFirst)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    for (int row : kFloppyRows)
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        FloppyBoard f(row);
        f.fdd.Take();
        CMotherBoard& b = *f.board;
        // A word write and a byte write of the even address reach the latch,
        // then the register; the odd address only the register.
        b.SetWord(0177130, 0100026);
        EXPECT_EQ(f.fdd.Take(), (Log{"mode 100026", "write 177130 100026 w"}));
        b.SetByte(0177130, 0046);
        EXPECT_EQ(f.fdd.Take(), (Log{"mode 46", "write 177130 46 b"}));
        b.SetByte(0177131, 1);
        EXPECT_EQ(f.fdd.Take(), (Log{"write 177131 1 b"}));
        b.SetWord(0177132, 0177777);
        EXPECT_EQ(f.fdd.Take(), (Log{"write 177132 177777 w"}));

        // A mode change rebuilds the map before the register sees the write.
        f.fdd.m_bModeChanges = true;
        f.fdd.m_nNextMode = 32;
        b.SetWord(0177130, 0160);
        const bool laysWindows = !(g_Configurations[row].nFDDType == FDD_KNGMD && Inside(b).m_nModel != 10);
        if (laysWindows)
        {
            Log log = f.fdd.Take();
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(log[0], "mode 160");
            EXPECT_EQ(log[1].substr(0, 4), "map ");
            EXPECT_EQ(log[1].substr(log[1].size() - 7), "mode 32");
            EXPECT_EQ(log[2], "write 177130 160 w");
            EXPECT_EQ(Inside(b).m_MemoryMap[10].page, 18) << "the controller's window is in the map";
            b.SetByte(0120000, 0252);
            EXPECT_EQ(b.GetMainMemory()[18 * 4096], 0252) << "and in the processor's direct pages";
        }
        else
            EXPECT_EQ(f.fdd.Take(), (Log{"mode 160", "write 177130 160 w"}));
    }
}

TEST(FloppyBoards, ReadsOfTheRegistersAndTheirHiding)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    for (int row : kFloppyRows)
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        FloppyBoard f(row);
        CMotherBoard& b = *f.board;
        f.fdd.Take();
        Inside(b).m_MemoryControl.mode = 48; // no window under the registers
        EXPECT_EQ(b.ReadWord(0177130), 0123);
        EXPECT_EQ(b.ReadByte(0177133), 0123);
        EXPECT_EQ(f.fdd.Take(), (Log{"read 177130 w", "read 177133 b"}));
        // Bit 2 of the last control bits hides them on A16M and SMK512: the
        // A16M then has nothing there, the SMK512 shows the array.
        Inside(b).m_MemoryControl.lastBits = 04;
        if (Inside(b).m_nFDDType == FDD_A16M)
        {
            EXPECT_EQ(ReasonOf([&] { b.ReadWord(0177132); }), "Can't read this address.");
        }
        else if (Inside(b).m_nFDDType == FDD_SMK512)
        {
            EXPECT_EQ(b.ReadWord(0177132), b.GetWordIndirect(0177132));
        }
        if (Inside(b).m_nFDDType != FDD_KNGMD)
        {
            EXPECT_TRUE(f.fdd.Take().empty());
            uint16_t v = 0;
            EXPECT_FALSE(f.link->PeekRegister(b, 0177130, &v));
        }
        else
        {
            EXPECT_EQ(b.ReadWord(0177132), 0123);
            EXPECT_EQ(f.fdd.Take(), (Log{"read 177132 w"}));
        }
        // The debugger's look has no read effects: it peeks.
        Inside(b).m_MemoryControl.lastBits = 0;
        EXPECT_EQ(b.PeekWord(0177132), 0123);
        EXPECT_EQ(b.PeekWord(0177744), 0177400);
        EXPECT_EQ(f.fdd.Take(), (Log{"peek 177132", "peek 177744"}));
        EXPECT_EQ(b.PeekWord(0177716) & 0177400, Inside(b).m_nStartAddress)
            << "the board's own registers as before";
        EXPECT_TRUE(f.fdd.Take().empty());
    }
}

TEST(FloppyBoards, IdePortSeesTheComplement)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    for (int row : kFloppyRows)
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        FloppyBoard f(row);
        CMotherBoard& b = *f.board;
        Inside(b).m_MemoryControl.mode = 48;
        f.fdd.Take();
        b.SetWord(0177740, 0000377);
        b.SetByte(0177743, 0001);
        EXPECT_EQ(f.fdd.Take(), (Log{"ide write 177740 177400", "ide write 177743 177776"}));
        EXPECT_EQ(b.ReadWord(0177756), 0177400);
        EXPECT_EQ(b.ReadByte(0177741), 0000);
        EXPECT_EQ(f.fdd.Take(), (Log{"ide read 177756", "ide read 177741"}));
        // An address that neither the board nor the controller claims stays absent.
        // (The SMK512 reads the array there, as below its register area.)
        EXPECT_EQ(ReasonOf([&] { b.SetWord(0177000, 1); }), "Can't write this address.");
        if (Inside(b).m_nFDDType == FDD_SMK512)
        {
            EXPECT_EQ(b.ReadWord(0177000), b.GetWordIndirect(0177000));
        }
        else
        {
            EXPECT_EQ(ReasonOf([&] { b.ReadWord(0177000); }), "Can't read this address.");
        }
        // The board's own registers never reach the controller.
        b.SetWord(0177716, 0200);
        b.SetWord(0177714, 0);
        EXPECT_EQ(f.fdd.Take(), (Log{"ide write 177000 177776"}));
    }
}

TEST(FloppyBoards, WithoutAControllerItsAddressesAreAbsent)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    for (int row : {3, 7, 10})
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        std::unique_ptr<CMotherBoard> b = CreateConfigurationBoard(row);
        FloppyBoard::Link(*b)->Attach(nullptr);
        ASSERT_TRUE(b->InitBoard());
        EXPECT_EQ(ReasonOf([&] { b->SetWord(0177130, 0); }), "Can't write this address.");
        EXPECT_EQ(ReasonOf([&] { b->ReadWord(0177132); }), "Can't read this address.");
        EXPECT_EQ(ReasonOf([&] { b->ReadWord(0177740); }), "Can't read this address.");
        EXPECT_EQ(b->PeekWord(0177130), b->GetWordIndirect(0177130)) << "the array, as any unclaimed address";
    }
}

TEST(FloppyBoards, DiskRomHookFollowsTheRomAndTheSetting)
{
    // The word at 0160016 picks the routine's entry and exit.
    const struct
    {
        uint16_t word;
        uint16_t hook, exit;
    } roms016[] = {{0167, 0160372, 0161564}, {0, 0160422, 0161540}, {0166, 0160422, 0161540}};
    const bool savedEmulate = g_Config.m_bEmulateFDDIO.load();
    for (int row : {3, 7, 10, 11})
        for (const auto& r : roms016)
        {
            SCOPED_TRACE(testing::Message()
                         << g_Configurations[row].strName << " word 0" << std::oct << r.word);
            CFixtureRoms roms;
            AddAllMarkedRoms(roms);
            std::vector<uint16_t> disk(010, 0);
            disk[7] = r.word; // offset 016
            roms.Add(CFDDBoardLink::DiskRomKey(g_Configurations[row].nFDDType), WordsToBytes(disk, 8192));
            FloppyBoard f(row, false);
            EXPECT_EQ(f.link->GetHookAddress(), CFDDBoardLink::kNoHook) << "no hook before the ROMs";
            ASSERT_TRUE(f.board->InitBoard());
            EXPECT_EQ(f.link->GetHookAddress(), r.hook);
            EXPECT_EQ(f.link->GetHookReturn(), r.exit);
            f.fdd.Take();

            CMotherBoard& b = *f.board;
            g_Config.m_bEmulateFDDIO = true;
            Inside(b).m_CPU.m_R[7] = static_cast<uint16_t>(r.hook + 1);
            b.InterceptRomCalls();
            // The request, then the result word stored at 052 through the
            // board's unprotected write, whose register routing offers every
            // address to the IDE port (0177777: the complement of ROMDISK_OK).
            EXPECT_EQ(f.fdd.Take(), (Log{"disk call at " + Octal(r.hook + 1), "ide write 52 177777"}));
            EXPECT_EQ(Inside(b).m_CPU.m_R[7], r.exit);
            // Elsewhere, or with the option off, the ROM code runs.
            Inside(b).m_CPU.m_R[7] = static_cast<uint16_t>(r.hook + 2);
            b.InterceptRomCalls();
            g_Config.m_bEmulateFDDIO = false;
            Inside(b).m_CPU.m_R[7] = r.hook;
            b.InterceptRomCalls();
            EXPECT_EQ(Inside(b).m_CPU.m_R[7], r.hook);
            EXPECT_TRUE(f.fdd.Take().empty());
        }
    g_Config.m_bEmulateFDDIO = savedEmulate;
}

TEST(FloppyBoards, TapeHookComesFirstOnTheQx0010FloppyBoard)
{
    struct CountingHost : CBoardHost
    {
        void OnTapeRoutine(CMotherBoard&) override { calls++; }
        int calls = 0;
    } host;
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    FloppyBoard f(3);
    f.board->AttachDevices({.pHost = &host});
    Inside(*f.board).m_CPU.m_R[7] = 0116076;
    f.board->InterceptRomCalls();
    EXPECT_EQ(host.calls, 1);
    EXPECT_EQ(Inside(*f.board).m_CPU.m_R[7], 0116076);
}

TEST(FloppyBoards, Qx0011FloppyMapBringsTheMonitorBackBeforeTheWindows)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    for (int row : {8, 11, 12})
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        FloppyBoard f(row);
        CMotherBoard& b = *f.board;
        EXPECT_EQ(Inside(b).m_MemoryMap[12].page, 19) << "the stand-in's window";
        // The next rebuild (a page-register write) starts from the monitor again.
        b.SetWord(0177716, 0174000);
        EXPECT_EQ(f.fdd.m_nSeenPage12, 48);
        EXPECT_EQ(Inside(b).m_MemoryMap[12].page, 19);
        EXPECT_EQ(Inside(b).m_MemoryMap[4].page, 24) << "RAM bank 6 at 040000";
        // The disk ROM stays at 0160000.
        EXPECT_EQ(Inside(b).m_MemoryMap[14].page, 50);
        EXPECT_EQ(b.ReadByte(0160400), RomMarker(CFDDBoardLink::DiskRomKey(Inside(b).m_nFDDType)));
    }
}

TEST(FloppyBoards, A16mOverlayShowsTheBoardRomAndPutsTheWindowsBack)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    FloppyBoard f(4);
    auto& b = static_cast<CMotherBoard_FDD&>(*f.board);
    const std::vector<MEMORY_MAP_ENTRY> before(Inside(b).m_MemoryMap + 10, Inside(b).m_MemoryMap + 16);
    EXPECT_EQ(before[0].page, 18);

    // Bit 3: the board's own ROM pages 10-15 at 0120000-0177777, read-only.
    b.SetWord(0177130, 010);
    EXPECT_TRUE(b.IsRomOverlayOn());
    for (int n = 10; n < 16; n++)
    {
        EXPECT_EQ(Inside(b).m_MemoryMap[n].page, n);
        EXPECT_EQ(Inside(b).m_MemoryMap[n].bank, n / 4);
        EXPECT_EQ(Inside(b).m_MemoryMap[n].readable, 1);
        EXPECT_EQ(Inside(b).m_MemoryMap[n].writable, 0);
    }
    EXPECT_EQ(b.ReadByte(0120000), RomMarker("QX10 Basic1"));
    EXPECT_EQ(ReasonOf([&] { b.SetByte(0120000, 0); }), "Can't write this address.");
    // Still set: nothing changes.
    b.SetWord(0177130, 010);
    EXPECT_EQ(Inside(b).m_MemoryMap[10].page, 10);

    // A mode change while it is on: the new windows are noted, the ROM stays.
    f.fdd.m_bModeChanges = true;
    f.fdd.m_nNextMode = 64;
    f.fdd.m_nWindowPage = 20;
    b.SetWord(0177130, 010);
    EXPECT_EQ(Inside(b).m_MemoryMap[10].page, 10);
    EXPECT_EQ(Inside(b).m_MemoryControl.mode, 64);

    // Bit 3 clear: the windows of the mode in force come back.
    f.fdd.m_bModeChanges = false;
    b.SetWord(0177130, 0);
    EXPECT_FALSE(b.IsRomOverlayOn());
    EXPECT_EQ(Inside(b).m_MemoryMap[10].page, 20);
    EXPECT_EQ(Inside(b).m_MemoryMap[11].page, before[1].page);
    b.SetByte(0120000, 0111);
    EXPECT_EQ(b.GetMainMemory()[20 * 4096], 0111);

    // Only the A16M has the overlay.
    FloppyBoard smk(5);
    smk.board->SetWord(0177130, 010);
    EXPECT_FALSE(static_cast<CMotherBoard_FDD&>(*smk.board).IsRomOverlayOn());
    EXPECT_EQ(Inside(*smk.board).m_MemoryMap[10].page, 18);
}

// Whoever lays the map, clearing bit 3 gives back what the last build laid:
// the power-on map when no mode has been written yet (bit 3 is also drive D's
// select bit), and a map the debugger rebuilt while the ROM was over it.
TEST(FloppyBoards, A16mOverlayGivesBackTheMapOfTheLastBuild)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    // The six entries the overlay covers, as bytes (five int32 each, no padding).
    auto entries = [](CMotherBoard& b)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(Inside(b).m_MemoryMap + 10);
        return std::vector<uint8_t>(p, p + 6 * sizeof(MEMORY_MAP_ENTRY));
    };
    {
        SCOPED_TRACE("bit 3 before any mode write");
        FloppyBoard f(4);
        auto& b = static_cast<CMotherBoard_FDD&>(*f.board);
        const std::vector<uint8_t> powerOn = entries(b);
        b.SetWord(0177130, 010);
        ASSERT_TRUE(b.IsRomOverlayOn());
        b.SetWord(0177130, 0);
        EXPECT_FALSE(b.IsRomOverlayOn());
        EXPECT_EQ(entries(b), powerOn);
        EXPECT_EQ(b.ReadByte(0160400), RomMarker("FDD A16M"));
        b.SetByte(0120000, 0111);
        EXPECT_EQ(b.GetMainMemory()[18 * 4096], 0111) << "the controller's window";
    }
    {
        SCOPED_TRACE("a rebuild by the debugger while the ROM is over the windows");
        FloppyBoard f(4);
        auto& b = static_cast<CMotherBoard_FDD&>(*f.board);
        b.SetWord(0177130, 010);
        f.fdd.m_nWindowPage = 20;
        ASSERT_TRUE(b.SetMemoryControl(MEMORY_CONTROL_MODE, 64));
        EXPECT_TRUE(b.IsRomOverlayOn());
        EXPECT_EQ(Inside(b).m_MemoryMap[10].page, 10) << "the ROM stays while bit 3 is set";
        b.SetWord(0177130, 0);
        EXPECT_EQ(Inside(b).m_MemoryMap[10].page, 20) << "the windows of the rebuild, not of power-on";
    }
}

TEST(FloppyBoards, SetFDDTypeResetsTheMemoryControlAndEnlargesForSmk512)
{
    struct Case
    {
        BOARD_TYPE type;
        FDD_TYPE fdd;
        int32_t mode;
        size_t size;
    };
    const Case cases[] = {
        {BOARD_10_FDD, FDD_KNGMD, 48, 0x16000},   {BOARD_10_FDD, FDD_A16M, 112, 0x16000},
        {BOARD_10_FDD, FDD_SMK512, 112, 0x92000}, {BOARD_11M_FDD, FDD_KNGMD, 0, 0x38000},
        {BOARD_11M_FDD, FDD_A16M, 112, 0x38000},  {BOARD_11M_FDD, FDD_SMK512, 112, 0xB4000},
        {BOARD_11_FDD, FDD_KNGMD, 0, 0x38000},    {BOARD_11_FDD, FDD_SMK512, 112, 0xB4000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "board " << c.type << " controller " << c.fdd);
        std::unique_ptr<CMotherBoard> b = CreateMotherBoard(c.type);
        Inside(*b).m_MemoryControl = {5, 02015, 014, 16};
        Inside(*b).m_MemoryMap[3] = {1, 1, 3, 0, 3 * 4096};
        b->SetFDDType(c.fdd, true);
        EXPECT_EQ(Inside(*b).m_nFDDType, c.fdd);
        EXPECT_EQ(Inside(*b).m_MemoryControl.row, 0);
        EXPECT_EQ(Inside(*b).m_MemoryControl.flags, 0);
        EXPECT_EQ(Inside(*b).m_MemoryControl.lastBits, 0);
        EXPECT_EQ(Inside(*b).m_MemoryControl.mode, c.mode);
        EXPECT_EQ(b->GetMemorySize(), c.size);
        EXPECT_EQ(Inside(*b).m_MemoryMap[3].offset, 3 * 4096) << "the map stays";
        // Without the reset flag (a state being loaded) the memory control stays.
        Inside(*b).m_MemoryControl = {5, 02015, 014, 16};
        b->SetFDDType(c.fdd, false);
        EXPECT_EQ(Inside(*b).m_MemoryControl.mode, 16);
        EXPECT_EQ(b->GetMemorySize(), c.size);
    }
    // The enlarged array carries the board's power-on pattern.
    std::unique_ptr<CMotherBoard> b = CreateMotherBoard(BOARD_11M_FDD);
    b->GetMainMemory()[0x30000] = 1;
    b->SetFDDType(FDD_SMK512, true);
    EXPECT_EQ(b->GetMainMemory()[0x30000], 0);
    EXPECT_EQ(b->GetMainMemory()[2 * 65534], 0377);
    EXPECT_EQ(b->GetAddMemory(), b->GetMainMemory() + 0x34000);
}

TEST(FloppyBoards, MemoryControlEditsLayTheMapAgain)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    for (int row : kFloppyRows)
    {
        SCOPED_TRACE(row);
        FloppyBoard f(row);
        if (g_Configurations[row].nFDDType == FDD_KNGMD)
            continue; // the standard controller lays no windows
        f.fdd.Take();
        EXPECT_TRUE(f.board->SetMemoryControl(MEMORY_CONTROL_MODE, 0160));
        EXPECT_EQ(f.board->GetMemoryControl().mode, 0160);
        const Log laid = f.fdd.Take();
        ASSERT_FALSE(laid.empty());
        EXPECT_NE(laid.back().find(" mode 112"), std::string::npos) << laid.back();
        EXPECT_TRUE(f.board->SetMemoryControl(MEMORY_CONTROL_FLAGS, 02015));
        EXPECT_EQ(f.board->GetMemoryControl().flags, 02015);
        EXPECT_FALSE(f.fdd.Take().empty());
        const MEMORY_CONTROL before = f.board->GetMemoryControl();
        EXPECT_FALSE(f.board->SetMemoryControl(static_cast<MEMORY_CONTROL_FIELD>(2), 1));
        EXPECT_TRUE(f.fdd.Take().empty());
        EXPECT_EQ(f.board->GetMemoryControl().lastBits, before.lastBits);
        EXPECT_EQ(f.board->GetMemoryControl().mode, before.mode);
    }
}
