#pragma once
// A text that behaves as a link (the About box's folders and files): drawn in
// the desktop's link colour, underlined while the pointer is over it or it has
// the keyboard focus, and opened with the desktop's program for it on a click,
// Enter or Space. A target that cannot be opened is reported to the user.
#include <QLabel>
#include <QUrl>

#include <functional>

class CStaticLink : public QLabel
{
    Q_OBJECT
public:
    // target: a URL, or a local file or folder.
    CStaticLink(const QString& text, const QString& target, QWidget* parent = nullptr);

    const QString& Target() const { return m_strTarget; }
    void SetTarget(const QString& target);
    bool IsHovered() const { return m_bHover; }

    // Opens the target; false when the desktop could not (the user has been told).
    // False when the target could not be opened; the link has said so in a box.
    [[nodiscard]] bool Open();
    static QUrl TargetUrl(const QString& target);
    // What opens the URLs (tests put their own in; empty: the desktop's).
    static void SetOpener(std::function<bool(const QUrl&)> opener);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetHover(bool bHover);
    void UpdateLook();

    QString m_strTarget;
    bool m_bHover = false;
    bool m_bPressed = false;
};
