// The File menu's state and tape files: a save sets a paused machine going,
// a load runs the machine it brings, a failed save says so and keeps the old file,
// a load that fails says why and leaves the machine as it was; the load
// dialogs show the picture kept in a state file and the first program of a
// tape, and neither a hostile file nor a long recording holds them up.
#include "FrontendTestSupport.h"
#include "board/MotherBoard.h"
#include "commands/CommandTable.h"
#include "common/StringTable.h"
#include "dialogs/FilePreviews.h"
#include "dialogs/LoadStateDlg.h"
#include "dialogs/LoadTapeDlg.h"
#include "session/UiMessageBoxHost.h"
#include "state/MSFManager.h"
#include "tape/Tape.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFileInfo>
#include <QFileSystemModel>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
// A container header (magic, version, board type) and raw bytes after it.
std::vector<uint8_t> Container(uint32_t version, const std::vector<uint8_t>& blocks = {})
{
    std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, 0x00};
    for (uint32_t v : {version, 1u})
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    return bytes;
}

std::vector<uint8_t> BlockHeader(uint32_t type, uint32_t length)
{
    std::vector<uint8_t> bytes;
    for (uint32_t v : {type, length})
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return bytes;
}

class StateCommandsTest : public CMainWindowTest<>
{
protected:
    void SetUp() override
    {
        g_Config.m_strMemoryDir = m_Dir.Path();
        fs::create_directories(m_Dir / "states");
    }
    CMainFrame& Frame()
    {
        if (!m_pFrame)
        {
            CMainWindowTest::Frame();
            EXPECT_TRUE(m_pFrame->Create());
            // The banded picture is on the screen.
            EXPECT_TRUE(WaitForFrames(13));
            m_pFrame->SetFileChooser(
                [this](int id, const QString& folder)
                {
                    m_Asked.push_back({id, folder});
                    return m_strChosen;
                });
        }
        return *m_pFrame;
    }
    fs::path State(const char* name) const { return m_Dir / "states" / name; }
    // The command with the dialog answered by path.
    void Command(int id, const fs::path& path)
    {
        m_strChosen = QString::fromStdString(path.string());
        Frame().Action(id)->trigger();
    }

    QString m_strChosen;
    std::vector<std::pair<int, QString>> m_Asked;
};

TEST_F(StateCommandsTest, SaveSetsAPausedMachineGoingAndTheLoadedStateRuns)
{
    CMainFrame& frame = Frame();
    for (bool running : {false, true})
    {
        SCOPED_TRACE(running ? "running" : "paused");
        if (running)
            frame.Session().Run();
        else
            frame.Session().Stop();
        frame.UpdateCommandStates();
        const fs::path path = State(running ? "running.msf" : "paused.msf");
        Command(ID_FILE_SAVE_STATE, path);
        ASSERT_TRUE(fs::exists(path));
        EXPECT_TRUE(frame.Board()->IsRunning());
        EXPECT_EQ(frame.Action(ID_DEBUG_RUN_STOP)->text(), "Стоп");
        // The dialog opened in the memory folder, which follows the file chosen.
        ASSERT_FALSE(m_Asked.empty());
        EXPECT_EQ(m_Asked.back().first, ID_FILE_SAVE_STATE);
        EXPECT_EQ(g_Config.m_strMemoryDir, path.parent_path().string() + "/");

        // A state loaded runs, also into a paused machine.
        frame.Session().Stop();
        CMotherBoard* before = frame.Board();
        Command(ID_FILE_LOAD_STATE, path);
        EXPECT_NE(frame.Board(), before);
        EXPECT_TRUE(frame.Board()->IsRunning());
        EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
        EXPECT_EQ(m_Asked.back(), std::make_pair(int(ID_FILE_LOAD_STATE),
                                                 QString::fromStdString(path.parent_path().string() + "/")));
    }
    EXPECT_TRUE(m_Boxes->m_texts.empty());

    // The file keeps the screen's picture, top line first: blue, green, red bands.
    const QImage preview = ReadStatePreview(QString::fromStdString(State("paused.msf").string()));
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.pixel(100, 10), 0xFF0000FFu);
    EXPECT_EQ(preview.pixel(100, 90), 0xFF00FF00u);
    EXPECT_EQ(preview.pixel(100, 190), 0xFFFF0000u);

    // Cancelled dialogs change nothing.
    const std::string folder = g_Config.m_strMemoryDir;
    CMotherBoard* board = frame.Board();
    m_strChosen.clear();
    frame.Action(ID_FILE_LOAD_STATE)->trigger();
    frame.Action(ID_FILE_SAVE_STATE)->trigger();
    EXPECT_EQ(frame.Board(), board);
    EXPECT_EQ(g_Config.m_strMemoryDir, folder);
}

TEST_F(StateCommandsTest, FailedSaveIsReportedAndTheOldFileKept)
{
    CMainFrame& frame = Frame();
    frame.Session().Stop();

    // A folder that is not there.
    Command(ID_FILE_SAVE_STATE, m_Dir / "gone" / "x.msf");
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_NE(m_Boxes->m_texts[0].find("x.msf\": папка недоступна для записи"), std::string::npos)
        << m_Boxes->m_texts[0];
    EXPECT_FALSE(frame.Board()->IsRunning());

    // A write that fails halfway (the file-size limit of the process): the
    // older file of the name is as it was.
    const fs::path old = State("old.msf");
    WriteFile(old, std::vector<uint8_t>(100, 0x5A));
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit = {}, saved = {};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = frame.Session().SaveStateFile(QString::fromStdString(old.string()));
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFile(old), std::vector<uint8_t>(100, 0x5A));
    ASSERT_EQ(m_Boxes->m_texts.size(), 2u);
    EXPECT_NE(m_Boxes->m_texts[1].find("Не удалось записать состояние в файл"), std::string::npos);
    EXPECT_NE(m_Boxes->m_texts[1].find("Прежний файл остался без изменений."), std::string::npos);
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(State("").parent_path()))
        files++;
    EXPECT_EQ(files, 1);
    // The save got under way: the machine goes on from where it stood.
    EXPECT_TRUE(frame.Board()->IsRunning());
}

TEST_F(StateCommandsTest, LoadThatFailsSaysWhyAndLeavesTheMachineAsItWas)
{
    CMainFrame& frame = Frame();
    const fs::path good = State("good.msf");
    ASSERT_TRUE(frame.Session().SaveStateFile(QString::fromStdString(good.string())));
    std::vector<uint8_t> newer = ReadFile(good);
    newer[4] = 13; // a version this program does not write
    WriteFile(State("newer.msf"), newer);
    WriteFile(State("old.msf"), Container(11));
    WriteFile(State("text.msf"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 'x'});
    WriteFile(State("empty.msf"), {});
    WriteFile(State("damaged.msf"), Container(12));
    // A board whose images this folder does not have (the MSTD block).
    std::vector<uint8_t> mstd = ReadFile(good);
    mstd[8] = BOARD_10_MSTD;
    WriteFile(State("mstd.msf"), mstd);
    const struct
    {
        const char* file;
        std::string said;
    } cases[] = {
        {"missing.msf", "missing.msf\" не найден."},
        {"newer.msf", "записан более новой версией эмулятора (версия 13)"},
        {"old.msf", LoadQxString(IDS_MSF_OLD_VERSION)},
        {"text.msf", "text.msf\" не является файлом состояния (.msf)."},
        {"empty.msf", "empty.msf\" не является файлом состояния (.msf)."},
        {"damaged.msf", LoadQxString(IDS_MSF_BAD_FORMAT)},
        // A good file of a model whose images are missing: refused as a switch
        // to that model, with the missing files, and not called damaged.
        {"mstd.msf", FormatQxString(IDS_ROM_SWITCH_HEAD, "QX-0010-01_MSTD")},
    };
    for (bool running : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.file);
            if (running)
                frame.Session().Run();
            else
                frame.Session().Stop();
            CMotherBoard* before = frame.Board();
            m_Boxes->m_texts.clear();
            EXPECT_FALSE(frame.Session().LoadStateFile(QString::fromStdString(State(c.file).string())));
            EXPECT_EQ(frame.Board(), before);
            EXPECT_EQ(frame.Board()->IsRunning(), running);
            EXPECT_TRUE(frame.Session().EmulationThread().IsRunning());
            ASSERT_FALSE(m_Boxes->m_texts.empty());
            // The board that cannot be built also says which image it misses.
            EXPECT_NE(m_Boxes->m_texts.back().find(c.said), std::string::npos) << m_Boxes->m_texts.back();
            if (c.said != LoadQxString(IDS_MSF_BAD_FORMAT))
            {
                EXPECT_EQ(m_Boxes->m_texts.back().find(LoadQxString(IDS_MSF_BAD_FORMAT)), std::string::npos)
                    << m_Boxes->m_texts.back();
            }
            EXPECT_EQ(m_Boxes->m_texts.size(), 1u) << "one box";
            // One manner for all: the file named, and the error icon.
            EXPECT_NE(m_Boxes->m_texts.back().find(State(c.file).string() + "\""), std::string::npos)
                << m_Boxes->m_texts.back();
            EXPECT_EQ(m_Boxes->m_flags.back(), unsigned(MB_OK | MB_ICONERROR));
        }
    // The same good file loads again and again.
    for (int i = 0; i < 2; i++)
    {
        CMotherBoard* before = frame.Board();
        EXPECT_TRUE(frame.Session().LoadStateFile(QString::fromStdString(good.string())));
        EXPECT_NE(frame.Board(), before);
    }
}

// What the load dialogs show, file by file: hostile files show nothing and
// never hold the dialog.
TEST_F(StateCommandsTest, StateDialogShowsTheKeptPictureAndNothingForOtherFiles)
{
    CMainFrame& frame = Frame();
    const fs::path good = State("good.msf");
    ASSERT_TRUE(frame.Session().SaveStateFile(QString::fromStdString(good.string())));
    std::vector<uint8_t> version11 = ReadFile(good);
    version11[4] = 11;
    WriteFile(State("v11.msf"), version11);
    std::vector<uint8_t> smallPicture = BlockHeader(MSF_BLOCK_PREVIEW, 8 + 400);
    smallPicture.resize(smallPicture.size() + 400, 0x77);
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes; // empty: written above
        bool bPicture;
    } files[] = {
        {"good.msf", {}, true},
        {"v11.msf", {}, true}, // loading it fails, but its picture is there
        {"zero.msf", Container(12, BlockHeader(MSF_BLOCK_PREVIEW, 0)), false},
        {"four.msf", Container(12, BlockHeader(MSF_BLOCK_PREVIEW, 4)), false},
        {"huge.msf", Container(12, BlockHeader(MSF_BLOCK_PREVIEW, 0xFFFFFFF0u)), false},
        {"small-picture.msf", Container(12, smallPicture), false},
        {"text.txt", {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e', '!', '!', '!'}, false},
        {"good.msf", {}, true},
    };
    Watchdog dog("state previews", kHangLimit);
    CLoadStateDlg dialog(&frame, QString::fromStdString(State("").string()));
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.name);
        if (!f.bytes.empty())
            WriteFile(State(f.name), f.bytes);
        dialog.ShowPreview(QString::fromStdString(State(f.name).string()));
        EXPECT_EQ(!dialog.Preview().isNull(), f.bPicture);
        if (f.bPicture)
        {
            EXPECT_EQ(dialog.Preview().pixel(100, 10), 0xFF0000FFu);
        }
    }
    // The dialog itself shows it as the cursor moves onto a file (once it has
    // read the folder).
    dialog.ShowPreview(QString());
    dialog.show();
    auto* list = dialog.findChild<QAbstractItemView*>("listView");
    ASSERT_NE(list, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const QModelIndex index = model->index(QString::fromStdString(good.string()));
            if (index.isValid())
                list->setCurrentIndex(index);
            return !dialog.Preview().isNull();
        }));
    dialog.hide();
}

TEST_F(StateCommandsTest, TapeDialogShowsTheKindAndTheFirstProgramWithoutHoldingTheDialog)
{
    // A packed tape with one program on it, a 10 s WAV of silence, and a file
    // that is neither.
    TAPE_RECORD_INFO record;
    std::memset(&record, 0xFF, sizeof(record));
    record.nAddress = 01000;
    record.nLength = 3;
    std::memset(record.name, ' ', 16);
    std::memcpy(record.name, "GAME", 4);
    const uint8_t data[3] = {1, 2, 3};
    CTape tape;
    tape.SetProgramData(data, 3);
    ASSERT_TRUE(tape.ResizeWaveBuffer(0));
    ASSERT_TRUE(tape.WriteRecord(record));
    ASSERT_TRUE(tape.ResizeWaveBuffer(int64_t{tape.GetSignalPosition()} * 4));
    ASSERT_TRUE(tape.WriteRecord(record));
    tape.SetThreshold(0x3FFF); // the coder's levels, as a packed tape keeps them
    const fs::path packed = m_Dir / "game.tap";
    ASSERT_TRUE(tape.SaveTapFile(packed.string()));
    CTape silence;
    ASSERT_TRUE(silence.ResizeWaveBuffer(int64_t{CTape::kSampleRate} * 10 * 4));
    const fs::path wave = m_Dir / "ten.wav";
    ASSERT_TRUE(silence.SaveWaveFile(wave.string()));
    const fs::path junk = m_Dir / "junk.tap";
    WriteFile(junk, std::vector<uint8_t>(5000, 0xAB));

    const TAPE_FILE_INFO info = ReadTapeInfo(QString::fromStdString(packed.string()));
    EXPECT_EQ(info.nKind, TAPE_FILE_INFO::PACKED);
    ASSERT_TRUE(info.bHasRecord);
    EXPECT_EQ(info.strName.trimmed(), "GAME");

    CLoadTapeDlg dialog(nullptr, QString::fromStdString(m_Dir.Path()));
    const struct
    {
        const fs::path& file;
        QStringList fields;
    } cases[] = {
        {packed, {"MSF TAPE", "GAME", "001000", "000003", "0:01"}},
        {wave, {"WAVE", "", "", "", "0:10"}},
        {junk, {"UNKNOWN", "", "", "", ""}},
        {m_Dir / "none.wav", {"UNKNOWN", "", "", "", ""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.string());
        dialog.ShowInfo(QString::fromStdString(c.file.string()));
        // Read away from the dialog: the call has only asked for it.
        EXPECT_TRUE(dialog.IsReading());
        ASSERT_TRUE(WaitUntil([&] { return !dialog.IsReading(); }));
        EXPECT_EQ(dialog.FieldTexts(), c.fields);
    }
    // Moving on before a file has been read shows only the last one.
    dialog.ShowInfo(QString::fromStdString(wave.string()));
    dialog.ShowInfo(QString::fromStdString(packed.string()));
    ASSERT_TRUE(WaitUntil([&] { return !dialog.IsReading(); }));
    EXPECT_EQ(dialog.FieldTexts().front(), "MSF TAPE");
}
} // namespace
