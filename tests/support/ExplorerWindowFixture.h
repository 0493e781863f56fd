#pragma once
// The explorer's main window for a test: its settings in a private folder, every
// message it would show collected instead, and its file and folder choosers answered
// by the test; and an ANDOS disk made by mformat.
#include "app/MyListCtrl.h"
#include "app/QXDEDlg.h"
#include "support/ImageBuilder.h"
#include "support/OutsideTools.h"
#include "support/Patience.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace qxtest
{
// Runs the event loop until pred holds; false when it did not within the guard.
inline bool WaitFor(const std::function<bool()>& pred, int guardMs = kHangLimitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred())
    {
        if (timer.elapsed() > guardMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// An empty ANDOS disk formatted by mformat (80 tracks, 2 heads, 10 sectors, clusters of
// 4 sectors, 112 root entries, 2 FATs of 2 sectors), its system name set to ANDOS.
inline bool MformatAndos(const std::filesystem::path& image)
{
    if (!RunTool("mformat -C -i " + ShellQuote(image.string()) +
                 " -t 80 -h 2 -s 10 -c 4 -r 7 -L 2 -m 0xF9 ::")
             .Ok())
        return false;
    std::vector<uint8_t> bytes = ReadFile(image);
    if (bytes.size() != 819200)
        return false;
    std::memcpy(bytes.data() + 4, "ANDOS ", 6);
    WriteFile(image, bytes);
    return true;
}

class ExplorerWindow
{
public:
    ExplorerWindow()
    {
        m_pDialog = std::make_unique<CQXDEDlg>(QString::fromStdString((m_Dir / "qxde.ini").string()));
        m_pDialog->m_MessageHook = [this](const QString& text, const QString& details)
        {
            m_Messages << text;
            m_Details << details;
        };
        m_pDialog->m_FolderChooser = [this](const QString&) { return m_strFolderAnswer; };
        m_pDialog->m_AddChooser = [this](const QString&) { return m_AddAnswer; };
        m_pDialog->m_OpenChooser = [this](const QString&) { return m_strOpenAnswer; };
    }

    CQXDEDlg& Dialog() { return *m_pDialog; }
    CMyListCtrl& List() { return *m_pDialog->List(); }
    const CTempFolder& Dir() const { return m_Dir; }
    std::filesystem::path operator/(const std::string& name) const { return m_Dir / name; }
    static QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

    // The row of the listed entry with this name; -1 when there is none.
    int RowOf(const std::string& name)
    {
        for (int r = 0; r < List().Model()->rowCount(); r++)
            if (List().Model()->Item(r).name == name)
                return r;
        return -1;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int r = 0; r < List().Model()->rowCount(); r++)
            names.push_back(List().Model()->Item(r).name);
        return names;
    }
    void Activate(const std::string& name) { List().Activate(RowOf(name)); }

    QStringList m_Messages;
    QStringList m_Details; // each message's details, in step with m_Messages
    QString m_strFolderAnswer;
    QStringList m_AddAnswer;
    QString m_strOpenAnswer;

private:
    CTempFolder m_Dir;
    std::unique_ptr<CQXDEDlg> m_pDialog;
};
} // namespace qxtest
