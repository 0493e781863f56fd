// The main frame's start: the command line and its pending files, the hand-over
// to a running instance, the start routine, and the tape and machine-state
// loads it makes.
//
// File types are not written into the desktop's databases at the start: that
// would change the desktop behind the user's back. The user asks for it
// (MainFrameDrop.cpp, DesktopFileTypes.h).
#include "program/MainFrame.h"

#include "base/FrontendStrings.h"
#include "board/MotherBoard.h"
#include "common/PathHelpers.h"
#include "common/StringTable.h"
#include "dialogs/QXMessageBox.h"
#include "session/FileMessages.h"
#include "settings/Config.h"
#include "shell/CommandLine.h"
#include "shell/SingleInstance.h"
#include "state/MSFManager.h"
#include "tape/Tape.h"
#include "view/ScreenWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

namespace
{
// Started with a program file: it types the monitor's load command.
constexpr const char* kAutorunScript = "autorun/monitor_load.qxscript";

std::string Folder(const QString& folder)
{
    std::string text = folder.toStdString();
    EnsureTrailingBackslash(text);
    return text;
}

QString InFolder(const std::string& folder, const QString& name)
{
    return QString::fromStdString(folder) + name;
}

// Why a tape file was not loaded, for the user.
QString TapeNotLoadedText(const QString& path, TAPE_ERROR error)
{
    QString why;
    switch (error)
    {
    case TAPE_ERROR_OPEN:
        why = QStringLiteral("файл не открывается");
        break;
    case TAPE_ERROR_TOO_LARGE:
        why = QStringLiteral("запись длиннее, чем вмещает лента");
        break;
    case TAPE_ERROR_MEMORY:
        why = QStringLiteral("не хватает памяти");
        break;
    default:
        why = QStringLiteral("файл повреждён или это не файл ленты");
        break;
    }
    return QStringLiteral("Лента \"%1\" не загружена: %2.").arg(QFileInfo(path).fileName(), why);
}

// A plain file's full path; a bare name is in the folder the command line came from.
QString PlainFilePath(const COMMAND_LINE_ITEM& item, const QString& cwd)
{
    if (!item.strFolder.isEmpty())
        return item.strFolder + item.strName;
    return QDir(cwd.isEmpty() ? QDir::currentPath() : cwd).absoluteFilePath(item.strName);
}

// The configured folder of a kind of file, which a named folder replaces.
std::string* ConfiguredFolder(FILE_KIND kind)
{
    switch (kind)
    {
    case FILE_KIND_PROGRAM:
        return &g_Config.m_strProgramDir;
    case FILE_KIND_STATE:
        return &g_Config.m_strMemoryDir;
    case FILE_KIND_SCRIPT:
        return &g_Config.m_strScriptsDir;
    case FILE_KIND_TAPE:
        return &g_Config.m_strTapesDir;
    case FILE_KIND_NONE:
        break;
    }
    return nullptr;
}

// A bare name after an option is the configured folder's file of its kind;
// when that folder has no such file but the folder the command line came from
// has, it is that one (what a user typing in a shell means). Empty keeps the
// configured folder.
QString BareNameFolder(FILE_KIND kind, const COMMAND_LINE_ITEM& item, const QString& cwd)
{
    const std::string* configured = ConfiguredFolder(kind);
    if (!configured || item.strName.isEmpty() || QFileInfo(InFolder(*configured, item.strName)).isFile())
        return {};
    const QFileInfo here(PlainFilePath(item, cwd));
    return here.isFile() ? here.absolutePath() : QString();
}
// A program file the tape routine will take: the address and length words,
// then the data (maybe after a name), as long as the length says.
bool IsProgramFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(4);
    if (header.size() != 4)
        return false;
    const qint64 length = static_cast<uint8_t>(header[2]) | (static_cast<uint8_t>(header[3]) << 8);
    const qint64 size = file.size();
    return length == size - 4 || length == size - 22;
}

// A script the runner will type: a readable text file with something in it.
// A NUL byte means the file is not text (a program, an image) at all.
bool IsScriptFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() == 0 ||
        file.size() > static_cast<qint64>(CScriptRunner::kMaxScriptSize))
        return false;
    return !file.readAll().contains('\0');
}
} // namespace

void CMainFrame::DropUnusablePendingFiles()
{
    // A program file or script that cannot be used is said at once, before
    // anything changes: the machine would otherwise be restarted only to ask
    // for a file that is not there, or type nothing at all.
    if (!m_Session.m_strPendingBin.isEmpty())
    {
        const QString path = InFolder(g_Config.m_strProgramDir, m_Session.m_strPendingBin);
        if (!IsProgramFile(path))
        {
            ShowMessageBox(ProgramFileErrorText(path), MB_OK | MB_ICONERROR);
            m_Session.m_strPendingBin.clear();
            if (m_Session.m_strPendingScript == QLatin1String(kAutorunScript))
                m_Session.m_strPendingScript.clear();
        }
        // The autorun script is the user's own file: without it nothing would
        // be typed and nothing said. The machine still starts, and the program
        // file is read whenever its monitor reads the tape.
        else if (m_Session.m_strPendingScript == QLatin1String(kAutorunScript))
        {
            const QString script = InFolder(g_Config.m_strScriptsDir, m_Session.m_strPendingScript);
            if (!IsScriptFile(script))
                ShowMessageBox(AutorunScriptMissingText(path, script), MB_OK | MB_ICONWARNING);
        }
    }
    if (!m_Session.m_strPendingScript.isEmpty() &&
        m_Session.m_strPendingScript != QLatin1String(kAutorunScript))
    {
        const QString path = InFolder(g_Config.m_strScriptsDir, m_Session.m_strPendingScript);
        if (!IsScriptFile(path))
        {
            ShowMessageBox(ScriptErrorText(path), MB_OK | MB_ICONERROR);
            m_Session.m_strPendingScript.clear();
        }
    }
}

void CMainFrame::ClearPendingPaths()
{
    m_Session.m_strPendingBin.clear();
    m_Session.m_strPendingMsf.clear();
    m_Session.m_strPendingTape.clear();
    m_Session.m_strPendingScript.clear();
}

bool CMainFrame::ParseCommandLine(const QStringList& args, const QString& cwd)
{
    ClearPendingPaths();
    const QString folder = cwd.isEmpty() ? QDir::currentPath() : cwd;
    // Not the owner: another instance runs and gets the command line. Without a
    // private folder for the lock there is no owner, and this one runs alone.
    if (m_pInstance && !m_pInstance->Folder().isEmpty() && !m_pInstance->TryOwn())
    {
        HandOver(args, folder);
        return false;
    }

    const std::string scriptsDir = g_Config.m_strScriptsDir;
    for (const COMMAND_LINE_ITEM& item : CCommandLine::Parse(args, folder))
    {
        FILE_KIND kind = FILE_KIND_NONE;
        QString fileFolder = item.strFolder;
        switch (item.cOption)
        {
        case 'H':
            ShowMessageBox(CCommandLine::HelpText(), MB_OK);
            return false;
        case 'B':
            kind = FILE_KIND_PROGRAM;
            break;
        case 'M':
            kind = FILE_KIND_STATE;
            break;
        case 'S':
            kind = FILE_KIND_SCRIPT;
            break;
        case 'T':
            kind = FILE_KIND_TAPE;
            break;
        default:
        {
            // A plain file (what a file manager passes): opened by its kind,
            // from where it is.
            const QString path = PlainFilePath(item, folder);
            if (!TakeFileByKind(path, kind))
                continue;
            fileFolder = QFileInfo(path).absolutePath();
            break;
        }
        }
        if (item.cOption != 0 && fileFolder.isEmpty())
            fileFolder = BareNameFolder(kind, item, folder);
        SetPendingFile(kind, item.strName, fileFolder);
        // The autorun script lives in the configured scripts folder, also when
        // an earlier script option moved it for a script now replaced.
        if (kind == FILE_KIND_PROGRAM)
            g_Config.m_strScriptsDir = scriptsDir;
    }
    return true;
}

void CMainFrame::SetPendingFile(FILE_KIND kind, const QString& name, const QString& folder)
{
    switch (kind)
    {
    case FILE_KIND_PROGRAM:
        m_Session.m_strPendingBin = name;
        // The monitor is told to load it, and its tape routine reads the file.
        m_Session.m_strPendingScript = kAutorunScript;
        g_Config.m_bEmulateLoadTape = true;
        break;
    case FILE_KIND_STATE:
        m_Session.m_strPendingMsf = name;
        break;
    case FILE_KIND_SCRIPT:
        m_Session.m_strPendingScript = name;
        break;
    case FILE_KIND_TAPE:
        m_Session.m_strPendingTape = name;
        break;
    case FILE_KIND_NONE:
        return;
    }
    if (!folder.isEmpty())
        *ConfiguredFolder(kind) = Folder(folder);
}

void CMainFrame::HandOver(const QStringList& args, const QString& cwd)
{
    switch (m_pInstance->SendToOwner(args, cwd))
    {
    case CSingleInstance::HAND_OVER_STARTED:
    case CSingleInstance::HAND_OVER_NOT_STARTED:
        break;
    case CSingleInstance::HAND_OVER_TOO_LONG:
        std::fprintf(stderr, "qx: the command line is too long to hand to the running emulator\n");
        break;
    case CSingleInstance::HAND_OVER_NO_INSTANCE:
        std::fprintf(stderr, "qx: the running emulator did not answer; the command line is dropped\n");
        break;
    case CSingleInstance::HAND_OVER_HELD:
        std::fprintf(stderr, "%s\n", CSingleInstance::kHeldNotice);
        break;
    }
}

bool CMainFrame::OnCommandLineReceived(const QStringList& args, const QString& cwd)
{
    bool started = false;
    // Files alone, as the desktop's "open with" hands them over: each is opened
    // by its kind, and one of no kind changes nothing.
    const std::vector<COMMAND_LINE_ITEM> items =
        CCommandLine::Parse(args, cwd.isEmpty() ? QDir::currentPath() : cwd);
    if (!items.empty() && std::all_of(items.begin(), items.end(),
                                      [](const COMMAND_LINE_ITEM& item) { return item.cOption == 0; }))
    {
        for (const COMMAND_LINE_ITEM& item : items)
            started = OpenFileByExtension(PlainFilePath(item, cwd)) || started;
    }
    else if (ParseCommandLine(args, cwd))
        started = StartFromPaths(false);
    if (!isVisible() && !(ScreenWidget() && ScreenWidget()->IsFullScreen()))
        show();
    raise();
    activateWindow();
    return started;
}

void CMainFrame::StartScript(const QString& folder, const QString& name)
{
    // The runner opens the script on the emulation thread's next frame; an
    // empty name ends a script that is typing.
    m_strStartedScriptFolder = folder;
    m_strStartedScript = name;
    m_Session.ScriptRunner().Start(folder.toStdString(), name.toStdString());
}

bool CMainFrame::StartFromPaths(bool bFirstStart, bool bSayWhyTapeFails)
{
    DropUnusablePendingFiles();
    // A tape alone, handed over or opened, goes into the machine as it is: a
    // script typing into it goes on. Anything else starts the script it names,
    // or ends the one typing.
    const bool bTapeOnly = !bFirstStart && m_Session.m_strPendingScript.isEmpty() &&
                           m_Session.m_strPendingMsf.isEmpty() && m_Session.m_strPendingBin.isEmpty();
    if (!bTapeOnly)
        StartScript(QString::fromStdString(g_Config.m_strScriptsDir), m_Session.m_strPendingScript);

    BOARD_TYPE type = BOARD_10;
    bool bStateFailed = false;
    if (!m_Session.m_strPendingMsf.isEmpty())
    {
        // The loader builds the board of the stored type and runs it; the pause
        // option and the pending tape are not applied.
        if (m_Session.LoadStateFile(InFolder(g_Config.m_strMemoryDir, m_Session.m_strPendingMsf)))
            return true;
        bStateFailed = true;
    }
    // With a program file: the QX-0010-01, whose monitor loads it through the
    // tape routine (the QX-0011 boards have none), started by the autorun script.
    if (!m_Session.m_strPendingBin.isEmpty())
        type = BOARD_10;
    else if (bFirstStart)
    {
        if (!bStateFailed)
            type = m_Session.ConfiguredBoardType();
    }
    else
    {
        // A running machine is kept, also after a state file that failed (it
        // has said why): a tape goes into the machine as it is (one that does
        // not load says why itself).
        if (!m_Session.m_strPendingTape.isEmpty() && Board())
            static_cast<void>(
                LoadTape(InFolder(g_Config.m_strTapesDir, m_Session.m_strPendingTape), bSayWhyTapeFails));
        return false;
    }
    if (!m_Session.CreateBoard(type, true))
        return false;
    // The machine runs without a tape that does not load, which says why itself.
    if (!m_Session.m_strPendingTape.isEmpty())
        static_cast<void>(
            LoadTape(InFolder(g_Config.m_strTapesDir, m_Session.m_strPendingTape), bSayWhyTapeFails));
    return true;
}

bool CMainFrame::LoadTape(const QString& path, bool bSayWhy)
{
    const std::string file = path.toStdString();
    const bool bWave =
        QString::fromStdString(GetFileExt(file)).compare(QxText(IDS_WAV_EXTENSION), Qt::CaseInsensitive) == 0;
    // The board plays the tape on the emulation thread: the samples change
    // between two frames only. A thread stopped meanwhile may still run the
    // load as it ends, so the load owns what it uses.
    auto result = std::make_shared<std::atomic<bool>>(false);
    auto errorText = std::make_shared<std::string>();
    auto error = std::make_shared<std::atomic<int>>(TAPE_OK);
    const bool ran = m_Session.EmulationThread().RunAtFrameBoundary(
        [this, result, errorText, error, file, bWave]
        {
            const bool ok = bWave ? m_Session.Tape().LoadWaveFile(file) : m_Session.Tape().LoadTapFile(file);
            if (!ok)
            {
                *errorText = m_Session.Tape().GetErrorText();
                error->store(m_Session.Tape().GetError());
                return; // the old tape stays as it was, where it was
            }
            m_Session.Tape().Rewind();
            m_Session.Tape().SetSignalPosition(0);
            m_Session.Tape().SetPlaying(true);
            result->store(true);
        });
    const bool ok = result->load();
    // A WAV file of a form the tape does not read: say what it is and what is
    // read; any other failure by its kind, in the opened file's words when the
    // user opened it.
    if (ran && !ok && !errorText->empty())
        ShowMessageBox(QString::fromStdString(*errorText), MB_OK | MB_ICONERROR);
    else if (ran && !ok && bSayWhy)
        QxMessageBox(TapeNotLoadedText(path, static_cast<TAPE_ERROR>(error->load())).toStdString(),
                     MB_OK | MB_ICONERROR);
    else if (ran && !ok)
        ShowMessageBox(TapeErrorText(path, static_cast<TAPE_ERROR>(error->load())), MB_OK | MB_ICONERROR);
    return ok;
}
