#pragma once
// The main frame's central view: hosts the screen widget, keeps it sized and
// centred, and shows the edit popup menu on a right click.
#include <QWidget>

class CScreenWidget;
class QMenu;

class CQXView : public QWidget
{
    Q_OBJECT
public:
    explicit CQXView(QWidget* parent = nullptr);
    ~CQXView() override;

    CScreenWidget* Screen() const { return m_pScreen; }
    QMenu* PopupMenu() const { return m_pPopup; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CScreenWidget* m_pScreen;
    QMenu* m_pPopup;
};
