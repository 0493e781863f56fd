// The files an open dialog of several files was given: every name typed into
// its file-name field, in the order typed, then what else was selected.
#include "sharedwidgets/ChosenFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ChosenFiles, EveryTypedNameCountsOnceInTheOrderTyped)
{
    // The names need not be there: a missing one is the caller's to report.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QDir(dir.path()).canonicalPath();
    struct CASE
    {
        const char* typed;
        QStringList names; // in the folder
    };
    const CASE cases[] = {
        {R"("b.wav" "a.bin" "notes.txt")", {"b.wav", "a.bin", "notes.txt"}},
        {"one.bin", {"one.bin"}},
        {R"(  "with blank.bin"  )", {"with blank.bin"}},
        {R"("a.bin" "a.bin" "sub/../c.bin")", {"a.bin", "c.bin"}},
        {"", {}},
    };
    for (const CASE& c : cases)
    {
        QFileDialog dialog(nullptr, QString(), folder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        auto* pEdit = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(pEdit, nullptr);
        pEdit->setText(c.typed);
        QStringList wanted;
        for (const QString& name : c.names)
            wanted << QDir::cleanPath(folder + "/" + name);
        EXPECT_EQ(ChosenFiles(dialog), wanted) << c.typed;
    }
}
