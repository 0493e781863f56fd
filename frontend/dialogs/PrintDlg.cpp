/*
 * Adds a page of options to the desktop's print dialog and keeps its page count in step with the
 * controls. The constructor fills the controls before it connects their signals, then calls
 * UpdateControls once, which enables what applies and goes on to CountPages. Later edits of an
 * address call CountPages directly. At OK, accept checks a listing's range before the base dialog
 * goes on, and Options reads the controls back.
 */
#include "dialogs/PrintDlg.h"

#include "common/MessageBox.h"
#include "common/TextHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
QString Octal(uint16_t value)
{
    return QString::fromStdString(FormatOctalWord(value));
}

uint16_t ParseOctal(const QLineEdit* pEdit)
{
    return ParseOctalWord(pEdit->text().toStdString());
}

// Where the listing begins: an odd start means the word it falls in, as the
// listing itself takes it.
uint16_t ListingStart(const QLineEdit* pEdit)
{
    // Clears the lowest bit: 1001 octal becomes 1000, so a range typed as 1001 to 1000 counts as
    // 1000 to 1000 and passes the check in accept.
    return static_cast<uint16_t>(ParseOctal(pEdit) & 0177776);
}
} // namespace

CPrintDlg::CPrintDlg(QPrinter* pPrinter, const PRINT_OPTIONS& options,
                     std::function<int(uint16_t, uint16_t)> countPages, QWidget* parent)
    : QPrintDialog(pPrinter, parent), m_CountPages(std::move(countPages))
{
    setObjectName("PrintDialog");
    setWindowTitle(QString::fromUtf8("Печать эмулятора QX"));
    setOption(QAbstractPrintDialog::PrintSelection, false);
    setOption(QAbstractPrintDialog::PrintPageRange, true);
    setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    setOption(QAbstractPrintDialog::PrintToFile, true);
    setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    // Sets the copies back to one, whatever count the printer object came with.
    pPrinter->setCopyCount(1);

    // Made without a parent, since setOptionTabs below passes its ownership to the dialog.
    m_pPage = new QWidget;
    m_pPage->setObjectName("EmulatorOptions");
    // Serves as the caption of the tab that holds the page.
    m_pPage->setWindowTitle(QString::fromUtf8("Опции эмулятора"));
    auto* pGrid = new QGridLayout;

    m_pTitle = new QLineEdit(m_pPage);
    m_pTitle->setObjectName("Title");
    m_pTitle->setMaxLength(200);
    auto* pTitleLabel = new QLabel(QString::fromUtf8("Строка &заголовка"), m_pPage);
    pTitleLabel->setBuddy(m_pTitle);
    pGrid->addWidget(pTitleLabel, 0, 0);
    pGrid->addWidget(m_pTitle, 0, 1, 1, 4);

    m_pScreen = new QRadioButton(QString::fromUtf8("Печать &экрана"), m_pPage);
    m_pScreen->setObjectName("PrintScreen");
    m_pInverse = new QCheckBox(QString::fromUtf8("&Инверсно"), m_pPage);
    m_pInverse->setObjectName("Inverse");
    pGrid->addWidget(m_pScreen, 1, 0);
    pGrid->addWidget(m_pInverse, 1, 1);

    m_pListing = new QRadioButton(QString::fromUtf8("Печать &листинга с адреса"), m_pPage);
    m_pListing->setObjectName("PrintListing");
    auto* pGroup = new QButtonGroup(this);
    pGroup->addButton(m_pScreen);
    pGroup->addButton(m_pListing);
    // Six octal digits at most, and no more than 0177777.
    auto* pValidator =
        new QRegularExpressionValidator(QRegularExpression("[0-7]{0,5}|[01][0-7]{5}|0[01][0-7]{5}"), this);
    m_pStart = new QLineEdit(m_pPage);
    m_pStart->setObjectName("StartAddress");
    m_pEnd = new QLineEdit(m_pPage);
    m_pEnd->setObjectName("EndAddress");
    for (QLineEdit* pEdit : {m_pStart, m_pEnd})
    {
        pEdit->setValidator(pValidator);
        // Seven characters leave room for a leading zero: 177777 and 0177777 both pass the
        // validator, 200000 does not.
        pEdit->setMaxLength(7);
        pEdit->setFixedWidth(pEdit->fontMetrics().horizontalAdvance("0000000") + 16);
    }
    auto* pTo = new QLabel(QString::fromUtf8("&по"), m_pPage);
    pTo->setBuddy(m_pEnd);
    pGrid->addWidget(m_pListing, 2, 0);
    pGrid->addWidget(m_pStart, 2, 1);
    pGrid->addWidget(pTo, 2, 2);
    pGrid->addWidget(m_pEnd, 2, 3);
    pGrid->setColumnStretch(4, 1);

    m_pPages = new QLabel(m_pPage);
    m_pPages->setObjectName("Pages");
    pGrid->addWidget(new QLabel(QString::fromUtf8("Страниц"), m_pPage), 3, 0);
    pGrid->addWidget(m_pPages, 3, 1);

    auto* pLayout = new QVBoxLayout(m_pPage);
    pLayout->addLayout(pGrid);
    pLayout->addStretch(1);
    setOptionTabs({m_pPage});

    m_pTitle->setText(options.strTitle);
    m_pScreen->setChecked(options.bPrintScreen);
    // Set as well, because a screen button left unchecked does not check this one.
    m_pListing->setChecked(!options.bPrintScreen);
    m_pInverse->setChecked(options.bInverse);
    m_pStart->setText(Octal(options.wStart));
    m_pEnd->setText(Octal(options.wEnd));

    // The group unchecks one button when the other is checked, so this one signal covers a change
    // in both directions.
    connect(m_pScreen, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(m_pStart, &QLineEdit::textChanged, this, [this] { CountPages(); });
    connect(m_pEnd, &QLineEdit::textChanged, this, [this] { CountPages(); });
    UpdateControls();
}

// The start comes back as typed, even when odd; the rounding in accept is for its comparison only.
PRINT_OPTIONS CPrintDlg::Options() const
{
    PRINT_OPTIONS options;
    options.strTitle = m_pTitle->text();
    options.bPrintScreen = m_pScreen->isChecked();
    options.bInverse = m_pInverse->isChecked();
    options.wStart = ParseOctal(m_pStart);
    options.wEnd = ParseOctal(m_pEnd);
    return options;
}

// The text names the end before the start, hence the turned order of the arguments.
QString CPrintDlg::BackwardsRangeText(uint16_t start, uint16_t end)
{
    return QString::fromUtf8("Листинг не напечатан: адрес конца %1 меньше адреса начала %2.\n"
                             "Листинг печатается с адреса начала до адреса конца (не включая его); "
                             "задайте конец не меньше начала.")
        .arg(Octal(end), Octal(start));
}

void CPrintDlg::accept()
{
    // A range given backwards would print the one instruction at its start
    // (a listing always holds its first row) as if that were the listing asked
    // for; the dialog stays open on the end address instead.
    if (m_pListing->isChecked())
    {
        const uint16_t start = ListingStart(m_pStart);
        const uint16_t end = ParseOctal(m_pEnd);
        // Equal addresses pass. A start of 2000 with an end of 1000 is refused, and the return
        // skips the base accept, which would close the dialog.
        if (end < start)
        {
            QxMessageBox(BackwardsRangeText(start, end).toStdString(), MB_OK | MB_ICONWARNING);
            m_pEnd->setFocus();
            m_pEnd->selectAll();
            return;
        }
    }
    // Reached for the screen whatever the two addresses hold, as they play no part there.
    QPrintDialog::accept();
}

void CPrintDlg::UpdateControls()
{
    const bool screen = m_pScreen->isChecked();
    // Disabling leaves the values in the controls, so they are there again when the user switches
    // back.
    m_pInverse->setEnabled(screen);
    m_pStart->setEnabled(!screen);
    m_pEnd->setEnabled(!screen);
    CountPages();
}

void CPrintDlg::CountPages()
{
    // One page stands for the screen, and for a listing when no counter was given. A counter's
    // answer below 1 is raised to 1, so the range set below is never empty.
    m_nPages = 1;
    if (!m_pScreen->isChecked() && m_CountPages)
        m_nPages = std::max(1, m_CountPages(ParseOctal(m_pStart), ParseOctal(m_pEnd)));
    m_pPages->setNum(m_nPages);
    // Bounds the page range that the desktop dialog offers, so it has to follow each new count.
    setMinMax(1, m_nPages);
}

void CPrintDlg::showEvent(QShowEvent* event)
{
    QPrintDialog::showEvent(event);
    // Later shows leave the options and the chosen tab as the user had them.
    if (m_bShown)
        return;
    m_bShown = true;
    // The emulator's options are what this dialog is opened for: the desktop
    // dialog's options are opened on them at once.
    const QString expand = QCoreApplication::translate("QPrintDialog", "&Options >>");
    // The button is known only by its text, looked up in the toolkit's own translation. If none
    // reads so, nothing is clicked and the tab is still chosen below.
    for (QPushButton* pButton : findChildren<QPushButton*>())
        if (pButton->text() == expand)
        {
            pButton->click();
            break;
        }
    // Among the dialog's tab widgets, the right one is the one that holds the page; indexOf gives
    // -1 for the others.
    for (QTabWidget* pTabs : findChildren<QTabWidget*>())
        if (pTabs->indexOf(m_pPage) >= 0)
            pTabs->setCurrentWidget(m_pPage);
}
