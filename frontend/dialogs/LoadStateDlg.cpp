#include "dialogs/LoadStateDlg.h"

#include "dialogs/FilePreviews.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace
{
const char* const kFilter = "Файл состояния памяти (.msf) (*.msf)";
}

CLoadStateDlg::CLoadStateDlg(QWidget* parent, const QString& folder)
    : QFileDialog(parent, QString(), folder, QString::fromUtf8(kFilter))
{
    setObjectName("LoadStateDlg");
    // Qt's own dialog, so that the panel can sit beside its controls.
    setOption(QFileDialog::DontUseNativeDialog);
    // The filter reads as its text; the pattern after it is Qt's.
    setOption(QFileDialog::HideNameFilterDetails);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);

    auto* panel = new QWidget(this);
    panel->setObjectName("PreviewPanel");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Preview"), panel));
    m_pPicture = new QLabel(panel);
    m_pPicture->setObjectName("PreviewPicture");
    m_pPicture->setFixedSize(kPreviewWidth + 2, kPreviewHeight + 2);
    m_pPicture->setFrameShape(QFrame::Box);
    m_pPicture->setAlignment(Qt::AlignCenter);
    column->addWidget(m_pPicture);
    column->addStretch(1);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);

    connect(this, &QFileDialog::currentChanged, this, &CLoadStateDlg::ShowPreview);
}

QString CLoadStateDlg::SelectedPath() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

void CLoadStateDlg::ShowPreview(const QString& path)
{
    // Only a file that keeps a picture shows one: the box never shows the
    // picture of another file next to this one.
    m_Preview = QFileInfo(path).isFile() ? ReadStatePreview(path) : QImage();
    if (m_Preview.isNull())
    {
        m_pPicture->clear();
        return;
    }
    // The picture is the screen squeezed into a square: shown 4:3 again.
    m_pPicture->setPixmap(QPixmap::fromImage(
        m_Preview.scaled(kPreviewWidth, kPreviewHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
