#pragma once
// A slider on a toolbar (the sound volume). Every toolbar the action is added
// to gets its own slider, horizontal or vertical as the bar stands, and all of
// them show the one value. ValueChanged reports the user's changes: each step
// of a drag, each key, and the release.
#include <QWidgetAction>

class QSlider;

class CSliderButton : public QWidgetAction
{
    Q_OBJECT
public:
    static constexpr int kLength = 150;
    static constexpr int kThickness = 20;

    explicit CSliderButton(QObject* parent = nullptr);

    void SetRange(int minimum, int maximum);
    // On every copy; with bNotify also reported as a change.
    void SetValue(int value, bool bNotify);
    // The position of the first toolbar's slider; -1 while the action is on
    // no toolbar (no slider exists).
    int GetValue() const;
    // The value every slider shows, with or without sliders.
    int Value() const { return m_nValue; }
    int Minimum() const { return m_nMinimum; }
    int Maximum() const { return m_nMaximum; }
    // The sliders of the toolbars the action is on.
    QList<QSlider*> Sliders() const;

signals:
    void ValueChanged(int value);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    int m_nMinimum = 0;
    int m_nMaximum = 0;
    int m_nValue = 0;
    bool m_bSyncing = false;
};
