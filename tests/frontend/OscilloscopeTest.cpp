// The oscilloscope: where a frame's samples are drawn, and the pane painting
// the running machine's sound on the UI thread.
#include "FrontendTestSupport.h"
#include "commands/CommandTable.h"
#include "session/UiMessageBoxHost.h"
#include "viewers/BoardViewers.h"
#include "viewers/OscilloscopeTrace.h"
#include "viewers/QXOSCDlg.h"

#include <QDockWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace qxtest;

namespace
{
TEST(OscilloscopeTrace, APointPerWholeStereoSampleAcrossTheWidthEachChannelInItsHalf)
{
    // A frame of 882 samples: left rising from the bottom of its range, right
    // silent but for the extremes at both ends.
    std::vector<int16_t> frame(2 * 882 + 2, 0);
    for (int i = 0; i < 882; i++)
        frame[2 * i] = static_cast<int16_t>(-32768 + i * 74);
    frame[1] = -32768;
    frame[2 * 881 + 1] = 32767;
    std::vector<SCOPE_POINT> left, right;
    ScopeTraces(frame.data(), 3528, left, right);
    ASSERT_EQ(left.size(), 882u);
    ASSERT_EQ(right.size(), 882u);
    EXPECT_DOUBLE_EQ(left[0].x, -1.001);
    EXPECT_DOUBLE_EQ(left[881].x, 881.0 / 441.0 - 1.001);
    EXPECT_DOUBLE_EQ(right[881].x, left[881].x);
    EXPECT_DOUBLE_EQ(left[0].y, 0.001);
    EXPECT_DOUBLE_EQ(left[441].y, (-32768 + 441 * 74 + 32768) / 65536.0 + 0.001);
    EXPECT_DOUBLE_EQ(right[0].y, -0.999);
    EXPECT_DOUBLE_EQ(right[1].y, -0.5 + 0.001) << "silence lies just above the half's middle";
    EXPECT_DOUBLE_EQ(right[881].y, 65535.0 / 65536.0 + 0.001 - 1.0);

    // Counts that end inside a sample: the incomplete one is left out.
    struct CASE
    {
        size_t bytes, points;
        double lastX;
    };
    const CASE cases[] = {
        {3531, 882, 881.0 / 441.0 - 1.001},
        {3530, 882, 881.0 / 441.0 - 1.001},
        {3527, 881, 880.0 / 440.5 - 1.001},
        {7, 1, -1.001},
        {3, 0, 0},
        {0, 0, 0},
    };
    for (const CASE& c : cases)
    {
        ScopeTraces(frame.data(), c.bytes, left, right);
        ASSERT_EQ(left.size(), c.points) << c.bytes;
        ASSERT_EQ(right.size(), c.points) << c.bytes;
        if (c.points)
        {
            EXPECT_DOUBLE_EQ(left.back().x, c.lastX) << c.bytes;
        }
    }
}

class OscilloscopeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFrontendSettings();
        AddBaseRomsWith(m_Roms, BandsMonitor());
        m_pFrame = MakeFrame(&m_Host, m_Dir);
        ASSERT_TRUE(m_pFrame->Create());
        m_pFrame->show();
    }
    void TearDown() override
    {
        m_pFrame.reset();
        ResetFrontendSettings();
    }

    CTempFolder m_Dir;
    CFixtureRoms m_Roms;
    std::optional<CRecordingMessageBoxHost> m_Boxes{std::in_place};
    CUiMessageBoxHost m_Host;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(OscilloscopeTest, PanePaintsTheMachinesFramesOnlyWhileShownAndKeepsDrawingAfterABoardChange)
{
    QDockWidget* pDock = m_pFrame->Pane(ID_VIEW_OSC_PANE);
    ASSERT_NE(pDock, nullptr);
    EXPECT_EQ(pDock->objectName(), "OscilloscopePane");
    auto* pScope = qobject_cast<CQXOSCDlg*>(pDock->widget());
    ASSERT_NE(pScope, nullptr);
    EXPECT_EQ(m_pFrame->Viewers().Oscilloscope(), pScope);

    // Hidden, it paints nothing however many frames run.
    const uint64_t frames = m_pFrame->EmulationThread().GetFrameCount();
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->EmulationThread().GetFrameCount() >= frames + 5; }));
    EXPECT_EQ(pScope->PaintCount(), 0u);

    pDock->show();
    pScope->resize(300, 200);
    ASSERT_TRUE(WaitUntil([&] { return pScope->PaintCount() >= 5 && pScope->LeftTrace().size() == 882; }));
    // The silent machine: both traces lie just above their white lines.
    const QImage shown = pScope->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int h = shown.height();
    auto row = [h](double y) { return static_cast<int>((1.0 - y) * 0.5 * h); };
    const int x = shown.width() / 2;
    EXPECT_EQ(shown.pixel(x, row(0.5)) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(x, row(0)) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(shown.pixel(x, row(0.5 + 0.001 + 0.05)) & 0xFFFFFF, 0u) << "black ground";
    int green = 0;
    for (int y = 0; y < h; y++)
        green += (shown.pixel(x, y) & 0xFFFFFF) == 0x00FF00;
    EXPECT_GE(green, 2) << "one dot of each trace in the column";

    // Another board: the pane goes on drawing its frames.
    ASSERT_TRUE(m_pFrame->SelectConfiguration(0));
    const uint64_t painted = pScope->PaintCount();
    ASSERT_TRUE(WaitUntil([&] { return pScope->PaintCount() >= painted + 5; }));
}
} // namespace
