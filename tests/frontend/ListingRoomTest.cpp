// The listing pane's first appearance in the default window beside the dump
// and the oscilloscope: it gets room for all its columns, from the screen's
// share of the window or from a wider window, within the display. CTest runs
// these on a headless display 1600 dots wide (WideScreen.json); on a narrower
// one they have nothing to show and are skipped.
#include "FrontendTestSupport.h"
#include "commands/CommandTable.h"
#include "debugger/DebugCtrl.h"
#include "session/UiMessageBoxHost.h"
#include "support/RecordingMessageBoxHost.h"

#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <optional>

using namespace qxtest;

namespace
{
void ExpectRoomForTheListingAfterOpening(const std::vector<int>& panes)
{
    ResetFrontendSettings();
    CTempFolder dir;
    CFixtureRoms roms;
    AddBaseRomsWith(roms, BandsMonitor());
    std::optional<CRecordingMessageBoxHost> boxes{std::in_place};
    CUiMessageBoxHost host;
    std::unique_ptr<CMainFrame> pFrame = MakeFrame(&host, dir);
    ASSERT_TRUE(pFrame->Create());
    pFrame->resize(800, 680);
    pFrame->move(100, 100);
    pFrame->show();
    WaitUntil([] { return false; }, 50);
    for (int id : panes)
    {
        pFrame->Pane(id)->toggleViewAction()->trigger();
        WaitUntil([] { return false; }, 50);
    }
    CDebugCtrl& listing = *pFrame->DebugListing();
    const int wanted = listing.sizeHint().width();
    EXPECT_TRUE(WaitUntil([&] { return listing.width() >= wanted; }, 5000))
        << listing.width() << " of " << wanted << " dots";
    WaitUntil([] { return false; }, 50);
    EXPECT_GE(listing.width(), wanted);
    EXPECT_FALSE(listing.horizontalScrollBar()->isVisible()) << "every column shows";
    for (int id : {ID_VIEW_DUMP_PANE, ID_VIEW_OSC_PANE})
        EXPECT_TRUE(pFrame->Pane(id)->isVisible());
    EXPECT_TRUE(pFrame->screen()->availableGeometry().contains(pFrame->frameGeometry()))
        << "the window stays on the display";
    pFrame.reset();
    ResetFrontendSettings();
}
} // namespace

TEST(WideScreenListing, GetsRoomForItsColumnsWhenTheDumpAndOscilloscopeCameFirst)
{
    if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1400)
        GTEST_SKIP() << "a display narrower than the panes";
    ExpectRoomForTheListingAfterOpening({ID_VIEW_DUMP_PANE, ID_VIEW_OSC_PANE, ID_VIEW_DEBUG_PANE});
}

TEST(WideScreenListing, KeepsRoomForItsColumnsWhenTheDumpAndOscilloscopeComeAfter)
{
    if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1400)
        GTEST_SKIP() << "a display narrower than the panes";
    ExpectRoomForTheListingAfterOpening({ID_VIEW_DEBUG_PANE, ID_VIEW_DUMP_PANE, ID_VIEW_OSC_PANE});
}
