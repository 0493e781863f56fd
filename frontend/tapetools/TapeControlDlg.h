#pragma once
// The tape pane: a small recorder on the main frame's tape. The record button
// records the machine's sound output into the tape, the stop button ends a
// recording or the playback, and two boxes turn on the detection of a
// recording's start (its pilot tone) and end (silence). When a recording ends,
// by a button or by its detected end (noticed within 300 ms), the pane asks for
// a file and saves the recording as a packed tape (".tap") or a WAV file
// (".wav", in any letter case). A save that fails is reported and the question
// asked again: the recording stays in the tape until the next one. An empty
// recording is not saved, and the message says why it is empty (its start or
// its end detected); one in which the decoder finds no program is saved only
// when the user confirms it.
//
// The board records into the tape on the emulation thread: starting and
// stopping a recording, and saving it, run while that thread is held between
// two frames.
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

class CTape;
class QCheckBox;
class QToolButton;

class CTapeControlDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTimerMs = 300;
    // Runs fn with the emulation thread held between frames (at once when no
    // thread runs).
    using MachineHold = std::function<void(const std::function<void()>& fn)>;
    // Asks for the file of the recording, starting in the folder; empty: cancelled.
    using SaveChooser = std::function<QString(const QString& folder)>;

    explicit CTapeControlDlg(QWidget* parent = nullptr);

    // The tape (not owned; null: the buttons do nothing).
    void SetTape(CTape* pTape, MachineHold hold);
    void SetSaveFolder(const QString& folder) { m_strSaveFolder = folder; }
    const QString& SaveFolder() const { return m_strSaveFolder; }
    // The two boxes; what the user sets goes back to the settings.
    void SetAutoDetection(bool bAutoStart, bool bAutoEnd);
    // Replaces the save dialog (tests answer it).
    void SetSaveChooser(SaveChooser chooser) { m_Chooser = std::move(chooser); }
    // Where the keyboard goes after a click (the main window).
    void SetRefocus(std::function<void()> refocus) { m_Refocus = std::move(refocus); }
    // Runs the save question within it: the main frame holds what would load
    // another tape over the recording while the question is open.
    void SetQuestionScope(MachineHold scope) { m_QuestionScope = std::move(scope); }
    // The record and stop buttons work only while the machine's tape saves are
    // not answered from program files; while they do, the buttons' tips say so.
    void SetButtonsEnabled(bool enabled);
    // The record key: a click on the record button, or, while it is disabled,
    // a message saying why nothing is recorded.
    void RequestRecord();

    // Writes the tape's signal by the path's extension: ".wav" (any case) as
    // WAV, anything else as a packed tape. False when it cannot be written.
    [[nodiscard]] bool SaveRecording(const QString& path);

    QToolButton* RecordButton() const { return m_pRecord; }
    QToolButton* StopButton() const { return m_pStop; }
    QCheckBox* AutoStartBox() const { return m_pAutoStart; }
    QCheckBox* AutoEndBox() const { return m_pAutoEnd; }
    // The 300 ms check for a recording that its detected end has stopped; it
    // runs while the record button is down.
    void OnTimer();
    bool IsCheckingRecording() const { return m_Timer.isActive(); }

private:
    // What the recording held when it was stopped.
    struct RECORDING
    {
        bool bEndedItself = false; // its detected end had stopped it
        bool bStartMissed = false; // its start was to be detected and never was
        int32_t nFrames = 0;
        bool bProgram = false; // the decoder finds a whole program in it
    };

    void OnRecord(bool down);
    void OnStop();
    // Stops the recording, looks at what it holds, and asks for its file.
    void StopAndSave();
    // False when the recording is not to be saved (it is empty, or holds no
    // program and the user does not want it); the user is told why.
    bool ConfirmRecording() const;
    // Asks for a file until the recording is saved or the user cancels.
    void AskAndSave();
    void AskAndSaveNow();
    QString ChooseFile(const QString& folder);
    void Hold(const std::function<void()>& fn);

    CTape* m_pTape = nullptr;
    MachineHold m_Hold;
    SaveChooser m_Chooser;
    std::function<void()> m_Refocus;
    MachineHold m_QuestionScope;
    QString m_strSaveFolder;
    QTimer m_Timer;
    bool m_bAsking = false;
    RECORDING m_LastRecording;

    QToolButton* m_pRecord = nullptr;
    QToolButton* m_pStop = nullptr;
    QCheckBox* m_pAutoStart = nullptr;
    QCheckBox* m_pAutoEnd = nullptr;
};
