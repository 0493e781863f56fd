/*
 * Runs the main window: it opens disk images, passes the user's commands to the list and reports
 * what came of them. Toolbar buttons and letter keys lead to the same handlers, which work through
 * m_pList; the list calls back for messages, path text, button states and logical disks. OpenImage
 * detects a file before it gives up the image being shown, and keeps m_strImagePath and m_Info for
 * the status bar. Outcomes of adding, extracting and viewing are gathered and told in one message.
 * Folders and the window's place are read at the start and written in closeEvent.
 */
#include "app/QXDEDlg.h"

#include "app/DlgStatusBar.h"
#include "app/DlgToolBar.h"
#include "app/MyListCtrl.h"
#include "app/QXDEAboutDlg.h"
#include "app/TextViewWnd.h"
#include "qxfs/ExplorerStrings.h"
#include "qxfs/ExplorerText.h"
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"
#include "sharedwidgets/BrowseForFolder.h"
#include "sharedwidgets/ChosenFiles.h"
#include "sharedwidgets/SprWnd.h"
#include "sharedwidgets/WidgetResources.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

// The resource of the program's pictures and manual, which lives in a static library
// (outside every namespace, as the resource's own functions are).
static void InitResources()
{
    // Resources in a static library are not registered by themselves; without this call the paths
    // under ":/qxde/" would not be found.
    Q_INIT_RESOURCE(qxde);
}

namespace
{
QString Text(int id)
{
    return QString::fromStdString(LoadQxdString(id));
}

// Encodes the name as Qt does for its own file calls, so the image code gets the same bytes for
// names outside ASCII.
std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString FolderOf(const QString& file)
{
    return QFileInfo(file).absolutePath();
}

// One toolbar command. Qt::Key_unknown as the key means that the command has no letter of its own.
struct COMMAND
{
    int id;
    const char* picture;
    Qt::Key key;
};
// The order here is the order of the buttons. An id added here also needs its case in the
// constructor's switch, or it would open the about box.
constexpr COMMAND kCommands[] = {
    {CQXDEDlg::ID_OPEN_IMAGE, ":/qxde/icons/open.svg", Qt::Key_O},
    {CQXDEDlg::ID_ADD_FILES, ":/qxde/icons/add.svg", Qt::Key_A},
    {CQXDEDlg::ID_EXTRACT, ":/qxde/icons/extract.svg", Qt::Key_E},
    {CQXDEDlg::ID_VIEW_TEXT, ":/qxde/icons/viewtext.svg", Qt::Key_V},
    {CQXDEDlg::ID_VIEW_SPRITE, ":/qxde/icons/viewsprite.svg", Qt::Key_S},
    {CQXDEDlg::ID_ABOUT, ":/qxde/icons/about.svg", Qt::Key_unknown},
};
} // namespace

CQXDEDlg::CQXDEDlg(const QString& settingsFile, QWidget* parent)
    : QMainWindow(parent), m_strSettingsFile(settingsFile)
{
    // Both resources must be registered before the first icon is loaded.
    InitResources();
    InitWidgetResources();
    setObjectName("QXDEDlg");
    setWindowTitle("QXDE");
    setWindowIcon(QIcon(":/qxde/icons/qxde.svg"));
    setAcceptDrops(true);

    LoadSettings();

    m_pToolBar = new CDlgToolBar(this);
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    // Shared by the buttons and the letter keys. It is copied into each connection, so it captures
    // nothing but the window itself.
    const auto run = [this](int id)
    {
        switch (id)
        {
        case ID_OPEN_IMAGE:
            return OnOpenImage();
        case ID_ADD_FILES:
            return AddFiles();
        case ID_EXTRACT:
            return OnExtract();
        case ID_VIEW_TEXT:
            return OnViewText();
        case ID_VIEW_SPRITE:
            return OnViewSprite();
        default:
            return OnAbout();
        }
    };
    for (const COMMAND& command : kCommands)
    {
        QAction* pAction = m_pToolBar->AddButton(command.id, command.picture);
        // The id is copied into the lambda, because the loop variable is gone by the time the
        // button is pressed.
        connect(pAction, &QAction::triggered, this, [run, id = command.id] { run(id); });
        // The bare letters act even while the button is disabled; an editor with the
        // focus takes its letters first (it claims them before any shortcut).
        if (command.key != Qt::Key_unknown)
        {
            auto* pShortcut = new QShortcut(QKeySequence(command.key), this);
            pShortcut->setObjectName(QString("key%1").arg(command.id));
            connect(pShortcut, &QShortcut::activated, this, [run, id = command.id] { run(id); });
        }
    }
    // The pictures are compiled in: one that does not load is a broken build, said on the
    // terminal; the buttons keep their texts.
    if (!m_pToolBar->LoadImageLists())
        std::fprintf(stderr, "qxde: не все рисунки панели инструментов загружены\n");

    m_pStatusBar = new CDlgStatusBar(this);
    setStatusBar(m_pStatusBar);

    auto* pCentral = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pCentral);
    pLayout->setContentsMargins(8, 6, 8, 6);
    m_pPath = new QLabel(pCentral);
    m_pPath->setObjectName("c1003");
    m_pPath->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Names from a disk may look like markup; as plain text they are shown character for
    // character.
    m_pPath->setTextFormat(Qt::PlainText);
    // Ignored keeps a long path from setting the least width of the window; ShowElidedPath fits
    // the text into the width there is.
    m_pPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pLayout->addWidget(m_pPath);
    m_pList = new CMyListCtrl(pCentral);
    m_pList->setObjectName("c1000");
    pLayout->addWidget(m_pList, 1);
    m_pInfo = new QLabel(pCentral);
    m_pInfo->setObjectName("c1009");
    m_pInfo->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_pInfo->setTextFormat(Qt::PlainText);
    m_pInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pLayout->addWidget(m_pInfo);
    auto* pRow = new QHBoxLayout;
    m_pUseHeader = new QCheckBox(QString::fromUtf8("Использовать формат .bin"), pCentral);
    m_pUseHeader->setObjectName("c1005");
    m_pWriteLog = new QCheckBox(QString::fromUtf8("Создавать лог анализа извлекаемых файлов"), pCentral);
    m_pWriteLog->setObjectName("c1004");
    m_pClose = new QPushButton(QString::fromUtf8("Закрыть"), pCentral);
    m_pClose->setObjectName("c1006");
    m_pClose->setAutoDefault(false);
    connect(m_pClose, &QPushButton::clicked, this, &QWidget::close);
    pRow->addWidget(m_pUseHeader);
    pRow->addWidget(m_pWriteLog);
    pRow->addStretch(1);
    pRow->addWidget(m_pClose);
    pLayout->addLayout(pRow);
    setCentralWidget(pCentral);
    // Enter, whichever control has the focus, activates the list's focused row.
    for (QWidget* pWidget : {static_cast<QWidget*>(m_pUseHeader), static_cast<QWidget*>(m_pWriteLog),
                             static_cast<QWidget*>(m_pClose)})
        pWidget->installEventFilter(this);

    // Esc leaves as a cancel does: the folders of this session are not kept.
    auto* pEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The flag is cleared before close(), because closeEvent reads it during that call.
    connect(pEscape, &QShortcut::activated, this,
            [this]
            {
                m_bSaveFolders = false;
                close();
            });

    // From here on the list may call the window, so the toolbar, the labels and the check boxes
    // have to exist by now.
    m_pList->SetupColumns(this);
    ShowNoImage();
    SetPathText("/");

    // The usual size comes first: restoreGeometry leaves it alone when no geometry has been stored
    // yet.
    resize(660, 520);
    std::unique_ptr<QSettings> settings = OpenSettings();
    restoreGeometry(settings->value("Geometry").toByteArray());
    m_pList->setFocus();
}

// Views still open are deleted here, while the window's members exist, rather than later by the
// QObject destructor. A QPointer to a window already destroyed is null, and deleting null does
// nothing.
CQXDEDlg::~CQXDEDlg()
{
    for (const QPointer<QWidget>& pWindow : m_TextWindows + m_SpriteWindows)
        delete pWindow.data();
}

// Makes a new object at each call: an INI file when the constructor was given a name, otherwise
// the user's own settings.
std::unique_ptr<QSettings> CQXDEDlg::OpenSettings() const
{
    if (!m_strSettingsFile.isEmpty())
        return std::make_unique<QSettings>(m_strSettingsFile, QSettings::IniFormat);
    return std::make_unique<QSettings>("QXDiskExplorer", "QXDiskExplorer");
}

// Folders never stored come back empty. Only the extraction folder gets a substitute; the other
// two are passed to the file dialogs as they are.
void CQXDEDlg::LoadSettings()
{
    std::unique_ptr<QSettings> settings = OpenSettings();
    m_strImagesPath = settings->value("ImagesPath").toString();
    m_strStoresPath = settings->value("StoresPath").toString();
    m_strLoadPath = settings->value("LoadPath").toString();
    // Where extraction goes until the user picks a folder: the home folder.
    if (m_strStoresPath.isEmpty())
        m_strStoresPath = QDir::homePath();
}

void CQXDEDlg::SaveSettings()
{
    std::unique_ptr<QSettings> settings = OpenSettings();
    settings->setValue("ImagesPath", m_strImagesPath);
    settings->setValue("StoresPath", m_strStoresPath);
    settings->setValue("LoadPath", m_strLoadPath);
    settings->setValue("Geometry", saveGeometry());
    settings->sync();
}

// A normal close stores folders and geometry. After Esc only the geometry is written, so the
// folders stored earlier stand.
void CQXDEDlg::closeEvent(QCloseEvent* event)
{
    if (m_bSaveFolders)
        SaveSettings();
    else
    {
        // The window's place is kept all the same.
        std::unique_ptr<QSettings> settings = OpenSettings();
        settings->setValue("Geometry", saveGeometry());
        settings->sync();
    }
    QMainWindow::closeEvent(event);
}

// AddButton's id is looked for in the action's data. The Enable methods use the result without a
// test, so the ids they pass must be in kCommands.
QAction* CQXDEDlg::Action(int id) const
{
    for (QAction* pAction : m_pToolBar->actions())
        if (pAction->data().toInt() == id)
            return pAction;
    return nullptr;
}

// The first argument is the program itself. The rest is joined with blanks, so an unquoted name in
// several words becomes one path: qxde, --, My, disk.img gives "My disk.img".
QString CQXDEDlg::CommandLineOf(const QStringList& arguments)
{
    // "--" only says that an image's name beginning with "-" follows.
    QStringList rest = arguments.mid(1);
    if (!rest.isEmpty() && rest.front() == "--")
        rest.removeFirst();
    return rest.join(' ');
}

// Blanks outside the quotes go first, then the quotes; blanks inside them stay.
QString CQXDEDlg::TrimCommandLine(const QString& commandLine)
{
    QString text = commandLine.trimmed();
    // The two ends never cross. For "a b.img" in quotes, nine characters, from becomes 1 and to
    // becomes 8, which leaves the seven between; a text of nothing but quotes ends with from equal
    // to to and gives an empty string.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == '"')
        from++;
    while (to > from && text[to - 1] == '"')
        to--;
    return text.mid(from, to - from);
}

// Two codes share the file-system error text. A code without a row, ADD_RESULT_OK among them,
// gives an empty string, for which ShowAddError shows nothing.
QString CQXDEDlg::AddErrorText(int code)
{
    // clang-format off
    static const struct { int code; int id; } kTable[] = {
        {ADD_RESULT_READ_ONLY, IDS_QXD_ADD_READ_ONLY},         {ADD_RESULT_CANNOT_OPEN, IDS_QXD_ADD_CANNOT_OPEN},
        {ADD_RESULT_DUPLICATE, IDS_QXD_ADD_DUPLICATE},         {ADD_RESULT_NO_CLUSTERS, IDS_QXD_ADD_FS_ERROR},
        {ADD_RESULT_CATALOGUE_FULL, IDS_QXD_ADD_CATALOGUE_FULL}, {ADD_RESULT_NO_AREA, IDS_QXD_ADD_NO_AREA},
        {ADD_RESULT_NO_SPACE, IDS_QXD_ADD_NO_SPACE},           {ADD_RESULT_NO_IMAGE, IDS_QXD_ADD_NO_IMAGE},
        {ADD_RESULT_FAILED, IDS_QXD_ADD_IO_ERROR},             {ADD_RESULT_BAD_CATALOGUE, IDS_QXD_ADD_FS_ERROR},
    };
    // clang-format on
    for (const auto& row : kTable)
        if (row.code == code)
            return Text(row.id);
    return QString();
}

void CQXDEDlg::ShowMessageText(const QString& text, const QString& details, bool warning)
{
    // A hook, when set, takes the message in place of the box, and nothing waits for the user.
    if (m_MessageHook)
        return m_MessageHook(text, details);
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, Text(IDS_QXD_MESSAGE_CAPTION),
                    text, QMessageBox::Ok, this);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // Wide enough for its title, which a window manager otherwise cuts to fit the text.
    if (auto* pGrid = qobject_cast<QGridLayout*>(box.layout()))
    {
        // A message box lays itself out in a grid; an empty item of this width across a new last
        // row forces the whole box to be at least that wide.
        const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
        pGrid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                       pGrid->rowCount(), 0, 1, pGrid->columnCount());
    }
    // Over the window, wherever the window manager put it.
    if (isVisible())
    {
        // The box gets its final size first, since its centre is worked out from it: a box of 400
        // by 200 is moved to 200 left of and 100 above the window's centre.
        box.adjustSize();
        box.move(frameGeometry().center() - QPoint(box.width() / 2, box.height() / 2));
    }
    box.exec();
}

// Only Yes gives true. No is the default button, so Enter pressed without reading declines, and so
// does closing the box.
bool CQXDEDlg::AskQuestion(const QString& text)
{
    if (m_QuestionHook)
        return m_QuestionHook(text);
    QMessageBox box(QMessageBox::Question, Text(IDS_QXD_MESSAGE_CAPTION), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Puts the host's error number into words. 0 means the host reported no error and gives an empty
// string, which reasonOf then leaves out; numbers without a text of their own get the system's
// wording.
QString CQXDEDlg::HostReason(int hostErrno)
{
    switch (hostErrno)
    {
    case 0:
        return QString();
    case EACCES:
    case EPERM:
        return Text(IDS_QXD_ERRNO_ACCESS);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Text(IDS_QXD_ERRNO_SPACE);
    case EROFS:
        return Text(IDS_QXD_ERRNO_READ_ONLY);
    case ENAMETOOLONG:
        return Text(IDS_QXD_ERRNO_NAME);
    case EEXIST:
        return Text(IDS_QXD_ERRNO_TAKEN);
    case ENOENT:
    case ENOTDIR:
        return Text(IDS_QXD_ERRNO_NO_FOLDER);
    default:
        return QString::fromLocal8Bit(std::strerror(hostErrno));
    }
}

// Sorts the report into lists, one for each section of the message, and a full list for the
// details. An entry can be in several: a file cut short under a new name is in both cut and
// renamed.
QString CQXDEDlg::ExtractSummary(const std::vector<EXTRACT_RECORD>& report, const QString& folder,
                                 QString* details)
{
    QStringList failed, cut, noHeader, renamed, all;
    int files = 0;
    // Only the failures to create a folder or a file go on to the host's reason below the switch;
    // the others return at once, since they lie in the image and not in the host.
    const auto reasonOf = [](const EXTRACT_RECORD& r)
    {
        QString reason;
        switch (r.error)
        {
        case IMAGE_ERROR_MKDIR:
            reason = Text(IDS_QXD_REASON_MKDIR);
            break;
        case IMAGE_ERROR_CREATE:
            reason = Text(IDS_QXD_REASON_CREATE);
            break;
        case IMAGE_ERROR_SEEK:
        case IMAGE_ERROR_READ:
            // The same error has two meanings: a file cut short ran into the end of the image,
            // while one that failed altogether starts beyond it.
            return Text(r.status == EXTRACT_CUT ? IDS_QXD_REASON_IMAGE_END : IDS_QXD_REASON_BEYOND);
        case IMAGE_ERROR_CHAIN_END:
            return Text(IDS_QXD_REASON_CHAIN_END);
        case IMAGE_ERROR_CHAIN_LOOP:
            return Text(IDS_QXD_REASON_CHAIN_LOOP);
        default:
            return Text(IDS_QXD_REASON_READ);
        }
        const QString why = HostReason(r.hostErrno);
        return why.isEmpty() ? reason : reason + ": " + why;
    };
    QStringList otherLogs, logFailed;
    for (const EXTRACT_RECORD& r : report)
    {
        QString entry = QString::fromStdString(r.entry);
        if (r.deleted)
            entry += " " + Text(IDS_QXD_DELETED_MARK);
        const QString host = QString::fromStdString(r.hostName);
        const QString logName = QString::fromStdString(r.logName);
        // Entries can share a log file, so a log under another name than the usual one is listed
        // once.
        if (!logName.isEmpty() && QFileInfo(logName).fileName() != "extractlog.txt" &&
            !otherLogs.contains(logName))
            otherLogs << logName;
        // Kept apart from the entry's own status: a file can be extracted well although its log
        // could not be written.
        if (r.logErrno != 0)
            logFailed << entry + " — " + HostReason(r.logErrno);
        switch (r.status)
        {
        case EXTRACT_FAILED:
            failed << entry + " — " + reasonOf(r);
            all << failed.back();
            break;
        // Folders are in the full list but not in the count of files.
        case EXTRACT_FOLDER:
            all << entry + " → " + host + "/";
            if (r.renamed)
                renamed << all.back();
            break;
        default:
        {
            // Counts files cut short as well, since something of them was written. With one whole,
            // one cut and one failed entry, files is 2 and the full list has three lines.
            files++;
            const QString line = entry + " → " + host;
            if (r.status == EXTRACT_CUT)
            {
                // The line names the bytes written and the length expected, then why it stopped.
                cut << line + ": " + Text(IDS_QXD_CUT_BYTES).arg(r.written).arg(r.length) + " — " +
                           reasonOf(r);
                all << cut.back();
            }
            else
                all << line;
            if (r.renamed)
                renamed << line;
            if (r.headerDropped)
                noHeader << line;
            break;
        }
        }
    }
    // The count appears as a number and also chooses the ending of the counted word, which changes
    // with the number in Russian.
    QString text = files > 0 ? Text(IDS_QXD_EXTRACTED)
                                   .arg(QDir::toNativeSeparators(folder))
                                   .arg(files)
                                   .arg(QString::fromUtf8(qxd::CountPluralEnding(files)))
                             : Text(IDS_QXD_EXTRACTED_NOTHING).arg(QDir::toNativeSeparators(folder));
    // Each kind of news with its first lines; the whole list is in the details.
    AppendSection(text, IDS_QXD_EXTRACT_FAILED, failed);
    AppendSection(text, IDS_QXD_EXTRACT_CUT, cut);
    AppendSection(text, IDS_QXD_EXTRACT_NO_HEADER, noHeader);
    AppendSection(text, IDS_QXD_EXTRACT_RENAMED, renamed);
    AppendSection(text, IDS_QXD_LOG_RENAMED, otherLogs);
    AppendSection(text, IDS_QXD_LOG_FAILED, logFailed);
    if (details)
    {
        // The details get the log names and log failures too, since the sections may show only the
        // first of them.
        if (!otherLogs.isEmpty())
            all << Text(IDS_QXD_LOG_RENAMED) + " " + otherLogs.join(", ");
        all << logFailed;
        *details = all.join("\n");
    }
    return text;
}

// Adds a title and at most kSectionLines lines, then says how many were left out. An empty list
// adds nothing, so callers can pass every kind of news without a test.
void CQXDEDlg::AppendSection(QString& text, int titleId, const QStringList& lines)
{
    // A box stays on the screen however many lines there are.
    if (lines.isEmpty())
        return;
    // The blank line before the title parts it from the text above; ShowViewFailures, which has no
    // text above, trims it off.
    text += "\n\n" + Text(titleId);
    for (int i = 0; i < std::min<int>(kSectionLines, lines.size()); i++)
        text += "\n    " + lines[i];
    if (lines.size() > kSectionLines)
        text += "\n    " + Text(IDS_QXD_AND_MORE).arg(lines.size() - kSectionLines);
}

// Begins with how many of the files went in, then a section for each kind of news. The details
// pointer may be null.
QString CQXDEDlg::AddSummary(int added, int total, const QStringList& refused, const QStringList& renamed,
                             const QStringList& padded, QString* details)
{
    QString text = Text(IDS_QXD_ADDED).arg(added).arg(total);
    AppendSection(text, IDS_QXD_ADD_REFUSED, refused);
    AppendSection(text, IDS_QXD_ADD_RENAMED, renamed);
    AppendSection(text, IDS_QXD_ADD_PADDED, padded);
    // The details are there only where a section does not show all its lines.
    if (details && std::max({refused.size(), renamed.size(), padded.size()}) > kSectionLines)
    {
        // As soon as one section is too long, the details repeat all the sections in full, so the
        // user need not put two lists together.
        QStringList all;
        for (const auto& [titleId, lines] :
             {std::pair{IDS_QXD_ADD_REFUSED, refused}, std::pair{IDS_QXD_ADD_RENAMED, renamed},
              std::pair{IDS_QXD_ADD_PADDED, padded}})
            if (!lines.isEmpty())
                all << Text(titleId) << lines;
        *details = all.join("\n");
    }
    return text;
}

// Describes the image's last error, so it has to be called before another operation on that image
// can change it.
QString CQXDEDlg::ImageReason(const CQXDImage& image)
{
    switch (image.GetLastError())
    {
    case IMAGE_ERROR_CREATE:
        // With a host path the message can name the file that could not be made and the host's
        // reason; without one the general text has to do.
        if (!image.GetLastHostPath().empty())
            return Text(IDS_QXD_REASON_TEMP)
                .arg(QString::fromStdString(image.GetLastHostPath().string()))
                .arg(HostReason(image.GetLastHostErrno()));
        return Text(IDS_QXD_REASON_CREATE);
    case IMAGE_ERROR_OPEN:
    case IMAGE_ERROR_NOT_OPEN:
        return Text(IDS_QXD_REASON_NOT_OPEN);
    case IMAGE_ERROR_SEEK:
    case IMAGE_ERROR_READ:
        return Text(IDS_QXD_REASON_BEYOND);
    case IMAGE_ERROR_CHAIN_END:
        return Text(IDS_QXD_REASON_CHAIN_END);
    case IMAGE_ERROR_CHAIN_LOOP:
        return Text(IDS_QXD_REASON_CHAIN_LOOP);
    case IMAGE_ERROR_NO_BUFFER:
        return Text(IDS_QXD_OUT_OF_MEMORY);
    default:
        return Text(IDS_QXD_REASON_READ);
    }
}

void CQXDEDlg::ShowViewFailures(const QStringList& failures)
{
    if (failures.isEmpty())
        return;
    QString text;
    AppendSection(text, IDS_QXD_VIEW_FAILED, failures);
    // The details are filled only when AppendSection had to leave lines out.
    ShowMessageText(text.trimmed(), failures.size() > kSectionLines ? failures.join("\n") : QString());
}

// Names the file in m_strImagePath, which therefore has to be set before the list reads a
// catalogue.
void CQXDEDlg::ShowCatalogueTrouble(const CQXDImage& image)
{
    ShowMessageText(Text(IDS_QXD_CATALOGUE_PARTIAL)
                        .arg(QDir::toNativeSeparators(m_strImagePath))
                        .arg(ImageReason(image)));
}

// The application does not take ownership of a translator, so the owner must live as long as the
// texts are needed. Without the Russian file the translator is deleted and Qt's own texts stay
// untranslated.
bool CQXDEDlg::InstallQtTranslations(QObject* owner)
{
    auto* pQtTexts = new QTranslator(owner);
    if (pQtTexts->load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return QCoreApplication::installTranslator(pQtTexts);
    delete pQtTexts;
    return false;
}

void CQXDEDlg::ShowMessage(int id)
{
    ShowMessageText(Text(id));
}

void CQXDEDlg::ShowOutOfMemory()
{
    ShowMessage(IDS_QXD_OUT_OF_MEMORY);
}

void CQXDEDlg::ShowAddError(int code)
{
    const QString text = AddErrorText(code);
    if (!text.isEmpty())
        ShowMessageText(text);
}

// Opens an image from a dialog, a drop or the command line. A blank name is refused without a
// message; the other refusals are told to the user.
bool CQXDEDlg::OpenImage(const QString& candidate)
{
    const QString trimmed = TrimCommandLine(candidate);
    if (trimmed.isEmpty())
        return false;
    // Made absolute so that the status bar and later messages name the file in full.
    const QString path = QFileInfo(trimmed).absoluteFilePath();
    IMAGE_INFO info = DetectImage(LocalPath(path), 0);
    if (info.type == IMAGE_FS_ERROR || info.type == IMAGE_FS_UNKNOWN)
    {
        // The image that was open stays open and listed, with its path and panes.
        ShowMessage(info.type == IMAGE_FS_ERROR ? IDS_QXD_IMAGE_READ_ERROR : IDS_QXD_UNKNOWN_FS);
        return false;
    }
    // Set before LoadImage, because trouble with the catalogue is reported during that call and
    // names this path.
    m_strImagePath = path;
    m_Info = info;
    // The old image and its parents are released before the new one is made, so the file can be
    // reopened even if it is the same one.
    m_pList->FreeImages();
    // Only a file-system object that cannot be made fails here; the list has said so.
    const bool loaded = m_pList->LoadImage(m_Info);
    // Done after a failure too, so the panes do not go on describing the image just released.
    UpdateStatusBar();
    return loaded;
}

void CQXDEDlg::OnOpenCommandLine(const QString& commandLine)
{
    // A refusal has been said in its box.
    if (!TrimCommandLine(commandLine).isEmpty())
        (void)OpenImage(commandLine);
}

// Opens the image once the window is on the screen, so that a message about it can be placed over
// the window. Three ways lead there: the window is already exposed, its expose event arrives, or
// the timer runs out.
void CQXDEDlg::OpenCommandLineWhenShown(const QString& commandLine)
{
    m_strPendingCommandLine = commandLine;
    QWindow* pWindow = windowHandle();
    if (pWindow && pWindow->isExposed())
    {
        // A timer of 0 lets the current event finish before a box can open. The exchange empties
        // the pending text, so whichever way comes later finds nothing left to open.
        QTimer::singleShot(0, this,
                           [this] { OnOpenCommandLine(std::exchange(m_strPendingCommandLine, QString())); });
        return;
    }
    if (pWindow)
        pWindow->installEventFilter(this);
    // Should the window never say it is exposed, the image opens all the same.
    QTimer::singleShot(2000, this,
                       [this]
                       {
                           // If the expose event came first, the pending text is empty by now and
                           // the image is not opened twice.
                           if (!m_strPendingCommandLine.isEmpty())
                               OnOpenCommandLine(std::exchange(m_strPendingCommandLine, QString()));
                       });
}

// The folder is remembered as soon as a file is chosen, even if the image is then refused; a
// cancelled dialog changes nothing.
void CQXDEDlg::OnOpenImage()
{
    QString file;
    if (m_OpenChooser)
        file = m_OpenChooser(m_strImagesPath);
    else
        file = QFileDialog::getOpenFileName(
            this, QString(), m_strImagesPath,
            QString::fromUtf8("Образ диска QX (*.img *.qxd *.dsk *.IMG *.QXD *.DSK);;Все файлы (*)"));
    if (file.isEmpty())
        return;
    m_strImagesPath = FolderOf(file);
    // A refusal has been said in its box.
    (void)OpenImage(file);
}

void CQXDEDlg::AddFiles()
{
    // Without an image there is nowhere to add to: said before any file is chosen.
    if (!m_pList->CurrentImage())
        return ShowAddError(ADD_RESULT_NO_IMAGE);
    QStringList files;
    if (m_AddChooser)
        files = m_AddChooser(m_strLoadPath);
    else
    {
        // Qt's own dialog, whose file-name field can be read: every name typed there is
        // added or named as refused.
        QFileDialog dialog(this, Text(IDS_QXD_CMD_ADD).section('\n', 0, 0), m_strLoadPath);
        dialog.setObjectName("AddFilesDialog");
        // Several files may be chosen at once, and AddPaths handles them as one batch.
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() == QDialog::Accepted)
            files = ChosenFiles(dialog);
    }
    // A cancelled dialog leaves the list empty, for which AddPaths returns without a message.
    AddPaths(files, true);
}

void CQXDEDlg::OnAddDroppedFiles(const QStringList& files)
{
    AddPaths(files, false);
}

// Adds the files one by one and goes on after a refusal, so one bad file does not stop the rest.
// Dropped files leave the remembered folder as it was.
void CQXDEDlg::AddPaths(const QStringList& files, bool rememberFolder)
{
    if (files.isEmpty())
        return;
    // Checked here as well, because dropped files come without passing through AddFiles.
    if (!m_pList->CurrentImage())
        return ShowAddError(ADD_RESULT_NO_IMAGE);
    if (rememberFolder)
        m_strLoadPath = FolderOf(files.front());
    QStringList refused, renamed, padded;
    int added = 0, lastResult = ADD_RESULT_OK;
    for (const QString& file : files)
    {
        const QString name = QFileInfo(file).fileName();
        // A name typed for a file that is not there is said as such, not as a locked file.
        if (!QFileInfo::exists(file))
        {
            lastResult = ADD_RESULT_CANNOT_OPEN;
            refused << name + " — " + Text(IDS_QXD_ADD_MISSING);
            continue;
        }
        // The list reads the catalogue again within this call, so the next file is added to the
        // directory as it then is.
        lastResult = m_pList->AddFile(LocalPath(file));
        if (lastResult != ADD_RESULT_OK)
        {
            refused << name + " — " + AddErrorText(lastResult);
            continue;
        }
        added++;
        const CQXDImage* pImage = m_pList->CurrentImage();
        if (!pImage)
            continue;
        // The outcome describes the latest addition, so it is read before the next file is added.
        const ADD_OUTCOME& outcome = pImage->GetAddOutcome();
        const QString stored = QString::fromStdString(outcome.storedName);
        // A name that differs only in case does not count as renamed: Readme.txt stored as
        // README.TXT gets no note.
        if (stored.compare(QString::fromStdString(outcome.askedName), Qt::CaseInsensitive) != 0)
            renamed << name + " → " + stored;
        // A file stored longer than it was is noted with its new length, say 1000 bytes kept as
        // 1024.
        if (outcome.storedLength != outcome.length)
            padded << name + " → " + stored + ": " + Text(IDS_QXD_ADD_BLOCKS_NOTE).arg(outcome.storedLength);
    }
    // One file refused alone: its message as it always was (a missing one by name).
    if (files.size() == 1 && refused.size() == 1)
        return QFileInfo::exists(files.front()) ? ShowAddError(lastResult) : ShowMessageText(refused.front());
    // When all the files went in under their own names and lengths, the new rows in the list are
    // the whole answer.
    if (refused.isEmpty() && renamed.isEmpty() && padded.isEmpty())
        return;
    QString details;
    const QString text =
        AddSummary(added, static_cast<int>(files.size()), refused, renamed, padded, &details);
    // News about names and lengths alone is shown as information; one refusal makes it a warning.
    ShowMessageText(text, details, !refused.isEmpty());
}

// The letter key works while the button is disabled, so the image and the selection are checked
// here again.
void CQXDEDlg::OnExtract()
{
    if (!m_pList->CurrentImage())
    {
        ShowMessage(IDS_QXD_NO_IMAGE);
        return;
    }
    // The ".." row alone (the row selected when a directory is listed) is nothing to
    // extract: said before any folder is asked for.
    if (!m_pList->HasExtractableSelection())
    {
        ShowMessage(IDS_QXD_NOTHING_SELECTED);
        m_pList->setFocus();
        return;
    }
    QString folder;
    // The chooser or the picker starts at the last folder used; an empty answer means the user
    // cancelled.
    if (m_FolderChooser)
        folder = m_FolderChooser(m_strStoresPath);
    else
    {
        CBrowseForFolder picker(this, m_strStoresPath, Text(IDS_QXD_PICK_FOLDER));
        if (picker.Browse())
            folder = picker.Path();
    }
    if (!folder.isEmpty())
    {
        // Kept before the extraction starts, so the choice is remembered even if nothing could be
        // written.
        m_strStoresPath = folder;
        const std::vector<EXTRACT_RECORD> report = m_pList->ExtractSelected(LocalPath(folder));
        if (!report.empty())
        {
            // One summary of everything: what was written, and what was not and why.
            QString details;
            const QString text = ExtractSummary(report, folder, &details);
            // Files cut short count as trouble beside those that failed; renamed files alone leave
            // the message as information.
            const bool trouble = std::any_of(report.begin(), report.end(),
                                             [](const EXTRACT_RECORD& r) {
                                                 return r.status == EXTRACT_FAILED || r.status == EXTRACT_CUT;
                                             });
            ShowMessageText(text, details, trouble);
        }
    }
    m_pList->setFocus();
}

void CQXDEDlg::OnViewText()
{
    m_pList->ViewSelected(true);
    m_pList->setFocus();
}

void CQXDEDlg::OnViewSprite()
{
    m_pList->ViewSelected(false);
    m_pList->setFocus();
}

void CQXDEDlg::OnAbout()
{
    CQXDEAboutDlg about(this);
    about.exec();
}

// Detects the disk first and changes the list only after that. When detection fails, the outer
// image is opened again and the user stays where he was.
bool CQXDEDlg::OnEnterLogicalDisk(const CATALOGUE_ITEM& item)
{
    CQXDImage* pImage = m_pList->CurrentImage();
    if (!pImage)
        return false;
    // Detection's shared lock cannot be had while this program holds the file for writing.
    pImage->CloseImage();
    // The outer image stays closed while the inner disk is shown; RestoreParent opens it again on
    // the way back.
    IMAGE_INFO info = DetectLogicalDisk(pImage->GetImageInfo(), item);
    if (info.type == IMAGE_FS_ERROR || info.type == IMAGE_FS_UNKNOWN)
    {
        ShowMessage(info.type == IMAGE_FS_ERROR ? IDS_QXD_IMAGE_READ_ERROR : IDS_QXD_UNKNOWN_FS);
        // The image that lists the disk goes on; should its file be gone meanwhile, that
        // is said too.
        if (!pImage->OpenImage())
            ShowMessage(IDS_QXD_IMAGE_READ_ERROR);
        return false;
    }
    m_Info = info;
    // The outer image has to be pushed first, because LoadImage assigns the new one to the same
    // pointer and would destroy it.
    m_pList->PushImage();
    // Only a file-system object that cannot be made fails here; the list has said so.
    const bool loaded = m_pList->LoadImage(m_Info, &item);
    UpdateStatusBar();
    return loaded;
}

// Answers ".." in the root of a disk. With an outer image it goes back to that one; from a top
// image it leaves the window without an image.
void CQXDEDlg::OnLeaveLogicalDisk()
{
    if (!m_pList->PopImage())
    {
        m_pList->UnloadImage();
        ShowNoImage();
        ClearStatusBar();
        return;
    }
    // PopImage has put the outer image in place, so its own record replaces that of the disk just
    // left, and the status bar then shows the right size.
    m_Info = m_pList->CurrentImage()->GetImageInfo();
    m_pList->RestoreParent(m_Info);
    UpdateStatusBar();
}

void CQXDEDlg::EnableAdd(bool enable)
{
    Action(ID_ADD_FILES)->setEnabled(enable);
}

void CQXDEDlg::EnableExtract(bool enable)
{
    Action(ID_EXTRACT)->setEnabled(enable);
}

// Text and sprite view are enabled together, since the list judges by the row's attributes whether
// it is a file.
void CQXDEDlg::EnableView(bool enable)
{
    Action(ID_VIEW_TEXT)->setEnabled(enable);
    Action(ID_VIEW_SPRITE)->setEnabled(enable);
}

// The list does not set the info text without an image, so the window puts its own note there.
void CQXDEDlg::ShowNoImage()
{
    EnableExtract(false);
    EnableView(false);
    EnableAdd(false);
    SetInfoText(Text(IDS_QXD_NO_IMAGE));
}

// The first pane keeps the host file's path even inside a logical disk; the type, size and system
// flag are those of the disk being shown.
void CQXDEDlg::UpdateStatusBar()
{
    const CQXDImage* pImage = m_pList->CurrentImage();
    m_pStatusBar->SetPaneText(0, m_strImagePath);
    m_pStatusBar->SetPaneText(1, pImage ? Text(GetFileSystemNameId(pImage->GetImageInfo().type)) : QString());
    // Bytes become whole kilobytes, rounded down: 819200 shifted right by 10 is 800, and 1500
    // gives 1.
    m_pStatusBar->SetPaneText(2, QString::asprintf(LoadQxdString(IDS_QXD_KILOBYTES).c_str(),
                                                   static_cast<int32_t>(m_Info.length >> 10)));
    m_pStatusBar->SetPaneText(3, m_Info.systemFlag ? Text(IDS_QXD_SYSTEM_DISK) : QString());
    m_pStatusBar->SetPaneText(4, pImage ? QString(pImage->IsReadOnly() ? "R" : "RW") : QString());
}

void CQXDEDlg::ClearStatusBar()
{
    m_pStatusBar->Clear();
}

// The full path is kept apart from the label, which may show it shortened; PathText returns the
// full one.
void CQXDEDlg::SetPathText(const QString& path)
{
    m_strPathText = path;
    ShowElidedPath();
}

void CQXDEDlg::ShowElidedPath()
{
    // The lower limit keeps the width positive while the label has no real size yet.
    const int width = std::max(m_pPath->contentsRect().width() - 4, 10);
    // A path too long loses its end, and the tool tip still shows it whole.
    m_pPath->setText(m_pPath->fontMetrics().elidedText(m_strPathText, Qt::ElideRight, width));
    m_pPath->setToolTip(m_strPathText);
}

void CQXDEDlg::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The text was cut for the old width, so it is cut again from the full path.
    ShowElidedPath();
}

QString CQXDEDlg::PathText() const
{
    return m_strPathText;
}

void CQXDEDlg::SetInfoText(const QString& text)
{
    m_pInfo->setText(text);
}

QString CQXDEDlg::InfoText() const
{
    return m_pInfo->text();
}

// The list asks at each addition and extraction, so a change of the box counts from the next one
// on.
bool CQXDEDlg::UseHeader() const
{
    return m_pUseHeader->isChecked();
}

bool CQXDEDlg::WriteLog() const
{
    return m_pWriteLog->isChecked();
}

// Reads the file before it makes a window, so a file that cannot be read gives false and leaves
// nothing open.
bool CQXDEDlg::ShowText(const std::filesystem::path& textFile, const std::string& title)
{
    QString text;
    if (!CTextViewWnd::ReadUtf16File(textFile, text))
        return false;
    auto* pWindow = new CTextViewWnd(QString::fromStdString(title), text, this, OpenSettings()->fileName());
    // Windows closed and destroyed since are dropped first, so the step counts those still there.
    // With none open the offset is 40, with seven it is 320, and with eight it starts again at 40.
    m_TextWindows.removeAll(nullptr);
    // Beside the main window, each further one a step down and right of the last.
    pWindow->move(frameGeometry().topLeft() +
                  QPoint(40, 40) * static_cast<int>(1 + m_TextWindows.size() % 8));
    m_TextWindows.append(pWindow);
    pWindow->show();
    return true;
}

QList<QWidget*> CQXDEDlg::TextWindows() const
{
    QList<QWidget*> windows;
    // A pointer turns null when its window is destroyed, so the result holds only windows that
    // still exist.
    for (const QPointer<QWidget>& pWindow : m_TextWindows)
        if (pWindow)
            windows.append(pWindow.data());
    return windows;
}

void CQXDEDlg::ShowSprite(const std::string& title, std::vector<uint8_t> data)
{
    // Each view is a window of its own that owns its bytes; any number may be open.
    auto* pWindow = new CSprWnd(this);
    pWindow->setWindowTitle(QString::fromStdString(title));
    pWindow->SetData(std::move(data));
    // Null pointers of destroyed windows are dropped here, so the list does not grow with each
    // view.
    m_SpriteWindows.removeAll(nullptr);
    m_SpriteWindows.append(pWindow);
    pWindow->ShowCentred();
}

QList<QWidget*> CQXDEDlg::SpriteWindows() const
{
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& pWindow : m_SpriteWindows)
        if (pWindow)
            windows.append(pWindow.data());
    return windows;
}

// Accepts a drag with URLs of whatever kind; whether one is a local file is decided at the drop.
void CQXDEDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Opens the first local file and ignores the others, since the window shows one image at a time.
void CQXDEDlg::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
        {
            // Accepted before OpenImage, which may show a box and keep the drop waiting.
            event->acceptProposedAction();
            // A refusal has been said in its box.
            (void)OpenImage(url.toLocalFile());
            return;
        }
}

// Watches two things: the window's first exposure, for the image of the command line, and Enter on
// the controls below the list.
bool CQXDEDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
    {
        // The filter is removed at once, as later expose events must not start the opening again.
        // Returning false lets the window handle the event as usual.
        windowHandle()->removeEventFilter(this);
        QTimer::singleShot(0, this,
                           [this] { OnOpenCommandLine(std::exchange(m_strPendingCommandLine, QString())); });
        return false;
    }
    if (event->type() == QEvent::KeyPress)
    {
        auto* pKey = static_cast<QKeyEvent*>(event);
        if (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter)
        {
            // Activate ignores the -1 that stands for no focused row. Returning true keeps the key
            // from the control that has the focus.
            m_pList->Activate(m_pList->FocusedRow());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
