// The machine session's start routine: the pending files of a command line
// (or a second start's, or a drop) checked, then the state, program, tape and
// script they name started.
#include "session/MachineSession.h"

#include "board/MotherBoard.h"
#include "common/MessageBox.h"
#include "session/FileMessages.h"
#include "settings/Config.h"

#include <QFile>
#include <QFileInfo>

namespace
{
QString InFolder(const std::string& folder, const QString& name)
{
    return QString::fromStdString(folder) + name;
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

void CMachineSession::DropUnusablePendingFiles()
{
    // A program file or script that cannot be used is said at once, before
    // anything changes: the machine would otherwise be restarted only to ask
    // for a file that is not there, or type nothing at all.
    if (!m_strPendingBin.isEmpty())
    {
        const QString path = InFolder(g_Config.m_strProgramDir, m_strPendingBin);
        if (!IsProgramFile(path))
        {
            Say(ProgramFileErrorText(path), MB_OK | MB_ICONERROR);
            m_strPendingBin.clear();
            if (m_strPendingScript == QLatin1String(kAutorunScript))
                m_strPendingScript.clear();
        }
        // The autorun script is the user's own file: without it nothing would
        // be typed and nothing said. The machine still starts, and the program
        // file is read whenever its monitor reads the tape.
        else if (m_strPendingScript == QLatin1String(kAutorunScript))
        {
            const QString script = InFolder(g_Config.m_strScriptsDir, m_strPendingScript);
            if (!IsScriptFile(script))
                Say(AutorunScriptMissingText(path, script), MB_OK | MB_ICONWARNING);
        }
    }
    if (!m_strPendingScript.isEmpty() && m_strPendingScript != QLatin1String(kAutorunScript))
    {
        const QString path = InFolder(g_Config.m_strScriptsDir, m_strPendingScript);
        if (!IsScriptFile(path))
        {
            Say(ScriptErrorText(path), MB_OK | MB_ICONERROR);
            m_strPendingScript.clear();
        }
    }
}

void CMachineSession::StartScript(const QString& folder, const QString& name)
{
    // The runner opens the script on the emulation thread's next frame; an
    // empty name ends a script that is typing.
    m_strStartedScriptFolder = folder;
    m_strStartedScript = name;
    m_ScriptRunner.Start(folder.toStdString(), name.toStdString());
}

bool CMachineSession::StartFromPendingFiles(bool bFirstStart, bool bSayWhyTapeFails)
{
    DropUnusablePendingFiles();
    // A tape alone, handed over or opened, goes into the machine as it is: a
    // script typing into it goes on. Anything else starts the script it names,
    // or ends the one typing.
    const bool bTapeOnly = !bFirstStart && m_strPendingScript.isEmpty() && m_strPendingMsf.isEmpty() &&
                           m_strPendingBin.isEmpty();
    if (!bTapeOnly)
        StartScript(QString::fromStdString(g_Config.m_strScriptsDir), m_strPendingScript);

    BOARD_TYPE type = BOARD_10;
    bool bStateFailed = false;
    if (!m_strPendingMsf.isEmpty())
    {
        // The loader builds the board of the stored type and runs it; the pause
        // option and the pending tape are not applied.
        if (LoadStateFile(InFolder(g_Config.m_strMemoryDir, m_strPendingMsf)))
            return true;
        bStateFailed = true;
    }
    // With a program file: the QX-0010-01, whose monitor loads it through the
    // tape routine (the QX-0011 boards have none), started by the autorun script.
    if (!m_strPendingBin.isEmpty())
        type = BOARD_10;
    else if (bFirstStart)
    {
        if (!bStateFailed)
            type = ConfiguredBoardType();
    }
    else
    {
        // A running machine is kept, also after a state file that failed (it
        // has said why): a tape goes into the machine as it is.
        if (!m_strPendingTape.isEmpty() && m_pBoard)
            static_cast<void>(LoadTape(InFolder(g_Config.m_strTapesDir, m_strPendingTape),
                                       bSayWhyTapeFails)); // said by the session
        return false;
    }
    if (!CreateBoard(type, true))
        return false;
    if (!m_strPendingTape.isEmpty())
        static_cast<void>(LoadTape(InFolder(g_Config.m_strTapesDir, m_strPendingTape),
                                   bSayWhyTapeFails)); // said by the session
    return true;
}
