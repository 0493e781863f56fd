/*
 * Keeps one value and mirrors it on the sliders made for the action. A user's move arrives as a
 * slider's valueChanged, goes to SetValue, and from there to the other sliders and out as
 * ValueChanged. m_bSyncing is up while the code itself moves sliders, so their signals are not
 * taken for user input and do not call SetValue again.
 */
#include "sharedwidgets/SliderButton.h"

#include <QSlider>
#include <QToolBar>

#include <algorithm>

namespace
{
void Orient(QSlider* pSlider, Qt::Orientation orientation)
{
    pSlider->setOrientation(orientation);
    if (orientation == Qt::Horizontal)
        pSlider->setFixedSize(CSliderButton::kLength, CSliderButton::kThickness);
    else
        pSlider->setFixedSize(CSliderButton::kThickness, CSliderButton::kLength);
}
} // namespace

CSliderButton::CSliderButton(QObject* parent) : QWidgetAction(parent) {}

QWidget* CSliderButton::createWidget(QWidget* parent)
{
    auto* pSlider = new QSlider(Qt::Horizontal, parent);
    pSlider->setObjectName(objectName());
    pSlider->setToolTip(toolTip().isEmpty() ? text() : toolTip());
    pSlider->setFocusPolicy(Qt::TabFocus);
    // The range goes first, since a slider clamps its value to the range it has. Both precede the
    // connections, so a new slider reports nothing.
    pSlider->setRange(m_nMinimum, m_nMaximum);
    pSlider->setValue(m_nValue);
    auto* pBar = qobject_cast<QToolBar*>(parent);
    Orient(pSlider, pBar ? pBar->orientation() : Qt::Horizontal);
    if (pBar)
        connect(pBar, &QToolBar::orientationChanged, pSlider,
                [pSlider](Qt::Orientation orientation) { Orient(pSlider, orientation); });
    connect(pSlider, &QSlider::valueChanged, this,
            [this](int value)
            {
                if (!m_bSyncing)
                    SetValue(value, true);
            });
    // Reports the release even when the value has not changed since the last step.
    connect(pSlider, &QSlider::sliderReleased, this, [this, pSlider] { SetValue(pSlider->value(), true); });
    return pSlider;
}

QList<QSlider*> CSliderButton::Sliders() const
{
    QList<QSlider*> sliders;
    for (QWidget* pWidget : createdWidgets())
        if (auto* pSlider = qobject_cast<QSlider*>(pWidget))
            sliders.push_back(pSlider);
    return sliders;
}

int CSliderButton::GetValue() const
{
    const QList<QSlider*> sliders = Sliders();
    return sliders.isEmpty() ? -1 : sliders.front()->value();
}

// A maximum below the minimum is raised to it: (5, 3) becomes 5 to 5. A value left outside the new
// range is clamped without a ValueChanged.
void CSliderButton::SetRange(int minimum, int maximum)
{
    m_nMinimum = minimum;
    m_nMaximum = std::max(minimum, maximum);
    m_bSyncing = true;
    for (QSlider* pSlider : Sliders())
        pSlider->setRange(m_nMinimum, m_nMaximum);
    m_bSyncing = false;
    m_nValue = std::clamp(m_nValue, m_nMinimum, m_nMaximum);
}

void CSliderButton::SetValue(int value, bool bNotify)
{
    m_nValue = std::clamp(value, m_nMinimum, m_nMaximum);
    m_bSyncing = true;
    for (QSlider* pSlider : Sliders())
        pSlider->setValue(m_nValue);
    m_bSyncing = false;
    if (bNotify)
        emit ValueChanged(m_nValue);
}
