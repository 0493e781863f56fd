#pragma once
// Paints the cells of the listing: the markers (a breakpoint, and the current
// instruction over it), the address, the mnemonic and the words in their
// colours with an ellipsis when they do not fit, and the arguments as coloured
// runs that stop at the column's edge.
#include <QStyledItemDelegate>

class CListingModel;

class CListingDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kPadding = 4;

    explicit CListingDelegate(CListingModel* pModel, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CListingModel* m_pModel;
};
