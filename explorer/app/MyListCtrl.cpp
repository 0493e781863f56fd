/*
 * Lists one directory of a disk image as table rows and turns keys, clicks and drops into moves
 * through the disk. LoadImage puts an image in m_pImage, reads its catalogue and sets the place;
 * Refresh then fills the model from m_Position, which changes together with m_PositionStack and
 * m_strPath. Going into a logical disk needs PushImage before LoadImage, and coming back needs
 * PopImage before RestoreParent. Marks live in the model and the selection in Qt's selection
 * model, so marking a row changes both. Messages, path text and button states reach the window
 * only after SetupColumns has set m_pDialog.
 */
#include "app/MyListCtrl.h"

#include "app/QXDEDlg.h"
#include "qxfs/ExplorerStrings.h"
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>

namespace
{
// Least widths in pixels, indexed by model column. SetColumnWidths reads one entry for each column
// the model reports, so a further column needs a further entry here.
constexpr int kColumnWidths[] = {200, 50, 34, 60, 70, 70, 108};

// Gives the local paths among the dragged URLs. Null data, data without URLs and URLs of other
// kinds give nothing, and the drag handlers take an empty list as a refusal.
QStringList LocalFiles(const QMimeData* pData)
{
    QStringList files;
    if (pData && pData->hasUrls())
        for (const QUrl& url : pData->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}
} // namespace

CMyListCtrl::CMyListCtrl(QWidget* parent) : QTableView(parent), m_pModel(new CCatalogueModel(this))
{
    // setModel gives the view a new selection model, so it has to run before the connect below;
    // setting another model later would lose that connection.
    setModel(m_pModel);
    // The browser keeps selection and marks itself; the view only shows them.
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // Tab goes on to the next control of the window instead of walking through the cells.
    setTabKeyNavigation(false);
    setAlternatingRowColors(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) { OnSelectionChanged(selected); });
}

CMyListCtrl::~CMyListCtrl()
{
    // The window around is already half gone: nothing more is shown there.
    m_pDialog = nullptr;
    // FreeImages ends in ShowPath, which writes to the window whenever m_pDialog is set, so the
    // pointer has to be cleared first.
    FreeImages();
}

// The window calls this once its toolbar and labels exist, because the calls made through
// m_pDialog end in those widgets. Without an image the extra column has no title yet.
void CMyListCtrl::SetupColumns(CQXDEDlg* pDialog)
{
    m_pDialog = pDialog;
    UpdateExtraColumn();
    SetColumnWidths();
}

// Measures the text of every cell, so the model must already hold its new rows. The result depends
// on the contents and is worked out again at each listing.
void CMyListCtrl::SetColumnWidths()
{
    // At least the usual widths, and wide enough for every value shown and the header.
    QFont bold = font();
    // Bold rows are wider than normal ones, so they are measured with their own metrics; otherwise
    // their text would be cut.
    bold.setBold(true);
    const QFontMetrics normalMetrics(font()), boldMetrics(bold);
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    constexpr int kPadding = 14;
    constexpr int kMaxNameWidth = 400;
    for (int c = 0; c < m_pModel->columnCount(); c++)
    {
        int width = std::max(
            kColumnWidths[c],
            headerMetrics.horizontalAdvance(m_pModel->headerData(c, Qt::Horizontal).toString()) + kPadding);
        for (int r = 0; r < m_pModel->rowCount(); r++)
        {
            const QString text = m_pModel->data(m_pModel->index(r, c)).toString();
            const QFontMetrics& metrics =
                CCatalogueModel::IsBold(m_pModel->Item(r).attributes) ? boldMetrics : normalMetrics;
            width = std::max(width, metrics.horizontalAdvance(text) + kPadding);
        }
        // Only the name column has an upper limit. A name 450 pixels wide asks for 464 and gets
        // 400, while a value 40 pixels wide in the third column raises its 34 to 54.
        setColumnWidth(c, c == 0 ? std::min(width, kMaxNameWidth) : width);
    }
}

// The file-system type alone decides the button. Other reasons for a refusal, such as
// ADD_RESULT_READ_ONLY, come out as the result of AddFile.
void CMyListCtrl::EnableAddFor(int32_t type)
{
    if (m_pDialog)
        m_pDialog->EnableAdd(CanAddFiles(type));
}

// Has to run after m_pImage changes and before FillDirectory, which hands the title to the model.
// A title id of 0 gives an empty title.
void CMyListCtrl::UpdateExtraColumn()
{
    int id = m_pImage ? m_pImage->GetExtraColumnTitleId() : 0;
    m_strExtraTitle = id != 0 ? QString::fromStdString(LoadQxdString(id)) : QString();
}

// The model is emptied first, so after a failure the list is blank, while m_pImage, the position
// stack and the path stay as they were.
bool CMyListCtrl::LoadImage(const IMAGE_INFO& info, const CATALOGUE_ITEM* pLogicalDisk)
{
    m_pModel->Clear();
    if (info.type == IMAGE_FS_ERROR || info.type == IMAGE_FS_UNKNOWN)
        return false;
    // The new object is held apart until it is known to exist, so a failure does not destroy the
    // image in m_pImage.
    std::unique_ptr<CQXDImage> pImage = CreateImage(info);
    if (!pImage)
    {
        if (m_pDialog)
            m_pDialog->ShowOutOfMemory();
        return false;
    }
    m_pImage = std::move(pImage);
    if (m_pDialog)
        m_pImage->SetViewer(m_pDialog);
    EnableAddFor(info.type);
    UpdateExtraColumn();
    ReadCatalogue();
    if (pLogicalDisk)
    {
        // m_Position still holds the place in the outer disk, with the row Activate stored. With
        // directory 3 and row 5 the stack gains directory 3, row 5 and diskRoot set, and the new
        // disk starts at directory 0, row 0.
        LIST_POSITION way = m_Position;
        way.diskRoot = true;
        m_PositionStack.push_back(way);
        m_Position = LIST_POSITION();
        // The path grows only now that the disk has loaded.
        QString name = QString::fromStdString(pLogicalDisk->name).replace('/', '_');
        // A slash inside a name has become an underscore, so one name adds exactly one slash and
        // CutPath can take it off again. From "/" the name GAMES gives "/GAMES", and DISK1 then
        // gives "/GAMES/DISK1".
        m_strPath = m_strPath == "/" ? m_strPath + name : m_strPath + "/" + name;
    }
    else
    {
        // A top image starts with a single diskRoot entry, so that ".." in its root goes to
        // OnLeaveLogicalDisk instead of GoUp.
        m_Position = LIST_POSITION();
        m_PositionStack.clear();
        LIST_POSITION root;
        root.diskRoot = true;
        m_PositionStack.push_back(root);
    }
    ShowPath();
    Refresh();
    return true;
}

void CMyListCtrl::FreeImages()
{
    m_pImage.reset();
    // Parents go from the innermost outwards, after the current image, so a disk is released
    // before the one that holds it.
    while (!m_Parents.empty())
        m_Parents.pop_back();
    m_strPath = "/";
    ShowPath();
}

// Leaves m_pImage null until LoadImage fills it. Without a current image nothing is pushed, so
// m_Parents holds no null entries.
void CMyListCtrl::PushImage()
{
    if (m_pImage)
        m_Parents.push_back(std::move(m_pImage));
}

// Changes the images only. The place and the path still belong to the logical disk until
// RestoreParent takes them back.
bool CMyListCtrl::PopImage()
{
    if (m_Parents.empty())
        return false;
    m_pImage.reset(); // the logical disk lets go of the file before its parent opens it
    m_pImage = std::move(m_Parents.back());
    m_Parents.pop_back();
    return true;
}

// Puts the browser into its state without an image. It leaves m_Parents alone, since the window
// calls it after PopImage has found no parent.
void CMyListCtrl::UnloadImage()
{
    m_pImage.reset();
    m_strExtraTitle.clear();
    m_pModel->Clear();
    SetColumnWidths();
    m_Position = LIST_POSITION();
    m_PositionStack.clear();
    LIST_POSITION root;
    root.diskRoot = true;
    m_PositionStack.push_back(root);
    m_strPath = "/";
    ShowPath();
}

// Expects the parent in m_pImage already. Its file has to be opened again because
// OnEnterLogicalDisk closed it before detecting the inner disk.
void CMyListCtrl::RestoreParent(const IMAGE_INFO& info)
{
    m_pModel->Clear();
    EnableAddFor(info.type);
    UpdateExtraColumn();
    // Its catalogue and counters are those read before; a file gone meanwhile is said.
    if (m_pImage && !m_pImage->OpenImage() && m_pDialog)
        m_pDialog->ShowMessage(IDS_QXD_IMAGE_READ_ERROR);
    if (!m_PositionStack.empty())
    {
        // The top entry is the one LoadImage pushed for the disk being left, so its row is that
        // disk's row in the parent. The flag is cleared because it has a meaning only for entries
        // on the stack.
        m_Position = m_PositionStack.back();
        m_Position.diskRoot = false;
        m_PositionStack.pop_back();
    }
    // Takes off the disk name that LoadImage appended: "/GAMES/DISK1" becomes "/GAMES".
    CutPath();
    ShowPath();
    Refresh();
}

// Adds to the directory being listed. The catalogue is read and listed again whatever the result,
// so the rows show what the image holds after a failed attempt too.
ADD_RESULT CMyListCtrl::AddFile(const std::filesystem::path& hostPath)
{
    if (!m_pImage)
        return ADD_RESULT_NO_IMAGE;
    const ADD_RESULT result =
        m_pImage->AddFile(hostPath, m_Position.dir, m_pDialog && m_pDialog->UseHeader());
    // Refresh selects m_Position.row, so the focused row is stored there first; without a focus
    // the earlier row stands.
    int focused = FocusedRow();
    if (focused >= 0)
        m_Position.row = focused;
    ReadCatalogue();
    Refresh();
    return result;
}

void CMyListCtrl::ReadCatalogue()
{
    // What could be read is listed all the same.
    if (m_pImage && !m_pImage->ReadCatalogue() && m_pDialog)
        m_pDialog->ShowCatalogueTrouble(*m_pImage);
}

bool CMyListCtrl::HasExtractableSelection() const
{
    for (int row : SelectedRows())
        if (m_pModel->Item(row).kind != ITEM_KIND_UP)
            return true;
    return false;
}

std::vector<EXTRACT_RECORD> CMyListCtrl::ExtractSelected(const std::filesystem::path& folder)
{
    std::vector<int> rows = SelectedRows();
    if (!m_pImage || rows.empty())
        return {};
    // The folder is set and the extraction begun once, before the first ExtractItem, so that one
    // report covers the whole selection.
    m_pImage->SetDestinationFolder(folder);
    m_pImage->BeginExtraction();
    const bool useHeader = m_pDialog && m_pDialog->UseHeader();
    const bool writeLog = m_pDialog && m_pDialog->WriteLog();
    // The entries are copied, so they can be reordered without touching the rows. With A deleted,
    // B and A selected, the order becomes B, A, A deleted; entries of the same kind keep their
    // order in the list.
    std::vector<CATALOGUE_ITEM> items;
    for (int row : rows)
        if (m_pModel->Item(row).kind != ITEM_KIND_UP)
            items.push_back(m_pModel->Item(row));
    // A live entry takes its name before a deleted one of the same name can.
    std::stable_partition(items.begin(), items.end(),
                          [](const CATALOGUE_ITEM& item) { return !(item.attributes & ITEM_ATTR_DELETED); });
    // The report names every entry and what became of it; the window shows it.
    for (const CATALOGUE_ITEM& item : items)
        (void)m_pImage->ExtractItem(item, useHeader, writeLog);
    return m_pImage->GetExtractReport();
}

void CMyListCtrl::ViewSelected(bool asText)
{
    if (!m_pImage)
        return;
    // Entries are collected before the first window opens because the question needs their number:
    // ten open at once, eleven are asked about.
    std::vector<CATALOGUE_ITEM> items;
    for (int row : SelectedRows())
    {
        const CATALOGUE_ITEM& item = m_pModel->Item(row);
        // Directories and logical disks are passed over. An entry of length 0 can be viewed as
        // text but is left out of the sprite view.
        if (!(item.attributes & (ITEM_ATTR_DIR | ITEM_ATTR_LOGDISK)) && (asText || item.length > 0))
            items.push_back(item);
    }
    // Each view is a window: a whole disk of them is asked for first.
    if (static_cast<int>(items.size()) > kViewsWithoutAsking && m_pDialog &&
        !m_pDialog->AskQuestion(
            QString::fromStdString(LoadQxdString(IDS_QXD_VIEW_MANY)).arg(static_cast<int>(items.size()))))
        return;
    // The reason is taken straight after the view that failed, since ImageReason reads the image's
    // last error and the next view may replace it.
    QStringList failures;
    for (const CATALOGUE_ITEM& item : items)
    {
        if (!(asText ? m_pImage->ViewAsText(item) : m_pImage->ViewAsSprite(item)))
            failures << QString::fromStdString(item.name) + " — " + CQXDEDlg::ImageReason(*m_pImage);
    }
    if (m_pDialog)
        m_pDialog->ShowViewFailures(failures);
}

void CMyListCtrl::Refresh()
{
    FillDirectory(m_Position.row, m_Position.dir);
    ShowInfoText();
}

// Lists the directory from what the image has already read; without an image the list becomes
// empty. A row number that the new list does not have is neither focused nor selected.
void CMyListCtrl::FillDirectory(int row, int32_t directory)
{
    std::vector<CCatalogueModel::ROW> rows;
    if (m_pImage)
    {
        // FindNext goes on from where FindFirst began. The first entry becomes row 0 as it is,
        // with a blank extra column; the later ones pass through MakeRowItem.
        CATALOGUE_ITEM item;
        m_pImage->FindFirst(item, directory);
        rows.push_back({item, QString()});
        while (m_pImage->FindNext(item, directory))
        {
            CATALOGUE_ITEM shown = CCatalogueModel::MakeRowItem(item);
            rows.push_back({shown, QString::fromStdString(m_pImage->FormatExtraColumn(shown.extra))});
        }
    }
    // The old marks go with the old rows; a flag left set would make the next arrow key clear
    // marks the user has just made.
    m_bAllMarked = false;
    m_pModel->SetRows(std::move(rows), m_strExtraTitle);
    SetColumnWidths();
    setFocus();
    if (m_pModel->HasRow(row))
    {
        SetFocusRow(row);
        SelectRow(row, true);
    }
}

void CMyListCtrl::ShowPath()
{
    if (m_pDialog)
        m_pDialog->SetPathText(m_strPath);
}

void CMyListCtrl::ShowInfoText()
{
    if (m_pDialog && m_pImage)
        m_pDialog->SetInfoText(QString::fromStdString(m_pImage->GetInfoText()));
}

// Decides by the row's attributes what Enter or a double click does. A row of -1, which FocusedRow
// gives without a focus, is ignored.
void CMyListCtrl::Activate(int row)
{
    if (row < 0 || !m_pModel->HasRow(row) || !m_pImage)
        return;
    // Stored before any move, because EnterDirectory and LoadImage push m_Position, and this row
    // is the one selected again on the way back.
    m_Position.row = row;
    // A copy, not a reference: entering a logical disk clears the model while LoadImage still
    // needs the entry's name.
    const CATALOGUE_ITEM item = m_pModel->Item(row);
    if (item.attributes & ITEM_ATTR_DIR)
    {
        if (item.kind != ITEM_KIND_UP)
            EnterDirectory(item);
        else if (m_PositionStack.empty() || m_PositionStack.back().diskRoot)
        {
            // The root of this disk: back to the disk that lists it, or no image at all.
            if (m_pDialog)
                m_pDialog->OnLeaveLogicalDisk();
            // The window has already listed the parent disk or unloaded the image, so nothing is
            // filled here.
            return;
        }
        else
            GoUp();
        FillDirectory(m_Position.row, m_Position.dir);
    }
    else if (item.attributes & ITEM_ATTR_LOGDISK)
    {
        // A disk that cannot be entered is said by the window; the list stays as it is.
        if (m_pDialog)
            (void)m_pDialog->OnEnterLogicalDisk(item);
    }
    else if (!m_pImage->ViewAsText(item) && m_pDialog)
        m_pDialog->ShowViewFailures(
            {QString::fromStdString(item.name) + " — " + CQXDEDlg::ImageReason(*m_pImage)});
}

void CMyListCtrl::EnterDirectory(const CATALOGUE_ITEM& item)
{
    QString name = QString::fromStdString(item.name).replace('/', '_');
    m_strPath = m_strPath == "/" ? m_strPath + name : m_strPath + "/" + name;
    ShowPath();
    // The place being left goes on the stack with its row. From directory 0, row 4, into an entry
    // whose ownDir is 7, the stack gains directory 0, row 4, and the list shows directory 7 from
    // row 0.
    LIST_POSITION way = m_Position;
    way.diskRoot = false;
    m_PositionStack.push_back(way);
    m_Position = LIST_POSITION{item.parentDir, item.ownDir, 0, false};
}

void CMyListCtrl::CutPath()
{
    // In "/GAMES/DISK1" the last slash is at 6 and "/GAMES" is left; in "/GAMES" it is at 0 and
    // the result is "/", as it is for "/" itself.
    int slash = m_strPath.lastIndexOf('/');
    m_strPath = slash <= 0 ? QString("/") : m_strPath.left(slash);
}

// Undoes EnterDirectory. The place taken from the stack also replaces the row of "..", so the
// directory just left is selected.
void CMyListCtrl::GoUp()
{
    CutPath();
    ShowPath();
    if (!m_PositionStack.empty())
    {
        m_Position = m_PositionStack.back();
        m_PositionStack.pop_back();
    }
}

int CMyListCtrl::FocusedRow() const
{
    QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

std::vector<int> CMyListCtrl::SelectedRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < m_pModel->rowCount(); r++)
        if (selectionModel()->isRowSelected(r, QModelIndex()))
            rows.push_back(r);
    return rows;
}

void CMyListCtrl::SetFocusRow(int row)
{
    if (!m_pModel->HasRow(row))
        return;
    QModelIndex index = m_pModel->index(row, 0);
    // NoUpdate moves the focus without changing the selection, so marked rows stay selected while
    // the focus passes.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
}

// NoSelection mode stops the user's input from selecting, not calls to the selection model. The
// Rows flag widens the one cell to its whole row, which SelectedRows relies on.
void CMyListCtrl::SelectRow(int row, bool select)
{
    if (!m_pModel->HasRow(row))
        return;
    selectionModel()->select(m_pModel->index(row, 0),
                             (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

void CMyListCtrl::ClearMarks()
{
    for (int r = 0; r < m_pModel->rowCount(); r++)
        m_pModel->SetMark(r, false);
    selectionModel()->clearSelection();
    m_bAllMarked = false;
}

void CMyListCtrl::MarkAll()
{
    for (int r = 0; r < m_pModel->rowCount(); r++)
        m_pModel->SetMark(r, true);
    // One range for the whole list makes a single selection change; an empty list has no first and
    // last row to build it from.
    if (m_pModel->rowCount() > 0)
        selectionModel()->select(
            QItemSelection(m_pModel->index(0, 0), m_pModel->index(m_pModel->rowCount() - 1, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_bAllMarked = true;
}

void CMyListCtrl::ToggleMark(int row)
{
    if (!m_pModel->HasRow(row))
        return;
    bool mark = !m_pModel->IsMarked(row);
    m_pModel->SetMark(row, mark);
    SelectRow(row, mark);
}

// Works in both directions from the last clicked row: anchor 6 and row 3 mark rows 3 to 6. Marks
// made earlier stay, and numbers that are not rows are skipped.
void CMyListCtrl::MarkRange(int row)
{
    int from = std::min(m_nAnchor, row), to = std::max(m_nAnchor, row);
    for (int r = from; r <= to; r++)
        if (m_pModel->HasRow(r))
        {
            m_pModel->SetMark(r, true);
            SelectRow(r, true);
        }
}

void CMyListCtrl::MoveFocus(int delta)
{
    const int focused = FocusedRow();
    if (focused < 0)
    {
        if (m_bAllMarked)
            ClearMarks();
        return;
    }
    MoveFocusTo(focused + delta);
}

void CMyListCtrl::MoveFocusTo(int next)
{
    // Comes before the range checks, so an arrow key ends "all marked" even at the edge of the
    // list, where the focus cannot move.
    if (m_bAllMarked)
        ClearMarks();
    int focused = FocusedRow();
    if (focused < 0 || next == focused)
        return;
    if (!m_pModel->HasRow(next))
        return;
    // A marked row stays selected when the focus leaves it; an unmarked one was selected only
    // because it had the focus.
    if (!m_pModel->IsMarked(focused))
        SelectRow(focused, false);
    SetFocusRow(next);
    SelectRow(next, true);
}

void CMyListCtrl::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    // The grey keys, not those of the keypad.
    const bool grey = !(mods & Qt::KeypadModifier);
    const int focused = FocusedRow();
    switch (event->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Activate(focused);
        return;
    case Qt::Key_Up:
        MoveFocus(-1);
        return;
    case Qt::Key_Down:
        MoveFocus(1);
        return;
    case Qt::Key_Home:
        MoveFocusTo(0);
        return;
    case Qt::Key_End:
        MoveFocusTo(m_pModel->rowCount() - 1);
        return;
    case Qt::Key_Insert:
        if (focused < 0)
            return;
        // The focus goes on without selecting the next row, so pressing Insert repeatedly marks
        // one row after another.
        ToggleMark(focused);
        if (m_pModel->HasRow(focused + 1))
            SetFocusRow(focused + 1);
        return;
    case Qt::Key_PageUp:
        if (ctrl && grey)
        {
            // Row 0 is the entry FindFirst gave, so this goes up from anywhere in the list.
            Activate(0);
            return;
        }
        break;
    case Qt::Key_PageDown:
        if (ctrl && grey)
        {
            if (focused >= 0 && (m_pModel->Item(focused).attributes & ITEM_ATTR_DIR))
                Activate(focused);
            return;
        }
        break;
    case Qt::Key_A:
        if (ctrl)
            MarkAll();
        return;
    default:
        break;
    }
    // Any other move selects only the row it reaches, as a list of single choice does.
    const int before = FocusedRow();
    // Under NoSelection the base class moves the current row but selects nothing, so the row
    // before and after is compared and the selection set here.
    QTableView::keyPressEvent(event);
    const int after = FocusedRow();
    if (after != before && after >= 0)
    {
        ClearMarks();
        SelectRow(after, true);
    }
}

// Left and right presses are handled here without the base class. Shift wins over Ctrl, and a
// plain press clears the marks even when it hits no row.
void CMyListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return QTableView::mousePressEvent(event);
    setFocus();
    QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool toggle = !(mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier);
    if (mods & Qt::ShiftModifier)
        MarkRange(row);
    else if (toggle)
        ToggleMark(row);
    else
        ClearMarks();
    if (row >= 0)
    {
        SetFocusRow(row);
        // A Ctrl-click leaves the row as its mark now says, so it can be taken out again.
        if (!toggle)
            SelectRow(row, true);
    }
    // Set last, because MarkRange above still needs the row of the previous click.
    m_nAnchor = row;
}

void CMyListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        Activate(index.row());
}

void CMyListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // No rubber band: rows are chosen by clicks and keys only.
    if (event->buttons() != Qt::NoButton)
        return;
    QTableView::mouseMoveEvent(event);
}

// Runs for newly selected rows; a change that only deselects leaves the buttons as they are.
// Extraction looks at the whole selection, viewing at the lowest row just added: with rows 2 and 5
// added together, row 5 decides.
void CMyListCtrl::OnSelectionChanged(const QItemSelection& selected)
{
    if (!m_pDialog || selected.isEmpty())
        return;
    int last = -1;
    for (const QModelIndex& index : selected.indexes())
        last = std::max(last, index.row());
    if (!m_pModel->HasRow(last))
        return;
    // The ".." row alone is nothing to extract.
    m_pDialog->EnableExtract(HasExtractableSelection());
    m_pDialog->EnableView(!(m_pModel->Item(last).attributes & (ITEM_ATTR_DIR | ITEM_ATTR_LOGDISK)));
}

void CMyListCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Answers by the same test as dragEnterEvent, since the base class would judge the move by the
// model's own drop rules.
void CMyListCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Files dropped on the list are added to the open image, while a drop elsewhere on the window
// opens an image.
void CMyListCtrl::dropEvent(QDropEvent* event)
{
    QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return event->ignore();
    event->acceptProposedAction();
    if (m_pDialog)
        m_pDialog->OnAddDroppedFiles(files);
}
