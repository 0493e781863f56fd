/*
 * Lays out a row of labels in a status bar and sets their texts by pane number; a number out of
 * range is ignored on writing and reads back as an empty string.
 */
#include "app/DlgStatusBar.h"

#include <QLabel>

CDlgStatusBar::CDlgStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName("StatusBar");
    setSizeGripEnabled(true);
    static constexpr int kWidths[kPaneCount] = {0, 70, 50, 70, 24};
    for (int i = 0; i < kPaneCount; i++)
    {
        auto* pPane = new QLabel(this);
        pPane->setObjectName(QString("pane%1").arg(i));
        pPane->setFrameShape(QFrame::NoFrame);
        pPane->setTextInteractionFlags(Qt::NoTextInteraction);
        if (kWidths[i] == 0)
        {
            pPane->setMinimumWidth(1);
            // Ignored keeps a long text from widening the window: the label gets whatever width is
            // left.
            pPane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            addWidget(pPane, 1);
        }
        else
        {
            pPane->setFixedWidth(kWidths[i]);
            addPermanentWidget(pPane);
        }
        m_pPanes[i] = pPane;
    }
}

void CDlgStatusBar::SetPaneText(int pane, const QString& text)
{
    if (pane < 0 || pane >= kPaneCount)
        return;
    m_pPanes[pane]->setText(text);
    // Keeps the full text within reach when the pane is too narrow for it.
    m_pPanes[pane]->setToolTip(pane == 0 ? text : QString());
    // Paints at once, so the text shows even while the caller holds up the event loop.
    m_pPanes[pane]->repaint();
}

QString CDlgStatusBar::PaneText(int pane) const
{
    return pane >= 0 && pane < kPaneCount ? m_pPanes[pane]->text() : QString();
}

void CDlgStatusBar::Clear()
{
    for (int i = 0; i < kPaneCount; i++)
        SetPaneText(i, QString());
}
