/*
 * Shows a text read-only in a fixed-pitch, unwrapped view inside a window of its own. The
 * constructor takes its size from the ini file and closeEvent writes the size back under the same
 * key, so a window opened later starts at the size of the one closed last. ReadUtf16File touches
 * no window: it turns a file into a string that a caller can show.
 */
#include "app/TextViewWnd.h"

#include <QFile>
#include <QFontDatabase>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

namespace
{
constexpr const char* kSizeKey = "TextView/Size";
}

CTextViewWnd::CTextViewWnd(const QString& title, const QString& text, QWidget* owner,
                           const QString& stateFile)
    : QWidget(owner, Qt::Window), m_strStateFile(stateFile)
{
    setObjectName("TextView");
    // Closing destroys the object, so it must be created with new and no pointer to it used after
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setReadOnly(true);
    m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Must follow setFont: the eight-column tab stop is measured in the font then in force.
    m_pEdit->setTabStopDistance(8 * m_pEdit->fontMetrics().horizontalAdvance(' '));
    QString lines = text;
    lines.replace("\r\n", "\n");
    m_pEdit->setPlainText(lines);
    pLayout->addWidget(m_pEdit);
    auto* pClose = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(pClose, &QShortcut::activated, this, &QWidget::close);
    QSize size(640, 480);
    if (!m_strStateFile.isEmpty())
        size = QSettings(m_strStateFile, QSettings::IniFormat).value(kSizeKey, size).toSize();
    // The floor works on each side separately: a stored 50x600 opens as 160x600.
    resize(size.expandedTo(QSize(160, 100)));
}

void CTextViewWnd::closeEvent(QCloseEvent* event)
{
    if (!m_strStateFile.isEmpty())
        QSettings(m_strStateFile, QSettings::IniFormat).setValue(kSizeKey, size());
    QWidget::closeEvent(event);
}

QString CTextViewWnd::Text() const
{
    return m_pEdit->toPlainText();
}

bool CTextViewWnd::ReadUtf16File(const std::filesystem::path& path, QString& text)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // An odd last byte is dropped: 5 bytes give 2 units.
    const qsizetype units = bytes.size() / 2;
    QString result(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    // Low byte first on every host: 0x41 0x04 becomes 0x0441.
    for (qsizetype i = 0; i < units; i++)
        out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                       (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    // The mark is optional here; a file without it is read the same way.
    if (result.startsWith(QChar(0xFEFF)))
        result.remove(0, 1);
    text = result;
    return true;
}
