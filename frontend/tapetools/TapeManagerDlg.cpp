/*
 * Builds the window and joins three flows that meet on the UI thread. A timer tick reads samples
 * from the input into m_Capture, whose events become log lines or new rows. New rows go through
 * RestartWalk to the worker, and its results return as queued calls to OnAnalysisDone, which
 * updates the model and logs failures. The user's buttons add, remove and save rows directly.
 * Shutdown ends all of this once, whether it is reached through done or the destructor, and
 * m_bShutDown makes results that arrive later harmless.
 */
#include "tapetools/TapeManagerDlg.h"

#include "base/FrontendStrings.h"
#include "base/KeepOnScreen.h"
#include "base/QueuedCall.h"
#include "common/MessageBox.h"
#include "common/PathHelpers.h"
#include "platform/SdlSoundInput.h"
#include "settings/Config.h"
#include "sharedwidgets/BrowseForFolder.h"
#include "sharedwidgets/ChosenFiles.h"
#include "tapetools/FileFilter.h"
#include "tapetools/TapeIcons.h"
#include "tapetools/TapeListModel.h"
#include "tapetools/TapeMonitor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
constexpr const char* kGeometryKey = "TapeManager/Geometry";
constexpr const char* kColumnsKey = "TapeManager/Columns";
constexpr const char* kDeviceKey = "TapeManager/InputDevice";
// The most the sound input is asked for at once (values), and the most one tick
// of the timer takes, so that a source faster than real time (a file) cannot
// hold the window up; the rest waits in the input's queue.
constexpr size_t kReadChunk = 1 << 16;
// This limit is compared with the running total before each read, so the last read of a tick may
// pass it by up to kReadChunk - 1 values.
constexpr size_t kReadPerPoll = size_t{CTapeCapture::kBlockFrames} * 2 * 4;

QString Text(int id)
{
    return QxText(id);
}

// The entry of a filter before its first "|".
QString FilterTitle(int id)
{
    return Text(id).section('|', 0, 0);
}

// Each call opens its own object, and QSettings writes its changes out when it is destroyed. A
// temporary is therefore enough to store a single value.
std::unique_ptr<QSettings> StateSettings(const QString& file)
{
    if (file.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// The folder capture files are made in: the tapes folder, or the system's
// temporary folder while that one cannot take them.
std::string CaptureFolder()
{
    const QString tapes = QString::fromStdString(g_Config.m_strTapesDir);
    const QFileInfo info(tapes);
    if (!tapes.isEmpty() && info.isDir() && info.isWritable())
        return tapes.toStdString();
    return QDir::tempPath().toStdString();
}
} // namespace

// Members are initialised in the order of their declaration, so m_Options already holds the moved
// options when m_Worker takes the analyser from it. The constructor parameter itself is empty of
// them by then.
CTapeManagerDlg::CTapeManagerDlg(QWidget* parent, TAPE_MANAGER_OPTIONS options)
    : QDialog(parent), m_Options(std::move(options)),
      m_Worker(
          [this](uint64_t id, const CTapeUnit& unit, bool ok)
          {
              // On the worker thread: the window takes the result on its own
              // (through a lock ThreadSanitizer sees, as the result is ours).
              QueueCall(this, [this, id, unit, ok] { OnAnalysisDone(id, unit, ok); });
          },
          m_Options.analyser)
{
    setObjectName("TapeManagerDlg");
    // Its worker thread queues results to it (also where no main window put the filter up).
    InstallQueuedCallOrdering();
    setWindowTitle(Text(IDS_TAPE_MANAGER_TITLE));
    setWindowIcon(TapeIcon("cassette"));
    m_pInput = std::move(m_Options.pInput);
    if (!m_pInput)
        m_pInput = std::make_unique<CSdlSoundInput>();
    // The model has to exist before BuildWindow, which attaches it to the view and sizes its
    // columns.
    m_pModel = new CTapeListModel(this);
    BuildWindow();

    // Read after BuildWindow, because the header can only take back column widths once its columns
    // exist. With no stored value, the sizes set there stay.
    std::unique_ptr<QSettings> state = StateSettings(m_Options.strStateFile);
    const QByteArray geometry = state->value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty())
    {
        restoreGeometry(geometry);
        // The stored place may lie on a screen that is no longer connected, so it is checked after
        // being restored.
        KeepOnScreen(this, parentWidget());
    }
    const QByteArray columns = state->value(kColumnsKey).toByteArray();
    if (!columns.isEmpty())
        m_pList->horizontalHeader()->restoreState(columns);

    // Set before FillInputDevices, which already opens the input, so that the capture has its
    // folder before the first samples are fed.
    m_Capture.SetFolder(CaptureFolder());
    FillInputDevices();
    // QTimer with interval 0 fires on every pass of the event loop; 0 and negative values are
    // therefore raised to 1 ms.
    m_PollTimer.setInterval(std::max(1, m_Options.nPollMs));
    connect(&m_PollTimer, &QTimer::timeout, this, &CTapeManagerDlg::PollCapture);
    m_PollTimer.start();

    std::string folder = g_Config.m_strTapesDir;
    EnsureTrailingBackslash(folder);
    SetTargetFolder(QString::fromStdString(folder));
    ResetWalk();
}

CTapeManagerDlg::~CTapeManagerDlg()
{
    // Covers a window destroyed without going through done. After done it returns at once.
    Shutdown();
}

// The grid has two columns: devices in row 0, target folder in row 1, list and buttons in row 2,
// monitor in rows 3 and 4, log and hint in rows 5 and 6. The widgets are children of the window,
// which deletes them, so the member pointers own nothing.
void CTapeManagerDlg::BuildWindow()
{
    auto* grid = new QGridLayout(this);

    auto* devicesRow = new QHBoxLayout;
    devicesRow->addStretch(1);
    auto* devicesLabel = new QLabel("Устройства ввода:", this);
    m_pDevices = new QComboBox(this);
    m_pDevices->setObjectName("InputDevices");
    m_pDevices->setMinimumContentsLength(28);
    m_pDevices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    devicesLabel->setBuddy(m_pDevices);
    devicesRow->addWidget(devicesLabel);
    devicesRow->addWidget(m_pDevices);
    grid->addLayout(devicesRow, 0, 0, 1, 2);

    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel("Сохранить в папку:", this);
    m_pFolder = new QLineEdit(this);
    m_pFolder->setObjectName("TargetFolder");
    m_pFolder->setReadOnly(true);
    folderLabel->setBuddy(m_pFolder);
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_pFolder, 1);
    grid->addLayout(folderRow, 1, 0, 1, 2);

    m_pList = new QTableView(this);
    m_pList->setObjectName("FileList");
    m_pList->setModel(m_pModel);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setShowGrid(false);
    m_pList->setWordWrap(false);
    m_pList->verticalHeader()->hide();
    m_pList->verticalHeader()->setDefaultSectionSize(m_pList->fontMetrics().height() + 4);
    m_pList->setIconSize(QSize(16, 16));
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pList->horizontalHeader()->setHighlightSections(false);
    // One width for each column, in the order of the COLUMN enum. The last is only a starting
    // value, since the path column stretches over the remaining space.
    static const int kWidths[CTapeListModel::COLUMN_COUNT] = {24, 100, 60, 60, 48, 80, 40, 300};
    for (int c = 0; c < CTapeListModel::COLUMN_COUNT; c++)
        m_pList->setColumnWidth(c, kWidths[c]);
    m_pList->horizontalHeader()->setStretchLastSection(true);
    m_pList->setMinimumSize(480, 150);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CTapeManagerDlg::OnListMenu);
    grid->addWidget(m_pList, 2, 0);

    auto* buttons = new QVBoxLayout;
    m_pBrowse = new QPushButton(TapeIcon("browse"), "Обзор...", this);
    m_pBrowse->setObjectName("Browse");
    m_pAdd = new QPushButton(TapeIcon("add"), "&Добавить файлы...", this);
    m_pAdd->setObjectName("AddFiles");
    m_pRemove = new QPushButton(TapeIcon("remove"), "Удалить файлы", this);
    m_pRemove->setObjectName("RemoveFiles");
    m_pRemove->setToolTip("Delete");
    m_pSaveAs = new QComboBox(this);
    m_pSaveAs->setObjectName("SaveAs");
    // Entry 0 is only the title of the box, and its -1 is no unit kind. OnSaveAs puts the box back
    // on it after each choice, so the box works like a menu button.
    m_pSaveAs->addItem(TapeIcon("save"), Text(IDS_SAVE_AS), -1);
    m_pSaveAs->addItem(TapeIcon("cassette"), FilterTitle(IDS_FILTER_TAP), TAPE_UNIT_TAP);
    m_pSaveAs->addItem(TapeIcon("file-wav"), FilterTitle(IDS_FILTER_WAV), TAPE_UNIT_WAV);
    m_pSaveAs->addItem(TapeIcon("file-bin"), FilterTitle(IDS_FILTER_BIN), TAPE_UNIT_BIN);
    m_pSaveAs->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_pClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "Закрыть", this);
    m_pClose->setObjectName("Close");
    m_pClose->setDefault(true);
    m_pClose->setAutoDefault(true);
    for (QWidget* w : {static_cast<QWidget*>(m_pBrowse), static_cast<QWidget*>(m_pAdd),
                       static_cast<QWidget*>(m_pRemove), static_cast<QWidget*>(m_pSaveAs)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(m_pClose);
    grid->addLayout(buttons, 2, 1);
    connect(m_pBrowse, &QPushButton::clicked, this, &CTapeManagerDlg::OnBrowse);
    connect(m_pAdd, &QPushButton::clicked, this, &CTapeManagerDlg::OnAddFiles);
    connect(m_pRemove, &QPushButton::clicked, this, &CTapeManagerDlg::RemoveSelected);
    // The activated signal comes from the user's choice only, even when the same entry is picked
    // again. Setting the index in code does not send it.
    connect(m_pSaveAs, qOverload<int>(&QComboBox::activated), this, &CTapeManagerDlg::OnSaveAs);
    // QDialog::reject calls done, so this button takes the same closing path as Escape.
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::reject);
    // WidgetShortcut limits the key to moments when the list itself has the focus, so Delete
    // elsewhere in the window removes no rows.
    auto* removeKey = new QShortcut(QKeySequence::Delete, m_pList, nullptr, nullptr, Qt::WidgetShortcut);
    connect(removeKey, &QShortcut::activated, this, &CTapeManagerDlg::RemoveSelected);

    auto* monitorLabel = new QLabel("Монитор:", this);
    grid->addWidget(monitorLabel, 3, 0, 1, 2);
    m_pMonitor = new CTapeMonitor(this);
    m_pMonitor->setObjectName("Monitor");
    m_pMonitor->setMinimumHeight(56);
    grid->addWidget(m_pMonitor, 4, 0, 1, 2);

    auto* logLabel = new QLabel("Информация:", this);
    grid->addWidget(logLabel, 5, 0, 1, 2);
    m_pLogView = new QPlainTextEdit(this);
    m_pLogView->setObjectName("Log");
    m_pLogView->setReadOnly(true);
    // The same limit that AddLog applies to m_Log, so the view also drops its oldest lines.
    m_pLogView->setMaximumBlockCount(kMaxLogLines);
    m_pLogView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pLogView->setMinimumHeight(72);
    m_pLogView->setTabStopDistance(m_pLogView->fontMetrics().horizontalAdvance(' ') * 4);
    grid->addWidget(m_pLogView, 6, 0);
    auto* hintBox = new QGroupBox(this);
    auto* hintLayout = new QVBoxLayout(hintBox);
    auto* hint = new QLabel("Подсоедините магнитофон и нажмите ВОСПР.", hintBox);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hintLayout->addWidget(hint);
    hintBox->setMaximumWidth(m_pClose->sizeHint().width() + 60);
    grid->addWidget(hintBox, 6, 1);

    grid->setRowStretch(2, 3);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(0, 1);
}

// ---------------------------------------------------------------------------
// Sound input

void CTapeManagerDlg::FillInputDevices()
{
    // Clearing and filling the box change its current index. On a repeated call the signal is
    // already connected, and without this flag OnDeviceChanged would overwrite the remembered
    // device and open inputs midway.
    m_bFillingDevices = true;
    m_pDevices->clear();
    std::vector<std::string> names;
    const bool any = m_pInput->ListDevices(names);
    if (!any)
    {
        // With no device the box shows this one disabled entry and OpenCapture is not called. The
        // rest of the window still works.
        m_pDevices->addItem(Text(IDS_NO_INPUTS), QString());
        m_pDevices->setEnabled(false);
        m_bFillingDevices = false;
        QxMessageBox(Text(IDS_NO_CAPTURE_DEVICE).toStdString(), MB_OK | MB_ICONERROR);
        return;
    }
    m_pDevices->addItem(Text(IDS_DEFAULT_INPUT), QString());
    for (const std::string& name : names)
        m_pDevices->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // The device chosen last time, while it is there.
    const QString remembered = StateSettings(m_Options.strStateFile)->value(kDeviceKey).toString();
    // findData gives -1 for a remembered device that is not in the list, and max turns that into
    // 0, the default input. The stored name is left alone, so the device is chosen again once it
    // is back.
    const int index = remembered.isEmpty() ? 0 : std::max(0, m_pDevices->findData(remembered));
    m_pDevices->setCurrentIndex(index);
    m_bFillingDevices = false;
    // Connected only after the first filling; UniqueConnection keeps a repeated call from adding a
    // second connection. As the selection above did not reach OnDeviceChanged, the input is opened
    // explicitly below.
    connect(m_pDevices, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CTapeManagerDlg::OnDeviceChanged, Qt::UniqueConnection);
    OpenCapture();
}

void CTapeManagerDlg::OpenCapture()
{
    // Closing also resets m_Capture, so samples of the previous device are not joined to those of
    // the next one.
    CloseCapture();
    const QString name = m_pDevices->currentData().toString();
    // A device that cannot be opened is not reported: the window then only
    // manages files.
    m_pInput->Open(name.toStdString());
}

void CTapeManagerDlg::CloseCapture()
{
    if (m_pInput)
        m_pInput->Close();
    m_Capture.Reset();
}

void CTapeManagerDlg::OnDeviceChanged(int index)
{
    // Qt reports -1 when the box becomes empty, which is no device to open.
    if (m_bFillingDevices || index < 0 || m_bShutDown)
        return;
    // The name is stored, not the index, because the order of devices may differ next time. The
    // default entry stores an empty string, which FillInputDevices reads as entry 0.
    StateSettings(m_Options.strStateFile)->setValue(kDeviceKey, m_pDevices->itemData(index).toString());
    OpenCapture();
}

void CTapeManagerDlg::PollCapture()
{
    if (!IsCaptureOpen())
        return;
    // The size is constant, so memory is allocated on the first tick only.
    m_ReadBuffer.resize(kReadChunk);
    const int64_t blocksBefore = m_Capture.GetBlockCount();
    for (size_t total = 0; total < kReadPerPoll;)
    {
        const size_t n = m_pInput->Read(m_ReadBuffer.data(), m_ReadBuffer.size());
        if (n == 0)
            break;
        total += n;
        for (const TAPE_CAPTURE_EVENT& event : m_Capture.Feed(m_ReadBuffer.data(), n))
            HandleCaptureEvent(event);
        // A read that does not fill the buffer ends the tick without asking the input again.
        if (n < m_ReadBuffer.size())
            break;
    }
    // The monitor is updated at most once per tick. If several blocks were completed in this tick,
    // only the newest is drawn.
    if (m_Capture.GetBlockCount() != blocksBefore)
        m_pMonitor->SetBlock(m_Capture.NewestBlock(), CTapeCapture::kBlockFrames);
}

void CTapeManagerDlg::HandleCaptureEvent(const TAPE_CAPTURE_EVENT& event)
{
    switch (event.nType)
    {
    case TAPE_CAPTURE_EVENT::HEADER:
        // The format comes from the string table, so its placeholders must match these arguments
        // in order and type: a text, then two unsigned values. asprintf takes both format and %s
        // text as UTF-8.
        AddLog(QString::asprintf(Text(IDS_HEADER_FOUND).toUtf8().constData(), event.strName.c_str(),
                                 unsigned{event.nAddress}, unsigned{event.nLength}));
        break;
    case TAPE_CAPTURE_EVENT::NO_FILE:
        AddLog(QString::asprintf(Text(IDS_CAPTURE_NO_FILE).toUtf8().constData(), event.strPath.c_str()));
        break;
    case TAPE_CAPTURE_EVENT::WRITE_FAILED:
        AddLog(Text(IDS_CAPTURE_WRITE_ERROR));
        break;
    case TAPE_CAPTURE_EVENT::NO_TAPE:
        AddLog(Text(IDS_CAPTURE_NO_TAPE));
        break;
    case TAPE_CAPTURE_EVENT::CAPTURED:
    {
        const QString path = QString::fromStdString(event.strPath);
        // Noted before the unit is tried, so that the file is deleted at closing even if
        // SetCaptured refuses it and no row appears.
        m_TemporaryFiles << path;
        AddLog(Text(IDS_CAPTURE_END));
        CTapeUnit unit;
        if (unit.SetCaptured(event.strPath))
            m_pModel->Add(unit);
        RestartWalk();
        break;
    }
    }
}

// ---------------------------------------------------------------------------
// The list and its analysis

void CTapeManagerDlg::ResetWalk()
{
    // Saving is offered only while there are rows. This has to run after each addition or removal,
    // as nothing else updates the box.
    m_pSaveAs->setEnabled(m_pModel->rowCount() > 0);
}

void CTapeManagerDlg::RestartWalk()
{
    ResetWalk();
    // TakeWork marks what it returns, so a walk started while results are outstanding does not
    // queue those rows twice. With one row pending and two new ones added, only the two are
    // queued.
    for (const auto& [id, unit] : m_pModel->TakeWork())
        m_Worker.Queue(id, unit);
}

void CTapeManagerDlg::OnAnalysisDone(uint64_t id, const CTapeUnit& unit, bool ok)
{
    // A result queued before closing can still be delivered afterwards, when the rows are gone; it
    // must not write to the log then.
    if (m_bShutDown)
        return;
    const int row = m_pModel->ApplyResult(id, unit, ok);
    if (row < 0)
        return; // its row was removed meanwhile
    if (!ok)
    {
        // Said once per row, though every walk tries it again.
        if (m_ReportedRows.insert(id).second)
            AddLog(QString::asprintf(Text(IDS_NO_RECORD).toUtf8().constData(), unit.GetPath().c_str()));
        return;
    }
    // Reached only after a successful analysis. The row stays in the list with its new data, and a
    // bad checksum is just reported.
    if (!unit.IsChecksumOk())
        AddLog(QString::asprintf(Text(IDS_CHECKSUM_ERROR).toUtf8().constData(),
                                 UnitTitle(unit).toUtf8().constData()));
}

// The name on the tape comes first; a unit without one is called by its file name, without the
// folder.
QString CTapeManagerDlg::UnitTitle(const CTapeUnit& unit)
{
    if (!unit.GetName().empty())
        return QString::fromStdString(unit.GetName());
    return QFileInfo(QString::fromStdString(unit.GetPath())).fileName();
}

void CTapeManagerDlg::AddFiles(const QStringList& paths)
{
    for (const QString& path : paths)
    {
        CTapeUnit unit;
        if (unit.SetFile(path.toStdString()))
            m_pModel->Add(unit);
        else
            AddLog(QString::asprintf(
                Text(QFileInfo::exists(path) ? IDS_ADD_NOT_TAPE : IDS_ADD_NOT_FOUND).toUtf8().constData(),
                path.toUtf8().constData()));
    }
    // Called once after the loop, so all files added here go to the worker in one walk, in row
    // order.
    RestartWalk();
}

std::vector<int> CTapeManagerDlg::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_pList->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Qt does not promise an order for selected rows. Sorting makes SaveSelected write and log
    // them from top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CTapeManagerDlg::RemoveSelected()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // The ids have to be fetched before RemoveRows, since afterwards the same indices mean other
    // rows or none. A result already on its way is not stopped by this; ApplyResult finds no row
    // for it and returns -1.
    for (int row : rows)
    {
        const uint64_t id = m_pModel->List().GetRow(row).nId;
        m_Worker.Drop(id);
        m_ReportedRows.erase(id);
    }
    m_pModel->RemoveRows(rows);
    ResetWalk();
}

void CTapeManagerDlg::SelectAll()
{
    m_pList->selectAll();
}

void CTapeManagerDlg::SaveSelected(TAPE_UNIT_KIND kind)
{
    AddLog(Text(IDS_SAVE_SELECTION));
    // Override cursors form a stack, so each one set must be restored. The saving runs here on the
    // UI thread, and no path leaves the function before the restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string folder = m_strTargetFolder.toStdString();
    for (int row : SelectedRows())
    {
        const CTapeUnit& unit = m_pModel->Unit(row);
        // One failure does not end the loop: it is logged and the next row is tried.
        const bool ok = unit.SaveAs(folder, kind);
        AddLog(QString::asprintf(Text(ok ? IDS_SAVE_DONE : IDS_SAVE_FAILED).toUtf8().constData(),
                                 UnitTitle(unit).toUtf8().constData()));
    }
    QApplication::restoreOverrideCursor();
}

void CTapeManagerDlg::SetTargetFolder(const QString& folder)
{
    std::string path = folder.toStdString();
    EnsureTrailingBackslash(path);
    // The edit field is read-only and shows this same text, so this function must remain the one
    // place that sets both.
    m_strTargetFolder = QString::fromStdString(path);
    m_pFolder->setText(m_strTargetFolder);
}

void CTapeManagerDlg::AddLog(const QString& line)
{
    // The oldest line leaves before the new one enters, so m_Log never exceeds kMaxLogLines: at
    // 300 lines it drops to 299 and returns to 300.
    if (m_Log.size() >= kMaxLogLines)
        m_Log.removeFirst();
    m_Log << line;
    m_pLogView->appendPlainText(line);
    m_pLogView->verticalScrollBar()->setValue(m_pLogView->verticalScrollBar()->maximum());
}

// ---------------------------------------------------------------------------
// Buttons and menu

void CTapeManagerDlg::OnBrowse()
{
    // The picker opens on the target folder, or on its nearest parent that is
    // still there.
    CBrowseForFolder picker(this, m_strTargetFolder, "Select folder to copy");
    // A cancelled picker leaves the target folder as it was.
    if (picker.Browse())
        SetTargetFolder(picker.Path());
}

void CTapeManagerDlg::OnAddFiles()
{
    QFileDialog dialog(this, QString("Добавить файлы"), QString::fromStdString(g_Config.m_strTapesDir),
                       QtFileFilter(Text(IDS_FILTER_TAPE_FILES)));
    dialog.setObjectName("AddFilesDialog");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Every name typed into the file-name field counts, also one its filter
    // hides: AddFiles adds it or says why not.
    const QStringList paths = ChosenFiles(dialog);
    if (!paths.isEmpty())
        AddFiles(paths);
}

void CTapeManagerDlg::OnSaveAs(int index)
{
    // The kind is read from the chosen entry before the box returns to its title. Choosing the
    // title gives index 0 and ends below without saving; choosing entry 1 gives TAPE_UNIT_TAP.
    const int kind = m_pSaveAs->itemData(index).toInt();
    m_pSaveAs->setCurrentIndex(0);
    if (index <= 0 || kind < TAPE_UNIT_BIN || kind > TAPE_UNIT_TAP)
        return;
    SaveSelected(static_cast<TAPE_UNIT_KIND>(kind));
}

void CTapeManagerDlg::OnListMenu(const QPoint& position)
{
    QMenu menu(this);
    QAction* pAll = menu.addAction("&Выбрать всё");
    pAll->setShortcut(QKeySequence::SelectAll);
    QAction* pRemove = menu.addAction(TapeIcon("remove"), "Убрать выделение");
    pRemove->setShortcut(QKeySequence::Delete);
    pRemove->setEnabled(!SelectedRows().empty());
    // The position of a scroll area's context menu is relative to its viewport, not to the whole
    // widget with its header. exec returns null when the menu is dismissed, which matches neither
    // action.
    QAction* pChosen = menu.exec(m_pList->viewport()->mapToGlobal(position));
    if (pChosen == pAll)
        SelectAll();
    else if (pChosen == pRemove)
        RemoveSelected();
}

// ---------------------------------------------------------------------------
// Closing

void CTapeManagerDlg::done(int result)
{
    // Saved before Shutdown, which sets the flag. A second call to done therefore skips the saving
    // and only passes the result on.
    if (!m_bShutDown)
    {
        std::unique_ptr<QSettings> state = StateSettings(m_Options.strStateFile);
        state->setValue(kGeometryKey, saveGeometry());
        state->setValue(kColumnsKey, m_pList->horizontalHeader()->saveState());
    }
    Shutdown();
    QDialog::done(result);
}

void CTapeManagerDlg::Shutdown()
{
    if (m_bShutDown)
        return;
    // Set first, so that results delivered from here on are ignored. The timer stops before the
    // input closes, and the worker ends and the rows go before the capture files are deleted, so
    // neither an analysis nor a row still refers to a file being removed.
    m_bShutDown = true;
    m_PollTimer.stop();
    CloseCapture(); // an unfinished capture file goes too
    m_Worker.Stop();
    m_pModel->Clear();
    for (const QString& path : m_TemporaryFiles)
        QFile::remove(path);
    m_TemporaryFiles.clear();
}
