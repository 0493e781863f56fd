// explorer open+list ms on a full 800 KB image: from making the explorer's window to
// the catalogue of a full ANDOS disk drawn on screen (offscreen), the best of a few runs.
#ifdef QX_HAVE_EXPLORER
#include "Figure.h"
#include "FigureApp.h"

#include "app/MyListCtrl.h"
#include "app/QXDEDlg.h"
#include "qxfs/ImageDetection.h"
#include "qxfs/ImageFactory.h"
#include "qxfs/QXDImage.h"
#include "support/ImageBuilder.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <cstdio>

using namespace qxtest;

namespace
{
// A full disk: its 112 root entries used, their files filling every cluster.
// False (said on the standard error) when a file could not be added.
bool MakeFullDisk(const CTempFolder& dir, const std::filesystem::path& imagePath)
{
    MakeAndosImage().WriteTo(imagePath);
    auto image = CreateImage(DetectImage(imagePath.string(), 0));
    image->ReadCatalogue();
    for (int i = 0; i < 112; i++)
    {
        std::string fileName = "F";
        fileName += std::to_string(i);
        fileName += ".DAT";
        auto name = dir / fileName;
        // The last file takes every cluster still free.
        const size_t size = i == 111 ? static_cast<size_t>(image->GetBlockCount()) * 2048 : 3500;
        WriteFile(name, PatternBytes(size, static_cast<uint32_t>(i)));
        if (image->AddFile(name, 0, false) != ADD_RESULT_OK)
        {
            std::fprintf(stderr, "explorer-window: %s could not be added to %s\n", name.string().c_str(),
                         imagePath.string().c_str());
            return false;
        }
        image->ReadCatalogue();
    }
    return true;
}
} // namespace

QX_FIGURE("explorer-window")
{
    QApplication& app = FigureApplication();
    CTempFolder dir;
    const auto imagePath = dir / "full.img";
    if (!MakeFullDisk(dir, imagePath))
    {
        std::printf(
            "explorer open+list ms on a full 800 KB image: not measured (the image could not be made)\n");
        return;
    }
    double best = 1e9;
    int rows = 0;
    for (int round = 0; round < 5; round++)
    {
        QElapsedTimer timer;
        timer.start();
        {
            CQXDEDlg dialog(QString::fromStdString((dir / "qxde.ini").string()));
            dialog.show();
            if (!dialog.OpenImage(QString::fromStdString(imagePath.string())))
                break; // rows stays short of the catalogue: no figure
            // Shown means painted: the window drawn once with the catalogue in it.
            QImage picture(dialog.size(), QImage::Format_ARGB32);
            dialog.render(&picture);
            app.processEvents();
            best = std::min(best, timer.nsecsElapsed() / 1e6);
            rows = dialog.List()->Model()->rowCount();
        }
        app.processEvents();
    }
    if (rows != 113)
        best = 0; // not the full catalogue: the figure measured something else
    std::printf("explorer open+list ms on a full 800 KB image: %.1f\n", best);
}
#endif
