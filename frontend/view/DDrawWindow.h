#pragma once
// The borderless full-screen window the screen shows its picture on in
// full-screen mode: black, with the picture in the largest 4:3 rectangle.
#include <QWidget>

class CScreenWidget;

class CDDrawWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CDDrawWindow(CScreenWidget* pScreen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CScreenWidget* m_pScreen;
};
