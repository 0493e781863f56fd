// The explorer against outside tools: images made by mformat and mcopy, read back by
// mdir, mcopy and fsck.fat; and the real program under a virtual X server, driven by
// key presses from outside and looked at by a screenshot taken from outside.
#include "app/MyListCtrl.h"
#include "qxfs/QXDImage.h"
#include "support/ExplorerWindowFixture.h"
#include "support/OutsideTools.h"

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>

using namespace qxtest;
namespace fs = std::filesystem;

namespace
{
std::map<std::string, std::vector<uint8_t>> FolderContents(const fs::path& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

void DropFiles(QWidget* pTarget, const QStringList& files)
{
    auto* pData = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    pData->setUrls(urls);
    const QPointF at(pTarget->width() / 2.0, pTarget->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, pData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &enter);
    QDropEvent drop(at, Qt::CopyAction, pData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &drop);
    delete pData;
}
} // namespace

TEST(ExplorerOracle, TwoFilesDroppedOnTheListAreAddedAndTheDiskStaysSound)
{
    if (!HaveTools("mformat fsck.fat"))
        GTEST_SKIP() << "mtools or dosfstools are not installed";
    ExplorerWindow w;
    const fs::path image = w / "andos.img";
    ASSERT_TRUE(MformatAndos(image));
    const std::vector<uint8_t> one = PatternBytes(3000, 1), two = PatternBytes(9001, 2);
    WriteFile(w / "ONE.TXT", one);
    WriteFile(w / "TWO.DAT", two);
    w.Dialog().show();
    ASSERT_TRUE(w.Dialog().OpenImage(ExplorerWindow::Q(image)));

    DropFiles(w.List().viewport(), {ExplorerWindow::Q(w / "ONE.TXT"), ExplorerWindow::Q(w / "TWO.DAT")});
    EXPECT_TRUE(w.m_Messages.isEmpty()) << w.m_Messages.join('\n').toStdString();
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"..", "ONE.TXT", "TWO.DAT"}));
    EXPECT_EQ(w.Dialog().ImagePath(), ExplorerWindow::Q(image)); // a drop on the list opens nothing

    // The disk, closed by the program, as the outside tools see it.
    w.List().FreeImages();
    const TOOL_RESULT fsck = RunTool("fsck.fat -n " + ShellQuote(image.string()));
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const TOOL_RESULT dir = RunTool("mdir -b -i " + ShellQuote(image.string()) + " ::");
    EXPECT_EQ(dir.exitCode, 0);
    EXPECT_NE(dir.output.find("ONE.TXT"), std::string::npos) << dir.output;
    EXPECT_NE(dir.output.find("TWO.DAT"), std::string::npos) << dir.output;
    fs::create_directory(w / "back");
    EXPECT_EQ(RunTool("mcopy -i " + ShellQuote(image.string()) + " ::ONE.TXT ::TWO.DAT " +
                      ShellQuote((w / "back").string() + "/"))
                  .exitCode,
              0);
    EXPECT_EQ(ReadFile(w / "back" / "ONE.TXT"), one);
    EXPECT_EQ(ReadFile(w / "back" / "TWO.DAT"), two);

    // A file dropped beside the list is opened as an image instead.
    MakeAndosImage().WriteTo(w / "other.img");
    DropFiles(&w.Dialog(), {ExplorerWindow::Q(w / "other.img")});
    EXPECT_EQ(w.Dialog().ImagePath(), ExplorerWindow::Q(w / "other.img"));
}

#ifdef QX_GRAB_PATH
namespace
{
// A virtual X server for one test, on a display it picked itself.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        m_Server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!m_Server.waitForStarted())
            return;
        QByteArray number;
        while (!number.contains('\n') && m_Server.waitForReadyRead(kHangLimitMs))
            number += m_Server.readAllStandardOutput();
        number = number.trimmed();
        if (!number.isEmpty())
            m_strDisplay = ":" + QString::fromLatin1(number);
    }
    ~VirtualDisplay()
    {
        m_Server.terminate();
        m_Server.waitForFinished(kHangLimitMs);
    }
    const QString& Display() const { return m_strDisplay; }

private:
    QProcess m_Server;
    QString m_strDisplay;
};

// Pixels of a colour close to the given one.
int CountColour(const QImage& shot, QRgb colour)
{
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); y++)
    {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x++)
            n += std::abs(qRed(line[x]) - qRed(colour)) + std::abs(qGreen(line[x]) - qGreen(colour)) +
                     std::abs(qBlue(line[x]) - qBlue(colour)) <
                 24;
    }
    return n;
}
} // namespace

TEST(ExplorerOracle, TheRealProgramShowsTheCatalogueAndExtractsWhatMcopyExtracts)
{
    if (!HaveTools("Xvfb xdotool mformat"))
        GTEST_SKIP() << "Xvfb, xdotool or mtools are not installed";
    CTempFolder dir;
    const fs::path image = dir / "disk.img";
    ASSERT_TRUE(MformatAndos(image));
    const std::map<std::string, std::vector<uint8_t>> files = {
        {"HELLO.TXT", {'H', 'e', 'l', 'l', 'o', '\n'}},
        {"GAME.COD", PatternBytes(5000, 3)},
        {"BIG.DAT", PatternBytes(30000, 4)},
        {"EMPTY.DAT", {}},
        {"ONE.BIN", {0x5A}},
    };
    fs::create_directory(dir / "in");
    for (const auto& [name, bytes] : files)
    {
        WriteFile(dir / "in" / name, bytes);
        ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(image.string()) + " " +
                          ShellQuote((dir / "in" / name).string()) + " " + ShellQuote("::" + name))
                      .exitCode,
                  0);
    }
    // What mcopy itself extracts is the reference.
    fs::create_directory(dir / "mcopy");
    ASSERT_EQ(RunTool("mcopy -i " + ShellQuote(image.string()) + " '::*' " +
                      ShellQuote((dir / "mcopy").string() + "/"))
                  .exitCode,
              0);
    ASSERT_EQ(FolderContents(dir / "mcopy").size(), files.size());

    VirtualDisplay display;
    ASSERT_FALSE(display.Display().isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LSAN_OPTIONS", QString("suppressions=%1/tests/frontend/lsan-system.supp").arg(QX_SOURCE_DIR));
    env.insert("XDG_CONFIG_HOME", ExplorerWindow::Q(dir / "config"));
    // The outside tools on the virtual display.
    const std::string onDisplay =
        "DISPLAY=" + ShellQuote(display.Display().toStdString()) +
        " QT_QPA_PLATFORM=xcb LSAN_OPTIONS=" + ShellQuote(env.value("LSAN_OPTIONS").toStdString()) + " ";
    // A portable copy, which keeps its settings beside it. The extraction folder
    // the program offers first: where the user extracted last.
    fs::create_directory(dir / "program");
    fs::copy_file(QXDE_PROGRAM_PATH, dir / "program" / "qxde");
    fs::create_directory(dir / "out");
    {
        QSettings settings(ExplorerWindow::Q(dir / "program" / "qxde.ini"), QSettings::IniFormat);
        settings.setValue("StoresPath", ExplorerWindow::Q(dir / "out"));
    }

    QProcess qxde;
    qxde.setProcessEnvironment(env);
    qxde.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qxde.start(ExplorerWindow::Q(dir / "program" / "qxde"), {ExplorerWindow::Q(image)});
    ASSERT_TRUE(qxde.waitForStarted());

    // The catalogue shown: its selected first row is drawn in the highlight colour
    // across the list's width.
    const QString shotPath = ExplorerWindow::Q(dir / "shot.png");
    int highlighted = 0;
    const bool shown = WaitFor(
        [&]
        {
            if (!RunTool(onDisplay + ShellQuote(QX_GRAB_PATH) + " " + ShellQuote(shotPath.toStdString()))
                     .Ok())
                return false;
            highlighted = CountColour(QImage(shotPath), qRgb(0x30, 0x8c, 0xc6));
            return highlighted > 4000;
        });
    EXPECT_TRUE(shown) << "highlighted pixels " << highlighted;

    // Everything marked, Extract, and the folder the chooser offers taken with Enter.
    const TOOL_RESULT focus = RunTool(onDisplay + "xdotool search --sync --name '^QXDE$' windowfocus --sync");
    ASSERT_EQ(focus.exitCode, 0) << focus.output;
    EXPECT_EQ(RunTool(onDisplay + "xdotool key --delay 200 ctrl+a e").exitCode, 0);
    EXPECT_EQ(RunTool(onDisplay + "xdotool search --sync --name " + ShellQuote("Выберите папку")).exitCode,
              0);
    EXPECT_TRUE(WaitFor([&] { return RunTool(onDisplay + "xdotool key Return").Ok(); }));
    EXPECT_TRUE(WaitFor([&] { return FolderContents(dir / "out").size() >= files.size(); }));
    EXPECT_EQ(FolderContents(dir / "out"), FolderContents(dir / "mcopy"));

    // One summary of the extraction stands over the window; Enter closes it.
    const std::string summary = ShellQuote("QXDE уполномочен сообщить");
    EXPECT_EQ(RunTool(onDisplay + "xdotool search --sync --name " + summary).exitCode, 0);
    EXPECT_TRUE(WaitFor(
        [&] {
            return RunTool(onDisplay + ShellQuote(QX_GRAB_PATH) + " " + ShellQuote(shotPath.toStdString()))
                .Ok();
        }));
    EXPECT_TRUE(WaitFor(
        [&]
        {
            RunTool(onDisplay + "xdotool search --name " + summary + " windowfocus key Return");
            return RunTool(onDisplay + "xdotool search --name " + summary).exitCode != 0;
        }));

    // Esc ends the program.
    RunTool(onDisplay + "xdotool search --name '^QXDE$' windowfocus key Escape");
    EXPECT_TRUE(qxde.waitForFinished(kHangLimitMs));
    EXPECT_EQ(qxde.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qxde.exitCode(), 0);
}
#endif
