#pragma once
// The style of a look: the toolkit's own style ("Fusion", "Windows"), with
// the toolbars' and the menu bar's extension buttons drawn from the
// program's pictures. The toolkit's style reads four PNG files for each bar
// it builds, and its first PNG loads every image reader's plugin; this one
// draws the picture only when an extension button first shows. A toolbar's
// background is drawn by the toolkit's style in strips along its length,
// the same pixels: whole, the lines along a wide bar go to the toolkit's
// painting threads and the UI thread waits for them at every paint.
#include <QIcon>
#include <QProxyStyle>
#include <QString>

class CLookStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // Takes the toolkit's style made by that name, or the default one.
    explicit CLookStyle(const QString& baseName);

    // The name of the toolkit's style under it.
    QString BaseName() const;

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* pOption = nullptr,
                       const QWidget* pWidget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* pOption, QPainter* pPainter,
                     const QWidget* pWidget = nullptr) const override;

private:
    QIcon m_ExtensionRight;
    QIcon m_ExtensionDown;
};
