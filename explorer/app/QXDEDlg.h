#pragma once
// The explorer's main window: the catalogue browser with the path above it and the
// free-space line below, the two extraction options, the toolbar and the five-pane
// status bar. It opens images (file dialog, command line, a file dropped beside the
// list), enters and leaves logical disks for the browser, adds host files (file dialog,
// files dropped on the list), extracts and views the chosen entries, and remembers the
// three folders the user last worked in.
#include "qxfs/ImageRecords.h"
#include "qxfs/ImageViewer.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <vector>

class CDlgStatusBar;
class CDlgToolBar;
class CMyListCtrl;
class CQXDImage;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSettings;

class CQXDEDlg : public QMainWindow, public IImageViewer
{
    Q_OBJECT
public:
    // Command ids; their strings are the tool tips.
    enum : int
    {
        ID_OPEN_IMAGE = 32775,
        ID_ADD_FILES = 32776,
        ID_EXTRACT = 32777,
        ID_VIEW_TEXT = 32778,
        ID_VIEW_SPRITE = 32779,
        ID_ABOUT = 32780,
    };

    // settingsFile: where the folders and window places live; empty: the user's
    // settings folder.
    explicit CQXDEDlg(const QString& settingsFile = QString(), QWidget* parent = nullptr);
    ~CQXDEDlg() override;

    // The arguments after the program's own name, as one command line.
    static QString CommandLineOf(const QStringList& arguments);
    // White space off both ends, then double quotes off both ends.
    static QString TrimCommandLine(const QString& commandLine);
    // The message of an add result; empty for success and unknown codes.
    static QString AddErrorText(int code);
    // The summary of an extraction into the folder: what was written, cut, renamed, what
    // failed and why. `details` gets the full list, one line per entry.
    static QString ExtractSummary(const std::vector<EXTRACT_RECORD>& report, const QString& folder,
                                  QString* details = nullptr);
    // Why a PC file or folder could not be made, from the system's error.
    static QString HostReason(int hostErrno);
    // Why the image's last operation failed: its last error, and for a PC file it could
    // not make the file and the system's error.
    static QString ImageReason(const CQXDImage& image);
    // A text's next section: its title, its first lines and how many more there are (the
    // whole list goes under the box's details).
    static constexpr int kSectionLines = 10;
    static void AppendSection(QString& text, int titleId, const QStringList& lines);
    // The summary of an add of several files: how many were added, which were refused
    // and why, which were stored under another name or padded to whole blocks.
    static QString AddSummary(int added, int total, const QStringList& refused, const QStringList& renamed,
                              const QStringList& padded, QString* details = nullptr);
    // Qt's own texts (file dialogs, buttons) in Russian, where the system has them.
    [[nodiscard]] static bool InstallQtTranslations(QObject* owner);

    // Opens the image named by a candidate path (trimmed first). An unreadable or
    // unknown image is refused with a message and the current one stays.
    [[nodiscard]] bool OpenImage(const QString& candidate);
    void OnOpenCommandLine(const QString& commandLine);
    // Opens the command line's image once the window is on the screen, so that a message
    // about it stands over the window.
    void OpenCommandLineWhenShown(const QString& commandLine);
    void OnOpenImage();
    void AddFiles();
    void OnAddDroppedFiles(const QStringList& files);
    void OnExtract();
    void OnViewText();
    void OnViewSprite();
    void OnAbout();
    // The browser's requests. Entering is true when the logical disk was loaded.
    [[nodiscard]] bool OnEnterLogicalDisk(const CATALOGUE_ITEM& item);
    void OnLeaveLogicalDisk();

    void ShowAddError(int code);
    // Adds the files in turn, each whatever became of the ones before; then one message
    // naming every file refused (and why) and every one stored under another name.
    void AddPaths(const QStringList& files, bool rememberFolder);
    bool AskQuestion(const QString& text);
    void ShowMessage(int id);
    void ShowMessageText(const QString& text, const QString& details = QString(), bool warning = true);
    // One message naming every entry that could not be shown, and why.
    void ShowViewFailures(const QStringList& failures);
    // A catalogue read that stopped short: the image and the reason.
    void ShowCatalogueTrouble(const CQXDImage& image);
    void ShowOutOfMemory();
    void EnableAdd(bool enable);
    void EnableExtract(bool enable);
    void EnableView(bool enable);
    void ShowNoImage();
    void UpdateStatusBar();
    void ClearStatusBar();
    void SetPathText(const QString& path);
    void SetInfoText(const QString& text);
    bool UseHeader() const;
    bool WriteLog() const;

    // IImageViewer: the built-in text window, the sprite viewer.
    [[nodiscard]] bool ShowText(const std::filesystem::path& textFile, const std::string& title) override;
    void ShowSprite(const std::string& title, std::vector<uint8_t> data) override;

    CMyListCtrl* List() const { return m_pList; }
    CDlgToolBar* ToolBar() const { return m_pToolBar; }
    CDlgStatusBar* StatusBar() const { return m_pStatusBar; }
    QAction* Action(int id) const;
    const QString& ImagePath() const { return m_strImagePath; }
    const IMAGE_INFO& ImageInfo() const { return m_Info; }
    const QString& ImagesPath() const { return m_strImagesPath; }
    const QString& StoresPath() const { return m_strStoresPath; }
    const QString& LoadPath() const { return m_strLoadPath; }
    QString PathText() const;
    QString InfoText() const;
    QCheckBox* HeaderCheckBox() const { return m_pUseHeader; }
    QCheckBox* LogCheckBox() const { return m_pWriteLog; }
    // The text windows open now.
    QList<QWidget*> TextWindows() const;
    QList<QWidget*> SpriteWindows() const;

    // Stand-ins for the modal choosers and message boxes (tests drive the commands
    // through them). Empty: the real dialogs.
    std::function<void(const QString& text, const QString& details)> m_MessageHook;
    std::function<bool(const QString&)> m_QuestionHook;
    std::function<QString(const QString& start)> m_OpenChooser;
    std::function<QStringList(const QString& start)> m_AddChooser;
    std::function<QString(const QString& start)> m_FolderChooser;

    void LoadSettings();
    void SaveSettings();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QSettings> OpenSettings() const;
    void ShowElidedPath();

    QString m_strSettingsFile;
    CDlgToolBar* m_pToolBar = nullptr;
    CDlgStatusBar* m_pStatusBar = nullptr;
    CMyListCtrl* m_pList = nullptr;
    QLabel* m_pPath = nullptr;
    QLabel* m_pInfo = nullptr;
    QCheckBox* m_pUseHeader = nullptr;
    QCheckBox* m_pWriteLog = nullptr;
    QPushButton* m_pClose = nullptr;
    QString m_strPathText = "/";
    QString m_strImagesPath;
    QString m_strStoresPath;
    QString m_strLoadPath;
    QString m_strImagePath;
    IMAGE_INFO m_Info;
    QList<QPointer<QWidget>> m_TextWindows;
    QList<QPointer<QWidget>> m_SpriteWindows;
    bool m_bSaveFolders = true; // Esc ends the program without keeping the folders
    QString m_strPendingCommandLine;
};
