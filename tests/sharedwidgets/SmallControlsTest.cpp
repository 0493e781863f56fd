// The link label and the toolbar slider: what the user sees and what they
// report.
#include "sharedwidgets/SliderButton.h"
#include "sharedwidgets/StaticLink.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSlider>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Sends the event straight to the widget and returns once it is handled, so the caller can check
// the result on its next line. The point is in the widget's own coordinates and may lie outside
// it.
void SendMouse(QWidget* pWidget, QEvent::Type type, QPoint at)
{
    // Qt gives the buttons as they are after the event, so a release no longer counts the left one
    // as held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), pWidget->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(pWidget, &event);
}

TEST(StaticLink, OpensItsTargetOnAClickOrKeyAndTellsTheUserWhenItCannot)
{
    // A path with a blank becomes a file URL, an address with a scheme keeps its query, and a bare
    // name is resolved against the current directory.
    EXPECT_EQ(CStaticLink::TargetUrl("/tmp/qx roms"), QUrl::fromLocalFile("/tmp/qx roms"));
    EXPECT_EQ(CStaticLink::TargetUrl("https://example.org/a?b"), QUrl("https://example.org/a?b"));
    EXPECT_EQ(CStaticLink::TargetUrl("ROM"), QUrl::fromLocalFile(QDir("ROM").absolutePath()));

    std::vector<QUrl> opened;
    bool bOpens = true;
    CStaticLink::SetOpener(
        [&](const QUrl& url)
        {
            opened.push_back(url);
            return bOpens;
        });
    QWidget window;
    window.setWindowTitle("О программе");
    auto* pLink = new CStaticLink("Папка образов ПЗУ", "/opt/qx/ROM", &window);
    pLink->resize(200, 20);
    window.show();
    EXPECT_EQ(pLink->toolTip(), "/opt/qx/ROM");
    EXPECT_FALSE(pLink->font().underline());

    // Pressed inside, dragged out, released outside: nothing opens, and the
    // underline has gone.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), pLink->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(pLink, &enter);
    EXPECT_TRUE(pLink->font().underline());
    SendMouse(pLink, QEvent::MouseButtonPress, QPoint(5, 5));
    // The link is 200 wide, so x = 250 is outside it; the event still goes to the link, as it does
    // while a pressed button holds the mouse.
    SendMouse(pLink, QEvent::MouseMove, QPoint(250, 5));
    EXPECT_FALSE(pLink->IsHovered());
    EXPECT_FALSE(pLink->font().underline());
    SendMouse(pLink, QEvent::MouseButtonRelease, QPoint(250, 5));
    EXPECT_TRUE(opened.empty());

    // A click, and Enter: the folder as a file URL, each once.
    SendMouse(pLink, QEvent::MouseButtonPress, QPoint(5, 5));
    SendMouse(pLink, QEvent::MouseButtonRelease, QPoint(6, 5));
    QKeyEvent enterKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(pLink, &enterKey);
    EXPECT_EQ(opened,
              (std::vector<QUrl>{QUrl::fromLocalFile("/opt/qx/ROM"), QUrl::fromLocalFile("/opt/qx/ROM")}));

    bOpens = false;
    // The opener now refuses. Open() returns with the message box still there as a child of the
    // window, which is how the test can find it by name.
    EXPECT_FALSE(pLink->Open());
    auto* pBox = window.findChild<QMessageBox*>("StaticLinkError");
    ASSERT_NE(pBox, nullptr);
    EXPECT_TRUE(pBox->text().contains("/opt/qx/ROM"));
    EXPECT_EQ(pBox->windowTitle(), "О программе");
    // The opener holds references to this test's locals, so it must be replaced before they go out
    // of scope.
    CStaticLink::SetOpener({});
}

TEST(SliderButton, EveryToolbarsSliderShowsTheOneValueAndEachUserStepIsReportedOnce)
{
    QMainWindow window;
    auto* pTop = window.addToolBar("Звук");
    auto* pSide = new QToolBar("Копия");
    window.addToolBar(Qt::LeftToolBarArea, pSide);
    auto* pVolume = new CSliderButton(&window);
    pVolume->setObjectName("ID_32855");
    pVolume->SetRange(0, 65535);
    // Set before any toolbar has the action: the value is kept, and the sliders made later start
    // from it.
    pVolume->SetValue(19660, false);
    EXPECT_EQ(pVolume->GetValue(), -1) << "on no toolbar: no slider";
    EXPECT_EQ(pVolume->Value(), 19660);
    pTop->addAction(pVolume);
    pSide->addAction(pVolume);
    window.show();
    ASSERT_EQ(pVolume->Sliders().size(), 2);
    EXPECT_EQ(pVolume->GetValue(), 19660);
    QSlider* pA = pVolume->Sliders()[0];
    QSlider* pB = pVolume->Sliders()[1];
    // The order of Sliders() is not relied on: pA is made the top bar's slider, pB the side bar's.
    if (pA->parent() != pTop)
        std::swap(pA, pB);
    EXPECT_EQ(pA->orientation(), Qt::Horizontal);
    EXPECT_EQ(pA->size(), QSize(150, 20));
    EXPECT_EQ(pB->orientation(), Qt::Vertical);
    EXPECT_EQ(pB->size(), QSize(20, 150));
    EXPECT_EQ(pA->maximum(), 65535);
    EXPECT_EQ(pB->value(), 19660);

    std::vector<int> reported;
    QObject::connect(pVolume, &CSliderButton::ValueChanged, [&](int v) { reported.push_back(v); });
    // A drag of three steps on one bar, then the release: the other bar follows.
    pA->setSliderDown(true);
    for (int v : {20000, 21000, 22000})
    {
        pA->setSliderPosition(v);
        EXPECT_EQ(pB->value(), v);
    }
    // The release reports the final value once more, hence 22000 twice in the list.
    pA->setSliderDown(false);
    EXPECT_EQ(reported, (std::vector<int>{20000, 21000, 22000, 22000}));
    // A key on the other.
    reported.clear();
    // The size of a page step is left open; both bars only have to agree on the value reported.
    pB->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(pA->value(), reported[0]);
    // The program's own setting is not a change by the user.
    reported.clear();
    // 70000 is above the range and is cut to 65535, on the sliders too.
    pVolume->SetValue(70000, false);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(pVolume->GetValue(), 65535);
    EXPECT_EQ(pA->value(), 65535);

    // A bar moved to the side turns its slider.
    window.addToolBar(Qt::RightToolBarArea, pTop);
    // pA is still the same slider object: the move turns it in place, swapping width and height.
    EXPECT_EQ(pA->orientation(), Qt::Vertical);
    EXPECT_EQ(pA->size(), QSize(20, 150));
}
} // namespace
