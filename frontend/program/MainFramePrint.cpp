// The main frame's printing and screenshots: the print command with the
// emulator's options, the page set-up, and the screenshot command.
#include "program/MainFrame.h"

#include "base/FrontendStrings.h"
#include "commands/CommandTable.h"
#include "common/MessageBox.h"
#include "dialogs/PrintDlg.h"
#include "print/ListingPages.h"
#include "print/MemorySnapshot.h"
#include "print/PagePrinter.h"
#include "print/ScreenshotFile.h"
#include "settings/Config.h"
#include "view/ScreenWidget.h"

#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStatusBar>

#include <algorithm>

// The title starts as the resource text and lasts until a print dialog is accepted, when
// OnFilePrint replaces it with the user's.
void CMainFrame::BuildPrintCommands()
{
    m_strPrintTitle = QxText(IDS_PRINT_TITLE);
    BindCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
    BindCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    BindCommand(ID_FILE_SCREENSHOT, [this] { static_cast<void>(OnScreenshot()); }); // a failure has its box
}

// Made on first use and then kept, so the print dialog and the page set-up work on one object: a
// page layout set in one is still there when the other opens.
QPrinter& CMainFrame::Printer()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_pPrinter;
}

void CMainFrame::OnFilePrint()
{
    // What is printed is what the machine showed and held when the command
    // came: the pages counted in the dialog are the pages printed, and no
    // frame half drawn is printed.
    CMemorySnapshot memory = CMemorySnapshot::Take(m_Session.Debugger());
    // The deep copy detaches the picture from the widget's buffer, which may be redrawn while the
    // dialog runs its event loop. Without a screen widget the image is null.
    const QImage frame = ScreenWidget() ? ScreenWidget()->CurrentImage().copy() : QImage();
    CListingPages listing(memory);

    PRINT_OPTIONS options;
    options.strTitle = m_strPrintTitle;
    options.bPrintScreen = m_bPrintScreen;
    options.bInverse = m_bPrintInverse;
    options.wStart = m_Session.Debugger().m_wTopAddress;
    options.wEnd = m_Session.Debugger().GetPageEndAddress();
    // Before the listing pane has told its height: one page of it.
    if (options.wEnd == options.wStart)
        options.wEnd = m_Session.Debugger().GetRowAddress(CListingPages::kRowsPerPage);

    // The callback holds the listing by reference, so the listing has to be declared before the
    // dialog and outlive it.
    CPrintDlg dialog(
        &Printer(), options,
        [&listing](uint16_t start, uint16_t end) { return listing.CountPages(start, end); }, DialogParent());
    if (dialog.exec() != QDialog::Accepted)
    {
        FocusMainWindow();
        return;
    }
    // The title and the two flags are remembered for the next print, and only after acceptance.
    // The address range is not: each print proposes it afresh from the debugger.
    options = dialog.Options();
    m_strPrintTitle = options.strTitle;
    m_bPrintScreen = options.bPrintScreen;
    m_bPrintInverse = options.bInverse;
    static_cast<void>(PrintPages(Printer(), options, memory, frame)); // a failure has its box
    FocusMainWindow();
}

bool CMainFrame::PrintPages(QPrinter& printer, const PRINT_OPTIONS& options, CMachineReader& memory,
                            const QImage& frame)
{
    PRINT_JOB job;
    job.strTitle = options.strTitle;
    job.bScreen = options.bPrintScreen;
    job.bInverse = options.bInverse;
    job.screen = frame;
    job.wStart = options.wStart;
    job.wEnd = options.wEnd;
    CPagePrinter pages(job, &memory);
    // A listing of all memory is some hundred pages.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The cursor is restored before the result is looked at, so both outcomes undo the override
    // and the error box does not appear under a wait cursor.
    const bool bPrinted = pages.Print(printer);
    QGuiApplication::restoreOverrideCursor();
    if (bPrinted)
        return true;
    // A printer that writes to a file is named by that file, otherwise by its printer name.
    const QString where =
        printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    // Both values go into one arg call, so a title such as "Disk %2" is printed as typed and its
    // %2 is not taken for the place of the printer's name.
    QxMessageBox(QString::fromUtf8("Не удалось напечатать \"%1\" (%2).")
                     .arg(options.strTitle, QDir::toNativeSeparators(where))
                     .toStdString(),
                 MB_OK | MB_ICONERROR);
    return false;
}

void CMainFrame::OnFilePrintSetup()
{
    QPageSetupDialog dialog(&Printer(), DialogParent());
    dialog.exec();
    FocusMainWindow();
}

bool CMainFrame::OnScreenshot()
{
    if (!ScreenWidget())
        return false;
    // One scaled picture serves the clipboard and the file. The clipboard gets it first, so it can
    // still be pasted when saving fails.
    const QImage picture = CScreenshotFile::Scale(ScreenWidget()->CurrentImage());
    if (QClipboard* pClipboard = QGuiApplication::clipboard())
        pClipboard->setImage(picture);
    int32_t number = g_Config.m_nScreenshotNumber;
    const CScreenshotFile::RESULT result =
        CScreenshotFile::Save(picture, QString::fromStdString(g_Config.m_strScreenshotsDir), number);
    // Stored before the result is checked, so the number left by Save is kept after a failure too.
    g_Config.m_nScreenshotNumber = number;
    const QString path = QDir::toNativeSeparators(result.strPath);
    if (!result.bSaved)
    {
        QxMessageBox(QString::fromUtf8("Не удалось сохранить снимок экрана в файл \"%1\": %2.")
                         .arg(path, result.strError)
                         .toStdString(),
                     MB_OK | MB_ICONERROR);
        return false;
    }
    ShowStatusMessage(CScreenshotFile::SavedWords(), path, kStatusMessageMs);
    return true;
}
