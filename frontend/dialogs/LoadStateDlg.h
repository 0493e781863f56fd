#pragma once
// The state-load dialog: the file dialog with a panel at its side that shows
// the picture kept in the machine-state file under the cursor.
#include <QFileDialog>

class QLabel;

class CLoadStateDlg : public QFileDialog
{
    Q_OBJECT
public:
    static constexpr int kPreviewWidth = 256;
    static constexpr int kPreviewHeight = 192;

    CLoadStateDlg(QWidget* parent, const QString& folder);

    // The file chosen with OK.
    QString SelectedPath() const;
    // Shows the picture of the file (nothing for a file without one).
    void ShowPreview(const QString& path);
    // The picture shown; null when there is none.
    const QImage& Preview() const { return m_Preview; }

private:
    QLabel* m_pPicture;
    QImage m_Preview;
};
