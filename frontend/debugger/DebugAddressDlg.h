#pragma once
// "Установка адреса отладки": the listing's top address and the dump's
// address, typed in octal. The fields take octal digits only, up to 177777;
// OK applies both at once. Both addresses are given even: an odd one is
// rounded down to the word it falls in.
#include <QDialog>

#include <cstdint>

class QDialogButtonBox;
class QLineEdit;

class CDebugAddressDlg : public QDialog
{
    Q_OBJECT
public:
    CDebugAddressDlg(uint16_t listingAddress, uint16_t dumpAddress, QWidget* parent = nullptr);

    uint16_t ListingAddress() const;
    uint16_t DumpAddress() const;
    QLineEdit* ListingField() const { return m_pListing; }
    QLineEdit* DumpField() const { return m_pDump; }
    QDialogButtonBox* Buttons() const { return m_pButtons; }

private:
    void UpdateOk();

    QLineEdit* m_pListing = nullptr;
    QLineEdit* m_pDump = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;
};
