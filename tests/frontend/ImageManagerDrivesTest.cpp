// The disk-image manager's saved drives that the list cannot give their image:
// which drive, which name and why are said in the dialog, and OK frees those
// drives as it says. The menu keeps its drive names as the settings spell them.
#include "dialogs/ImageListModel.h"
#include "dialogs/ImageManagerDlg.h"
#include "support/DiskFixture.h"
#include "support/Files.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace qxtest;

namespace
{
// An unplaced drive: the drive, the drive that holds the image, that image.
struct PLACEMENT
{
    int nDrive;
    int nHolder;
    QString strHeld;
    bool operator==(const PLACEMENT& o) const
    {
        return nDrive == o.nDrive && nHolder == o.nHolder && strHeld == o.strHeld;
    }
};

std::ostream& operator<<(std::ostream& out, const PLACEMENT& p)
{
    return out << "{" << p.nDrive << " held by " << p.nHolder << " as " << p.strHeld.toStdString() << "}";
}

std::vector<QString> DriveColumn(const CImageListModel& model)
{
    std::vector<QString> texts;
    for (int r = 0; r < model.rowCount(); r++)
        texts.push_back(model.index(r, CImageListModel::COL_DRIVE).data().toString());
    return texts;
}
} // namespace

TEST(ImageManagerDrives, ADriveLeftWithoutItsImageIsNamedWithTheDriveThatHoldsItAndFreedAtOk)
{
    struct CASE
    {
        const char* what;
        std::vector<const char*> files;    // listed by name
        std::array<const char*, 4> drives; // the settings, A: to D:
        std::vector<QString> column;       // the list's drive column, by name
        std::vector<PLACEMENT> unplaced;
    };
    // clang-format off
    const CASE cases[] = {
        {"a case-only name, the image named exactly by a later drive",
         {"X.IMG"}, {"x.IMG", "X.IMG", "<empty>", "<empty>"}, {"B:"}, {{0, 1, "X.IMG"}}},
        {"two case-only names for one image",
         {"Disk.img"}, {"disk.img", "DISK.IMG", "<empty>", "<empty>"}, {"A:"}, {{1, 0, "Disk.img"}}},
        {"the same name twice, another case of it free",
         {"x.img", "X.IMG"}, {"X.IMG", "<empty>", "X.IMG", "<empty>"}, {"", "A:"}, {{2, 0, "X.IMG"}}},
        {"a name no image of the folder has",
         {"a.img"}, {"<empty>", "<empty>", "<empty>", "gone.img"}, {""}, {{3, -1, ""}}},
        {"every drive placed",
         {"a.img", "B.img"}, {"A.IMG", "b.img", "<EMPTY>", "<empty>"}, {"A:", "B:"}, {}},
    };
    // clang-format on
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDiskSettings disks;
        for (const char* name : c.files)
            WriteFile(disks.File(name), std::vector<uint8_t>(1024));
        for (int drive = 0; drive < 4; drive++)
            g_Config.m_strDrives[drive] = c.drives[static_cast<size_t>(drive)];

        CImageManagerDlg dialog({}, {});
        EXPECT_EQ(DriveColumn(dialog.Model()), c.column);
        std::vector<PLACEMENT> unplaced;
        for (const UNPLACED_DRIVE& u : dialog.Model().Unplaced())
        {
            EXPECT_EQ(u.strName, QString(c.drives[static_cast<size_t>(u.nDrive)]));
            unplaced.push_back({u.nDrive, u.nHolder, u.strHeldImage});
        }
        EXPECT_EQ(unplaced, c.unplaced);

        // Said in the dialog: each such drive with the name it was given.
        const QLabel* pText = dialog.UnplacedLabel();
        EXPECT_EQ(pText->parentWidget()->isHidden(), c.unplaced.empty());
        for (const PLACEMENT& p : c.unplaced)
        {
            EXPECT_TRUE(pText->text().contains(CImageListModel::DriveText(p.nDrive)))
                << pText->text().toStdString();
            EXPECT_TRUE(pText->text().contains(QString(c.drives[static_cast<size_t>(p.nDrive)])));
        }

        // OK frees them, as said; the placed drives keep their image.
        dialog.accept();
        for (const PLACEMENT& p : c.unplaced)
            EXPECT_EQ(g_Config.m_strDrives[p.nDrive], "<empty>") << p;
    }
}

TEST(ImageManagerDrives, TheTextNamesTheDriveTheNameAndWhy)
{
    // clang-format off
    EXPECT_EQ(CImageManagerDlg::UnplacedText({{1, "DISK.IMG", 0, "Disk.img"}}).toStdString(),
              "Образ «Disk.img» уже назначен приводу A:, приводу B: (в настройках «DISK.IMG», имя отличается "
              "только регистром букв) он не назначен.\nПосле OK этот привод будет пустым.");
    EXPECT_EQ(CImageManagerDlg::UnplacedText({{2, "X.IMG", 0, "X.IMG"}, {3, "gone.img", -1, ""}}).toStdString(),
              "Образ «X.IMG» уже назначен приводу A:, приводу C: он не назначен.\n"
              "Образа «gone.img» для привода D: нет в папке образов.\n"
              "После OK эти приводы будут пустыми.");
    // clang-format on
    EXPECT_TRUE(CImageManagerDlg::UnplacedText({}).isEmpty());
}

TEST(ImageManagerDrives, TheMenuNamesTheDrivesAsTheSettingsDo)
{
    CDiskSettings disks;
    CImageManagerDlg dialog({}, {});
    const char* const names[] = {"Drive A:", "Drive B:", "Drive C:", "Drive D:"};
    for (int drive = 0; drive < 4; drive++)
        EXPECT_EQ(dialog.MenuAction(drive)->text(), names[drive]);
}
