// The memory-map viewer: its tabs for each model and controller, the live
// pictures of the running board's pages, the page buttons, the sprite viewers
// opened from it, and board changes, which close the viewers on the old
// board's memory and open the map again, where it was, on the new board.
#include "FrontendTestSupport.h"
#include "session/UiMessageBoxHost.h"
#include "sharedwidgets/SprView.h"
#include "sharedwidgets/SprWnd.h"
#include "support/VariantRoms.h"
#include "viewers/16KPageScr.h"
#include "viewers/16KPageView.h"
#include "viewers/BoardViewers.h"
#include "viewers/MemoryFeed.h"
#include "viewers/MemoryMapTabs.h"
#include "viewers/QXMEMView.h"

#include <QAction>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

using namespace qxtest;

namespace
{
TEST(MemoryMapTabs, OneTabPerPairOfMainPagesThenTheControllersPages)
{
    struct CASE
    {
        int model, fdd;
        size_t count;
        const char* last;
        size_t lastPages;
    };
    // clang-format off
    const CASE cases[] = {
        {10, FDD_NONE,   1,  "QX10_pg01",  2},
        {10, FDD_KNGMD,  1,  "QX10_pg01",  2},
        {10, FDD_A16M,   2,  "A16M_pg00",  1},
        {10, FDD_SMK512, 17, "SMK_pg3031", 2},
        {11, FDD_NONE,   4,  "QX11M_pg47", 2},
        {11, FDD_SMK512, 20, "SMK_pg3031", 2},
        {12, FDD_KNGMD,  4,  "QX11M_pg47", 2},
        {12, FDD_A16M,   5,  "A16M_pg00",  1},
        {12, FDD_SMK512, 20, "SMK_pg3031", 2},
    };
    // clang-format on
    for (const CASE& c : cases)
    {
        const std::vector<MEMORY_MAP_TAB> tabs = MemoryMapTabs(c.model, c.fdd);
        ASSERT_EQ(tabs.size(), c.count) << c.model << "/" << c.fdd;
        EXPECT_EQ(tabs.back().strText, c.last) << c.model << "/" << c.fdd;
        EXPECT_EQ(tabs.back().pages.size(), c.lastPages) << c.model << "/" << c.fdd;
    }

    // Where the pages lie, and their names.
    const std::vector<MEMORY_MAP_TAB> qx11 = MemoryMapTabs(12, FDD_SMK512);
    std::vector<std::string> texts;
    for (size_t i = 0; i < 5; i++)
        texts.push_back(qx11[i].strText);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"QX11M_pg01", "QX11M_pg23", "QX11M_pg56", "QX11M_pg47", "SMK_pg01"}));
    const MEMORY_MAP_PAGE& six = qx11[2].pages[1];
    EXPECT_EQ(six.strName, "pgQX11M_n6");
    EXPECT_FALSE(six.bExtra);
    EXPECT_EQ(six.nOffset, 6 * 16384u);
    const MEMORY_MAP_PAGE& smk = qx11.back().pages[0];
    EXPECT_EQ(smk.strName, "pgSMK_n30");
    EXPECT_TRUE(smk.bExtra);
    EXPECT_EQ(smk.nOffset, 30 * 16384u);
    EXPECT_EQ(MemoryMapTabs(10, FDD_A16M).back().pages[0].strName, "pgA16M_n0");
}

TEST(MemoryFeed, CopiesEachSourceOnlyWhenItChangedAndNothingAfterItsRemoval)
{
    std::vector<uint8_t> memory(100);
    for (size_t i = 0; i < memory.size(); i++)
        memory[i] = static_cast<uint8_t>(i + 1);
    CMemoryFeed feed;
    int notified = 0;
    feed.SetNotify([&] { notified++; });
    // The last 40 bytes as a 64-byte page: the rest stays zero.
    const int page = feed.AddSource(memory.data() + 60, 40, 64);
    std::vector<uint8_t> copy;
    uint64_t serial = 0;
    EXPECT_FALSE(feed.Read(page, copy, serial)) << "nothing until a pass copied it";

    feed.CopyAll();
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(feed.Read(page, copy, serial));
    ASSERT_EQ(copy.size(), 64u);
    EXPECT_EQ(copy[0], 61);
    EXPECT_EQ(copy[39], 100);
    EXPECT_EQ(copy[40], 0);
    EXPECT_FALSE(feed.Read(page, copy, serial)) << "nothing new";

    feed.CopyAll();
    EXPECT_EQ(notified, 1) << "an unchanged page is not reported";
    memory[99] = 0;
    feed.CopyAll();
    EXPECT_EQ(notified, 2);
    ASSERT_TRUE(feed.Read(page, copy, serial));
    EXPECT_EQ(copy[39], 0);

    feed.Clear();
    EXPECT_EQ(feed.SourceCount(), 0u);
    memory.clear();
    memory.shrink_to_fit(); // the sanitizer sees any read of it now
    feed.CopyAll();
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(feed.Read(page, copy, serial));
}

class MemoryMapTest : public CMainWindowTest<>
{
protected:
    void SetUp() override
    {
        AddAllMarkedRoms(m_Roms);
        UseMonitor(BandsMonitor());
        ASSERT_TRUE(Frame().Create());
        m_pFrame->show();
    }
    CQXMEMView* Map() { return m_pFrame->Viewers().MemoryMap(); }
};

TEST_F(MemoryMapTest, ShowsTheRunningMachinesPagesLiveAndTheirButtonsKeepTheModes)
{
    QAction* pCommand = m_pFrame->Action(32850);
    ASSERT_NE(pCommand, nullptr);
    EXPECT_TRUE(pCommand->isEnabled());
    pCommand->trigger();
    ASSERT_NE(Map(), nullptr);
    EXPECT_EQ(Map()->windowTitle(), "Memory Map ");
    ASSERT_EQ(Map()->TabControl()->count(), 1);
    EXPECT_EQ(Map()->TabControl()->tabText(0), "QX10_pg01");
    ASSERT_EQ(Map()->ShownPages().size(), 2u);

    // Page 1 is the screen: the monitor's three bands, blue, green and red
    // in palette 0, once the emulation thread has copied it.
    C16KPageView* pVideo = Map()->ShownPages()[1];
    EXPECT_EQ(pVideo->Page().strName, "pgQX10_n1");
    auto dot = [&](int y) { return pVideo->Screen()->Image().pixel(100, y) & 0xFFFFFF; };
    ASSERT_TRUE(
        WaitUntil([&] { return dot(40) == 0x0000FF && dot(120) == 0x00FF00 && dot(200) == 0xFF0000; }))
        << std::hex << dot(40) << " " << dot(120) << " " << dot(200);

    // Colour off: the 512/256 button comes on, grey (two dots of 0x999999 for
    // 01); plain black and white: each bit a dot.
    QToolButton* pGrey = pVideo->GreyButton();
    EXPECT_FALSE(pGrey->isEnabled());
    EXPECT_TRUE(pGrey->isChecked());
    pVideo->ColourButton()->click();
    EXPECT_TRUE(pGrey->isEnabled());
    EXPECT_EQ(dot(40), 0x999999u);
    pGrey->click();
    EXPECT_FALSE(pGrey->isChecked());
    EXPECT_EQ(pVideo->Screen()->Image().pixel(100, 40) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pVideo->Screen()->Image().pixel(101, 40) & 0xFFFFFF, 0u);
    pVideo->ColourButton()->click();
    EXPECT_FALSE(pGrey->isEnabled());
    EXPECT_FALSE(pGrey->isChecked()) << "the grey flag keeps its value";
    EXPECT_EQ(dot(40), 0x0000FFu);
    EXPECT_TRUE(Map()->ShownPages()[0]->Screen()->Picture().IsColor()) << "each page has its own modes";

    // The command again: a new window in the old one's place.
    QPointer<CQXMEMView> first = Map();
    first->move(123, 77);
    const QPoint place = first->pos();
    pCommand->trigger();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(Map(), nullptr);
    EXPECT_EQ(Map()->pos(), place);
}

TEST_F(MemoryMapTest, BoardChangeClosesTheViewersOnItsMemoryAndReopensTheMapWhereItWas)
{
    m_pFrame->OnMemoryMap();
    ASSERT_NE(Map(), nullptr);
    Map()->move(140, 90);
    const QPoint place = Map()->pos();
    // A sprite viewer on the screen page gets its bytes, 64 a row, once the
    // monitor has drawn its last band (the page no longer changes).
    C16KPageView* pVideo = Map()->ShownPages()[1];
    ASSERT_TRUE(WaitUntil(
        [&] { return !pVideo->Screen()->Bytes().empty() && pVideo->Screen()->Bytes().back() == 0xFF; }));
    pVideo->SpriteButton()->click();
    ASSERT_EQ(m_pFrame->Viewers().SpriteViews().size(), 1u);
    QPointer<CSprWnd> pSprite = m_pFrame->Viewers().SpriteViews()[0];
    EXPECT_EQ(pSprite->windowTitle(), "SpriteView: pgQX10_n1");
    EXPECT_EQ(pSprite->View()->Data(), pVideo->Screen()->Bytes());
    EXPECT_EQ(pSprite->View()->Geometry().nBytesPerRow, 64);

    // The QX-0011M with the SMK512: twenty tabs, showing the new board.
    QPointer<CQXMEMView> before = Map();
    ASSERT_TRUE(m_pFrame->SelectConfiguration(12));
    EXPECT_TRUE(before.isNull());
    EXPECT_TRUE(pSprite.isNull()) << "the sprite viewer on the old board's memory is closed";
    ASSERT_NE(Map(), nullptr);
    EXPECT_EQ(Map()->TabControl()->count(), 20);
    EXPECT_EQ(Map()->TabControl()->tabText(19), "SMK_pg3031");
    EXPECT_EQ(Map()->pos(), place);
    // The last tab shows the controller's last two pages.
    Map()->TabControl()->setCurrentIndex(19);
    ASSERT_EQ(Map()->ShownPages().size(), 2u);
    size_t size = 0;
    EXPECT_EQ(Map()->PageMemory(Map()->ShownPages()[1]->Page(), size),
              m_pFrame->Board()->GetAddMemory() + 31 * 16384);
    EXPECT_EQ(size, 16384u);
    EXPECT_EQ(m_pFrame->Viewers().Feed().SourceCount(), 2u) << "only the shown tab is fed";

    // A state load: the same again, on the loaded board.
    const std::string path = (m_Dir / "state.msf").string();
    m_pFrame->Session().StopEmulation(); // the board is saved between frames, as the program does
    ASSERT_EQ(m_pFrame->Board()->SaveStateFile(path, nullptr, 0, 0), MSF_OK);
    before = Map();
    ASSERT_TRUE(m_pFrame->Session().LoadStateFile(QString::fromStdString(path)));
    EXPECT_TRUE(before.isNull());
    ASSERT_NE(Map(), nullptr);
    EXPECT_EQ(Map()->TabControl()->count(), 20);
    EXPECT_EQ(Map()->pos(), place);

    // Closed by the user, it stays closed through the next change.
    Map()->close();
    EXPECT_FALSE(m_pFrame->Viewers().IsMemoryMapOpen());
    ASSERT_TRUE(m_pFrame->SelectConfiguration(0));
    EXPECT_FALSE(m_pFrame->Viewers().IsMemoryMapOpen());
    m_pFrame->OnMemoryMap();
    ASSERT_NE(Map(), nullptr);
    EXPECT_EQ(Map()->TabControl()->count(), 1);
    EXPECT_EQ(Map()->pos(), place) << "the last place is kept";
}
TEST_F(MemoryMapTest, ASpriteViewerOpensOnAScreenPageWhateverTheLastWasZoomedTo)
{
    m_pFrame->OnMemoryMap();
    ASSERT_NE(Map(), nullptr);
    C16KPageView* pVideo = Map()->ShownPages()[1];
    ASSERT_TRUE(WaitUntil([&] { return pVideo->Screen()->Bytes().size() == 16384; }));
    for (int pass = 0; pass < 2; pass++)
    {
        pVideo->SpriteButton()->click();
        ASSERT_EQ(m_pFrame->Viewers().SpriteViews().size(), 1u);
        QPointer<CSprWnd> pSprite = m_pFrame->Viewers().SpriteViews()[0];
        QApplication::processEvents();
        EXPECT_EQ(pSprite->View()->Zoom(), 1) << "pass " << pass;
        EXPECT_EQ(pSprite->View()->viewport()->size(), QSize(512, 256)) << "pass " << pass;
        EXPECT_EQ(pSprite->View()->Geometry().nBytesPerRow, 64) << "pass " << pass;
        EXPECT_EQ(pSprite->View()->Geometry().nRows, 256) << "pass " << pass;
        EXPECT_TRUE(pSprite->screen()->availableGeometry().contains(pSprite->geometry())) << "pass " << pass;
        // x4, then closed by the user (Esc).
        // x4 is larger than the screen: the window keeps to it, the rows to 64 bytes.
        pSprite->OnZoom(4);
        QApplication::processEvents();
        ASSERT_EQ(pSprite->View()->Geometry().nBytesPerRow, 64);
        EXPECT_TRUE(pSprite->screen()->availableGeometry().contains(pSprite->frameGeometry()));
        pSprite->close();
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return pSprite.isNull();
            }));
        EXPECT_TRUE(m_pFrame->Viewers().SpriteViews().empty());
    }
}
} // namespace
