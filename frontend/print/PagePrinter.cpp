/*
 * Lays out and prints a job's pages, either one screen picture or a disassembly listing. Print
 * first walks the listing to count its pages, then walks it again to note the cursor each page
 * starts from. From the printer's range, order and copy settings it builds a flat sequence of page
 * numbers, and PrintPage draws each entry from its noted cursor. The machine reader has to give
 * the same words throughout, or the count, the starts and the drawn rows would disagree.
 */
#include "print/PagePrinter.h"

#include "base/FrontendStrings.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QRect>

#include <algorithm>
#include <memory>
#include <vector>

CPagePrinter::CPagePrinter(PRINT_JOB job, CMachineReader* pMachine)
    : m_Job(std::move(job)), m_pMachine(pMachine)
{
}

// Makes the listing on first use and keeps it; null when the job has no machine reader, which
// PageCount and Print check for.
CListingPages* CPagePrinter::Listing()
{
    if (!m_pListing && m_pMachine)
        m_pListing = std::make_unique<CListingPages>(*m_pMachine);
    return m_pListing.get();
}

int CPagePrinter::PageCount()
{
    if (m_Job.bScreen || !Listing())
        return 1;
    return Listing()->CountPages(m_Job.wStart, m_Job.wEnd);
}

bool CPagePrinter::Print(QPrinter& printer)
{
    const int last = PageCount();
    // Where each page of the listing starts, so that pages can be printed in
    // any order and more than once.
    std::vector<CListingPages::CURSOR> starts;
    CListingPages::CURSOR cursor;
    cursor.address = m_Job.wStart;
    for (int n = 1; n <= last; n++)
    {
        // Stored before NextPage moves the cursor on, so starts[n - 1] belongs to page n. The rows
        // themselves are dropped here and read again when the page is drawn.
        starts.push_back(cursor);
        if (!m_Job.bScreen && Listing())
            Listing()->NextPage(cursor, m_Job.wEnd);
    }
    int from = 1;
    int to = last;
    // A first or last page of 0 means that none was set. The range is cut to the pages there are:
    // 3 to 10 of 5 pages prints 3 to 5.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
    {
        from = std::max(from, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : last);
    }
    std::vector<int> order;
    for (int n = from; n <= to; n++)
        order.push_back(n);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(order.begin(), order.end());
    // A printer that makes the copies itself gets each page once, or the copies would be
    // multiplied.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    std::vector<int> sequence;
    // Two copies of pages 1 and 2 come out as 1 2 1 2 when collated, else as 1 1 2 2.
    if (printer.collateCopies())
        for (int c = 0; c < copies; c++)
            sequence.insert(sequence.end(), order.begin(), order.end());
    else
        for (int n : order)
            sequence.insert(sequence.end(), static_cast<size_t>(copies), n);
    // A range wholly past the last page leaves nothing to print; that counts as success, and no
    // document is started.
    if (sequence.empty())
        return true;

    printer.setDocName(m_Job.strTitle);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Only the size is taken: outside full-page mode the painter's origin is already the corner of
    // the printable area.
    const QRect page(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    for (size_t i = 0; i < sequence.size(); i++)
    {
        if (i > 0 && !printer.newPage())
        {
            printer.abort();
            painter.end();
            return false;
        }
        // A copy, because PrintPage moves the cursor and the same page may come up again in the
        // sequence.
        CListingPages::CURSOR at = starts[static_cast<size_t>(sequence[i] - 1)];
        PrintPage(painter, page, sequence[i], last, at);
    }
    return painter.end();
}

void CPagePrinter::PrintPage(QPainter& painter, const QRect& page, int nPage, int nLast,
                             CListingPages::CURSOR& cursor)
{
    const int W = page.width();
    const int H = page.height();
    const int line = H / 66;
    const int column = W / 8;
    painter.save();

    // The rules are 10 dots wide on a 600 dpi printer, as thin on any other.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 600;
    QPen pen(Qt::black);
    pen.setWidth(std::max(1, dpi * 10 / 600));
    painter.setPen(pen);
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    // At least 1, as Qt refuses a pixel size of 0.
    font.setPixelSize(std::max(1, line * 5 / 6));
    painter.setFont(font);
    const int textFlags = Qt::AlignTop | Qt::TextExpandTabs | Qt::TextSingleLine;

    if (m_Job.bScreen)
    {
        // The box is half the shorter side wide. A page of 4800 by 6600 gives 2400 by 1800, placed
        // at 1200, 2400.
        const int s = std::min(W, H);
        const int w = s / 2;
        const int h = 3 * w / 4;
        QImage picture = m_Job.screen.convertToFormat(QImage::Format_RGB32);
        // Laid over the white page by exclusive or: every colour turns into its
        // opposite, the screen's black into the paper's white.
        if (m_Job.bInverse)
            picture.invertPixels();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // A PDF would otherwise carry the dots as JPEG, which smears the
        // screen's flat colours.
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        if (!picture.isNull())
            painter.drawImage(QRect((W - w) / 2, (H - h) / 2, w, h), picture);
    }
    else if (m_pMachine)
    {
        const std::vector<PRINTED_ROW> rows = Listing()->NextPage(cursor, m_Job.wEnd);
        for (size_t i = 0; i < rows.size(); i++)
        {
            const PRINTED_ROW& row = rows[i];
            // Multiplied before dividing, so that rounding does not add up down the page. With H =
            // 1000 the last row starts at 939, where 62 lines of 15 would give 930.
            const int top = (3 + static_cast<int>(i)) * H / 66;
            auto cell = [&](int k, const std::string& text)
            {
                // Each cell reaches to the right edge of the page, so a long text runs on past its
                // column instead of being cut there.
                painter.drawText(QRect(k * column, top, W - k * column, line), Qt::AlignLeft | textFlags,
                                 QString::fromStdString(text));
            };
            cell(1, CListingPages::FormatAddress(row.address));
            cell(2, row.mnemonic);
            cell(3, row.arguments);
            cell(5, CListingPages::FormatWords(row.words, row.count));
        }
    }

    // Header and footer.
    painter.drawLine(0, 3 * H / 66 - line / 2, W, 3 * H / 66 - line / 2);
    painter.drawLine(0, 63 * H / 66 + line / 2, W, 63 * H / 66 + line / 2);
    const QRect header(0, line, W, line);
    painter.drawText(header, Qt::AlignLeft | textFlags, QxText(IDS_ABOUT_TITLE));
    painter.drawText(header, Qt::AlignRight | textFlags, m_Job.strTitle);
    const QRect footer(0, 64 * H / 66, W, line);
    painter.fillRect(footer, Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(footer, Qt::AlignRight | textFlags,
                     QString::asprintf(QxText(IDS_PRINT_PAGE).toUtf8().constData(), nPage, nLast));

    painter.restore();
}
