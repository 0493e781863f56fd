#pragma once
// The tape-load dialog: the file dialog with a panel at its side that shows the
// kind of the tape file under the cursor and the name, address, length and time
// of the first program on it. A tape file can be a long recording: it is read
// on a worker, and only the newest file's answer is shown.
#include "dialogs/FilePreviews.h"

#include <QFileDialog>

class QLineEdit;
class QTimer;

class CLoadTapeDlg : public QFileDialog
{
    Q_OBJECT
public:
    CLoadTapeDlg(QWidget* parent, const QString& folder);
    ~CLoadTapeDlg() override;

    QString SelectedPath() const;
    // Starts reading the file; the fields follow when it has been read.
    void ShowInfo(const QString& path);
    // The texts of the five fields: kind, name, address, length, time.
    QStringList FieldTexts() const;
    // A file is being read.
    bool IsReading() const { return m_nShown != m_nAsked; }

private:
    void StartReading();
    void Show(const TAPE_FILE_INFO& info);

    QLineEdit* m_pFields[5] = {};
    QTimer* m_pDelay;
    QString m_strPending;
    int m_nAsked = 0; // the number of the newest file asked for
    int m_nShown = 0; // the number of the file shown
};
