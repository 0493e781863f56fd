#pragma once
// The main window's status bar: five panes the window fills itself: the image path
// (taking the rest of the width), the file system, the size, the system flag and
// whether the image can be written.
#include <QStatusBar>

class QLabel;

class CDlgStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    static constexpr int kPaneCount = 5;

    explicit CDlgStatusBar(QWidget* parent = nullptr);

    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;
    void Clear();

private:
    QLabel* m_pPanes[kPaneCount] = {};
};
