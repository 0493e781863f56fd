// The folder picker opens on its preset folder, or on the nearest folder that
// still exists, and answers the folder chosen, or nothing when cancelled.
#include "sharedwidgets/BrowseForFolder.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{
// Answers the picker once it is open: accepted on the folder, or cancelled.
void AnswerPicker(const QString& folder, bool accept)
{
    QTimer::singleShot(0,
                       [folder, accept]
                       {
                           auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                           ASSERT_NE(pDialog, nullptr);
                           EXPECT_EQ(QDir(pDialog->directory()).absolutePath(), folder);
                           if (accept)
                               static_cast<QDialog*>(pDialog)->accept();
                           else
                               pDialog->reject();
                       });
}

TEST(BrowseForFolder, OpensOnThePresetOrItsNearestExistingParentAndAnswersTheChoice)
{
    qxtest::CTempFolder temp;
    const QString root = QDir::cleanPath(QString::fromStdString(temp.Path()));
    ASSERT_TRUE(QDir(root).mkpath("tapes/old"));
    struct CASE
    {
        QString preset, start;
    };
    const CASE cases[] = {
        {root + "/tapes", root + "/tapes"}, {root + "/tapes/old/", root + "/tapes/old"},
        {root + "/gone/deeper", root},      {root + "/tapes/../tapes/old", root + "/tapes/old"},
        {QString(), QDir::homePath()},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(CBrowseForFolder::StartFolder(c.preset), c.start) << c.preset.toStdString();

    CBrowseForFolder chosen(nullptr, root + "/tapes/old", "Папка");
    AnswerPicker(root + "/tapes/old", true);
    EXPECT_TRUE(chosen.Browse());
    EXPECT_EQ(chosen.Path(), root + "/tapes/old");

    CBrowseForFolder cancelled(nullptr, root + "/tapes", "Папка");
    AnswerPicker(root + "/tapes", false);
    EXPECT_FALSE(cancelled.Browse());
    EXPECT_TRUE(cancelled.Path().isEmpty());
}
} // namespace
