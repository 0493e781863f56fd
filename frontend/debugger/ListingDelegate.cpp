/*
 * Paints the listing's cells straight from the model's row records, since the colours and markers
 * are not part of the texts that data() returns. The background comes first, then the column
 * decides between markers, a single elided text and placed runs of several colours. The view
 * shares one painter among its cells, so its state is saved on entry and restored on both ways
 * out.
 */
#include "debugger/ListingDelegate.h"

#include "debugger/DebuggerIcons.h"
#include "debugger/ListingModel.h"
#include "qxdebug/Disassembler.h"

#include <QPainter>

namespace
{
QColor HlcColour(int colour)
{
    // A colour number outside 0 to 5 falls back to entry 0, which keeps the index within the
    // table.
    return QColor::fromRgb(g_HlcColors[colour >= 0 && colour < 6 ? colour : 0]);
}

// The selection shows as a light tint, so that the fixed colours of the
// texts stay readable on it.
QColor RowBackground(const QStyleOptionViewItem& option)
{
    const QColor base = option.palette.color(QPalette::Base);
    if (!(option.state & QStyle::State_Selected))
        return base;
    const QPalette::ColorGroup group =
        (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = option.palette.color(group, QPalette::Highlight);
    // The share of the highlight in the mix: a channel of 1.0 in the base and 0.2 in the highlight
    // becomes 0.72 in an active window and 0.84 in an inactive one.
    const qreal k = group == QPalette::Active ? 0.35 : 0.2;
    return QColor::fromRgbF(base.redF() + (highlight.redF() - base.redF()) * k,
                            base.greenF() + (highlight.greenF() - base.greenF()) * k,
                            base.blueF() + (highlight.blueF() - base.blueF()) * k);
}

void DrawElided(QPainter* painter, const QRect& rect, const std::string& text, int colour)
{
    const QString s = QString::fromStdString(text);
    // The text is measured in the painter's current font, so paint must set the font before it
    // calls this.
    const QString shown = painter->fontMetrics().elidedText(s, Qt::ElideRight, rect.width());
    painter->setPen(HlcColour(colour));
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
} // namespace

CListingDelegate::CListingDelegate(CListingModel* pModel, QObject* parent)
    : QStyledItemDelegate(parent), m_pModel(pModel)
{
}

void CListingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    painter->save();
    painter->fillRect(option.rect, RowBackground(option));
    const LISTING_ROW& row = m_pModel->Row(index.row());
    // A row without a valid record still gets its background, and with it the selection tint.
    if (!row.valid)
    {
        painter->restore();
        return;
    }
    painter->setFont(option.font);
    const QRect text = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    switch (index.column())
    {
    case CListingModel::COLUMN_MARKERS:
    {
        // Centres the marker: a column 22 pixels wide leaves (22 - 16) / 2 = 3 on the left.
        const QPoint at(option.rect.left() + (option.rect.width() - kIconSize) / 2,
                        option.rect.top() + (option.rect.height() - kIconSize) / 2);
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        if (row.breakpoint)
            painter->drawPixmap(at, DebuggerIcon(ICON_BREAKPOINT, kIconSize, dpr));
        if (row.current)
            painter->drawPixmap(at, DebuggerIcon(ICON_CURRENT_INSTRUCTION, kIconSize, dpr));
        break;
    }
    case CListingModel::COLUMN_ADDRESS:
        DrawElided(painter, text, row.addressText, HLC_ADDRESS);
        break;
    case CListingModel::COLUMN_MNEMONIC:
        DrawElided(painter, text, row.mnemonic, HLC_MNEMONIC);
        break;
    case CListingModel::COLUMN_ARGUMENTS:
    {
        const QFontMetrics metrics = painter->fontMetrics();
        // QRect::right() is the last pixel inside, so 1 is added to get the edge: left 4 and width
        // 100 give 103, and the edge is 104. The callback measures the runs in the font they are
        // drawn with.
        const std::vector<PLACED_RUN> runs =
            CListingPage::PlaceRuns(row.arguments, text.left(), text.right() + 1,
                                    [&metrics](const std::string& s)
                                    { return metrics.horizontalAdvance(QString::fromStdString(s)); });
        // Narrows the clip already set, so that a long run cannot paint over the next column; the
        // restore at the end lifts it.
        painter->setClipRect(text, Qt::IntersectClip);
        for (const PLACED_RUN& run : runs)
        {
            painter->setPen(HlcColour(run.colour));
            const QRect r(run.x, text.top(), text.right() + 1 - run.x, text.height());
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(run.text));
        }
        break;
    }
    case CListingModel::COLUMN_WORDS:
        DrawElided(painter, text, row.words, HLC_TEXT);
        break;
    default:
        break;
    }
    painter->restore();
}

QSize CListingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(qMax(size.height(), kIconSize + 2));
    return size;
}
