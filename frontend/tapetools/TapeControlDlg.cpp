/*
 * Drives recording on a CTape from a few widgets and saves the result. A click on the record
 * button reaches OnRecord, which starts a recording or hands over to StopAndSave; OnStop and
 * OnTimer lead there too. StopAndSave stops the tape and notes its content in m_LastRecording,
 * after which AskAndSave confirms, asks for a path and calls SaveRecording. Starting, stopping and
 * saving each go through Hold, while the questions are asked outside it, so that hold does not
 * last while the user decides.
 */
#include "tapetools/TapeControlDlg.h"

#include "base/FrontendStrings.h"
#include "common/MessageBox.h"
#include "common/PathHelpers.h"
#include "settings/Config.h"
#include "tape/Tape.h"
#include "tapetools/FileFilter.h"
#include "tapetools/TapeIcons.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace
{
const char* const kRecordTip = "Запись на ленту (Alt+R)";
const char* const kStopTip = "Стоп";
} // namespace

CTapeControlDlg::CTapeControlDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName("TapeControlDlg");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);

    m_pRecord = new QToolButton(this);
    m_pRecord->setObjectName("Record");
    m_pRecord->setCheckable(true);
    m_pRecord->setIcon(TapeIcon("record"));
    m_pRecord->setIconSize(QSize(20, 20));
    m_pRecord->setToolTip(kRecordTip);
    m_pRecord->setAutoRaise(false);
    m_pStop = new QToolButton(this);
    m_pStop->setObjectName("Stop");
    m_pStop->setIcon(TapeIcon("stop"));
    m_pStop->setIconSize(QSize(20, 20));
    m_pStop->setToolTip(kStopTip);
    row->addWidget(m_pRecord);
    row->addWidget(m_pStop);
    row->addSpacing(6);

    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(2);
    m_pAutoStart = new QCheckBox("Автоопределение &начала ленты", this);
    m_pAutoStart->setObjectName("AutoStart");
    m_pAutoEnd = new QCheckBox("Автоопределение &конца ленты", this);
    m_pAutoEnd->setObjectName("AutoEnd");
    boxes->addWidget(m_pAutoStart);
    boxes->addWidget(m_pAutoEnd);
    row->addLayout(boxes);
    row->addStretch(1);

    // Unlike toggled, clicked is not emitted by setChecked. OnStop and OnTimer can therefore
    // release the button without OnRecord running, while the toggled handler below still stops the
    // timer.
    connect(m_pRecord, &QToolButton::clicked, this, &CTapeControlDlg::OnRecord);
    connect(m_pStop, &QToolButton::clicked, this, &CTapeControlDlg::OnStop);
    connect(m_pAutoStart, &QCheckBox::toggled, this,
            [](bool on) { g_Config.m_bTapeAutoStartDetection = on; });
    connect(m_pAutoEnd, &QCheckBox::toggled, this, [](bool on) { g_Config.m_bTapeAutoEndDetection = on; });
    m_Timer.setInterval(kTimerMs);
    connect(&m_Timer, &QTimer::timeout, this, &CTapeControlDlg::OnTimer);
    // Only a recording can end by itself: an idle pane wakes nobody.
    connect(m_pRecord, &QToolButton::toggled, this,
            [this](bool on)
            {
                if (on)
                    m_Timer.start();
                else
                    m_Timer.stop();
            });
}

void CTapeControlDlg::SetTape(CTape* pTape, MachineHold hold)
{
    m_pTape = pTape;
    m_Hold = std::move(hold);
}

// Works through the toggled handlers of the boxes, so a value that changes a box is also written
// to g_Config; one equal to the box's present state emits nothing and writes nothing.
void CTapeControlDlg::SetAutoDetection(bool bAutoStart, bool bAutoEnd)
{
    m_pAutoStart->setChecked(bAutoStart);
    m_pAutoEnd->setChecked(bAutoEnd);
}

// The checked state is left alone: a recording under way keeps the timer running, and OnTimer
// still saves it when it ends by itself.
void CTapeControlDlg::SetButtonsEnabled(bool enabled)
{
    m_pRecord->setEnabled(enabled);
    m_pStop->setEnabled(enabled);
    // A disabled button still shows its tip: it says why it does nothing.
    m_pRecord->setToolTip(enabled ? kRecordTip : QxText(IDS_TAPE_RECORD_BLOCKED));
    m_pStop->setToolTip(enabled ? kStopTip : QxText(IDS_TAPE_RECORD_BLOCKED));
}

// click() does nothing on a disabled button, so that case is answered first. Otherwise it toggles
// the button, so one request starts a recording and the next ends it.
void CTapeControlDlg::RequestRecord()
{
    if (!m_pRecord->isEnabled())
    {
        QxMessageBox(QxText(IDS_TAPE_RECORD_BLOCKED).toStdString(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_pRecord->click();
}

// fn must have run by the time this returns, because StopAndSave and SaveRecording read its result
// straight afterwards.
void CTapeControlDlg::Hold(const std::function<void()>& fn)
{
    if (m_Hold)
        m_Hold(fn);
    else
        fn();
}

void CTapeControlDlg::OnRecord(bool down)
{
    if (!m_pTape)
        return;
    const bool autoStart = m_pAutoStart->isChecked();
    const bool autoEnd = m_pAutoEnd->isChecked();
    CTape* pTape = m_pTape;
    if (down)
    {
        m_pRecord->setIcon(TapeIcon("record-active"));
        Hold([pTape, autoStart, autoEnd] { pTape->StartRecord(autoStart, autoEnd); });
    }
    else
        StopAndSave();
    if (m_Refocus)
        m_Refocus();
}

void CTapeControlDlg::StopAndSave()
{
    m_pRecord->setIcon(TapeIcon("record"));
    CTape* pTape = m_pTape;
    auto found = std::make_shared<RECORDING>();
    Hold(
        [pTape, found]
        {
            // Both flags must describe the tape as it was before StopRecord: if it is no longer
            // recording here, it had already stopped by itself.
            found->bEndedItself = !pTape->IsRecording();
            found->bStartMissed = pTape->IsAutoStartPending();
            pTape->StopRecord();
            found->nFrames = pTape->GetSampleCount();
            TAPE_RECORD_INFO record;
            found->bProgram = found->nFrames > 0 && pTape->FindRecord(record, false);
        });
    m_LastRecording = *found;
    AskAndSave();
}

bool CTapeControlDlg::ConfirmRecording() const
{
    // Nothing is written without a word: an empty recording is refused, and one
    // without a program is saved only when the user still wants it.
    if (m_LastRecording.nFrames == 0)
    {
        QString text = QxText(IDS_TAPE_EMPTY);
        // Both flags can be set at once, and the start that was never detected then decides the
        // text. With neither set the user gets the plain message.
        if (m_LastRecording.bStartMissed)
            text += "\n" + QxText(IDS_TAPE_EMPTY_AUTO_START);
        else if (m_LastRecording.bEndedItself)
            text += "\n" + QxText(IDS_TAPE_EMPTY_AUTO_END);
        QxMessageBox(text.toStdString(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // No is the default button, and any answer but Yes leaves the recording unsaved.
    if (!m_LastRecording.bProgram)
        return QxMessageBox(QxText(IDS_TAPE_NO_PROGRAM).toStdString(),
                            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    return true;
}

void CTapeControlDlg::OnStop()
{
    if (!m_pTape)
        return;
    // Read first, because the next line clears the state and, through toggled, stops the timer.
    const bool wasDown = m_pRecord->isChecked();
    m_pRecord->setChecked(false);
    m_pTape->SetPlaying(false);
    if (m_pTape->IsRecording() || wasDown)
    {
        // A recording its detected end stopped a moment ago is saved as well,
        // though the timer has not yet seen it.
        StopAndSave();
    }
    if (m_Refocus)
        m_Refocus();
}

void CTapeControlDlg::OnTimer()
{
    if (!m_pTape || m_bAsking)
        return;
    if (m_pRecord->isChecked() && !m_pTape->IsRecording())
    {
        // setChecked emits no clicked signal, so OnRecord is called by hand, with the false that a
        // click releasing the button would pass.
        m_pRecord->setChecked(false);
        OnRecord(false);
    }
}

void CTapeControlDlg::AskAndSave()
{
    if (m_QuestionScope)
        m_QuestionScope([this] { AskAndSaveNow(); });
    else
        AskAndSaveNow();
}

void CTapeControlDlg::AskAndSaveNow()
{
    // The timer must not start a second question while this one is open.
    m_bAsking = true;
    const bool ask = ConfirmRecording();
    // ask does not change in the loop, which ends only on an empty path or a successful save. The
    // folder is remembered before the save is tried, so after a failure the next dialog opens
    // where the user last was.
    while (ask)
    {
        const QString path = m_Chooser ? m_Chooser(m_strSaveFolder) : ChooseFile(m_strSaveFolder);
        if (path.isEmpty())
            break;
        m_strSaveFolder = QFileInfo(path).absolutePath();
        if (SaveRecording(path))
            break;
        QxMessageBox(
            QString::asprintf(QxText(IDS_TAPE_SAVE_ERROR).toUtf8().constData(), path.toUtf8().constData())
                .toStdString(),
            MB_OK | MB_ICONERROR);
    }
    m_bAsking = false;
}

bool CTapeControlDlg::SaveRecording(const QString& path)
{
    if (!m_pTape)
        return false;
    const std::string file = path.toStdString();
    const bool wave =
        QString::fromStdString(GetFileExt(file)).compare(QxText(IDS_WAV_EXTENSION), Qt::CaseInsensitive) == 0;
    CTape* pTape = m_pTape;
    // Starts as false, so a hold that did not run the function would count as a failed save.
    auto ok = std::make_shared<bool>(false);
    Hold([pTape, file, wave, ok] { *ok = wave ? pTape->SaveWaveFile(file) : pTape->SaveTapFile(file); });
    return *ok;
}

QString CTapeControlDlg::ChooseFile(const QString& folder)
{
    QFileDialog dialog(window());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDirectory(folder);
    const QStringList filters = QtFileFilter(QxText(IDS_FILTER_TAPE)).split(";;");
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QxText(IDS_TAP_EXTENSION).mid(1));
    // A name typed without an extension takes the one of the chosen type.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, filters](const QString& filter)
            {
                // The WAV type is known only by being second in the table's filter text, so
                // reordering that text would attach the wrong suffix. value(1) gives an empty
                // string when there is no second filter, and mid(1) drops the extension's leading
                // dot.
                dialog.setDefaultSuffix(filter == filters.value(1) ? QxText(IDS_WAV_EXTENSION).mid(1)
                                                                   : QxText(IDS_TAP_EXTENSION).mid(1));
            });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
