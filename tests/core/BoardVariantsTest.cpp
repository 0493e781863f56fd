// The seven board variants: their table, memory maps and ROM sets, the EXT32
// banks, the QX-0011 page register, palette, screen page and AY port, the tape
// hook, and every configuration built from fixture ROM files and run.
#include "board/BoardFactory.h"
#include "board/MotherBoard_11.h"
#include "board/MotherBoard_11M.h"
#include "board/MotherBoard_EXT32.h"
#include "board/MotherBoard_FDD.h"
#include "screen/Screen.h"
#include "settings/Config.h"
#include "sound/EMU2149.h"
#include "support/BoardInside.h"
#include "support/VariantRoms.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qxtest;

namespace
{
const std::string kCantRead = "Can't read this address.";
const std::string kCantWrite = "Can't write this address.";

// A board of a configuration row, initialised from the fixture folder.
std::unique_ptr<CMotherBoard> InitialisedBoard(int row)
{
    std::unique_ptr<CMotherBoard> board = CreateConfigurationBoard(row);
    EXPECT_TRUE(board && board->InitBoard()) << g_Configurations[row].strName;
    return board;
}

// One address of the map: what the page map promises, checked through the
// protected accesses against a sentinel placed in the array.
struct Probe
{
    uint16_t address;
    bool readable;
    bool writable;
    int32_t offset; // array offset the address reaches
};

void ExpectProbes(CMotherBoard& b, const std::vector<Probe>& probes, bool writesSelectBanks = false)
{
    uint8_t* mem = b.GetMainMemory();
    for (const Probe& p : probes)
    {
        SCOPED_TRACE(testing::Message() << "address 0" << std::oct << p.address);
        const MEMORY_MAP_ENTRY& e = Inside(b).m_MemoryMap[p.address >> 12];
        EXPECT_EQ(e.readable, p.readable ? 1 : 0);
        EXPECT_EQ(e.writable, p.writable ? 1 : 0);
        EXPECT_EQ(e.offset + (p.address & 07777), p.offset);
        EXPECT_EQ(e.page * 4096, e.offset);
        EXPECT_EQ(e.bank, e.page / 4);
        const uint8_t before = mem[p.offset];
        mem[p.offset] = 0132;
        if (p.readable)
        {
            EXPECT_EQ(b.ReadByte(p.address), 0132);
        }
        else
        {
            EXPECT_EQ(ReasonOf([&] { b.ReadByte(p.address); }), kCantRead);
        }
        if (writesSelectBanks && p.address >= 0100000 && p.address < 0120000)
        {
            mem[p.offset] = before;
            continue;
        }
        if (p.writable)
        {
            b.SetByte(p.address, 0245);
            EXPECT_EQ(mem[p.offset], 0245);
        }
        else
        {
            EXPECT_EQ(ReasonOf([&] { b.SetByte(p.address, 0245); }), kCantWrite);
            EXPECT_EQ(mem[p.offset], 0132);
        }
        mem[p.offset] = before;
    }
}

// The row of each board class, with the standard controller for the floppy boards.
constexpr int kRowMstd = 1, kRowExt32 = 2, kRowFdd = 3, kRow11 = 6, kRow11Fdd = 7, kRow11M = 9,
              kRow11MFdd = 10;
} // namespace

TEST(BoardVariants, EveryConfigurationHasItsBoardClassAndFigures)
{
    struct Row
    {
        int type, model, clock;
        uint16_t ioStart, start;
        size_t size;
    };
    const Row rows[CONFIGURATION_COUNT] = {
        {1, 10, 3000000, 0177600, 0100000, 0x10000}, {2, 10, 3000000, 0177600, 0100000, 0x10000},
        {3, 10, 3000000, 0177000, 0100000, 0x18000}, {4, 10, 3000000, 0177000, 0100000, 0x16000},
        {4, 10, 3000000, 0177000, 0100000, 0x16000}, {4, 10, 3000000, 0177000, 0100000, 0x92000},
        {7, 11, 4000000, 0177600, 0140000, 0x38000}, {8, 11, 4000000, 0177000, 0140000, 0x38000},
        {8, 11, 4000000, 0177000, 0140000, 0xB4000}, {5, 12, 4000000, 0177600, 0140000, 0x38000},
        {6, 12, 4000000, 0177000, 0140000, 0x38000}, {6, 12, 4000000, 0177000, 0140000, 0x38000},
        {6, 12, 4000000, 0177000, 0140000, 0xB4000},
    };
    for (int row = 0; row < CONFIGURATION_COUNT; row++)
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        std::unique_ptr<CMotherBoard> b = CreateConfigurationBoard(row);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->GetBoardType(), rows[row].type);
        EXPECT_EQ(b->GetBoardType(), g_Configurations[row].nBoardType);
        EXPECT_EQ(Inside(*b).m_nModel, rows[row].model);
        EXPECT_EQ(Inside(*b).m_nFrequency.load(), rows[row].clock);
        EXPECT_EQ(Inside(*b).m_nBaseFrequency, rows[row].clock);
        EXPECT_EQ(Inside(*b).m_nIOStart, rows[row].ioStart);
        EXPECT_EQ(Inside(*b).m_nStartAddress, rows[row].start);
        EXPECT_EQ(b->GetMemorySize(), rows[row].size);
        EXPECT_EQ(Inside(*b).m_nFDDType, g_Configurations[row].nFDDType);
    }
    EXPECT_FALSE(CreateConfigurationBoard(-1));
    EXPECT_FALSE(CreateConfigurationBoard(CONFIGURATION_COUNT));
    EXPECT_FALSE(CreateMotherBoard(static_cast<BOARD_TYPE>(0)));
    EXPECT_FALSE(CreateMotherBoard(static_cast<BOARD_TYPE>(9)));
}

TEST(BoardVariants, PowerOnRamAndMemoryModes)
{
    auto word = [](CMotherBoard& b, size_t i)
    { return b.GetMainMemory()[2 * i] | (b.GetMainMemory()[2 * i + 1] << 8); };
    struct Row
    {
        int row;
        size_t patternWords; // words the power-on pattern covers (0: a zeroed array)
        int32_t mode;        // memory mode after the controller type is set
    };
    const Row rows[] = {
        {kRowMstd, 16384, 48}, {kRowExt32, 0, 48}, {kRowFdd, 0, 48},      {4, 0, 112},
        {5, 16384, 112},       {kRow11, 65536, 0}, {kRow11Fdd, 65536, 0}, {8, 65536, 112},
        {kRow11M, 65536, 0},   {11, 65536, 112},   {12, 65536, 112},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(g_Configurations[r.row].strName);
        std::unique_ptr<CMotherBoard> b = CreateConfigurationBoard(r.row);
        EXPECT_EQ(Inside(*b).m_MemoryControl.mode, r.mode);
        if (r.patternWords == 0)
        {
            EXPECT_EQ(word(*b, 1), 0);
            EXPECT_EQ(word(*b, 63), 0);
            continue;
        }
        // Words alternate 0 and 0177777, repeating after every 64th word.
        EXPECT_EQ(word(*b, 1), 0177777);
        EXPECT_EQ(word(*b, 64), word(*b, 65));
        EXPECT_EQ(word(*b, r.patternWords - 2), 0177777);
        EXPECT_EQ(word(*b, r.patternWords - 1), 0);
        EXPECT_EQ(word(*b, r.patternWords + 1), 0) << "the pattern ends there (it would give 0177777)";
    }
}

TEST(BoardVariants, RomSetsLandAtTheirPages)
{
    CRecordingMessageBoxHost boxes;
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    struct Set
    {
        int row;
        std::vector<std::pair<int, std::string>> pages; // 8 KB from the page on
    };
    const Set sets[] = {
        {0, {{10, "QX10 Basic1"}, {12, "QX10 Basic2"}, {14, "QX10 Basic3"}}},
        {kRowMstd, {{10, "QX10 Focal"}, {14, "QX10 MSTD"}}},
        {kRowExt32, {}},
        {kRowFdd, {{10, "QX10 Basic1"}, {12, "QX10 Basic2"}, {14, "QX10 Basic3"}, {16, "FDD KNGMD"}}},
        {4, {{16, "FDD A16M"}}},
        {5, {{16, "FDD SMK512"}}},
        {kRow11,
         {{32, "QX11 Basic2"},
          {34, "QX11 Basic3"},
          {36, "QX11 Basic1"},
          {38, "QX11 Monitor EXT"},
          {48, "QX11 Monitor BOS"},
          {50, "QX11 MSTD"}}},
        {kRow11Fdd, {{36, "QX11 Basic1"}, {48, "QX11 Monitor BOS"}, {50, "FDD KNGMD"}}},
        {8, {{50, "FDD SMK512"}}},
        {kRow11M,
         {{32, "QX11M Basic2"},
          {34, "QX11M Basic3"},
          {36, "QX11M Basic1"},
          {38, "QX11M Monitor EXT"},
          {48, "QX11M Monitor BOS"},
          {50, "QX11M MSTD"}}},
        {kRow11MFdd, {{32, "QX11M Basic2"}, {48, "QX11M Monitor BOS"}, {50, "FDD KNGMD"}}},
        {11, {{50, "FDD A16M"}}},
        {12, {{50, "FDD SMK512"}}},
    };
    for (const Set& s : sets)
    {
        SCOPED_TRACE(g_Configurations[s.row].strName);
        std::unique_ptr<CMotherBoard> b = InitialisedBoard(s.row);
        const uint8_t* mem = b->GetMainMemory();
        for (const auto& [page, key] : s.pages)
        {
            EXPECT_EQ(mem[page * 4096 + 0x400], RomMarker(key)) << key;
            EXPECT_EQ(mem[page * 4096 + kLastMarkedByte], RomMarker(key)) << key;
        }
        // The monitor's last marked byte: every QX-0010 board has it at 0116777.
        if (Inside(*b).m_nModel == 10)
        {
            EXPECT_EQ(mem[0x8000 + kLastMarkedByte], RomMarker("QX10 Monitor"));
        }
    }
    EXPECT_TRUE(boxes.m_texts.empty());
    // Nothing else in the QX-0011 array: the empty ROM banks stay zero.
    std::unique_ptr<CMotherBoard> b = InitialisedBoard(kRow11M);
    EXPECT_EQ(b->GetMainMemory()[0x28000], 0);
    EXPECT_EQ(b->GetMainMemory()[0x2FFFF], 0);
}

TEST(BoardVariants, MapsOfTheQx0010Variants)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    {
        SCOPED_TRACE("MSTD");
        std::unique_ptr<CMotherBoard> b = InitialisedBoard(kRowMstd);
        ExpectProbes(*b, {{0, true, true, 0},
                          {077777, true, true, 0x7FFF},
                          {0100000, true, false, 0x8000},
                          {0137777, true, false, 0xBFFF},
                          {0140000, false, false, 0xC000},
                          {0157777, false, false, 0xDFFF},
                          {0160000, true, false, 0xE000},
                          {0177577, true, false, 0xFF7F}});
        EXPECT_EQ(b->ReadByte(0120000), RomMarker("QX10 Focal"));
        EXPECT_EQ(b->ReadByte(0160000), RomMarker("QX10 MSTD"));
    }
    {
        SCOPED_TRACE("EXT32, bank 3 after the ROMs");
        std::unique_ptr<CMotherBoard> b = InitialisedBoard(kRowExt32);
        ExpectProbes(*b,
                     {{0, true, true, 0},
                      {077777, true, true, 0x7FFF},
                      {0100000, true, false, 0x8000},
                      {0117777, true, false, 0x9FFF},
                      {0120000, true, true, 0x16000},
                      {0137777, true, true, 0x17FFF},
                      {0140000, false, false, 0xC000},
                      {0170000, false, false, 0xF000},
                      {0176776, false, false, 0xFDFE}},
                     true);
    }
    {
        SCOPED_TRACE("FDD, the board's own part");
        CMotherBoard_FDD b;
        b.AttachFDDController(nullptr);
        b.SetFDDType(FDD_KNGMD, true);
        ASSERT_TRUE(b.InitBoard());
        ExpectProbes(b, {{0, true, true, 0},
                         {0100000, true, false, 0x8000},
                         {0120000, true, false, 0xA000},
                         {0157777, true, false, 0xDFFF},
                         {0160000, true, false, 0x10000},
                         {0167777, true, false, 0x10FFF},
                         {0170000, true, false, 0xF000},
                         {0176777, true, false, 0xFDFF}});
        EXPECT_EQ(b.ReadByte(0160000), RomMarker("FDD KNGMD"));
        EXPECT_EQ(b.GetAddMemory(), b.GetMainMemory() + 0x12000);
    }
    {
        SCOPED_TRACE("FDD with the standard controller's windows");
        CMotherBoard_FDD b;
        b.AttachFDDController(&Inside(b).m_FDDController);
        b.SetFDDType(FDD_KNGMD, true);
        ASSERT_TRUE(b.InitBoard());
        ExpectProbes(b, {{0100000, true, false, 0x8000},
                         {0120000, true, true, 0x14000},
                         {0137777, true, true, 0x15FFF},
                         {0140000, true, true, 0x12000},
                         {0157777, true, true, 0x13FFF},
                         {0160000, true, false, 0x10000},
                         {0170000, false, false, 0xF000}});
    }
}

TEST(BoardVariants, MapsOfTheQx0011Boards)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    for (int row : {kRow11M, kRow11, kRow11MFdd, kRow11Fdd})
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        std::unique_ptr<CMotherBoard> b = InitialisedBoard(row);
        // Page register 0: RAM bank 1 in both windows.
        ExpectProbes(*b, {{0, true, true, 0},
                          {037777, true, true, 0x3FFF},
                          {040000, true, true, 0x4000},
                          {077777, true, true, 0x7FFF},
                          {0100000, true, true, 0x4000},
                          {0137777, true, true, 0x7FFF},
                          {0140000, true, false, 0x30000},
                          {0157777, true, false, 0x31FFF},
                          {0160000, true, false, 0x32000},
                          {0170000, true, false, 0x33000}});
        const bool floppy = IsFddBoard(g_Configurations[row].nBoardType);
        const std::string bos = Inside(*b).m_nModel == 12 ? "QX11M Monitor BOS" : "QX11 Monitor BOS";
        const std::string mstd = Inside(*b).m_nModel == 12 ? "QX11M MSTD" : "QX11 MSTD";
        EXPECT_EQ(b->ReadByte(0156777), RomMarker(bos));
        EXPECT_EQ(b->ReadByte(0160000), RomMarker(floppy ? "FDD KNGMD" : mstd));
        EXPECT_EQ(b->GetAddMemory(), floppy ? b->GetMainMemory() + 0x34000 : nullptr);
    }
}

TEST(BoardVariants, Ext32BankSelection)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    std::unique_ptr<CMotherBoard> b = InitialisedBoard(kRowExt32);
    auto& ext = static_cast<CMotherBoard_EXT32&>(*b);
    EXPECT_EQ(ext.GetExtBank(), 3);
    uint8_t* mem = b->GetMainMemory();
    for (int bank = 0; bank < 4; bank++)
    {
        mem[0x10000 + bank * 0x2000] = static_cast<uint8_t>(0160 + bank);
        mem[0x11FFF + bank * 0x2000] = static_cast<uint8_t>(0170 + bank);
    }
    // Word writes, byte writes at either address, any value: the low two bits pick the bank.
    const struct
    {
        uint16_t address;
        uint16_t value;
        bool byte;
        int bank;
    } writes[] = {{0100000, 2, false, 2},
                  {0117776, 0177775, false, 1},
                  {0100001, 0, true, 0},
                  {0110000, 0377, true, 3}};
    for (const auto& w : writes)
    {
        SCOPED_TRACE(testing::Message() << "write 0" << std::oct << w.value << " to 0" << w.address);
        if (w.byte)
            b->SetByte(w.address, static_cast<uint8_t>(w.value));
        else
            b->SetWord(w.address, w.value);
        EXPECT_EQ(ext.GetExtBank(), w.bank);
        EXPECT_EQ(b->ReadByte(0120000), 0160 + w.bank);
        EXPECT_EQ(b->ReadByte(0137777), 0170 + w.bank);
        EXPECT_EQ(Inside(*b).m_MemoryMap[10].offset, 0x10000 + w.bank * 0x2000);
        EXPECT_EQ(Inside(*b).m_MemoryMap[11].offset, 0x11000 + w.bank * 0x2000);
        EXPECT_EQ(Inside(*b).m_MemoryMap[10].bank, (16 + 2 * w.bank) / 4);
    }
    // The edge case of the bank-2 write: 0120000 and 0130000 reach 0x14000 and
    // 0x15000, and the ROM under the write is unchanged.
    b->SetWord(0100000, 2);
    b->SetWord(0120000, 012345);
    b->SetWord(0130000, 054321);
    EXPECT_EQ(mem[0x14000] | (mem[0x14001] << 8), 012345);
    EXPECT_EQ(mem[0x15000] | (mem[0x15001] << 8), 054321);
    EXPECT_EQ(b->ReadWord(0100000), b->GetWordIndirect(0100000));
    // A program's bank choice survives the RESET instruction and a restart.
    b->ResetDevices();
    b->Restart(0);
    EXPECT_EQ(ext.GetExtBank(), 2);
    // 0140000 up to the register area is absent; the registers are there.
    EXPECT_EQ(ReasonOf([&] { b->ReadWord(0176776); }), kCantRead);
    EXPECT_EQ(ReasonOf([&] { b->SetWord(0150000, 1); }), kCantWrite);
    EXPECT_EQ(ReasonOf([&] { b->ReadWord(0177000); }), kCantRead);
    b->SetWord(0177716, 0100);
    EXPECT_EQ(Inside(*b).m_Reg177716Out, 0100);
}

TEST(BoardVariants, Ext32MonitorWriteLeavesTheRom)
{
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    std::unique_ptr<CMotherBoard> b = InitialisedBoard(kRowExt32);
    const std::vector<uint8_t> before(b->GetMainMemory() + 0x8000, b->GetMainMemory() + 0xA000);
    for (uint16_t a = 0100000; a < 0120000; a += 0776)
        b->SetWord(a, 0177777);
    EXPECT_EQ(std::vector<uint8_t>(b->GetMainMemory() + 0x8000, b->GetMainMemory() + 0xA000), before);
}

TEST(BoardVariants, Qx0011PageRegister)
{
    // value written to 0177716 -> RAM bank at 040000, then either a RAM bank
    // or a ROM bank at 0100000, readable or not.
    struct Case
    {
        uint16_t value;
        int window1Bank;
        int window2Bank; // RAM bank, or ROM bank 8-11
        bool rom;
        bool romReadable;
    };
    const Case cases[] = {
        {0174000, 6, 1, false, false}, // page 7 -> T[7] = 6, page 0 -> T[0] = 1
        {0174001, 6, 8, true, true},   // bit 0: ROM bank 8
        {0004002, 1, 9, true, true},   // bit 1: ROM bank 9
        {0004010, 1, 10, true, false}, // bit 3: bank 10, nothing fitted
        {0004020, 1, 11, true, false}, // bit 4: bank 11
        {0004003, 1, 8, true, true},   // bit 0 wins over bit 1
        {0036000, 3, 4, false, false}, // pages 3 and 4
        {0027740, 2, 6, false, false}, // pages 2 and 7; bits 5-7 are no ROM bits
        {0016400, 5, 7, false, false}, // pages 1 and 5
        {0067000, 0, 0, false, false}, // pages 6 and 6
        {0045400, 4, 3, false, false}, // pages 4 and 3
        {0055004, 7, 2, false, false}, // pages 5 and 2; bit 2 is no ROM bit
    };
    for (int row : {kRow11M, kRow11})
    {
        std::unique_ptr<CMotherBoard> b = CreateConfigurationBoard(row);
        auto& qx = static_cast<CMotherBoard_11M&>(*b);
        uint8_t* mem = b->GetMainMemory();
        for (int bank = 0; bank < 12; bank++)
        {
            mem[bank * 0x4000] = static_cast<uint8_t>(0200 + bank);
            mem[bank * 0x4000 + 0x3FFF] = static_cast<uint8_t>(0220 + bank);
        }
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << g_Configurations[row].strName << " 0" << std::oct << c.value);
            b->SetWord(0177716, c.value);
            EXPECT_EQ(Inside(*b).m_PageRegister, c.value);
            EXPECT_EQ(qx.GetRomBank(), c.rom ? c.window2Bank : 0);
            EXPECT_EQ(b->ReadByte(040000), 0200 + c.window1Bank);
            EXPECT_EQ(b->ReadByte(077777), 0220 + c.window1Bank);
            b->SetByte(040001, 1); // the first window is always RAM
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(Inside(*b).m_MemoryMap[8 + k].page, c.window2Bank * 4 + k);
            if (!c.rom)
            {
                EXPECT_EQ(b->ReadByte(0100000), 0200 + c.window2Bank);
                EXPECT_EQ(b->ReadByte(0137777), 0220 + c.window2Bank);
                b->SetByte(0120000, 2);
                EXPECT_EQ(mem[c.window2Bank * 0x4000 + 0x2000], 2);
                continue;
            }
            if (c.romReadable)
            {
                EXPECT_EQ(b->ReadByte(0137777), 0220 + c.window2Bank);
            }
            else
            {
                EXPECT_EQ(ReasonOf([&] { b->ReadWord(0100000); }), kCantRead);
            }
            EXPECT_EQ(ReasonOf([&] { b->SetByte(0137777, 0); }), kCantWrite);
            EXPECT_EQ(mem[c.window2Bank * 0x4000 + 0x3FFF], 0220 + c.window2Bank);
        }
        // A byte write to 0177717 with bit 3 loads the page register with the
        // byte in the high half; a byte write to 0177716 never does.
        b->SetByte(0177717, 0054);
        EXPECT_EQ(Inside(*b).m_PageRegister, 0026000);
        EXPECT_EQ(b->ReadByte(040000), 0200 + 2);
        b->SetByte(0177716, 0377);
        EXPECT_EQ(Inside(*b).m_PageRegister, 0026000);
        // 0-037777 is bank 0 whatever the register says.
        EXPECT_EQ(Inside(*b).m_MemoryMap[0].offset, 0);
    }
}

TEST(BoardVariants, Qx0011SystemPortDiffersBetweenTheModels)
{
    CMotherBoard_11M m;
    CMotherBoard_11 q;
    for (CMotherBoard* b : {static_cast<CMotherBoard*>(&m), static_cast<CMotherBoard*>(&q)})
        Inside(*b).m_Reg177716Out = 0200;

    // Without bit 11 the QX-0011M takes the speaker/tape output and the STOP
    // block (bit 12); the QX-0011 leaves its output as it was.
    m.SetWord(0177716, 010100);
    EXPECT_EQ(Inside(m).m_Reg177716Out, 010100);
    EXPECT_EQ(Inside(m).m_bStopBlocked.load(), 1);
    m.SetWord(0177716, 0100);
    EXPECT_EQ(Inside(m).m_bStopBlocked.load(), 0);
    q.SetWord(0177716, 010100);
    EXPECT_EQ(Inside(q).m_Reg177716Out, 0200);
    EXPECT_EQ(Inside(q).m_bStopBlocked.load(), 0);
    EXPECT_EQ(Inside(q).m_PageRegister, 0);

    // With bit 11 the QX-0011M changes only the page register; the QX-0011
    // also takes bits 5-7 of the output.
    m.SetWord(0177716, 0174140);
    EXPECT_EQ(Inside(m).m_Reg177716Out, 0100);
    EXPECT_EQ(Inside(m).m_PageRegister, 0174140);
    q.SetWord(0177716, 0174140);
    EXPECT_EQ(Inside(q).m_Reg177716Out, 0140);
    EXPECT_EQ(Inside(q).m_PageRegister, 0174140);
    q.SetWord(0177716, 0174017);
    EXPECT_EQ(Inside(q).m_Reg177716Out, 0) << "bits 0-4 never reach the output";

    // Either way the write is noted in bit 2 of the input register.
    for (CMotherBoard* b : {static_cast<CMotherBoard*>(&m), static_cast<CMotherBoard*>(&q)})
    {
        Inside(*b).m_Reg177716In = 0140300;
        b->SetWord(0177716, 0);
        EXPECT_EQ(b->ReadWord(0177716), 0140304);
        EXPECT_EQ(b->ReadWord(0177716), 0140300);
        // The register area holds only the listed registers.
        EXPECT_EQ(ReasonOf([&] { b->SetWord(0177676, 0); }), kCantWrite);
        EXPECT_EQ(ReasonOf([&] { b->SetWord(0177650, 0); }), kCantWrite);
        EXPECT_EQ(ReasonOf([&] { b->ReadWord(0177600); }), kCantRead);
    }
}

TEST(BoardVariants, PaletteScreenPageAndFrameInterruptBit)
{
    CScreen screen;
    CMotherBoard_11M m;
    CMotherBoard_11 q;
    for (CMotherBoard* b : {static_cast<CMotherBoard*>(&m), static_cast<CMotherBoard*>(&q)})
    {
        Inside(*b).m_pScreen = &screen;
        Inside(*b).m_Reg177662Out = 047400;
        // Reset shows the palette of the power-on 0177662.
        screen.m_nPalette = 3;
        b->Reset();
        EXPECT_EQ(screen.m_nPalette.load(), 15);
        // Bits 8-11, 14 and 15 come from the value; 0-7, 12 and 13 stay.
        Inside(*b).m_Reg177662Out = 030123;
        b->SetWord(0177662, 0177777);
        EXPECT_EQ(Inside(*b).m_Reg177662Out, 0177523);
        b->SetWord(0177662, 0);
        EXPECT_EQ(Inside(*b).m_Reg177662Out, 030123);
        EXPECT_EQ(screen.m_nPalette.load(), 0);
        b->SetWord(0177662, 0005400);
        EXPECT_EQ(screen.m_nPalette.load(), 013);
        EXPECT_EQ(Inside(*b).m_Reg177662Out & 040000, 0) << "bit 14 clear: the 50 Hz interrupt is on";
        // A byte write to 0177663 lands in the high half; one to 0177662 has
        // an empty high half, so it clears the palette and bits 14 and 15.
        b->SetByte(0177663, 0107);
        EXPECT_EQ(screen.m_nPalette.load(), 7);
        EXPECT_EQ(Inside(*b).m_Reg177662Out, 073523);
        b->SetByte(0177662, 0377);
        EXPECT_EQ(screen.m_nPalette.load(), 0);
        EXPECT_EQ(Inside(*b).m_Reg177662Out, 030123);
        // The palette is re-applied from the register.
        Inside(*b).m_Reg177662Out = 05000;
        b->UpdatePalette();
        EXPECT_EQ(screen.m_nPalette.load(), 012);
    }
    // QX-0011M: bit 15 of 0177662 is the screen page; QX-0011: bit 15 blocks STOP.
    m.SetWord(0177662, 0100000);
    EXPECT_EQ(m.GetScreenPage(), 6);
    EXPECT_EQ(Inside(m).m_bStopBlocked.load(), 0);
    m.SetWord(0177662, 0);
    EXPECT_EQ(m.GetScreenPage(), 5);
    q.SetWord(0177662, 0100000);
    EXPECT_EQ(q.GetScreenPage(), 5);
    EXPECT_EQ(Inside(q).m_bStopBlocked.load(), 1);
    q.SetWord(0177662, 0);
    EXPECT_EQ(Inside(q).m_bStopBlocked.load(), 0);
    // QX-0011: bit 2 of the page register is the screen page.
    q.SetWord(0177716, 04004);
    EXPECT_EQ(q.GetScreenPage(), 6);
    q.SetWord(0177716, 04000);
    EXPECT_EQ(q.GetScreenPage(), 5);
    // The QX-0010 boards have no such register.
    for (int row : {0, kRowMstd, kRowExt32, kRowFdd})
    {
        std::unique_ptr<CMotherBoard> b = CreateConfigurationBoard(row);
        EXPECT_EQ(ReasonOf([&] { b->SetWord(0177662, 0); }), kCantWrite) << g_Configurations[row].strName;
        EXPECT_EQ(b->GetScreenPage(), 1);
    }
}

TEST(BoardVariants, AyRegistersThroughTheParallelPort)
{
    CEMU2149 ay;
    for (int row : {kRow11M, kRow11, kRow11MFdd, kRow11Fdd})
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        std::unique_ptr<CMotherBoard> b = CreateConfigurationBoard(row);
        Inside(*b).m_pAY = &ay;
        // A word write latches the complemented register number, a byte write
        // stores the complemented byte in the latched register.
        b->SetWord(0177714, 0177772); // register 5
        EXPECT_EQ(ay.GetAddressLatch(), 5);
        EXPECT_EQ(Inside(*b).m_Reg177714Out, 0177772);
        b->SetWord(0177714, 0177777); // register 0
        EXPECT_EQ(ay.GetAddressLatch(), 0);
        b->SetByte(0177714, 0125);
        EXPECT_EQ(ay.ReadRegister(0), 0252);
        EXPECT_EQ(Inside(*b).m_Reg177714Out, 0125);
        // The odd address carries the byte in the high half, so the chip sees
        // the complement of an empty low half.
        b->SetByte(0177715, 0125);
        EXPECT_EQ(ay.ReadRegister(0), 0377);
        EXPECT_EQ(Inside(*b).m_Reg177714Out, 052400);
        // The reset of the bus resets the chip.
        b->ResetDevices();
        EXPECT_EQ(ay.ReadRegister(0), 0);
        EXPECT_EQ(Inside(*b).m_Reg177714Out, 0);
    }
    // Without the chip the port still takes the value.
    CMotherBoard_11M b;
    b.SetByte(0177714, 3);
    EXPECT_EQ(Inside(b).m_Reg177714Out, 3);
}

TEST(BoardVariants, TapeHookOnTheQx0010BoardsOnly)
{
    struct CountingHost : CBoardHost
    {
        void OnTapeRoutine(CMotherBoard&) override { calls++; }
        int calls = 0;
    };
    for (int type = BOARD_10; type <= BOARD_11_FDD; type++)
    {
        SCOPED_TRACE(type);
        std::unique_ptr<CMotherBoard> b = CreateMotherBoard(static_cast<BOARD_TYPE>(type));
        CountingHost host;
        b->AttachDevices({.pHost = &host});
        const int expected = type <= BOARD_10_FDD ? 1 : 0;
        Inside(*b).m_CPU.m_R[7] = 0116076;
        b->InterceptRomCalls();
        EXPECT_EQ(host.calls, expected);
        Inside(*b).m_CPU.m_R[7] = 0116077; // the even address counts
        b->InterceptRomCalls();
        EXPECT_EQ(host.calls, 2 * expected);
        Inside(*b).m_CPU.m_R[7] = 0116100;
        b->InterceptRomCalls();
        EXPECT_EQ(host.calls, 2 * expected);
    }
}

TEST(BoardVariants, EveryConfigurationBuildsResetsAndRuns)
{
    CRecordingMessageBoxHost boxes;
    CFixtureRoms roms;
    AddAllMarkedRoms(roms);
    const std::string savedModel = g_Config.m_strModel;
    const FDD_TYPE savedType = g_Config.m_nFDDType;
    CScreen screen;
    for (int row = 0; row < CONFIGURATION_COUNT; row++)
    {
        SCOPED_TRACE(g_Configurations[row].strName);
        g_Config.m_strModel = g_Configurations[row].strName;
        int foundRow = -1;
        std::unique_ptr<CMotherBoard> b = CreateConfiguredBoard(&foundRow);
        ASSERT_TRUE(b);
        EXPECT_EQ(foundRow, row);
        EXPECT_EQ(g_Config.m_nFDDType, g_Configurations[row].nFDDType);
        Inside(*b).m_pScreen = &screen;
        b->InitFrameBuffer();
        ASSERT_TRUE(b->InitBoard());
        // The controllers with their own memory start in their disk ROM (see
        // the fixture); the others at the model's start address.
        const bool diskStart =
            g_Configurations[row].nFDDType == FDD_A16M || g_Configurations[row].nFDDType == FDD_SMK512;
        const uint16_t start = diskStart ? 0160000 : Inside(*b).m_nStartAddress;
        EXPECT_EQ(Inside(*b).m_CPU.m_R[7], start);
        EXPECT_EQ(b->ReadWord(0177716) & 0177400, start);
        EXPECT_EQ(screen.m_nPalette.load(), Inside(*b).m_nModel == 10 ? 0 : 15);

        b->RunCPU();
        for (int frame = 0; frame < 4; frame++)
            b->RunFrame();
        EXPECT_TRUE(b->IsRunning());
        EXPECT_EQ(Inside(*b).m_CPU.m_R[6], 01000) << "the program set its stack and every interrupt returned";
        EXPECT_GT(Inside(*b).m_CPU.m_R[2], 1000) << "the idle loop ran";
        if (Inside(*b).m_nModel != 10 && !diskStart)
        {
            // The monitor opened the 50 Hz interrupt: about one entry per frame.
            EXPECT_GE(Inside(*b).m_CPU.m_R[3], 3);
            EXPECT_LE(Inside(*b).m_CPU.m_R[3], 4);
        }
        else
        {
            EXPECT_EQ(Inside(*b).m_CPU.m_R[3], 0) << "0177662 keeps bit 14: no frame interrupt";
        }
    }
    EXPECT_TRUE(boxes.m_texts.empty());
    // A model the table does not know selects the first row.
    g_Config.m_strModel = "qx-0011m";
    int foundRow = -1;
    std::unique_ptr<CMotherBoard> b = CreateConfiguredBoard(&foundRow);
    EXPECT_EQ(foundRow, 0);
    EXPECT_EQ(b->GetBoardType(), BOARD_10);
    g_Config.m_strModel = savedModel;
    g_Config.m_nFDDType = savedType;
}

TEST(BoardVariants, MissingRomFilesFailTheBoard)
{
    struct Case
    {
        int row;
        std::string missing;
        bool result;
        bool shown; // the file is part of the board's set, so its box is shown
    };
    const Case cases[] = {
        {kRowMstd, "QX10 Focal", false, true},
        {kRowMstd, "QX10 MSTD", false, true},
        {kRowExt32, "QX10 Monitor", false, true},
        {kRowExt32, "QX10 Basic1", true, false},
        {kRowFdd, "QX10 Basic3", false, true},
        {kRowFdd, "FDD KNGMD", true, true}, // runs without disks
        {4, "FDD A16M", true, true},
        {4, "FDD KNGMD", true, false},
        {kRow11, "QX11 Basic2", false, true},
        {kRow11, "QX11 Monitor BOS", false, true},
        {kRow11, "QX11 MSTD", false, true},
        {kRow11M, "QX11M MSTD", false, true},
        {kRow11M, "QX11 MSTD", true, false},
        {kRow11Fdd, "FDD KNGMD", false, true},
        {kRow11Fdd, "QX11 MSTD", false, true},
        {12, "FDD SMK512", false, true},
        {11, "FDD SMK512", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(g_Configurations[c.row].strName + std::string(" without ") + c.missing);
        CRecordingMessageBoxHost boxes;
        CFixtureRoms roms;
        for (const std::string& key : AllRomKeys())
        {
            if (key == c.missing)
                roms.AddMissing(key);
            else
                roms.Add(key, MarkedRom(key));
        }
        std::unique_ptr<CMotherBoard> b = CreateConfigurationBoard(c.row);
        EXPECT_EQ(b->InitBoard(), c.result);
        ASSERT_EQ(boxes.m_texts.size(), c.shown ? 1u : 0u);
        if (c.shown)
        {
            EXPECT_EQ(boxes.m_texts[0], "Невозможно открыть файл.'" + roms.GetRomFolder() +
                                            roms.GetRomFileName(c.missing) + "'");
        }
        // Whatever was mapped, a frame of the failed board still ends.
        b->RunCPU();
        b->RunFrame();
    }
}

TEST(BoardVariants, Qx0011FixedEntriesWhenTheMstdModuleIsMissing)
{
    CRecordingMessageBoxHost boxes;
    CFixtureRoms roms;
    for (const std::string& key : AllRomKeys())
        if (key == "QX11M MSTD")
            roms.AddMissing(key);
        else
            roms.Add(key, MarkedRom(key));
    CMotherBoard_11M b;
    Inside(b).m_PageRegister = 0174001;
    EXPECT_FALSE(b.InitMemoryModules());
    // The five modules loaded and the fixed entries are set; the windows are
    // not built (they still show the plain entries).
    EXPECT_EQ(Inside(b).m_MemoryMap[12].page, 48);
    EXPECT_EQ(Inside(b).m_MemoryMap[12].writable, 0);
    EXPECT_EQ(Inside(b).m_MemoryMap[15].page, 51);
    EXPECT_EQ(Inside(b).m_MemoryMap[8].page, 8);
    EXPECT_EQ(Inside(b).m_MemoryMap[8].writable, 1);
    EXPECT_EQ(b.GetMainMemory()[48 * 4096], RomMarker("QX11M Monitor BOS"));
}
