/*
 * Shows the images in a tree view and lets buttons or a context menu move the four drive letters
 * between them. The constructor builds the widgets, restores the window layout, then loads the
 * drive names from g_Config and fills the list; LoadDriveAssignments must run before FillList,
 * which places the drives from m_Assignments. Later edits change only the model, until accept
 * copies its letters into g_Config. Both OK and Cancel end in done, which stores the window layout
 * if there is a state file.
 */
#include "dialogs/ImageManagerDlg.h"

#include "base/KeepOnScreen.h"
#include "settings/Config.h"
#include "settings/Configurations.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace
{
// Shared by the constructor, which reads the layout, and done, which writes it; both must use the
// same group.
const char kStateGroup[] = "ImageManager";
// In pixels, by COLUMN: the starting widths, and the least widths when the columns are fitted to
// their texts.
constexpr int kColumnWidths[CImageListModel::COL_COUNT] = {60, 180, 120, 100, 110};

bool IsEmptyDriveName(const std::string& name)
{
    // A drive is free when its name is the marker, in any letter case, or an empty string. With
    // differing lengths only the empty string can still qualify.
    const std::string empty = g_DriveNames[DRIVE_NAME_EMPTY];
    if (name.size() != empty.size())
        return name.empty();
    // The casts matter for names with bytes outside ASCII: tolower is undefined for a negative
    // char.
    for (size_t i = 0; i < name.size(); i++)
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(empty[i])))
            return false;
    return true;
}
} // namespace

CImageManagerDlg::CImageManagerDlg(const QString& stateFile,
                                   std::function<bool(const QString& path)> isReadOnly, QWidget* parent)
    : QDialog(parent), m_strStateFile(stateFile), m_IsReadOnly(std::move(isReadOnly))
{
    setObjectName("ImageManager");
    setWindowTitle(QString::fromUtf8("Менеджер образов"));

    m_pList = new QTreeView(this);
    m_pList->setObjectName("ImageList");
    // The view does not take ownership; the model is a member of the dialog. It is set before the
    // widths below, since the header has no columns without it.
    m_pList->setModel(&m_Model);
    m_pList->setRootIsDecorated(false);
    m_pList->setItemsExpandable(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pList->header()->setSectionsClickable(true);
    m_pList->header()->setSortIndicatorShown(true);
    m_pList->header()->setStretchLastSection(true);
    for (int c = 0; c < CImageListModel::COL_COUNT; c++)
        m_pList->setColumnWidth(c, kColumnWidths[c]);
    // The view's own sorting stays off: a click goes to SortByColumn, which picks the direction
    // from m_bDescending.
    connect(m_pList->header(), &QHeaderView::sectionClicked, this, &CImageManagerDlg::SortByColumn);
    connect(m_pList, &QWidget::customContextMenuRequested, this, &CImageManagerDlg::ShowContextMenu);

    auto* pButtons = new QVBoxLayout;
    static const char* const kButtonTexts[4] = {"Диск [&A:]", "Диск [&B:]", "Диск [&C:]", "Диск [&D:]"};
    static const char* const kMenuTexts[4] = {"Drive A:", "Drive B:", "Drive C:", "Drive D:"};
    m_pMenu = new QMenu(this);
    m_pMenu->setObjectName("DrivesMenu");
    connect(m_pMenu, &QMenu::aboutToShow, this, &CImageManagerDlg::UpdateMenuActions);
    for (int drive = 0; drive < 4; drive++)
    {
        auto* pButton = new QPushButton(QString::fromUtf8(kButtonTexts[drive]), this);
        pButton->setObjectName(QString("Drive%1").arg(QChar('A' + drive)));
        // Push buttons in a dialog are auto-default, so Enter would press the focused one and move
        // a drive. This leaves Enter to OK.
        pButton->setAutoDefault(false);
        // Works without a selected row too, and then frees the drive.
        connect(pButton, &QPushButton::clicked, this, [this, drive] { AssignDrive(drive); });
        pButtons->addWidget(pButton);
        m_pDriveButtons[drive] = pButton;
        QAction* pAction = m_pMenu->addAction(QString::fromUtf8(kMenuTexts[drive]));
        connect(pAction, &QAction::triggered, this,
                [this, drive]
                {
                    // A menu item without a selection is not carried out.
                    if (SelectedRow() >= 0)
                        AssignDrive(drive);
                });
        m_pMenuActions[drive] = pAction;
    }
    pButtons->addSpacing(12);
    m_pClear = new QPushButton(QString::fromUtf8("О&чистить всё"), this);
    m_pClear->setObjectName("ClearAll");
    m_pClear->setAutoDefault(false);
    connect(m_pClear, &QPushButton::clicked, this, &CImageManagerDlg::ClearAll);
    pButtons->addWidget(m_pClear);
    pButtons->addStretch(1);

    auto* pBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    pBox->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
    connect(pBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pButtons->addWidget(pBox);
    pBox->setOrientation(Qt::Vertical);

    auto* pTop = new QHBoxLayout;
    pTop->addWidget(m_pList, 1);
    pTop->addLayout(pButtons);

    // Drives the settings name an image for that the list cannot give them.
    m_pUnplacedRow = new QWidget(this);
    m_pUnplacedRow->setObjectName("UnplacedDrives");
    auto* pUnplacedLayout = new QHBoxLayout(m_pUnplacedRow);
    pUnplacedLayout->setContentsMargins(0, 0, 0, 0);
    auto* pWarning = new QLabel(m_pUnplacedRow);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    pWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
    pWarning->setAlignment(Qt::AlignTop);
    pUnplacedLayout->addWidget(pWarning);
    m_pUnplaced = new QLabel(m_pUnplacedRow);
    m_pUnplaced->setObjectName("UnplacedText");
    // Image names are put into this text, and plain format keeps a name that looks like markup
    // from being rendered as such.
    m_pUnplaced->setTextFormat(Qt::PlainText);
    m_pUnplaced->setWordWrap(true);
    m_pUnplaced->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pUnplacedLayout->addWidget(m_pUnplaced, 1);
    m_pUnplacedRow->hide();

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop, 1);
    pLayout->addWidget(m_pUnplacedRow);
    pLayout->addWidget(
        new QLabel(QString::fromUtf8("Нажмите правую кнопку мыши, чтобы переназначить диск"), this));
    resize(760, 420);

    bool bColumnsRestored = false;
    if (!m_strStateFile.isEmpty())
    {
        // The layout lives in a file of its own, apart from the drive names in g_Config.
        QSettings state(m_strStateFile, QSettings::IniFormat);
        state.beginGroup(kStateGroup);
        const QByteArray geometry = state.value("Geometry").toByteArray();
        if (!geometry.isEmpty())
        {
            // Comes after resize, so a saved size replaces 760 x 420.
            restoreGeometry(geometry);
            KeepOnScreen(this, parentWidget());
        }
        const QByteArray columns = state.value("Columns").toByteArray();
        // A missing or rejected header state leaves this false, and the columns are then fitted to
        // their texts below.
        bColumnsRestored = !columns.isEmpty() && m_pList->header()->restoreState(columns);
    }
    // The list starts sorted by name, ascending; the first click on the name
    // reverses it, the first click on another column sorts that one ascending.
    for (int c = 0; c < CImageListModel::COL_COUNT; c++)
        m_bDescending[c] = c == CImageListModel::COL_NAME;
    // Must follow restoreState, which brings back the saved sort indicator as well: the arrow
    // could otherwise point at a column the list is not sorted by.
    m_pList->header()->setSortIndicator(CImageListModel::COL_NAME, Qt::AscendingOrder);

    LoadDriveAssignments();
    FillList();
    // Until the user has set them, the columns are as wide as their texts.
    if (!bColumnsRestored)
        for (int c = 0; c + 1 < CImageListModel::COL_COUNT; c++)
        {
            // The larger width wins: names that need 240 pixels widen their column from 180 to
            // 240, names that need 90 leave it at 180. The last column is left out because it
            // stretches to fill the view.
            m_pList->resizeColumnToContents(c);
            m_pList->setColumnWidth(c, std::max(kColumnWidths[c], m_pList->columnWidth(c)));
        }
    // Gives the drive buttons a row to work on from the start. An empty folder leaves nothing
    // selected.
    if (m_Model.rowCount() > 0)
        m_pList->setCurrentIndex(m_Model.index(0, 0));
    m_pList->setFocus();
}

CImageManagerDlg::~CImageManagerDlg() = default;

void CImageManagerDlg::LoadDriveAssignments()
{
    for (int drive = 0; drive < 4; drive++)
    {
        const std::string& name = g_Config.m_strDrives[drive];
        // The marker becomes an empty string here, which is how the model knows a free drive;
        // SaveDriveAssignments turns it back.
        m_Assignments[static_cast<size_t>(drive)] =
            IsEmptyDriveName(name) ? QString() : QString::fromStdString(name);
    }
}

void CImageManagerDlg::FillList()
{
    // Places the drives from m_Assignments, which changes only on load and save, so a refill
    // discards letters moved in the list since then.
    m_Model.Fill(QString::fromStdString(g_Config.m_strImgDir), m_Assignments, m_IsReadOnly);
    // Fill has sorted the model by name, but the header does not learn of it by itself.
    m_pList->header()->setSortIndicator(CImageListModel::COL_NAME, Qt::AscendingOrder);
    const QString unplaced = UnplacedText(m_Model.Unplaced());
    m_pUnplaced->setText(unplaced);
    m_pUnplacedRow->setVisible(!unplaced.isEmpty());
}

QString CImageManagerDlg::UnplacedText(const std::vector<UNPLACED_DRIVE>& unplaced)
{
    QStringList lines;
    for (const UNPLACED_DRIVE& u : unplaced)
    {
        const QString drive = CImageListModel::DriveText(u.nDrive);
        // Three cases: no image has the name, another drive holds the image of exactly that name,
        // or another drive holds one whose name differs in case. The names go in through a single
        // arg call, so a file name containing "%2" is not mistaken for a place marker.
        if (u.nHolder < 0)
            lines
                << QString::fromUtf8("Образа «%1» для привода %2 нет в папке образов.").arg(u.strName, drive);
        else if (u.strHeldImage == u.strName)
            lines << QString::fromUtf8("Образ «%1» уже назначен приводу %2, приводу %3 он не назначен.")
                         .arg(u.strName, CImageListModel::DriveText(u.nHolder), drive);
        else
            lines << QString::fromUtf8("Образ «%1» уже назначен приводу %2, приводу %3 (в настройках «%4», "
                                       "имя отличается только регистром букв) он не назначен.")
                         .arg(u.strHeldImage, CImageListModel::DriveText(u.nHolder), drive, u.strName);
    }
    if (lines.isEmpty())
        return {};
    // The size is taken before this line is appended, so it still counts drives: one gives the
    // singular sentence, two or more the plural.
    lines << (lines.size() == 1 ? QString::fromUtf8("После OK этот привод будет пустым.")
                                : QString::fromUtf8("После OK эти приводы будут пустыми."));
    return lines.join('\n');
}

void CImageManagerDlg::SaveDriveAssignments()
{
    // Refreshes the copy too, so a later FillList starts from what was just saved.
    m_Assignments = m_Model.Assignments();
    for (int drive = 0; drive < 4; drive++)
    {
        const QString& name = m_Assignments[static_cast<size_t>(drive)];
        // A free drive is written as the marker, not as an empty string.
        g_Config.m_strDrives[drive] =
            name.isEmpty() ? std::string(g_DriveNames[DRIVE_NAME_EMPTY]) : name.toStdString();
    }
}

int CImageManagerDlg::SelectedRow() const
{
    // Asks for the selection, not the current cell, which can exist without being selected. Single
    // selection of whole rows means at most one entry.
    const QModelIndexList rows = m_pList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CImageManagerDlg::AssignDrive(int drive)
{
    // A -1 is passed on deliberately: the model then frees the drive.
    m_Model.AssignDrive(SelectedRow(), drive);
}

void CImageManagerDlg::SortByColumn(int column)
{
    if (column < 0 || column >= CImageListModel::COL_COUNT)
        return;
    // Takes the stored direction and flips it for the next click. The name column starts with its
    // flag set, as the list is already ascending: its first click gives descending, the second
    // ascending. A click on another column leaves that flag alone.
    const Qt::SortOrder order = m_bDescending[column] ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_bDescending[column] = !m_bDescending[column];
    m_Model.sort(column, order);
    m_pList->header()->setSortIndicator(column, order);
    // The selection has moved with its image, perhaps out of sight, so the view scrolls after it.
    if (SelectedRow() >= 0)
        m_pList->scrollTo(m_pList->selectionModel()->selectedRows().front());
}

void CImageManagerDlg::UpdateMenuActions()
{
    // Runs each time the menu is about to open, so the items match the selection at that moment.
    const bool selected = SelectedRow() >= 0;
    for (QAction* pAction : m_pMenuActions)
        pAction->setEnabled(selected);
}

void CImageManagerDlg::ShowContextMenu(const QPoint& position)
{
    // A scroll area reports the position relative to its viewport, so the viewport does the
    // mapping; the list itself would be off by the header's height.
    m_pMenu->exec(m_pList->viewport()->mapToGlobal(position));
}

void CImageManagerDlg::accept()
{
    // The settings are written first, because QDialog::accept closes the dialog and signals its
    // acceptance, and whoever reacts to that should find the new drives.
    SaveDriveAssignments();
    QDialog::accept();
}

void CImageManagerDlg::done(int result)
{
    // Accepting and rejecting both pass through here, so Cancel keeps the window layout too,
    // though not the drives. The layout is read before the base class hides the window.
    if (!m_strStateFile.isEmpty())
    {
        QSettings state(m_strStateFile, QSettings::IniFormat);
        state.beginGroup(kStateGroup);
        state.setValue("Geometry", saveGeometry());
        state.setValue("Columns", m_pList->header()->saveState());
    }
    QDialog::done(result);
}
