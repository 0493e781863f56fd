#include "dialogs/LoadTapeDlg.h"

#include "base/QueuedCall.h"
#include "common/TextHelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
const char* const kFilter = "Файл кассеты QX (*.tap) (*.tap);;Microsoft Wave (.wav) (*.wav)";
const char* const kLabels[5] = {"Тип", "Имя", "Адрес", "Длина", "Время"};
// A selection that moves on within this time reads no file.
constexpr int kReadDelayMs = 120;
} // namespace

CLoadTapeDlg::CLoadTapeDlg(QWidget* parent, const QString& folder)
    : QFileDialog(parent, QString(), folder, QString::fromUtf8(kFilter))
{
    setObjectName("LoadTapeDlg");
    // Its worker thread queues results to it (also where no main window put the filter up).
    InstallQueuedCallOrdering();
    setOption(QFileDialog::DontUseNativeDialog);
    // The filters read as their texts; the patterns after them are Qt's.
    setOption(QFileDialog::HideNameFilterDetails);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setDefaultSuffix("tap");

    auto* panel = new QWidget(this);
    panel->setObjectName("TapePanel");
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(6, 0, 0, 0);
    for (int i = 0; i < 5; i++)
    {
        m_pFields[i] = new QLineEdit(panel);
        m_pFields[i]->setReadOnly(true);
        m_pFields[i]->setMinimumWidth(140);
        form->addRow(QString::fromUtf8(kLabels[i]), m_pFields[i]);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);

    m_pDelay = new QTimer(this);
    m_pDelay->setSingleShot(true);
    m_pDelay->setInterval(kReadDelayMs);
    connect(m_pDelay, &QTimer::timeout, this, &CLoadTapeDlg::StartReading);
    connect(this, &QFileDialog::currentChanged, this, &CLoadTapeDlg::ShowInfo);
}

CLoadTapeDlg::~CLoadTapeDlg() = default;

QString CLoadTapeDlg::SelectedPath() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

void CLoadTapeDlg::ShowInfo(const QString& path)
{
    m_strPending = path;
    m_nAsked++;
    m_pDelay->start();
}

void CLoadTapeDlg::StartReading()
{
    const QString path = m_strPending;
    const int number = m_nAsked;
    if (!QFileInfo(path).isFile())
    {
        Show({});
        m_nShown = number;
        return;
    }
    // The answer comes back through the application object: the dialog may be
    // gone by then, and is looked at on the UI thread only.
    QPointer<CLoadTapeDlg> self(this);
    RunOnPool(
        [self, path, number]
        {
            const TAPE_FILE_INFO info = ReadTapeInfo(path);
            QueueCall(qApp,
                      [self, info, number]
                      {
                          if (!self || number != self->m_nAsked)
                              return; // another file is asked for meanwhile
                          self->Show(info);
                          self->m_nShown = number;
                      });
        });
}

void CLoadTapeDlg::Show(const TAPE_FILE_INFO& info)
{
    m_pFields[0]->setText(TapeKindText(info.nKind));
    // A file that is no tape, or a tape without a program header, shows no header.
    const bool header = info.bHasRecord;
    m_pFields[1]->setText(header ? info.strName.trimmed() : QString());
    m_pFields[2]->setText(header ? QString::fromStdString(FormatOctalWord(info.nAddress)) : QString());
    m_pFields[3]->setText(header ? QString::fromStdString(FormatOctalWord(info.nLength)) : QString());
    m_pFields[4]->setText(info.nKind != TAPE_FILE_INFO::UNKNOWN
                              ? QString::fromStdString(FormatPlayTime(info.nMilliseconds))
                              : QString());
}

QStringList CLoadTapeDlg::FieldTexts() const
{
    QStringList texts;
    for (QLineEdit* field : m_pFields)
        texts << field->text();
    return texts;
}
