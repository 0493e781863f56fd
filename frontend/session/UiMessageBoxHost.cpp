/*
 * Whichever thread asks, a message box is run on the UI thread and its answer is brought back to
 * the asker. Show takes the direct way on that thread and goes through the request channel from
 * others, with the cancelled answer as fallback. Both ways end in ShowOnUiThread, which lists
 * boxes run for other threads so that CancelOpenBoxes can end them.
 */
#include "session/UiMessageBoxHost.h"

#include "dialogs/QXMessageBox.h"
#include "session/UiRequestChannel.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

CUiMessageBoxHost::~CUiMessageBoxHost()
{
    // Another host may have been installed since; that one is left in place.
    if (m_bInstalled && GetMessageBoxHost() == this)
        SetMessageBoxHost(nullptr);
}

void CUiMessageBoxHost::Install()
{
    SetMessageBoxHost(this);
    m_bInstalled = true;
}

void CUiMessageBoxHost::SetChannel(CUiRequestChannel* pChannel)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pChannel = pChannel;
}

int CUiMessageBoxHost::Show(const std::string& text, unsigned flags)
{
    const bool bUiThread = qApp != nullptr && QThread::currentThread() == qApp->thread();
    if (bUiThread)
        return ShowOnUiThread(text, flags, false);

    CUiRequestChannel* pChannel;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        pChannel = m_pChannel;
    }
    const int cancelled = CancelledMessageBoxAnswer(flags);
    if (pChannel == nullptr)
        return cancelled;
    // The answer is shared: after a cancel the box may still be open while the
    // asking thread has moved on.
    auto answer = std::make_shared<std::atomic<int>>(cancelled);
    // Text and flags are captured by value because the request can outlive this call when the
    // channel is cancelled.
    bool served =
        pChannel->Call([this, text, flags, answer] { answer->store(ShowOnUiThread(text, flags, true)); });
    return served ? answer->load() : cancelled;
}

int CUiMessageBoxHost::ShowOnUiThread(const std::string& text, unsigned flags, bool bForOtherThread)
{
    QMessageBox* pBox = nullptr;
    // The address of the local pointer is listed before RunMessageBox gets it, so an entry can
    // still be null; readers of the list test for that.
    if (bForOtherThread)
        m_OpenBoxes.push_back(&pBox);
    QWidget* pParent = m_ParentProvider ? m_ParentProvider() : nullptr;
    int answer = RunMessageBox(pParent, QString::fromStdString(text), flags, &pBox);
    if (bForOtherThread)
        m_OpenBoxes.erase(std::remove(m_OpenBoxes.begin(), m_OpenBoxes.end(), &pBox), m_OpenBoxes.end());
    return answer;
}

void CUiMessageBoxHost::CancelOpenBoxes()
{
    // Entries stay in the list here; ShowOnUiThread erases its own once RunMessageBox returns.
    for (QMessageBox** ppBox : m_OpenBoxes)
        if (*ppBox)
            (*ppBox)->done(-1); // not a button: the cancelled answer
}

int CUiMessageBoxHost::OpenBoxCount() const
{
    int n = 0;
    for (QMessageBox** ppBox : m_OpenBoxes)
        if (*ppBox)
            n++;
    return n;
}
