// The tape manager window offscreen, on a sound input the test feeds: the device
// list, a program captured, analysed and saved, the file list and the log.
#include "tapetools/TapeManagerDlg.h"
#include "FrontendTestSupport.h"
#include "base/FrontendStrings.h"
#include "common/TextHelpers.h"
#include "support/TapeSignals.h"
#include "support/TempFolder.h"
#include "tapetools/TapeListModel.h"
#include "tapetools/TapeMonitor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace qxtest;

namespace
{
// What the test's sound input offers and what the window did with it.
struct INPUT_STATE
{
    // When false, ListDevices() reports failure; the window then shows its no-input box, lists a
    // single entry saying so and opens nothing.
    bool bAny = true;
    std::vector<std::string> names;
    // The names passed to Open(), in order. An empty string stands for the default input, which
    // the window adds to its list itself, so it never appears in names.
    std::vector<std::string> opened;
    // Counts only closes of an input that was open, so a repeated Close() does not disturb the
    // number a test expects.
    int nCloses = 0;
    bool bOpen = false;
    std::vector<int16_t> pending; // what "arrives" at the next reads
};

// The window owns its input object, so the object keeps nothing of its own: what it offers and
// what was done to it live in a state shared with the fixture. A test can therefore feed samples
// while the window runs and still check bOpen after the window has closed.
class CFedSoundInput : public CSoundInput
{
public:
    explicit CFedSoundInput(std::shared_ptr<INPUT_STATE> state) : m_pState(std::move(state)) {}
    bool ListDevices(std::vector<std::string>& names) override
    {
        names = m_pState->names;
        return m_pState->bAny;
    }
    bool Open(const std::string& name) override
    {
        m_pState->opened.push_back(name);
        m_pState->bOpen = true;
        return true;
    }
    bool IsOpen() const override { return m_pState->bOpen; }
    size_t Read(int16_t* values, size_t maxValues) override
    {
        // The count is in single 16-bit values, not stereo frames. An empty queue gives 0, which
        // is how the test's sound runs out while the input stays open.
        const size_t n = std::min(maxValues, m_pState->pending.size());
        std::copy(m_pState->pending.begin(), m_pState->pending.begin() + static_cast<std::ptrdiff_t>(n),
                  values);
        // What was handed over leaves the queue, so an empty pending tells a waiting test that the
        // window has read the whole signal.
        m_pState->pending.erase(m_pState->pending.begin(),
                                m_pState->pending.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    void Close() override
    {
        if (m_pState->bOpen)
            m_pState->nCloses++;
        m_pState->bOpen = false;
    }

private:
    std::shared_ptr<INPUT_STATE> m_pState;
};

// Repeatable bytes that wrap modulo 256: index 0 gives 11, index 1 gives 64, index 5 gives 276 -
// 256 = 20. As 53 is odd, no value repeats within 256 bytes, so a shifted or swapped byte shows up
// in a comparison.
std::vector<uint8_t> Data(size_t size)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++)
        data[i] = static_cast<uint8_t>(i * 53 + 11);
    return data;
}

// Points the tapes folder at a temporary one and builds windows on the fed input. The input state
// and the settings file outlive a window, so one test can open several in a row and see what the
// next remembers.
class TapeManagerDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // g_Config is global to the test program, so the old folder is kept here and put back in
        // TearDown().
        m_strTapes = g_Config.m_strTapesDir;
        g_Config.m_strTapesDir = m_Dir.Path();
        // Saves go to a folder of their own, apart from the source files, the captures and
        // state.ini in the folder above.
        std::filesystem::create_directory(m_Dir.Path() + "out");
    }
    void TearDown() override { g_Config.m_strTapesDir = m_strTapes; }

    std::unique_ptr<CTapeManagerDlg> Open()
    {
        TAPE_MANAGER_OPTIONS options;
        // A new input object for each window, over the same shared state: what a test put into
        // m_pInput before this call is what the window finds.
        options.pInput = std::make_unique<CFedSoundInput>(m_pInput);
        options.strStateFile = QString::fromStdString(m_Dir.Path() + "state.ini");
        // A short poll interval keeps the waits brief, as the queued sound is taken only when the
        // window reads it.
        options.nPollMs = 10;
        return std::make_unique<CTapeManagerDlg>(nullptr, std::move(options));
    }
    static QStringList Entries(const QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); i++)
            texts << combo->itemText(i);
        return texts;
    }
    // Every row's analysis is back (a row whose analysis failed included).
    static bool AllAnalysed(const CTapeManagerDlg& dlg)
    {
        // bQueued is cleared when an analysis ends, whether or not it found a record, so this
        // waits for completion and not for success.
        const CTapeFileList& list = dlg.Model().List();
        for (int row = 0; row < list.GetCount(); row++)
            if (list.GetRow(row).bQueued)
                return false;
        // An empty list counts as not ready. Otherwise a wait could end before the captured
        // program has become a row.
        return list.GetCount() > 0;
    }

    CTempFolder m_Dir{"qx-tapemanager"};
    std::string m_strTapes;
    std::shared_ptr<INPUT_STATE> m_pInput = std::make_shared<INPUT_STATE>();
    CRecordingMessageBoxHost m_Boxes;
};
} // namespace

TEST_F(TapeManagerDlgTest, InputDevicesListTheDefaultFirstAndTheChoiceIsRemembered)
{
    const QString none = QxText(IDS_NO_INPUTS);
    const QString def = QxText(IDS_DEFAULT_INPUT);
    // Each case pairs the devices on offer with the name remembered from last time, and gives the
    // list entries and the Open() calls expected from them. A remembered name that is no longer
    // listed falls back to the default, "".
    const struct
    {
        const char* what;
        bool any;
        std::vector<std::string> names;
        const char* remembered;
        QStringList entries;
        std::vector<std::string> opened;
    } cases[] = {
        {"no input at all", false, {}, "", {none}, {}},
        {"only the default", true, {}, "", {def}, {""}},
        {"the one chosen last time", true, {"Mic", "Line"}, "Line", {def, "Mic", "Line"}, {"Line"}},
        {"a device gone since", true, {"Mic"}, "Gone", {def, "Mic"}, {""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        *m_pInput = INPUT_STATE{};
        m_pInput->bAny = c.any;
        m_pInput->names = c.names;
        m_Boxes.m_texts.clear();
        // The temporary QSettings is destroyed at the end of this statement and writes the file
        // then, so the choice is in place before Open() builds the window.
        QSettings(QString::fromStdString(m_Dir.Path() + "state.ini"), QSettings::IniFormat)
            .setValue("TapeManager/InputDevice", QString(c.remembered));
        auto dlg = Open();
        EXPECT_EQ(Entries(dlg->DeviceList()), c.entries);
        EXPECT_EQ(m_pInput->opened, c.opened);
        if (c.any)
            EXPECT_TRUE(m_Boxes.m_texts.empty());
        else
        {
            ASSERT_EQ(m_Boxes.m_texts.size(), 1u);
            EXPECT_EQ(QString::fromStdString(m_Boxes.m_texts[0]), QxText(IDS_NO_CAPTURE_DEVICE));
            EXPECT_EQ(m_Boxes.m_flags[0], unsigned{MB_OK | MB_ICONERROR});
        }
    }

    // Another choice reopens the input on it, and the next window starts there.
    *m_pInput = INPUT_STATE{};
    // state.ini still holds "Gone" from the last case above, so the first window here starts on
    // the default input.
    m_pInput->names = {"Mic", "Line"};
    {
        auto dlg = Open();
        // Entry 0 is the default, so index 1 is "Mic". The switch has to close the open input
        // first, hence exactly one close below.
        dlg->DeviceList()->setCurrentIndex(1);
        EXPECT_EQ(m_pInput->opened, (std::vector<std::string>{"", "Mic"})); // "Gone" is gone
        EXPECT_EQ(m_pInput->nCloses, 1);
        dlg->reject();
        EXPECT_FALSE(m_pInput->bOpen);
    }
    // Forgets the first window's calls, so that the list below shows only what the second window
    // opened by itself.
    m_pInput->opened.clear();
    auto again = Open();
    EXPECT_EQ(m_pInput->opened, (std::vector<std::string>{"Mic"}));
}

// Follows one program from the fed samples through capture, analysis, table row and log to a saved
// file, and then checks that closing the window removes the temporary capture.
TEST_F(TapeManagerDlgTest, APlayedProgramIsCapturedAnalysedAndSavedAsAProgramFile)
{
    const std::vector<uint8_t> data = Data(40);
    AppendSilence(m_pInput->pending, 44100);
    AppendSignal(m_pInput->pending, LineSignal(01000, data, "GAME"));
    // The long silence after the program is what lets the window detect its end; the second log
    // line below reports it.
    AppendSilence(m_pInput->pending, 4 * 44100);
    auto dlg = Open();
    ASSERT_TRUE(dlg->IsCaptureOpen());
    // Both conditions are needed: the queue may run dry while the captured file is still being
    // analysed.
    ASSERT_TRUE(WaitUntil([&] { return m_pInput->pending.empty() && AllAnalysed(*dlg); }));

    ASSERT_EQ(dlg->Model().rowCount(), 1);
    const CTapeUnit& unit = dlg->Model().Unit(0);
    EXPECT_EQ(unit.GetKind(), TAPE_UNIT_CAPTURE);
    const QStringList cells = [&]
    {
        QStringList texts;
        for (int c = CTapeListModel::COLUMN_NAME; c <= CTapeListModel::COLUMN_CRC; c++)
            texts << dlg->Model().data(dlg->Model().index(0, c), Qt::DisplayRole).toString();
        return texts;
    }();
    // Address and length are shown in octal, padded to six digits: 40 bytes is 050, so "000050".
    // The log line below gives the same numbers without padding.
    EXPECT_EQ(cells,
              (QStringList{"GAME", "001000", "000050", QString::fromStdString(FormatPlayTime(unit.GetTime())),
                           QString::fromStdString(FormatThousands(unit.GetWaveLength())), "ок"}));
    ASSERT_GE(dlg->LogLines().size(), 2);
    EXPECT_EQ(dlg->LogLines()[0], "GAME : адрес = 1000, длина = 50");
    EXPECT_EQ(dlg->LogLines()[1], "\tОбнаружен конец файла");
    // The monitor's block is one second of stereo: 44100 frames of two values, 88200 in all.
    EXPECT_EQ(dlg->Monitor()->Block().size(), size_t{44100} * 2);
    ASSERT_EQ(dlg->TemporaryFiles().size(), 1);
    // Taken as a copy, because the path is still needed after the window has closed and cleaned
    // up.
    const QString capture = dlg->TemporaryFiles()[0];
    EXPECT_TRUE(QFile::exists(capture));

    dlg->SetTargetFolder(QString::fromStdString(m_Dir.Path() + "out"));
    dlg->SelectAll();
    // QComboBox sends activated only for a user's choice, not for setCurrentIndex(), so the signal
    // is emitted by hand. The box works as a menu: it goes back to entry 0 once the save is done.
    emit dlg->SaveAsList()->activated(3); // "Бинарный файл эмулятора (.bin)"
    EXPECT_EQ(dlg->SaveAsList()->currentIndex(), 0);
    EXPECT_EQ(ReadFile(m_Dir.Path() + "out/GAME.bin"), ProgramFileBytes(01000, data));
    // GAME.bin now exists, and a save does not overwrite, so this second one must fail. The last
    // four log lines are a heading and a result for each of the two saves.
    dlg->SaveSelected(TAPE_UNIT_BIN);
    const QStringList tail = dlg->LogLines().mid(dlg->LogLines().size() - 4);
    EXPECT_EQ(tail, (QStringList{"Сохранить выделение:", "\tGAME - успешно.", "Сохранить выделение:",
                                 "\tGAME - ошибка. Невозможно записать файл, или файл уже существует."}));

    // Closing leaves nothing of the capture behind.
    dlg->reject();
    EXPECT_FALSE(QFile::exists(capture));
    EXPECT_EQ(dlg->Model().rowCount(), 0);
    EXPECT_FALSE(m_pInput->bOpen);
}

// Runs one coded program through four pairs of signal levels. Name, checksum and saved bytes must
// come out the same each time, so the capture cannot depend on a fixed zero line or on the
// polarity.
TEST_F(TapeManagerDlgTest, ATapeIsCapturedWhereverItsLevelsSitAndWhicheverWayUpItComes)
{
    const std::vector<uint8_t> data = Data(60);
    const std::vector<int16_t> coder = CoderSignal(01000, data, "LEVELS");
    // clang-format off
    const struct
    {
        const char* what;
        // The levels given to the signal's two states. In the last case high lies below low, which
        // turns the wave over.
        int16_t high, low;
    } cases[] = {
        {"levels 0 and 32767, as our WAV files", 0x7FFF, 0},
        {"centred on 0",                         16383,  -16384},
        {"quiet: a tenth of full scale",         3277,   -3277},
        {"upside down",                          -16384, 16383},
    };
    // clang-format on
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        *m_pInput = INPUT_STATE{};
        AppendSilence(m_pInput->pending, 44100);
        AppendSignal(m_pInput->pending, TapeLevels(coder, c.high, c.low));
        AppendSilence(m_pInput->pending, 6 * 44100);
        auto dlg = Open();
        ASSERT_TRUE(WaitUntil([&] { return m_pInput->pending.empty() && AllAnalysed(*dlg); }))
            << dlg->LogLines().join('\n').toStdString();
        ASSERT_EQ(dlg->Model().rowCount(), 1);
        EXPECT_EQ(dlg->Model().Unit(0).GetName(), "LEVELS");
        EXPECT_TRUE(dlg->Model().Unit(0).IsChecksumOk());
        ASSERT_FALSE(dlg->LogLines().isEmpty());
        // The length is octal here too: 60 bytes is 074.
        EXPECT_EQ(dlg->LogLines()[0], "LEVELS : адрес = 1000, длина = 74");

        // Each case saves the same name, LEVELS.bin, and an existing file is refused, so each gets
        // a folder of its own, out/0 to out/3.
        const std::string out = m_Dir.Path() + "out/" + std::to_string(n++);
        std::filesystem::create_directory(out);
        dlg->SetTargetFolder(QString::fromStdString(out));
        dlg->SelectAll();
        dlg->SaveSelected(TAPE_UNIT_BIN);
        EXPECT_EQ(ReadFile(out + "/LEVELS.bin"), ProgramFileBytes(01000, data));
        dlg->reject();
    }
}

TEST_F(TapeManagerDlgTest, SoundWithoutATapeIsSaidOnceUntilTheInputFallsQuiet)
{
    // A steady tone: sound, even a long run of equal cycles, but no header.
    std::vector<int16_t> tone;
    for (int i = 0; i < 7 * 44100; i++)
    {
        // The level flips after 50 frames, so a cycle is 100 frames, or 441 Hz at 44100 frames a
        // second. Both channels get the same value.
        const int16_t v = (i / 50) % 2 ? 12000 : -12000;
        tone.insert(tone.end(), {v, v});
    }
    // Two stretches of tone with a silence between them: each is reported once however long it
    // lasts, and the silence makes the second count as new. That gives the two equal log lines
    // below.
    AppendSignal(m_pInput->pending, tone);
    AppendSilence(m_pInput->pending, 44100);
    AppendSignal(m_pInput->pending, tone);
    auto dlg = Open();
    // Only the queue can be waited for here; no row is ever added, so AllAnalysed() would stay
    // false.
    ASSERT_TRUE(WaitUntil([&] { return m_pInput->pending.empty(); }));
    EXPECT_EQ(dlg->LogLines(), (QStringList{QxText(IDS_CAPTURE_NO_TAPE), QxText(IDS_CAPTURE_NO_TAPE)}));
    EXPECT_EQ(dlg->Model().rowCount(), 0);
}

TEST_F(TapeManagerDlgTest, ClosingDuringACaptureRemovesItsFile)
{
    const std::vector<int16_t> program = LineSignal(01000, Data(1500), "LONG");
    AppendSilence(m_pInput->pending, 44100);
    // Only the first half of the program is fed and no silence follows, so neither its end nor a
    // pause can finish the capture before the window is closed.
    m_pInput->pending.insert(m_pInput->pending.end(), program.begin(), program.begin() + program.size() / 2);
    auto dlg = Open();
    ASSERT_TRUE(WaitUntil([&] { return m_pInput->pending.empty(); }));
    ASSERT_TRUE(dlg->Capture().IsCapturing());
    // Counts the capture files in the tapes folder, which SetUp() made the temporary one. rfind()
    // from position 0 matches only at the start of the name, so state.ini and out are not counted.
    const auto captures = [&]
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            n += entry.path().filename().string().rfind("tap", 0) == 0;
        return n;
    };
    EXPECT_EQ(captures(), 1);
    dlg->reject();
    EXPECT_EQ(captures(), 0);
    EXPECT_FALSE(m_pInput->bOpen);
}

// Takes three files through the list without any sound input: a program, a wave with no record in
// it, and a text file. Only the text file is refused at once; the silent wave gets a row and fails
// later, in its analysis.
TEST_F(TapeManagerDlgTest, AddedFilesAreListedAnalysedRemovedAndSavedBySelection)
{
    WriteFile(m_Dir.Path() + "game.bin", ProgramFileBytes(01000, Data(16)));
    CTape silence;
    ASSERT_TRUE(silence.ResizeWaveBuffer(44100 * 4));
    ASSERT_TRUE(silence.SaveWaveFile(m_Dir.Path() + "silence.wav"));
    WriteFile(m_Dir.Path() + "notes.txt", {'h', 'e', 'l', 'l', 'o'});
    m_pInput->bAny = false; // no capture: only files
    auto dlg = Open();
    EXPECT_FALSE(dlg->SaveAsList()->isEnabled());

    const QString dir = QString::fromStdString(m_Dir.Path());
    dlg->AddFiles({dir + "game.bin", dir + "silence.wav", dir + "notes.txt"});
    ASSERT_EQ(dlg->Model().rowCount(), 2);
    EXPECT_TRUE(dlg->SaveAsList()->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return AllAnalysed(*dlg); }));
    EXPECT_TRUE(dlg->Model().Unit(0).IsAnalysed());
    EXPECT_FALSE(dlg->Model().Unit(1).IsAnalysed());
    EXPECT_EQ(dlg->Model().data(dlg->Model().index(1, CTapeListModel::COLUMN_NAME), Qt::DisplayRole),
              "неизвестно");
    // Adding the same file again is allowed and makes a third row. It also starts another walk
    // over the list, which meets the silent wave a second time.
    dlg->AddFiles({dir + "game.bin"});
    ASSERT_TRUE(WaitUntil([&] { return AllAnalysed(*dlg); }));
    // The file that is no tape is named; one without a record is said once,
    // though every walk tries it again.
    const QString notTape = QString("Файл %1notes.txt не является файлом ленты и не добавлен.").arg(dir);
    const QString noRecord = QString("В файле %1silence.wav не найдена запись.").arg(dir);
    EXPECT_EQ(dlg->LogLines(), (QStringList{notTape, noRecord}));

    // Without a selection a save only says so; the list's first entry saves nothing.
    dlg->ListView()->clearSelection();
    // With nothing selected, entry 3 logs just the heading and entry 0 logs nothing, so the log
    // grows by one line for the two signals.
    emit dlg->SaveAsList()->activated(3);
    emit dlg->SaveAsList()->activated(0);
    EXPECT_EQ(dlg->LogLines(), (QStringList{notTape, noRecord, "Сохранить выделение:"}));

    // Removing the first two rows leaves the third, which saves as a packed tape.
    QItemSelectionModel* selection = dlg->ListView()->selectionModel();
    // Select without Clear adds to the selection, so after the next line both rows are selected
    // and go in one removal.
    selection->select(dlg->Model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(dlg->Model().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dlg->RemoveSelected();
    ASSERT_EQ(dlg->Model().rowCount(), 1);
    dlg->SetTargetFolder(dir + "out");
    dlg->SelectAll();
    dlg->SaveSelected(TAPE_UNIT_TAP);
    CTapeUnit saved;
    // Reads the file back through a fresh unit, so the kind comes from what was written and not
    // from the row it was saved from.
    ASSERT_TRUE(saved.SetFile(m_Dir.Path() + "out/game.tap"));
    EXPECT_EQ(saved.GetKind(), TAPE_UNIT_TAP);
}

TEST_F(TapeManagerDlgTest, LogKeepsTheLast300Lines)
{
    m_pInput->bAny = false;
    auto dlg = Open();
    for (int i = 0; i < 301; i++)
        dlg->AddLog(QString("line %1").arg(i));
    ASSERT_EQ(dlg->LogLines().size(), 300);
    EXPECT_EQ(dlg->LogLines().first(), "line 1");
    EXPECT_EQ(dlg->LogLines().last(), "line 300");
    const auto* view = dlg->findChild<QPlainTextEdit*>("Log");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->document()->blockCount(), 300);
    EXPECT_TRUE(view->toPlainText().startsWith("line 1\n"));
}

TEST(TapeMonitorTest, EachChannelIsDrawnAroundItsQuarterLine)
{
    // A box of 98 x 40 inside the frame: q = 10; a full-scale sample reaches
    // trunc(20 * 32767 / 65536) = 9 pixels up, -32768 reaches 10 down.
    EXPECT_EQ(CTapeMonitor::LineLength(40, 32767), 9);
    EXPECT_EQ(CTapeMonitor::LineLength(40, -32768), -10);
    EXPECT_EQ(CTapeMonitor::LineLength(40, 100), 0);
    // The column is scaled to a frame and rounded down: 374 * 44100 / 375 = 43982.4, so even the
    // last column stays inside the block.
    EXPECT_EQ(CTapeMonitor::FrameOfColumn(374, 375, 44100), 43982);

    CTapeMonitor monitor;
    // A frame one pixel wide on each side leaves the 98 x 40 box that the numbers here are worked
    // out for.
    monitor.resize(100, 42);
    std::vector<int16_t> block;
    for (int i = 0; i < 44100; i++)
        block.insert(block.end(), {32767, -32768});
    // The length is in frames, while the vector holds two values for each: left at the positive
    // limit, right at the negative one. The lines of the two channels therefore grow in opposite
    // directions.
    monitor.SetBlock(block.data(), 44100);
    QImage image(monitor.size(), QImage::Format_RGB32);
    monitor.render(&image);
    const auto black = [&](int x, int y) { return image.pixelColor(x, y) == Qt::black; };
    // Box top y0 = 1, left line at y0 + 10 = 11 up to 2, right at 31 down to 41.
    EXPECT_TRUE(black(50, 11));
    EXPECT_TRUE(black(50, 2));
    // A positive sample draws only upwards from its line, so the pixel just below stays blank; the
    // same holds above the right channel's line at 30.
    EXPECT_FALSE(black(50, 12));
    EXPECT_TRUE(black(50, 31));
    EXPECT_TRUE(black(50, 40));
    EXPECT_FALSE(black(50, 30));
    EXPECT_FALSE(black(50, 20));
}

namespace
{
// Runs fn on the modal window that opens next (a file dialog), from inside its
// own event loop.
void OnNextFileDialog(std::function<void(QFileDialog*)> fn)
{
    // The timer fires only once an event loop runs, so this must be called before the click that
    // opens the dialog: the click blocks in the dialog's own loop, which then runs fn. fn is
    // captured by value because this function has returned by that time.
    QTimer::singleShot(0,
                       [fn]
                       {
                           auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                           ASSERT_NE(pDialog, nullptr);
                           fn(pDialog);
                           // If fn gave up at a failed assertion, the dialog is still open.
                           // Closing it lets the blocked click return, so the test fails instead
                           // of hanging.
                           if (pDialog->isVisible())
                               pDialog->reject();
                       });
}
} // namespace

// Types three names into the add dialog while its filter shows only *.bin. The window must deal
// with each typed name, not just with the one the dialog reports as selected.
TEST_F(TapeManagerDlgTest, EveryNameTypedIntoTheAddDialogIsAddedOrRefusedByName)
{
    const std::string d = m_Dir.Path();
    CTape wave;
    TAPE_RECORD_INFO record;
    WriteFile(d + "second.bin", ProgramFileBytes(01000, Data(8)));
    ASSERT_TRUE(wave.LoadBinFile(d + "second.bin", record));
    ASSERT_TRUE(wave.SaveWaveFile(d + "second_tape16.wav")); // 16-bit stereo, as ours are
    WriteFile(d + "notes.txt", {'h', 'i'});
    m_pInput->bAny = false;
    auto dlg = Open();
    EXPECT_EQ(dlg->Model().headerData(CTapeListModel::COLUMN_ADDRESS, Qt::Horizontal, Qt::DisplayRole),
              "Адрес");

    QStringList answered;
    OnNextFileDialog(
        [&](QFileDialog* pDialog)
        {
            // Once the folder is listed, the name under the chosen filter (*.bin)
            // is selected as it is typed; the others are hidden by the filter.
            auto* pList = pDialog->findChild<QListView*>("listView");
            auto* pEdit = pDialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(pList && pEdit);
            // The filter leaves two rows, the out folder and second.bin. Typing before they are
            // listed would leave nothing for the dialog to select.
            ASSERT_TRUE(WaitUntil([&] { return pList->model()->rowCount(pList->rootIndex()) >= 2; }));
            // Quotes around each name are how QFileDialog takes several files in one line.
            pEdit->setText(R"("second_tape16.wav" "second.bin" "notes.txt")");
            answered = pDialog->selectedFiles();
            // accept() is protected in QFileDialog but public in QDialog; the cast makes the call
            // possible, and being virtual it still runs the file dialog's own version.
            static_cast<QDialog*>(pDialog)->accept();
        });
    dlg->findChild<QPushButton*>("AddFiles")->click();
    // The dialog itself answers only the selected name.
    EXPECT_EQ(answered, QStringList{QString::fromStdString(d + "second.bin")});
    // The rows follow the order of typing, with the wave first although the filter hid it;
    // notes.txt is refused and named in the log.
    ASSERT_EQ(dlg->Model().rowCount(), 2);
    EXPECT_EQ(dlg->Model().Unit(0).GetPath(), d + "second_tape16.wav");
    EXPECT_EQ(dlg->Model().Unit(1).GetPath(), d + "second.bin");
    // A missing file gets a message different from that of a file that is no tape.
    dlg->AddFiles({QString::fromStdString(d + "gone.bin")});
    EXPECT_EQ(dlg->LogLines(),
              (QStringList{
                  QString::fromStdString("Файл " + d + "notes.txt не является файлом ленты и не добавлен."),
                  QString::fromStdString("Файл " + d + "gone.bin не найден и не добавлен.")}));
}

TEST_F(TapeManagerDlgTest, BrowseOpensOnTheNearestFolderThatIsStillThere)
{
    m_pInput->bAny = false;
    auto dlg = Open();
    const QString dir = QString::fromStdString(m_Dir.Path());
    // Neither gone nor deeper exists, so the dialog has to climb two levels to reach a folder it
    // can open on.
    dlg->SetTargetFolder(dir + "gone/deeper");
    OnNextFileDialog(
        [&](QFileDialog* pDialog)
        {
            EXPECT_EQ(pDialog->objectName(), "BrowseForFolder");
            // The temporary folder's path ends in a slash and absolutePath() does not, so one is
            // added for the comparison.
            EXPECT_EQ(QDir(pDialog->directory()).absolutePath() + "/", dir);
            static_cast<QDialog*>(pDialog)->accept();
        });
    dlg->findChild<QPushButton*>("Browse")->click();
    // Accepting the dialog unchanged replaces the vanished target with the folder it opened on,
    // trailing slash included.
    EXPECT_EQ(dlg->TargetFolder(), dir);
}
