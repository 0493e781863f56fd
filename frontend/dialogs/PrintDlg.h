#pragma once
// The print dialog: the desktop's print dialog with a page of the emulator's
// options — the title printed in the header, the screen or a listing of an
// address range, the screen inverted or not — and the number of pages that
// will be printed, counted again whenever the range changes. A listing's
// range runs forward: an end below the start is refused at OK.
#include <QPrintDialog>

#include <cstdint>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

struct PRINT_OPTIONS
{
    QString strTitle;
    bool bPrintScreen = true;
    bool bInverse = true;
    uint16_t wStart = 0;
    uint16_t wEnd = 0; // the listing stops before it
};

class CPrintDlg : public QPrintDialog
{
    Q_OBJECT
public:
    // countPages: the pages a listing of a range fills (at least 1); empty: 1.
    CPrintDlg(QPrinter* pPrinter, const PRINT_OPTIONS& options,
              std::function<int(uint16_t start, uint16_t end)> countPages, QWidget* parent = nullptr);

    // The options as the controls hold them.
    PRINT_OPTIONS Options() const;
    // OK: refused, with a box that says why, while a listing's end address
    // lies below its start; the dialog then stays open on the end address.
    void accept() override;
    static QString BackwardsRangeText(uint16_t start, uint16_t end);
    // The pages the present options print.
    int PageCount() const { return m_nPages; }

    // The controls, for tests.
    QLineEdit* TitleEdit() const { return m_pTitle; }
    QLineEdit* StartEdit() const { return m_pStart; }
    QLineEdit* EndEdit() const { return m_pEnd; }
    QRadioButton* ScreenButton() const { return m_pScreen; }
    QRadioButton* ListingButton() const { return m_pListing; }
    QCheckBox* InverseBox() const { return m_pInverse; }
    QLabel* PagesLabel() const { return m_pPages; }
    QWidget* OptionsPage() const { return m_pPage; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateControls();
    void CountPages();

    std::function<int(uint16_t, uint16_t)> m_CountPages;
    QWidget* m_pPage = nullptr;
    QLineEdit* m_pTitle = nullptr;
    QRadioButton* m_pScreen = nullptr;
    QRadioButton* m_pListing = nullptr;
    QCheckBox* m_pInverse = nullptr;
    QLineEdit* m_pStart = nullptr;
    QLineEdit* m_pEnd = nullptr;
    QLabel* m_pPages = nullptr;
    int m_nPages = 1;
    bool m_bShown = false;
};
