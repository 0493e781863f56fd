/*
 * Drives a tape's recording from two buttons and asks where to save the result once it ends. The
 * record button's checked state stands for a running recording, and the timer runs only while it
 * is checked. A recording can end by the record button, by Stop or by itself, which OnTimer
 * notices; each way unchecks the button, stops the tape and goes through AskAndSave. Starting,
 * stopping and saving go through Hold, so the owner of the machine can wrap them.
 */
#include "tape/TapeControlDlg.h"

#include "base/FrontendStrings.h"
#include "common/MessageBox.h"
#include "common/PathHelpers.h"
#include "settings/Config.h"
#include "tape/FileFilter.h"
#include "tape/Tape.h"
#include "tape/TapeIcons.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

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
    m_pRecord->setToolTip("Запись на ленту (Alt+R)");
    m_pRecord->setAutoRaise(false);
    m_pStop = new QToolButton(this);
    m_pStop->setObjectName("Stop");
    m_pStop->setIcon(TapeIcon("stop"));
    m_pStop->setIconSize(QSize(20, 20));
    m_pStop->setToolTip("Стоп");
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

    // clicked comes only from the user, unlike toggled, so setChecked calls in this class do not
    // run OnRecord.
    connect(m_pRecord, &QToolButton::clicked, this, &CTapeControlDlg::OnRecord);
    connect(m_pStop, &QToolButton::clicked, this, &CTapeControlDlg::OnStop);
    // SetAutoDetection also lands here when it changes a box, so the configuration follows both
    // the user and the code.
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

void CTapeControlDlg::SetAutoDetection(bool bAutoStart, bool bAutoEnd)
{
    m_pAutoStart->setChecked(bAutoStart);
    m_pAutoEnd->setChecked(bAutoEnd);
}

void CTapeControlDlg::SetButtonsEnabled(bool enabled)
{
    m_pRecord->setEnabled(enabled);
    m_pStop->setEnabled(enabled);
}

// Without a hold function fn simply runs. A hold given to SetTape has to run fn before it returns,
// since SaveRecording reads the result straight afterwards.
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
    // The boxes are read here, so the function passed to Hold carries plain values and touches no
    // widgets.
    const bool autoStart = m_pAutoStart->isChecked();
    const bool autoEnd = m_pAutoEnd->isChecked();
    CTape* pTape = m_pTape;
    if (down)
    {
        m_pRecord->setIcon(TapeIcon("record-active"));
        Hold([pTape, autoStart, autoEnd] { pTape->StartRecord(autoStart, autoEnd); });
    }
    else
    {
        m_pRecord->setIcon(TapeIcon("record"));
        Hold([pTape] { pTape->StopRecord(); });
        AskAndSave();
    }
    if (m_Refocus)
        m_Refocus();
}

void CTapeControlDlg::OnStop()
{
    if (!m_pTape)
        return;
    // Must be read before the button is unchecked, or a recording that has already ended by itself
    // would go unsaved.
    const bool wasDown = m_pRecord->isChecked();
    // This stops the timer through toggled but does not run OnRecord, so the stopping and saving
    // are done below.
    m_pRecord->setChecked(false);
    m_pTape->SetPlaying(false);
    if (m_pTape->IsRecording() || wasDown)
    {
        // A recording its detected end stopped a moment ago is saved as well,
        // though the timer has not yet seen it.
        m_pRecord->setIcon(TapeIcon("record"));
        CTape* pTape = m_pTape;
        Hold([pTape] { pTape->StopRecord(); });
        AskAndSave();
    }
    if (m_Refocus)
        m_Refocus();
}

void CTapeControlDlg::OnTimer()
{
    if (!m_pTape || m_bAsking)
        return;
    // A checked button with no recording behind it means that the tape stopped by itself.
    if (m_pRecord->isChecked() && !m_pTape->IsRecording())
    {
        // Unchecking first stops the timer before the question opens; OnRecord is then called by
        // hand because setChecked raises no clicked signal.
        m_pRecord->setChecked(false);
        OnRecord(false);
    }
}

// The optional scope wraps the whole question, including repeated tries after an error.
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
    // Asks again after each failed save, so the recording gets another chance; only a successful
    // save or an empty path ends the loop.
    for (;;)
    {
        const QString path = m_Chooser ? m_Chooser(m_strSaveFolder) : ChooseFile(m_strSaveFolder);
        if (path.isEmpty())
            break;
        // Remembered even if the save then fails, so the next question opens in the same folder.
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
    // Any extension other than the wave one, in upper or lower case, is saved as a tap file.
    const bool wave =
        QString::fromStdString(GetFileExt(file)).compare(QxText(IDS_WAV_EXTENSION), Qt::CaseInsensitive) == 0;
    CTape* pTape = m_pTape;
    // Starts as false, so a hold that does not run the function counts as a failed save.
    auto ok = std::make_shared<bool>(false);
    Hold([pTape, file, wave, ok] { *ok = wave ? pTape->SaveWaveFile(file) : pTape->SaveTapFile(file); });
    return *ok;
}

QString CTapeControlDlg::ChooseFile(const QString& folder)
{
    QFileDialog dialog(window());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(folder);
    const QStringList filters = QtFileFilter(QxText(IDS_FILTER_TAPE)).split(";;");
    dialog.setNameFilters(filters);
    // The string table's extension begins with a dot, which mid(1) removes.
    dialog.setDefaultSuffix(QxText(IDS_TAP_EXTENSION).mid(1));
    // A name typed without an extension takes the one of the chosen type.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, filters](const QString& filter)
            {
                // The second filter of the table is taken as the wave type, so the order of
                // entries there matters; value(1) gives an empty string if there is no second one.
                dialog.setDefaultSuffix(filter == filters.value(1) ? QxText(IDS_WAV_EXTENSION).mid(1)
                                                                   : QxText(IDS_TAP_EXTENSION).mid(1));
            });
    // An empty result tells AskAndSaveNow that the user gave up.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
