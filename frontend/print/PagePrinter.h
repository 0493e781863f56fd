#pragma once
// The printed pages: either the screen (one page, the frame in a 4:3 box in the
// middle of the page, optionally inverted) or a disassembly listing of an
// address range, 60 instructions a page; every page with a header line (the
// program's name on the left, the title on the right) and a black footer with
// the page number. The page is laid out in 66 lines of the printable height.
#include "print/ListingPages.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

class CMachineReader;
class QPainter;
class QPrinter;
class QRect;

struct PRINT_JOB
{
    QString strTitle;
    bool bScreen = true;
    bool bInverse = true;
    QImage screen; // the frame, for a screen page
    uint16_t wStart = 0;
    uint16_t wEnd = 0; // the listing stops before it
};

class CPagePrinter
{
public:
    // pMachine: what the listing is read from (not owned; unused for a screen page).
    CPagePrinter(PRINT_JOB job, CMachineReader* pMachine);

    int PageCount();
    // Prints the pages the printer asks for (all, or its page range; last page
    // first when it says so; as many copies as it wants when it cannot make
    // them itself) under the title as the document name. False, the job
    // aborted, when it could not start or a page could not be ended.
    [[nodiscard]] bool Print(QPrinter& printer);
    // One page into the painter; page: the printable area (device pixels).
    // The listing goes on from the cursor.
    void PrintPage(QPainter& painter, const QRect& page, int nPage, int nLast, CListingPages::CURSOR& cursor);

private:
    CListingPages* Listing();

    PRINT_JOB m_Job;
    CMachineReader* m_pMachine;
    std::unique_ptr<CListingPages> m_pListing;
};
