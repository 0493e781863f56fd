#pragma once
// The core's message boxes as real boxes. A box asked for on the UI thread shows
// at once; one asked for on another thread (the emulation thread's memory-access
// question, its internal-error message) becomes a request on the UI request
// channel, so the asking thread waits while the UI thread keeps running. When
// the channel is cancelled (the emulation thread is being stopped) the asking
// thread gets the cancelled answer at once, and CancelOpenBoxes closes a box
// still open for it.
#include "common/MessageBox.h"

#include <functional>
#include <mutex>
#include <vector>

class CUiRequestChannel;
class QMessageBox;
class QWidget;

class CUiMessageBoxHost : public CMessageBoxHost
{
public:
    CUiMessageBoxHost() = default;
    ~CUiMessageBoxHost() override;

    // Installs this host for the core's boxes (and uninstalls it in the destructor).
    void Install();

    // The channel that carries boxes from other threads; null: such a box is not
    // shown and gets the cancelled answer.
    void SetChannel(CUiRequestChannel* pChannel);

    int Show(const std::string& text, unsigned flags) override;

    // The window the boxes belong to (the full-screen window while it is
    // shown); none: the active window.
    void SetParentProvider(std::function<QWidget*()> provider) { m_ParentProvider = std::move(provider); }

    // UI thread: closes every box shown for another thread, as cancelled.
    void CancelOpenBoxes();
    // Boxes open for other threads right now.
    int OpenBoxCount() const;

private:
    int ShowOnUiThread(const std::string& text, unsigned flags, bool bForOtherThread);

    std::mutex m_Mutex;
    CUiRequestChannel* m_pChannel = nullptr;
    std::vector<QMessageBox**> m_OpenBoxes; // UI thread only
    bool m_bInstalled = false;
    std::function<QWidget*()> m_ParentProvider; // UI thread only
};
