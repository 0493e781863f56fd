#pragma once
// A window showing one catalogue entry as text, opened beside the main window: any
// number may be open, each lives until the user closes it.
#include <QWidget>

#include <filesystem>

class QPlainTextEdit;

class CTextViewWnd : public QWidget
{
    Q_OBJECT
public:
    // stateFile: the ini file its size is remembered in (empty: not remembered).
    CTextViewWnd(const QString& title, const QString& text, QWidget* owner = nullptr,
                 const QString& stateFile = QString());

    // The text of a UTF-16LE file with its byte-order mark; false when it cannot be read.
    [[nodiscard]] static bool ReadUtf16File(const std::filesystem::path& path, QString& text);
    QString Text() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPlainTextEdit* m_pEdit = nullptr;
    QString m_strStateFile;
};
