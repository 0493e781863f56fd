// Screenshots: the numbered files in the screenshots folder, never overwriting
// one, the clipboard copy, and the command's reports.
#include "FrontendTestSupport.h"
#include "commands/CommandTable.h"
#include "print/ScreenshotFile.h"
#include "session/UiMessageBoxHost.h"
#include "support/Files.h"
#include "support/RecordingMessageBoxHost.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <optional>

using namespace qxtest;

namespace
{
// Tests saving, scaling and reporting of screen pictures at two levels. The `CScreenshotFile`
// tests call its static functions directly, passing flat-coloured pictures and a counter that
// `Save` takes by reference and moves on. The `ScreenshotTest` cases instead drive a whole main
// frame, so the folder and counter come from `g_Config`, and the outcome is read from the files,
// the clipboard, the status pane and the recorded message boxes. Those settings are shared by the
// process, so the fixture puts them back after a case.
QImage Picture(QRgb colour)
{
    QImage image(CScreenshotFile::kWidth, CScreenshotFile::kHeight, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// `name` may hold slashes, so this also builds the path of a file inside a folder, or of a folder
// below a plain file.
QString Folder(const CTempFolder& dir, const char* name)
{
    return QString::fromStdString((dir / name).string());
}
} // namespace

TEST(ScreenshotFile, NumbersGoOnFromTheCounterAndSkipFilesThatExist)
{
    CTempFolder dir;
    // The folder does not exist yet, so the first save also has to create it.
    const QString folder = Folder(dir, "shots");
    int32_t number = 7;
    for (int i = 0; i < 3; i++)
    {
        const CScreenshotFile::RESULT result = CScreenshotFile::Save(Picture(0xFF0000), folder, number);
        EXPECT_TRUE(result.bSaved) << result.strError.toStdString();
    }
    EXPECT_EQ(number, 10);
    for (int n : {7, 8, 9})
        EXPECT_TRUE(std::filesystem::exists(dir / "shots" / ("screenshot_" + std::to_string(n) + ".png")));

    // The counter set back (a fresh settings file): 7 to 9 are taken, 11 too.
    const auto eleven = dir / "shots" / "screenshot_11.png";
    // Three bytes that are no PNG: the number counts as taken because the file exists, whatever it
    // holds.
    WriteFile(eleven, {1, 2, 3});
    number = 7;
    // Starting from 7, the save passes 7, 8 and 9 and lands on 10, leaving the counter at 11. The
    // next one finds 11 taken, writes 12 and leaves 13.
    CScreenshotFile::RESULT result = CScreenshotFile::Save(Picture(0x00FF00), folder, number);
    ASSERT_TRUE(result.bSaved);
    EXPECT_EQ(result.strPath, QString::fromStdString((dir / "shots" / "screenshot_10.png").string()));
    EXPECT_EQ(number, 11);
    result = CScreenshotFile::Save(Picture(0x0000FF), folder, number);
    ASSERT_TRUE(result.bSaved);
    EXPECT_TRUE(result.strPath.endsWith("screenshot_12.png"));
    EXPECT_EQ(number, 13);
    EXPECT_EQ(ReadFile(eleven), (std::vector<uint8_t>{1, 2, 3})) << "an existing file is never written";
    const QImage first(Folder(dir, "shots/screenshot_7.png"));
    EXPECT_EQ(first.size(), QSize(768, 576));
    // The second run also started at 7 but with green, so an overwritten file would show here as
    // green instead of red.
    EXPECT_EQ(first.pixel(100, 100) & 0xFFFFFF, 0xFF0000u) << "the first one is still the first";
}

TEST(ScreenshotFile, AFolderThatCannotBeMadeIsReportedAndTheCounterSteps)
{
    CTempFolder dir;
    // A plain file stands where the parent folder would have to be, so creating `file/shots`
    // fails.
    WriteFile(dir / "file", {0});
    int32_t number = 3;
    const CScreenshotFile::RESULT result =
        CScreenshotFile::Save(Picture(0), Folder(dir, "file/shots"), number);
    EXPECT_FALSE(result.bSaved);
    EXPECT_FALSE(result.strError.isEmpty());
    EXPECT_TRUE(result.strPath.endsWith("screenshot_3.png"));
    // The number is used up even though nothing was written, and the result still names the path
    // that was tried.
    EXPECT_EQ(number, 4);
}

TEST(ScreenshotFile, TheFrameIsScaledDotForDot)
{
    QImage frame(512, 256, QImage::Format_RGB32);
    frame.fill(Qt::black);
    for (int x = 0; x < 512; x++)
        frame.setPixel(x, 255, 0xFFFFFF); // the last line
    const QImage shot = CScreenshotFile::Scale(frame);
    EXPECT_EQ(shot.size(), QSize(768, 576));
    EXPECT_EQ(shot.pixel(400, 575) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shot.pixel(400, 573) & 0xFFFFFF, 0u) << "no smoothing between lines";
}

TEST(ScreenshotFile, TheSavedMessageShortensThePathNeverTheWords)
{
    const QString path = "/home/user/emulator/Screenshots/screenshot_12.png";
    const QFontMetrics metrics(QApplication::font());
    const QString words = QString::fromUtf8("Снимок экрана сохранён: ");
    // The limits are measured with the same metrics the message is cut with, so the cases hold for
    // whatever font the machine has.
    const int full = metrics.horizontalAdvance(words + path);
    const int name = metrics.horizontalAdvance(words + "/screenshot_12.png");
    const int least = metrics.horizontalAdvance(words + QString::fromUtf8("…"));
    struct CASE
    {
        int width;
        bool whole, name, fits;
    };
    // clang-format off
    const CASE cases[] = {
        {full + 50,  true,  true,  true},  // all of it
        {name + 60,  false, true,  true},  // the folder shortened in the middle
        {name - 10,  false, false, true},  // the name shortened in its middle
        {least + 2,  false, false, true},  // the path down to "…"
        {60,         false, false, false}, // the words stay whole all the same
    };
    // clang-format on
    for (const CASE& c : cases)
    {
        const QString text = CScreenshotFile::SavedMessage(path, metrics, c.width);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(words));
        EXPECT_EQ(text.endsWith(path), c.whole);
        EXPECT_EQ(text.endsWith("/screenshot_12.png"), c.name);
        // In the last case 60 pixels are too few even for the words, so the text is expected to be
        // wider than asked.
        EXPECT_EQ(metrics.horizontalAdvance(text) <= c.width, c.fits);
    }
}

class ScreenshotTest : public ::testing::Test
{
protected:
    // The old folder and counter are noted before `Create` can fail: googletest still runs
    // `TearDown` after a fatal failure here, and it needs them. The ROM files are also in place
    // before the frame is made.
    void SetUp() override
    {
        ResetFrontendSettings();
        AddBaseRomsWith(m_Roms, BandsMonitor());
        m_strShots = g_Config.m_strScreenshotsDir;
        m_nNumber = g_Config.m_nScreenshotNumber;
        m_pFrame = MakeFrame(&m_Host, m_Dir);
        ASSERT_TRUE(m_pFrame->Create());
    }
    void TearDown() override
    {
        // The frame goes first, while the message box host it was given a pointer to still exists
        // and before the settings change under it.
        m_pFrame.reset();
        g_Config.m_strScreenshotsDir = m_strShots;
        g_Config.m_nScreenshotNumber = m_nNumber;
        ResetFrontendSettings();
    }

    CTempFolder m_Dir;
    CFixtureRoms m_Roms;
    // Keeps the texts of message boxes, so a test can count them and nobody has to close a box.
    std::optional<CRecordingMessageBoxHost> m_Boxes{std::in_place};
    CUiMessageBoxHost m_Host;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::string m_strShots;
    int32_t m_nNumber = 1;
};

TEST_F(ScreenshotTest, CommandFillsTheClipboardSavesTheNextFileAndSaysWhere)
{
    g_Config.m_strScreenshotsDir = (m_Dir / "Screenshots").string() + "/";
    g_Config.m_nScreenshotNumber = 7;
    std::filesystem::create_directories(m_Dir / "Screenshots");
    // Number 8 is taken, so three commands starting at 7 write 7, 9 and 10 and leave the counter
    // at 11.
    WriteFile(m_Dir / "Screenshots" / "screenshot_8.png", {0});
    // Emptied first, so that a picture left by an earlier test cannot satisfy the size check at
    // the end.
    QGuiApplication::clipboard()->clear();
    // As narrow as the window opens, so that the message must be shortened.
    m_pFrame->resize(768, 700);
    m_pFrame->show();
    QCoreApplication::processEvents();

    for (int i = 0; i < 3; i++)
        m_pFrame->Action(ID_FILE_SCREENSHOT)->trigger();
    EXPECT_EQ(g_Config.m_nScreenshotNumber, 11);
    // Loading the files shows that they are readable pictures, not merely that they exist.
    for (int n : {7, 9, 10})
        EXPECT_FALSE(
            QImage(QString::fromStdString(
                       (m_Dir / "Screenshots" / ("screenshot_" + std::to_string(n) + ".png")).string()))
                .isNull());
    EXPECT_EQ(ReadFile(m_Dir / "Screenshots" / "screenshot_8.png"), std::vector<uint8_t>{0});
    QCoreApplication::processEvents();
    const QString message = m_pFrame->StatusPane(0)->text();
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("Снимок экрана сохранён: "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith("screenshot_10.png")) << message.toStdString();
    // Measured with the pane's own font and inner width, since the application font used in the
    // message test above may differ from it.
    EXPECT_LE(QFontMetrics(m_pFrame->StatusPane(0)->font()).horizontalAdvance(message),
              m_pFrame->StatusPane(0)->contentsRect().width())
        << "the message fits where it is shown";
    // The whole of it on hover.
    EXPECT_TRUE(m_pFrame->StatusPane(0)->toolTip().endsWith(QDir::toNativeSeparators(
        QString::fromStdString((m_Dir / "Screenshots" / "screenshot_10.png").string()))))
        << m_pFrame->StatusPane(0)->toolTip().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(768, 576));
    // Success is told in the status pane alone; a box would interrupt the user for nothing.
    EXPECT_TRUE(m_Boxes->m_texts.empty());
}

TEST_F(ScreenshotTest, AFailedSaveIsReportedAndStillFillsTheClipboard)
{
    // The configured folder is really a plain file, so the save cannot succeed.
    WriteFile(m_Dir / "taken", {0});
    g_Config.m_strScreenshotsDir = (m_Dir / "taken").string() + "/";
    g_Config.m_nScreenshotNumber = 1;
    QGuiApplication::clipboard()->clear();
    // Called directly rather than through the action, because triggering an action gives no result
    // to check.
    EXPECT_FALSE(m_pFrame->OnScreenshot());
    ASSERT_EQ(m_Boxes->m_texts.size(), 1u);
    EXPECT_NE(m_Boxes->m_texts[0].find("screenshot_1.png"), std::string::npos) << m_Boxes->m_texts[0];
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(768, 576));
}
