#include "debugger/DebugAddressDlg.h"

#include "common/TextHelpers.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CDebugAddressDlg::CDebugAddressDlg(uint16_t listingAddress, uint16_t dumpAddress, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("DebugAddressDlg");
    setWindowTitle(QString::fromUtf8("Установка адреса отладки"));

    // One to six octal digits, no more than 177777.
    const QRegularExpression octalWord("[0-7]{1,5}|[01][0-7]{5}");
    auto makeField = [this, &octalWord](uint16_t value, const char* name)
    {
        auto* pField = new QLineEdit(QString::fromStdString(IntToString(value, 8)), this);
        pField->setObjectName(name);
        pField->setValidator(new QRegularExpressionValidator(octalWord, pField));
        pField->setMaxLength(6);
        connect(pField, &QLineEdit::textChanged, this, &CDebugAddressDlg::UpdateOk);
        return pField;
    };
    m_pListing = makeField(listingAddress, "ListingAddress");
    m_pDump = makeField(dumpAddress, "DumpAddress");

    auto* pGroup = new QGroupBox(this);
    auto* pForm = new QFormLayout(pGroup);
    auto* pListingLabel = new QLabel(QString::fromUtf8("&Адрес отладки:"), pGroup);
    pListingLabel->setBuddy(m_pListing);
    auto* pDumpLabel = new QLabel(QString::fromUtf8("Адрес &дампа:"), pGroup);
    pDumpLabel->setBuddy(m_pDump);
    pForm->addRow(pListingLabel, m_pListing);
    pForm->addRow(pDumpLabel, m_pDump);

    m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pButtons->button(QDialogButtonBox::Ok)->setText("OK");
    m_pButtons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
    m_pButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pGroup);
    pLayout->addWidget(m_pButtons);
    setLayout(pLayout);
    m_pListing->selectAll();
    m_pListing->setFocus();
    UpdateOk();
}

void CDebugAddressDlg::UpdateOk()
{
    m_pButtons->button(QDialogButtonBox::Ok)
        ->setEnabled(m_pListing->hasAcceptableInput() && m_pDump->hasAcceptableInput());
}

// Instructions and words lie on even addresses: an odd address typed here
// means the word it falls in, as the dump has always taken it. A listing begun
// at an odd address would read every instruction across two words and show
// branch targets one byte off.
uint16_t CDebugAddressDlg::ListingAddress() const
{
    return static_cast<uint16_t>(ParseOctalWord(m_pListing->text().toStdString()) & 0177776);
}

uint16_t CDebugAddressDlg::DumpAddress() const
{
    return static_cast<uint16_t>(ParseOctalWord(m_pDump->text().toStdString()) & 0177776);
}
