// The Tools menu: one item for each tool of the tools folder, then of an
// installed emulator's own tools folder, that answers the hand-shake (at most
// ten, in the order of their names), each starting its program as a process of
// its own.
#include "program/MainFrame.h"

#include "common/MessageBox.h"
#include "location/SettingsLocation.h"
#include "settings/Config.h"

#include <cstdio>

#include <QAction>
#include <QMenu>
#include <QProcess>

void CMainFrame::BuildToolsMenu()
{
    if (!m_pToolsMenu)
        return;
    // What is passed over (a FIFO, a cut or foreign file, no program beside it...) is
    // said on the standard error, one line each: the menu simply lacks it.
    std::vector<std::string> skipped;
    m_Tools = CToolsLoader::ScanFolder(g_Config.m_strToolsDir, CToolsLoader::kMaxTools, &skipped);
    // An installed emulator also lists the tools installed with it (the explorer).
    const std::string installed = CSettingsLocation::InstalledToolsFolder(g_Config.GetProgramDir());
    if (!installed.empty() && installed != g_Config.m_strToolsDir && m_Tools.size() < CToolsLoader::kMaxTools)
        for (TOOL_INFO& tool :
             CToolsLoader::ScanFolder(installed, CToolsLoader::kMaxTools - m_Tools.size(), &skipped))
            m_Tools.push_back(std::move(tool));
    for (const std::string& line : skipped)
        std::fprintf(stderr, "qx: tool library passed over: %s\n", line.c_str());
    QAction* pBefore = m_pToolsMenu->actions().isEmpty() ? nullptr : m_pToolsMenu->actions().front();
    for (size_t slot = 0; slot < m_Tools.size(); slot++)
    {
        const int id = kFirstToolCommand + static_cast<int>(slot);
        auto* pAction = new QAction(QString::fromStdString(m_Tools[slot].strTitle), this);
        pAction->setObjectName(QString("ID_%1").arg(id));
        pAction->setData(id);
        connect(pAction, &QAction::triggered, this, [this, id] { OnToolCommand(id); });
        m_pToolsMenu->insertAction(pBefore, pAction);
    }
    m_pToolsMenu->menuAction()->setEnabled(!m_Tools.empty());
}

void CMainFrame::OnToolCommand(int id)
{
    const int slot = id - kFirstToolCommand;
    if (slot >= 0 && slot < static_cast<int>(m_Tools.size()))
        static_cast<void>(RunTool(slot)); // a failure has its box
}

bool CMainFrame::RunTool(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(m_Tools.size()))
        return false;
    const TOOL_INFO& tool = m_Tools[static_cast<size_t>(slot)];
    // Its own process with an argument list: no shell sees the path or the parameter.
    QStringList arguments;
    for (const std::string& argument : CToolsLoader::SplitParameter(tool.strParameter))
        arguments << QString::fromStdString(argument);
    const QString program = QString::fromStdString(tool.strProgram);
    if (QProcess::startDetached(program, arguments))
        return true;
    QxMessageBox(QString::fromUtf8("Не удалось запустить программу \"%1\".").arg(program).toStdString(),
                 MB_OK | MB_ICONERROR);
    return false;
}
