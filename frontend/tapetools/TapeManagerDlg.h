#pragma once
// The tape manager: a modal window that listens to the PC's sound input, shows
// each second of it in a monitor, cuts every program a cassette player plays
// into a capture file that becomes a row of its file list, lets the user add
// program, packed tape and WAV files to that list, has every row analysed on a
// worker thread, and writes the selected rows into a folder as packed tape,
// WAV or program files, saying what it did in a log.
//
// The sound input is read on the UI thread from a timer, without waiting: the
// capture and its header search run there. The analyses run on the worker on
// copies of the units, and come back by value; the list is the UI thread's
// alone. Nothing of it outlives the window but the files it saves: the capture
// files are deleted when it closes.
#include "platform/SoundInput.h"
#include "tapetools/TapeAnalysisWorker.h"
#include "tapetools/TapeCapture.h"
#include "tapetools/TapeUnit.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <set>

class CTapeListModel;
class CTapeMonitor;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

struct TAPE_MANAGER_OPTIONS
{
    // The sound input; null: SDL's.
    std::unique_ptr<CSoundInput> pInput;
    // The file that remembers the window's place and the chosen input device;
    // empty: the user's settings.
    QString strStateFile;
    // How often the sound input is read.
    int nPollMs = 50;
    // Replaces CTapeUnit::Analyse on the worker (tests).
    CTapeAnalysisWorker::Analyser analyser;
};

class CTapeManagerDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxLogLines = 300;

    explicit CTapeManagerDlg(QWidget* parent = nullptr, TAPE_MANAGER_OPTIONS options = {});
    ~CTapeManagerDlg() override;

    // What the buttons do.
    // Adds the files the kind tests recognise, in order, and has them analysed;
    // every other one is named in the log as missing or as no tape file.
    void AddFiles(const QStringList& paths);
    void RemoveSelected();
    void SelectAll();
    // Writes every selected row into the target folder as that kind.
    void SaveSelected(TAPE_UNIT_KIND kind);
    void SetTargetFolder(const QString& folder);
    QString TargetFolder() const { return m_strTargetFolder; }

    void AddLog(const QString& line);
    const QStringList& LogLines() const { return m_Log; }

    // Reads what the sound input has brought (the timer's work).
    void PollCapture();
    bool IsCaptureOpen() const { return m_pInput && m_pInput->IsOpen(); }
    const CTapeCapture& Capture() const { return m_Capture; }
    // Finished capture files, deleted at closing.
    const QStringList& TemporaryFiles() const { return m_TemporaryFiles; }
    // Analyses queued or under way.
    size_t PendingAnalyses() const { return m_Worker.GetPendingCount(); }

    CTapeListModel& Model() const { return *m_pModel; }
    QTableView* ListView() const { return m_pList; }
    QComboBox* DeviceList() const { return m_pDevices; }
    QComboBox* SaveAsList() const { return m_pSaveAs; }
    CTapeMonitor* Monitor() const { return m_pMonitor; }

    // Closing: the capture is closed, the worker ended, the rows removed and the
    // capture files deleted; then the window ends.
    void done(int result) override;

private:
    void BuildWindow();
    void FillInputDevices();
    void OpenCapture();
    void CloseCapture();
    void OnDeviceChanged(int index);
    void OnBrowse();
    void OnAddFiles();
    void OnSaveAs(int index);
    void OnListMenu(const QPoint& position);
    void HandleCaptureEvent(const TAPE_CAPTURE_EVENT& event);
    void ResetWalk();
    void RestartWalk();
    void OnAnalysisDone(uint64_t id, const CTapeUnit& unit, bool ok);
    std::vector<int> SelectedRows() const;
    static QString UnitTitle(const CTapeUnit& unit);
    void Shutdown();

    TAPE_MANAGER_OPTIONS m_Options;
    std::unique_ptr<CSoundInput> m_pInput;
    CTapeCapture m_Capture;
    QTimer m_PollTimer;
    std::vector<int16_t> m_ReadBuffer;
    QStringList m_TemporaryFiles;
    QStringList m_Log;
    QString m_strTargetFolder;
    std::set<uint64_t> m_ReportedRows; // rows whose failed analysis is in the log
    bool m_bShutDown = false;
    bool m_bFillingDevices = false;

    CTapeListModel* m_pModel = nullptr;
    QComboBox* m_pDevices = nullptr;
    QLineEdit* m_pFolder = nullptr;
    QTableView* m_pList = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
    QComboBox* m_pSaveAs = nullptr;
    QPushButton* m_pClose = nullptr;
    CTapeMonitor* m_pMonitor = nullptr;
    QPlainTextEdit* m_pLogView = nullptr;

    // Last, so it stops first: its reports reach the window through queued calls.
    CTapeAnalysisWorker m_Worker;
};
