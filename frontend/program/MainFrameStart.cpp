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
} // namespace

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
        m_Session.m_strPendingScript = CMachineSession::kAutorunScript;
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
    const int code = m_pInstance->HandOverAndSay(args, cwd, stdout, stderr);
    m_nHandOverExitCode = code >= 0 ? code : CSingleInstance::SayNoAnswer(stderr);
}

void CMainFrame::RunHandedCommandLine(const QStringList& args, const QString& cwd,
                                      const std::function<void(bool started, const QString& failure)>& reply)
{
    // The sender waits for the outcome, not for the user: a box that only
    // tells (why a file did not load) is shown once the answer is on its way,
    // and what such boxes said of failures is the answer's reason.
    const bool bKeeping = m_BoxKeeper.BeginKeeping();
    const bool started = OnCommandLineReceived(args, cwd);
    if (bKeeping)
        m_BoxKeeper.EndKeeping();
    reply(started, bKeeping ? m_BoxKeeper.FailureText() : QString());
    if (bKeeping)
        m_BoxKeeper.ShowKept();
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

bool CMainFrame::StartFromPaths(bool bFirstStart, bool bSayWhyTapeFails)
{
    return m_Session.StartFromPendingFiles(bFirstStart, bSayWhyTapeFails);
}
