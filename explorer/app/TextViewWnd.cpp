#include "app/TextViewWnd.h"

#include <QFile>
#include <QFontDatabase>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

CTextViewWnd::CTextViewWnd(const QString& title, const QString& text, QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName("TextView");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setReadOnly(true);
    m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pEdit->setTabStopDistance(8 * m_pEdit->fontMetrics().horizontalAdvance(' '));
    QString lines = text;
    lines.replace("\r\n", "\n");
    m_pEdit->setPlainText(lines);
    pLayout->addWidget(m_pEdit);
    auto* pClose = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(pClose, &QShortcut::activated, this, &QWidget::close);
    resize(640, 480);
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
    const qsizetype units = bytes.size() / 2;
    QString result(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < units; i++)
        out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                       (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    if (result.startsWith(QChar(0xFEFF)))
        result.remove(0, 1);
    text = result;
    return true;
}
