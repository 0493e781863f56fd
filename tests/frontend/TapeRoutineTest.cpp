// The monitor's tape routine on program files: a QX-0010-01 with a test monitor
// that calls the routine at 0116076 with a parameter block at 02000, run on the
// UI thread so the main frame handles the call directly.
#include "tapetools/TapeRoutine.h"
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "common/MessageBox.h"
#include "input/KeyboardState.h"
#include "input/QtKeyInput.h"
#include "session/UiMessageBoxHost.h"
#include "support/BoardInside.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
// Checks what a machine program gets back, and what reaches the host's folders, when it asks the
// tape routine to read or write a program. Most tests take one path: SetBlock fills in the
// request, Call runs the small caller, and then the result byte, registers, memory, message boxes
// and files are compared. The file chooser and the message boxes are recorded, so their answers
// must be set before Call. R3 tells who did the work: it stays 0 when the frame handles the call
// and becomes 1 when the code in ROM runs.
constexpr uint16_t kBlock = 02000;
// The caller is seven words long, so its last one, BR ., lies at 0100000 plus 12 bytes, which is
// 0100014. JSR pushes this same address, so a PC standing here means that the call has returned,
// and the branch to itself keeps it here.
constexpr uint16_t kAfterCall = 0100014;

// MOV #1000,SP; MOV #2000,R1; JSR PC,@#116076; BR .  — and at 0116076 a routine
// that only marks that it ran: MOV #1,R3; RTS PC.
std::vector<uint8_t> CallerMonitor()
{
    std::vector<uint16_t> words = {012706, 001000, 012701, kBlock, 004737, 0116076, 000777};
    // The gap is 016076 bytes, 7230 in decimal, so the caller is padded with zeros to 3615 words
    // and the next word inserted falls exactly on the routine's entry. A caller longer than that
    // would be cut here.
    words.resize((0116076 - 0100000) / 2, 0);
    words.insert(words.end(), {012703, 000001, 000207});
    return WordsToBytes(words, 8192);
}

// A program file: address, length word, then the bytes (length word as given).
std::vector<uint8_t> BinFile(uint16_t address, uint16_t length, const std::vector<uint8_t>& data)
{
    // The length word is not derived from the data, so a test can claim 6 bytes and supply 2.
    // Empty data leaves just the four header bytes.
    std::vector<uint8_t> bytes = WordsToBytes({address, length});
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Gives each test its own frame and a BOARD_10 machine with both tape options on, a monitor that
// holds only the caller and the marker routine, and two folders, bin and saves, with nothing in
// them yet.
class TapeRoutineTest : public ::testing::Test
{
protected:
    // Destroyed last: the folders go back after everything else.
    CSavedFolders m_SavedFolders;

    void SetUp() override
    {
        ResetFrontendSettings();
        m_Roms.Add("QX10 Monitor", CallerMonitor());
        m_Roms.Add("QX10 Basic1", std::vector<uint8_t>(8192, 0));
        m_Roms.Add("QX10 Basic2", std::vector<uint8_t>(8192, 0));
        m_Roms.Add("QX10 Basic3", std::vector<uint8_t>(8192, 0));
        fs::create_directories(m_Dir / "bin");
        fs::create_directories(m_Dir / "saves");
        // The slash at the end matters: the failure test builds the expected path as
        // m_strProgramDir + "NOPE.bin", and a folder taken over from the chooser is expected in
        // the same form.
        g_Config.m_strProgramDir = (m_Dir / "bin").string() + "/";
        g_Config.m_strUserSavesDir = (m_Dir / "saves").string() + "/";
        g_Config.m_bUseSavesDir = false;
        g_Config.m_bEmulateLoadTape = true;
        g_Config.m_bEmulateSaveTape = true;
        // The board starts paused and Call steps it by hand. A test that looks at IsRunning has to
        // call RunCPU first.
        g_Config.m_bPauseCPUAfterStart = true;
        m_pFrame = MakeFrame(&m_Host, m_Dir);
        ASSERT_TRUE(m_pFrame->Create());
        ASSERT_EQ(Board().GetBoardType(), BOARD_10);
        // The board is driven here, on the UI thread, where the frame handles
        // the routine's call directly.
        m_pFrame->StopEmulationThread();
        // Takes the place of the file dialog: notes whether it was asked for saving and in which
        // folder, then answers with m_strChosen. That string is empty until a test sets it, and an
        // empty answer counts as a cancelled dialog.
        m_pFrame->TapeRoutine().SetFileChooser(
            [this](bool bSave, const QString& folder)
            {
                m_Asked.push_back({bSave, folder});
                return m_strChosen;
            });
    }
    void TearDown() override
    {
        // The frame goes while the host, the ROMs and the folder it was made with still exist; the
        // settings are reset only when no frame is left to use them.
        m_pFrame.reset();
        g_Config.m_bUseSavesDir = false;
        ResetFrontendSettings();
    }
    CMotherBoard& Board() { return *m_pFrame->Board(); }

    // The block of the call: command, address, length and name (blank-padded).
    void SetBlock(uint8_t command, uint16_t address, uint16_t length, const std::string& name)
    {
        Board().SetByteIndirect(kBlock, command);
        // The results expected in these tests are 0, 2 and 4, so a leftover 0377 shows that the
        // routine never set its result byte.
        Board().SetByteIndirect(kBlock + 1, 0377);
        Board().SetWordIndirect(kBlock + 2, address);
        Board().SetWordIndirect(kBlock + 4, length);
        // Always fills 16 bytes: "GAME" becomes four letters and twelve blanks, an empty name
        // sixteen blanks, and anything after the 16th character is dropped.
        for (int i = 0; i < 16; i++)
            Board().SetByteIndirect(static_cast<uint16_t>(kBlock + 6 + i),
                                    i < static_cast<int>(name.size()) ? static_cast<uint8_t>(name[i]) : ' ');
    }
    // Runs the monitor from its start until it is back from the routine.
    void Call()
    {
        CMotherBoard& b = Board();
        // R3 and R5 are set as witnesses: the ROM routine puts 1 into R3, while a read that found
        // its file moves R5 to the address after the last byte and a failed one leaves 0123456.
        // The parameter block is not touched, so Call can be repeated for the same request.
        Inside(b).m_CPU.m_R[7] = 0100000;
        Inside(b).m_CPU.m_R[3] = 0;
        Inside(b).m_CPU.m_R[5] = 0123456;
        Inside(b).m_CPU.m_nPSW = 0340;
        // The caller needs three instructions and the ROM routine two more. The limit of 20 makes
        // a call that never returns fail at the assertion below instead of hanging the test.
        for (int i = 0; i < 20 && (i == 0 || Inside(b).m_CPU.m_R[7] != kAfterCall); i++)
            b.RunInstruction();
        ASSERT_EQ(Inside(b).m_CPU.m_R[7], kAfterCall);
        EXPECT_EQ(Inside(b).m_CPU.m_R[6], 01000); // the return address was popped
    }
    uint8_t Result() { return Board().GetByteIndirect(kBlock + 1); }
    bool RomRoutineRan() { return Inside(Board()).m_CPU.m_R[3] == 1; }
    std::vector<uint8_t> Memory(uint16_t address, int count)
    {
        std::vector<uint8_t> bytes;
        // The cast wraps the address, so a range running past 0177777 goes on at 0.
        for (int i = 0; i < count; i++)
            bytes.push_back(Board().GetByteIndirect(static_cast<uint16_t>(address + i)));
        return bytes;
    }
    void Fill(uint16_t address, int count, uint8_t value)
    {
        for (int i = 0; i < count; i++)
            Board().SetByteIndirect(static_cast<uint16_t>(address + i), value);
    }
    fs::path Bin(const std::string& name) { return m_Dir / "bin" / name; }

    CTempFolder m_Dir;
    CFixtureRoms m_Roms;
    CRecordingMessageBoxHost m_Boxes;
    CUiMessageBoxHost m_Host;
    std::unique_ptr<CMainFrame> m_pFrame;
    QString m_strChosen;
    // One entry for each question, true for saving, with the folder offered. It is not cleared
    // between calls, so its size counts the questions of the whole test.
    std::vector<std::pair<bool, QString>> m_Asked;
};

TEST_F(TapeRoutineTest, ReadLoadsTheProgramFileInEachForm)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        // 0 leaves the address to the file's own header; another value takes its place.
        uint16_t blockAddress;
        uint16_t loadAddress;
        // What the routine should report, which can differ from the file's length word: the file
        // at 0177774 claims 8 bytes, but only 4 addresses are left there.
        uint16_t count;
        std::vector<uint8_t> loaded; // what memory holds from the load address (when given)
        uint8_t result;
    };
    // The form with a name: 4 header bytes, 16 of name, 3 of data and 2 of checksum make 25, which
    // is the length word plus 22. The data must then be taken from offset 20, not 4.
    std::vector<uint8_t> named = BinFile(03000, 3, {});
    named.resize(20, 'N');
    named.insert(named.end(), {7, 8, 9, 0, 0}); // data, then a checksum word
    const Case cases[] = {
        {"plain", BinFile(03000, 4, {1, 2, 3, 4}), 0, 03000, 4, {1, 2, 3, 4}, 0},
        {"block address wins", BinFile(03000, 2, {5, 6}), 04000, 04000, 2, {5, 6}, 0},
        {"with name and checksum", named, 0, 03000, 3, {7, 8, 9}, 0},
        {"short of its length", BinFile(03000, 6, {1, 2}), 0, 03000, 6, {1, 2, 0, 0, 0, 0}, 2},
        {"longer than its length", BinFile(03000, 2, {1, 2, 3}), 0, 03000, 2, {1, 2}, 2},
        {"no header", {0, 6}, 05000, 05000, 0, {}, 2},
        // The top of the address space ends the load; low memory is not touched.
        {"past 0177777", BinFile(0177774, 8, {1, 2, 3, 4, 5, 6, 7, 8}), 0, 0177774, 4, {}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(Bin("GAME.bin"), c.file);
        // None of the expected bytes is 0377, so the four zeros of the file that is short of its
        // length must have been written by the routine and are not what memory held before.
        Fill(03000, 16, 0377);
        Fill(0, 4, 0252);
        // The blanks in front are part of the test: the name must be trimmed at both ends to find
        // GAME.bin.
        SetBlock(3, c.blockAddress, 0, "  GAME");
        Call();
        EXPECT_EQ(Result(), c.result);
        EXPECT_FALSE(RomRoutineRan());
        const uint16_t count = c.count;
        if (!c.loaded.empty())
        {
            EXPECT_EQ(Memory(c.loadAddress, count), c.loaded);
        }
        EXPECT_EQ(Memory(0, 4), std::vector<uint8_t>(4, 0252));
        // R5 ends just after the last byte. For the load at 0177774 the sum is 0200000, which the
        // cast brings to 0, as in a 16-bit register.
        EXPECT_EQ(Inside(Board()).m_CPU.m_R[5], static_cast<uint16_t>(c.loadAddress + count));
        // The address and count actually used are returned twice, in these two words and in the
        // block at offsets 22 and 24 (decimal), right after the 16-byte name. The name found
        // follows at 26, blanks in front included.
        EXPECT_EQ(Board().GetWordIndirect(0264), c.loadAddress);
        EXPECT_EQ(Board().GetWordIndirect(0266), count);
        EXPECT_EQ(Board().GetWordIndirect(kBlock + 22), c.loadAddress);
        EXPECT_EQ(Board().GetWordIndirect(kBlock + 24), count);
        EXPECT_EQ(Memory(kBlock + 26, 16), Memory(kBlock + 6, 16));
    }
    // A file of the wrong size is reported by result 2 alone; the box is for a file that cannot be
    // opened.
    EXPECT_TRUE(m_Boxes.m_texts.empty());
    EXPECT_TRUE(m_Asked.empty());
}

TEST_F(TapeRoutineTest, ReadTakesThePendingFileOnceAndTheSavesFolderWhenSet)
{
    // The three files differ only in their one data byte, so the byte at 03000 tells which of them
    // was loaded.
    WriteFile(Bin("GAME.bin"), BinFile(03000, 1, {1}));
    WriteFile(Bin("Start.BIN"), BinFile(03000, 1, {2}));
    WriteFile(m_Dir / "saves" / "GAME.bin", BinFile(03000, 1, {3}));
    ASSERT_TRUE(
        m_pFrame->ParseCommandLine({"qx", "/b", QString::fromStdString(Bin("Start.BIN").string())}, "/"));
    ASSERT_EQ(m_pFrame->PendingBin(), "Start.BIN");

    // Whatever the machine asks for, and from the folder it was named in.
    g_Config.m_bUseSavesDir = true;
    // Set once for the three calls below, which repeat the same request for GAME: the first gets
    // the pending file, the second the one in saves, the third the one in bin.
    SetBlock(3, 0, 0, "GAME");
    Call();
    EXPECT_EQ(Memory(03000, 1), std::vector<uint8_t>{2});
    EXPECT_TRUE(m_pFrame->PendingBin().isEmpty());
    Call();
    EXPECT_EQ(Memory(03000, 1), std::vector<uint8_t>{3});
    g_Config.m_bUseSavesDir = false;
    Call();
    EXPECT_EQ(Memory(03000, 1), std::vector<uint8_t>{1});
    EXPECT_EQ(Result(), 0);

    // A name the folder holds only in other letters is found in them; the
    // exact name wins when both are there.
    WriteFile(Bin("Tetris.Bin"), BinFile(03000, 1, {4}));
    SetBlock(3, 0, 0, "TETRIS");
    Call();
    EXPECT_EQ(Memory(03000, 1), std::vector<uint8_t>{4});
    EXPECT_EQ(Result(), 0);
    // Needs a file system that tells letter case apart. Elsewhere this would overwrite GAME.bin,
    // and the byte read below would be 5 instead of 1.
    WriteFile(Bin("game.BIN"), BinFile(03000, 1, {5}));
    SetBlock(3, 0, 0, "GAME");
    Call();
    EXPECT_EQ(Memory(03000, 1), std::vector<uint8_t>{1});
}

TEST_F(TapeRoutineTest, ReadWithoutANameAsksForTheFile)
{
    fs::create_directories(m_Dir / "other");
    const fs::path chosen = m_Dir / "other" / "PROG.COD.bin";
    WriteFile(chosen, BinFile(03000, 2, {4, 5}));
    // Kept before the call, because choosing a file elsewhere changes the program folder.
    const QString programDir = QString::fromStdString(g_Config.m_strProgramDir);
    m_strChosen = QString::fromStdString(chosen.string());
    SetBlock(3, 0, 0, "");
    Call();
    ASSERT_EQ(m_Asked.size(), 1u);
    EXPECT_FALSE(m_Asked[0].first);
    EXPECT_EQ(m_Asked[0].second, programDir);
    EXPECT_EQ(Result(), 0);
    EXPECT_EQ(Memory(03000, 2), (std::vector<uint8_t>{4, 5}));
    // The folder of the chosen file becomes the program folder, so the next request by name looks
    // there.
    EXPECT_EQ(g_Config.m_strProgramDir, (m_Dir / "other").string() + "/");
    // The returned name is the file's own, not the folders before it.
    const std::string expectedName = "PROG.COD        ";
    EXPECT_EQ(Memory(kBlock + 26, 16), std::vector<uint8_t>(expectedName.begin(), expectedName.end()));
}

TEST_F(TapeRoutineTest, ReadFailuresAskWhetherToStopAndLeaveR5)
{
    // A file outside the program folder that "../" would reach.
    WriteFile(m_Dir / "ESC.bin", BinFile(03000, 1, {9}));
    struct Case
    {
        const char* what;
        std::string name;
        // The answer to the box decides about the machine: IDYES stops it, IDNO lets it go on with
        // the failure in the result byte.
        int answer;
        uint8_t result;
        std::string text; // in the box, between the quotes
    };
    const Case cases[] = {
        {"missing file", "NOPE", IDNO, 2, g_Config.m_strProgramDir + "NOPE.bin"},
        {"name leaving the folder", "../ESC", IDNO, 2, "../ESC"},
        {"dialog cancelled", "", IDYES, 4, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Boxes.m_texts.clear();
        m_Boxes.m_answers = {c.answer};
        Fill(03000, 1, 0377);
        // Needed in each round: the board starts paused, and without this the IDNO cases could not
        // show that it keeps running.
        Board().RunCPU();
        SetBlock(3, 0, 0, c.name);
        Call();
        EXPECT_EQ(Result(), c.result);
        EXPECT_EQ(Inside(Board()).m_CPU.m_R[5], 0123456);
        EXPECT_EQ(Memory(03000, 1), std::vector<uint8_t>{0377});
        ASSERT_EQ(m_Boxes.m_texts.size(), 1u);
        // Only the first line is compared. It shows the full path for a missing file, but the bare
        // name when the name itself was refused, and nothing between the quotes after a cancelled
        // dialog.
        EXPECT_EQ(m_Boxes.m_texts[0].substr(0, m_Boxes.m_texts[0].find('\n')),
                  "Невозможно открыть файл \"" + c.text + "\" !");
        EXPECT_EQ(m_Boxes.m_flags[0], unsigned{MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2});
        EXPECT_EQ(Board().IsRunning(), c.answer != IDYES);
    }
}

TEST_F(TapeRoutineTest, WriteSavesMemoryAsAProgramFile)
{
    const std::vector<uint8_t> data = {1, 2, 3, 0377, 0};
    for (size_t i = 0; i < data.size(); i++)
        Board().SetByteIndirect(static_cast<uint16_t>(03000 + i), data[i]);
    WriteFile(Bin("SAVE.bin"), {1, 2, 3}); // an older file of the name is replaced
    SetBlock(2, 03000, 5, "SAVE");
    Call();
    EXPECT_EQ(Result(), 0);
    EXPECT_FALSE(RomRoutineRan());
    // The file is the 4-byte header and the 5 data bytes, nine in all: neither the name nor a
    // checksum is stored in it.
    EXPECT_EQ(ReadFile(Bin("SAVE.bin")), BinFile(03000, 5, data));
    EXPECT_EQ(Board().GetWordIndirect(0264), 03000);
    EXPECT_EQ(Board().GetWordIndirect(0266), 5);
    EXPECT_EQ(Board().GetWordIndirect(kBlock + 22), 03000);
    EXPECT_EQ(Board().GetWordIndirect(kBlock + 24), 5);
    EXPECT_EQ(Memory(kBlock + 26, 16), Memory(kBlock + 6, 16));

    // Without a name the file is asked for and written under the chosen name as it is.
    m_strChosen = QString::fromStdString((m_Dir / "saves" / "out").string());
    SetBlock(2, 03000, 2, "");
    Call();
    EXPECT_EQ(Result(), 0);
    ASSERT_EQ(m_Asked.size(), 1u);
    EXPECT_TRUE(m_Asked[0].first);
    // No ".bin" is added to a name that came from the chooser, unlike SAVE above, which came from
    // the block.
    EXPECT_EQ(ReadFile(m_Dir / "saves" / "out"), BinFile(03000, 2, {1, 2}));
    EXPECT_EQ(g_Config.m_strProgramDir, (m_Dir / "saves").string() + "/");
    EXPECT_TRUE(m_Boxes.m_texts.empty());
}

TEST_F(TapeRoutineTest, WriteFailuresReportAndWriteNothing)
{
    struct Case
    {
        const char* what;
        std::string name;
        // Used only when the block has no name; empty, it stands for a cancelled dialog and gives
        // 4 instead of 2.
        QString chosen;
        uint8_t result;
    };
    const Case cases[] = {
        {"name leaving the folder", "../ESC", {}, 2},
        {"name with a separator", "A/B", {}, 2},
        {"hidden name", ".profile", {}, 2},
        {"folder that does not exist", "", QString::fromStdString((m_Dir / "none" / "X.bin").string()), 2},
        {"dialog cancelled", "", {}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_strChosen = c.chosen;
        SetBlock(2, 03000, 4, c.name);
        Call();
        EXPECT_EQ(Result(), c.result);
    }
    EXPECT_FALSE(fs::exists(m_Dir / "ESC.bin"));
    EXPECT_FALSE(fs::exists(m_Dir / "none"));
    // SetUp made this folder empty, so a count of 0 also rules out a file under a changed name,
    // such as one for "A/B".
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir / "bin"), fs::directory_iterator()), 0);
    // Unlike a failed read, a failed write opens no box; the machine learns of it from the result
    // byte alone.
    EXPECT_TRUE(m_Boxes.m_texts.empty());
}

TEST_F(TapeRoutineTest, OptionsOffLeaveTheRoutineToTheMachine)
{
    WriteFile(Bin("GAME.bin"), BinFile(03000, 1, {1}));
    g_Config.m_bEmulateLoadTape = false;
    g_Config.m_bEmulateSaveTape = false;
    CKeyboardState& keys = m_pFrame->KeyInput()->State();
    for (uint8_t command : {3, 2})
    {
        SCOPED_TRACE(command);
        keys.m_bShift = true;
        // The file holds 1, so 0377 still standing here after the call shows that nothing was
        // loaded.
        Fill(03000, 1, 0377);
        SetBlock(command, 0, 1, "GAME");
        Call();
        EXPECT_TRUE(RomRoutineRan());
        EXPECT_EQ(Result(), 2); // set on entry
        EXPECT_EQ(Memory(03000, 1), std::vector<uint8_t>{0377});
        EXPECT_TRUE(keys.m_bShift.load());
    }
    EXPECT_TRUE(fs::exists(Bin("GAME.bin")));
}

TEST_F(TapeRoutineTest, EveryHandledCallReleasesTheKeyboard)
{
    WriteFile(Bin("GAME.bin"), BinFile(03000, 1, {1}));
    CKeyboardState& keys = m_pFrame->KeyInput()->State();
    // Both options are on here. Command 3 is done by the frame; 7 is neither read nor write and
    // goes on to the ROM routine, yet the keys must be released for it too.
    for (uint8_t command : {3, 7})
    {
        SCOPED_TRACE(command);
        keys.m_bHeldKey = keys.m_bAR2 = keys.m_bShift = keys.m_bSU = true;
        // Puts both registers into the state opposite to the one expected after the call, so that
        // the checks below cannot pass by chance.
        Inside(Board()).m_Reg177716In &= ~0100;
        Inside(Board()).m_Reg177660 |= 0200;
        SetBlock(command, 0, 0, "GAME");
        Call();
        EXPECT_EQ(RomRoutineRan(), command != 3); // another command runs the machine's routine
        EXPECT_FALSE(keys.m_bHeldKey || keys.m_bAR2 || keys.m_bShift || keys.m_bSU);
        EXPECT_NE(Inside(Board()).m_Reg177716In & 0100, 0);
        EXPECT_EQ(Inside(Board()).m_Reg177660 & 0200, 0);
    }
}

// The real path: the board calls on the emulation thread and waits while the UI
// thread loads the program file started with "/b".
TEST(TapeRoutineThread, PendingFileIsLoadedWhileTheBoardWaits)
{
    ResetFrontendSettings();
    CTempFolder dir;
    CFixtureRoms roms;
    CRecordingMessageBoxHost boxes;
    CUiMessageBoxHost host;
    // The block lies in the monitor's own image, so it is there from the reset on.
    constexpr uint16_t kRomBlock = 0110000;
    std::vector<uint8_t> monitor = CallerMonitor();
    // The operand of the second MOV is word 3 of the image, bytes 6 and 7, low byte first.
    monitor[7] = kRomBlock >> 8; // MOV #110000, R1
    monitor[6] = kRomBlock & 0377;
    const std::string name = "GAME            ";
    // The block starts 4096 bytes into the image, clear of the caller and of the routine at 7230.
    // Its address word stays 0, so the file's own address is used.
    monitor[kRomBlock - 0100000] = 3;
    std::copy(name.begin(), name.end(), monitor.begin() + (kRomBlock - 0100000 + 6));
    roms.Add("QX10 Monitor", monitor);
    roms.Add("QX10 Basic1", std::vector<uint8_t>(8192, 0));
    roms.Add("QX10 Basic2", std::vector<uint8_t>(8192, 0));
    roms.Add("QX10 Basic3", std::vector<uint8_t>(8192, 0));
    // This test has no fixture to put the folders back, so the program folder is restored by hand
    // at the end.
    const std::string savedProgramDir = g_Config.m_strProgramDir;
    g_Config.m_bUseSavesDir = false;
    g_Config.m_bEmulateLoadTape = true;
    WriteFile(dir / "Start.bin", BinFile(03000, 3, {1, 2, 3}));
    {
        std::unique_ptr<CMainFrame> frame = MakeFrame(&host, dir);
        ASSERT_TRUE(frame->Create({"qx", "/b", QString::fromStdString((dir / "Start.bin").string())}));
        ASSERT_TRUE(WaitUntil([&] { return frame->PendingBin().isEmpty(); }));
        // The board belongs to the emulation thread until this call; its registers and memory are
        // read only afterwards.
        frame->StopEmulationThread();
        CMotherBoard& b = *frame->Board();
        EXPECT_EQ(b.GetByteIndirect(kRomBlock + 1), 0);
        EXPECT_EQ(b.GetByteIndirect(03000), 1);
        EXPECT_EQ(b.GetByteIndirect(03002), 3);
        // The file's address 03000 plus its 3 bytes.
        EXPECT_EQ(Inside(b).m_CPU.m_R[5], 03003);
        EXPECT_EQ(Inside(b).m_CPU.m_R[3], 0); // the machine's routine did not run
        EXPECT_EQ(Inside(b).m_CPU.m_R[7], kAfterCall);
    }
    g_Config.m_strProgramDir = savedProgramDir;
    ResetFrontendSettings();
}

TEST(TapeRoutineNames, OnlyPlainNamesBecomeFiles)
{
    // A dot is accepted inside a name, even twice in a row; only one at the start is refused.
    for (const char* good : {"GAME", "GAME.COD", "a b", "Игра", "x..y"})
        EXPECT_TRUE(CTapeRoutine::IsSafeFileName(QString::fromUtf8(good))) << good;
    // The backslash is refused like the slash, also where the host would allow it in a name.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", ".hidden", "a\tb"})
        EXPECT_FALSE(CTapeRoutine::IsSafeFileName(QString::fromUtf8(bad))) << bad;
}
} // namespace
