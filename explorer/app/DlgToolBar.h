#pragma once
// The main window's toolbar: six buttons of 32 x 32 pixels, each with its own normal,
// hot (under the mouse) and disabled image, drawn from the program's SVG pictures.
#include <QIcon>
#include <QToolBar>

class CDlgToolBar : public QToolBar
{
    Q_OBJECT
public:
    static constexpr int kButtonSize = 32;

    explicit CDlgToolBar(QWidget* parent = nullptr);

    // Adds a button for the command: its picture, its tool tip (the command string,
    // without its line break, at most 79 characters).
    QAction* AddButton(int id, const QString& picture);
    // Gives every button its three images. False when a picture cannot be drawn; that
    // button keeps what it had.
    [[nodiscard]] bool LoadImageLists();

    // The tool tip of a command string.
    static QString ToolTipText(const std::string& commandString);
    // The three images of one picture: normal, hot, disabled.
    static QIcon MakeIcon(const QString& picture, bool* pOk = nullptr);
    static QImage RenderPicture(const QString& picture, int size);
    static QImage HotImage(const QImage& normal);
    static QImage DisabledImage(const QImage& normal);
};
