#include "program/QXApp.h"

#include "base/FrontendStrings.h"
#include "commands/CommandIcons.h"
#include "commands/CommandTable.h"
#include "common/MessageBox.h"
#include "common/PathHelpers.h"
#include "common/StringTable.h"
#include "cpu/CPU.h"
#include "dialogs/QXMessageBox.h"
#include "location/SettingsLocation.h"
#include "program/MainFrame.h"
#include "settings/Config.h"
#include "shell/DesktopFileTypes.h"
#include "shell/SingleInstance.h"
#include "view/ScreenWidget.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTranslator>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <span>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace
{
int g_SignalPipe[2] = {-1, -1};

// The end for missing ROM images, told apart from other failures by make run
// (scripts/run-emulator) and named in the manual page.
constexpr int kMissingRomsExitCode = 3;

void OnTerminationSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_SignalPipe[1], &c, 1);
}
} // namespace

CQXApp::CQXApp(int& argc, char** argv) : m_App(argc, argv)
{
    QApplication::setApplicationName("qx");
    QApplication::setApplicationDisplayName("QX");
    // The desktop finds the program's entry and icon (make install-desktop) by this name.
    QApplication::setDesktopFileName(kDesktopId);
    QApplication::setWindowIcon(EmulatorIcon());
    // The program speaks Russian; so do Qt's own dialogs in it (printing, the
    // page set-up, the file dialogs) where the system has Qt's translations.
    auto* pQtTexts = new QTranslator(&m_App);
    if (pQtTexts->load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(pQtTexts);
}

CQXApp::~CQXApp()
{
    // Run has ended it already; this is for a start that never ran.
    (void)ExitInstance();
    JoinWarmUp();
}

void CQXApp::WarmUpToolkit()
{
    // What the window's building needs, each on a thread of its own: the
    // processor's decode table (the machine is made last), the font list
    // and the default font's fallback families (the first text laid out;
    // reading the font configuration alone takes longer than building the
    // menus), the pictures of the default toolbars' commands (the first
    // paint) and the window icon (drawn from its SVG at several sizes when
    // the window is first shown). The toolkit's lists and caches are
    // thread-safe: what the window asks for before they are there waits on
    // their locks; a picture or an icon not ready yet is drawn where it is
    // needed (the menus' other pictures when a menu first opens). The
    // pictures are drawn at the size the toolbars first show them at. No
    // image file is read before the first picture (the look's style draws
    // the bars' extension buttons itself), so no image reader's plugin is
    // loaded for it. Nothing here touches the session bus: the accessibility
    // bridge would only wait for it on the UI thread, and where there is none
    // the bus library forks to look for one (SDL's audio start, on the thread
    // that loads SDL, does). The listing's decode table is made when the
    // debugger first disassembles.
    QStringList icons;
    for (std::span<const int> bar :
         {GetMainToolbarLayout(), GetSoundToolbarLayout(), GetDebugToolbarLayout()})
        for (int id : bar)
            if (const COMMAND_INFO* c = FindCommand(id); c && *c->strIcon)
                icons << QString::fromUtf8(c->strIcon);
    const int side = qRound(CMainFrame::kToolBarIconSide * qApp->devicePixelRatio());
    const std::function<void()> jobs[] = {
        [icons, side] { PrepareCommandIcons(icons, side); }, [] { (void)CCPU::DispatchTable(); },
        []
        {
            (void)QFontDatabase::families();
            // Its fallbacks are kept for every thread.
            (void)QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("Эмулятор QX 0123"));
        },
        [this]
        {
            m_WindowIconPictures = DrawEmulatorIcon();
            m_bWindowIconDrawn.store(true, std::memory_order_release);
        }};
    for (const std::function<void()>& job : jobs)
    {
        try
        {
            m_WarmUps.emplace_back(job);
        }
        catch (const std::system_error&)
        {
            // No thread: the window loads it itself when it needs it.
        }
    }
}

void CQXApp::JoinWarmUp()
{
    for (std::thread& thread : m_WarmUps)
        if (thread.joinable())
            thread.join();
}

bool CQXApp::InitInstance()
{
    const QStringList args = QApplication::arguments();
    const QString cwd = QDir::currentPath();
    // Another emulator of this user runs: it gets the command line, and this
    // one ends before it reads or writes any settings.
    auto pInstance = std::make_shared<CSingleInstance>();
    if (!pInstance->Folder().isEmpty() && !pInstance->TryOwn())
    {
        // It says on the terminal what it handed over and how that went.
        const int code = pInstance->HandOverAndSay(args, cwd, stdout, stderr);
        // Nobody answered because the running one has just ended: this one
        // runs instead.
        if (code >= 0 || !pInstance->TryOwn())
        {
            m_bEndQuietly = true;
            m_nQuietExitCode = code >= 0 ? code : CSingleInstance::SayNoAnswer(stderr);
            return false;
        }
    }

    WarmUpToolkit();
    // "qx.ini" and the folders it names live next to a portable copy, and in the
    // user's settings and data folders for an installed program.
    const std::string programDir = QApplication::applicationDirPath().toStdString() + "/";
    SetProgramFolder(programDir);
    const std::string iniName = LoadQxString(IDS_INI_FILE_NAME);
    const CSettingsLocation place = CSettingsLocation::Find(programDir, iniName);
    if (!place.IsFound())
    {
        std::fprintf(stderr, "qx: %s\n", place.Problem().c_str());
        m_bEndQuietly = true;
        m_nQuietExitCode = 1;
        return false;
    }
    std::string folderProblem;
    const bool bFolders = place.MakeFolders(&folderProblem);
    g_Config.SetFolders(place.SettingsFolder(), place.DataFolder());
    m_BoxHost.Install();
    // The program runs on; the settings file that cannot be written then is
    // said again at exit.
    if (!bFolders)
        QxMessageBox("Не удалось создать папку " + folderProblem +
                         "\nЭмулятор работает, но сохранить там настройки и файлы не сможет.",
                     MB_OK | MB_ICONWARNING);
    // A settings file that is there but unreadable: the program runs on defaults
    // and leaves the file alone, and the user knows why the settings are not theirs.
    if (!g_Config.InitConfig(iniName))
        QxMessageBox(g_Config.GetErrorText(), MB_OK | MB_ICONWARNING);
    g_Config.MakeFolders();
    // Without the configured model's ROM images no machine can be built: the
    // check's one box says which files and why, and the program ends. A start
    // from a terminal (make run) is told in one line there too, while the box shows.
    int row = 0;
    g_Config.FindConfiguration(row);
    std::string missing;
    for (const std::string& name : g_Config.MissingRomNames(row))
        missing += (missing.empty() ? "" : ", ") + name;
    if (!missing.empty())
        std::fprintf(stderr,
                     "qx: the %s cannot start: ROM images missing in %s: %s (see \"Rom modules\" in %s)\n",
                     g_Configurations[row].strName, g_Config.m_strRomDir.c_str(), missing.c_str(),
                     (g_Config.GetSettingsDir() + iniName).c_str());
    if (!g_Config.CheckRomModules())
    {
        m_bEndQuietly = true;
        m_nQuietExitCode = kMissingRomsExitCode;
        return false;
    }

    MAIN_FRAME_OPTIONS options;
    options.pInstance = pInstance;
    m_pFrame = std::make_unique<CMainFrame>(&m_BoxHost, options);
    if (!m_pFrame->Create(args, cwd))
    {
        m_bEndQuietly = m_pFrame->EndsQuietly();
        m_nQuietExitCode = m_pFrame->HandOverExitCode();
        m_pFrame.reset();
        if (!m_bEndQuietly)
            ShowStringMessageBox(IDS_NO_EMPTY_DOCUMENT);
        return false;
    }
    if (m_bWindowIconDrawn.load(std::memory_order_acquire))
        QApplication::setWindowIcon(EmulatorIconFrom(m_WindowIconPictures));
    if (!m_pFrame->ScreenWidget()->IsFullScreen())
        m_pFrame->show();
    m_pFrame->activateWindow();
    WatchTerminationSignals();
    return true;
}

void CQXApp::WatchTerminationSignals()
{
    // A terminating signal closes the main window as the user would, so the
    // machine stops in order and the settings are written.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_SignalPipe) != 0)
        return;
    m_pSignalNotifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, &m_App);
    QObject::connect(m_pSignalNotifier, &QSocketNotifier::activated, &m_App,
                     [this]
                     {
                         char c;
                         [[maybe_unused]] ssize_t n = ::read(g_SignalPipe[0], &c, 1);
                         // Nobody may be at the screen to close a box now.
                         m_bEndedBySignal = true;
                         if (m_pFrame)
                             m_pFrame->close();
                         else
                             QApplication::quit();
                     });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int CQXApp::Run()
{
    if (!InitInstance())
    {
        // The start has failed already: a settings failure is said, the exit code stays.
        (void)ExitInstance();
        return m_bEndQuietly ? m_nQuietExitCode : 1;
    }
    const int code = QApplication::exec();
    // Settings that could not be written make the end a failure too.
    if (!ExitInstance() && code == 0)
        return 1;
    return code;
}

bool CQXApp::ExitInstance()
{
    if (m_bExited)
        return true;
    m_bExited = true;
    m_pFrame.reset();
    // Writes "qx.ini". A failure is the last thing the user is told: in a box
    // while the program still has its windows and the user closed it, on the
    // standard error when a signal ended it or no window can open.
    if (g_Config.UnInitConfig())
        return true;
    const std::string& text = g_Config.GetErrorText();
    const QString platform = QGuiApplication::platformName();
    if (!m_bEndedBySignal && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QxMessageBox(text, MB_OK | MB_ICONERROR);
    else
        std::fprintf(stderr, "qx: %s\n", text.c_str());
    return false;
}
