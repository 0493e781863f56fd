// The About box's keys: Return closes the box it opens with; a link opens with
// its own keys once the user has tabbed to it, and by a click.
#include "dialogs/AboutDlg.h"
#include "sharedwidgets/StaticLink.h"
#include "support/Patience.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

using namespace qxtest;

namespace
{
// Shown, active, and the keyboard somewhere in it.
bool ShowActive(QDialog& dialog)
{
    dialog.show();
    dialog.activateWindow();
    return PollUntil(
        [&]
        {
            QApplication::processEvents();
            return dialog.isActiveWindow() && QApplication::focusWidget() != nullptr;
        });
}

// A key as the user presses it: to the widget that has the keyboard.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* pFocus = QApplication::focusWidget();
    ASSERT_NE(pFocus, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(pFocus, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    if (QWidget* pNow = QApplication::focusWidget())
        QApplication::sendEvent(pNow, &release);
}

class AboutDlgKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CStaticLink::SetOpener(
            [this](const QUrl& url)
            {
                opened.push_back(url);
                return true;
            });
    }
    void TearDown() override { CStaticLink::SetOpener({}); }

    std::vector<QUrl> opened;
};
} // namespace

TEST_F(AboutDlgKeys, ReturnOrEnterClosesTheBoxAsItOpens)
{
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)})
    {
        CAboutDlg dialog;
        ASSERT_TRUE(ShowActive(dialog));
        auto* pButton = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(pButton, nullptr) << "the keyboard starts on the box's button, not on a link";
        EXPECT_TRUE(pButton->isDefault());
        Press(key);
        EXPECT_FALSE(dialog.isVisible()) << key;
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << key;
        EXPECT_TRUE(opened.empty()) << "no folder opened by " << key;
    }
}

TEST_F(AboutDlgKeys, ALinkTabbedToOpensWithItsKeysAndTheButtonStillCloses)
{
    CAboutDlg dialog;
    ASSERT_TRUE(ShowActive(dialog));
    auto* pProgram = dialog.findChild<CStaticLink*>("c1007");
    ASSERT_NE(pProgram, nullptr);

    // From the button the tab order goes round to the first link.
    Press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pProgram);
    Press(Qt::Key_Return);
    Press(Qt::Key_Space);
    const QUrl folder = CStaticLink::TargetUrl(pProgram->Target());
    EXPECT_EQ(opened, (std::vector<QUrl>{folder, folder}));
    EXPECT_TRUE(dialog.isVisible()) << "a link's key opens it and leaves the box open";

    // Back on the button, Return closes the box.
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_NE(qobject_cast<QPushButton*>(QApplication::focusWidget()), nullptr);
    Press(Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(opened.size(), 2u);
}
