/*
 * Prints either one screen picture or a listing of machine memory, with a header and footer on
 * each page. Print fixes the page count first, because every footer shows it, then draws the pages
 * in order with one cursor that carries the listing position from page to page. All positions
 * derive from the page size, taken as 66 lines by 8 columns, so the layout fits any paper and
 * resolution.
 */
#include "app/PagePrinter.h"

#include "app/FrontendStrings.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QRect>

#include <algorithm>
#include <memory>

CPagePrinter::CPagePrinter(PRINT_JOB job, CMachineReader* pMachine)
    : m_Job(std::move(job)), m_pMachine(pMachine)
{
}

// Without a machine the job still counts as one page, which then carries only the header and
// footer.
int CPagePrinter::PageCount()
{
    if (m_Job.bScreen || !m_pMachine)
        return 1;
    return CListingPages(*m_pMachine).CountPages(m_Job.wStart, m_Job.wEnd);
}

bool CPagePrinter::Print(QPrinter& printer)
{
    const int last = PageCount();
    printer.setDocName(m_Job.strTitle);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Only the size is used: the painter's origin already lies at the corner of the printable
    // area.
    const QRect page(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    CListingPages::CURSOR cursor;
    cursor.address = m_Job.wStart;
    for (int n = 1; n <= last; n++)
    {
        // begin() has opened the first page, so newPage is called from the second on.
        if (n > 1 && !printer.newPage())
        {
            printer.abort();
            painter.end();
            return false;
        }
        PrintPage(painter, page, n, last, cursor);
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
    // 300 dpi gives 5 dots and 72 dpi gives 1. The lower bound keeps the width from reaching 0,
    // which Qt treats as a cosmetic pen.
    pen.setWidth(std::max(1, dpi * 10 / 600));
    painter.setPen(pen);
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    // Five sixths of the line height leave a gap between rows. A font needs a pixel size above 0,
    // hence the lower bound for tiny pages.
    font.setPixelSize(std::max(1, line * 5 / 6));
    painter.setFont(font);
    const int textFlags = Qt::AlignTop | Qt::TextExpandTabs | Qt::TextSingleLine;

    if (m_Job.bScreen)
    {
        // The picture is centred at 4:3, half as wide as the shorter side: a page of 4800 by 6600
        // gives 2400 by 1800 at (1200, 2400).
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
        const std::vector<LISTING_ROW> rows = CListingPages(*m_pMachine).NextPage(cursor, m_Job.wEnd);
        for (size_t i = 0; i < rows.size(); i++)
        {
            const LISTING_ROW& row = rows[i];
            // Multiplying before dividing stops rounding from adding up down the page: with H =
            // 7000, row 59 starts at 6575, while 62 times the rounded line height would give 6572.
            const int top = (3 + static_cast<int>(i)) * H / 66;
            auto cell = [&](int k, const std::string& text)
            {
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
    // The text is a printf format that takes exactly two ints, page and total.
    painter.drawText(footer, Qt::AlignRight | textFlags,
                     QString::asprintf(QxText(IDS_PRINT_PAGE).toUtf8().constData(), nPage, nLast));

    painter.restore();
}
