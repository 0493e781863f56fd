#include "screen/Screen.h"
#include "picture/Palettes.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t B = COLOR_BLACK;
constexpr uint32_t W = COLOR_WHITE;

using Frame = std::vector<uint32_t>;
using Pixels8 = std::array<uint32_t, 8>;

Frame TopDown(const CScreen& screen)
{
    Frame frame(SCREEN_PIXELS);
    screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(frame.data(), SCREEN_PIXELS), true);
    return frame;
}

Frame BottomUp(const CScreen& screen)
{
    Frame frame(SCREEN_PIXELS);
    screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(frame.data(), SCREEN_PIXELS));
    return frame;
}

// A video page in which every line and column differs.
std::vector<uint8_t> PatternPage()
{
    std::vector<uint8_t> page(16384);
    uint32_t x = 12345;
    for (auto& b : page)
    {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 16);
    }
    return page;
}

// What the raster does in one frame: latch at the end of the previous frame,
// then every byte in line order.
void DrawByRaster(CScreen& screen, const uint8_t* page, uint16_t reg177664)
{
    screen.LatchScroll(reg177664);
    for (int line = 0; line < 256; line++)
        for (int column = 0; column < 64; column++)
            screen.DrawByte(line, column, page[line * 64 + column]);
    screen.PresentFrame();
}

Pixels8 FirstEight(const Frame& topDown, int row)
{
    Pixels8 p;
    std::memcpy(p.data(), topDown.data() + row * SCREEN_WIDTH, sizeof(p));
    return p;
}

class RecordingPresenter : public CScreenPresenter
{
public:
    void Present(ScreenFrameSpan frame, uint64_t nFrameNumber) override
    {
        m_Frame.assign(frame.begin(), frame.end());
        m_Numbers.push_back(nFrameNumber);
    }
    Frame m_Frame;
    std::vector<uint64_t> m_Numbers;
};
} // namespace

// ---------------------------------------------------------------------------
// Pixel tables, seen through DrawByte at the top-left corner of the screen
// (line 0 is screen row 0 at the start scroll 0330).

struct PixelCase
{
    const char* name;
    int palette;
    bool bColor;
    bool bGrey;
    uint8_t value;
    Pixels8 expected;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScreenPixels : public ::testing::TestWithParam<PixelCase>
{
};

TEST_P(ScreenPixels, ByteGivesPixelsLeftToRight)
{
    const PixelCase& c = GetParam();
    CScreen screen;
    screen.m_nPalette = c.palette;
    screen.m_bColorMode = c.bColor;
    screen.m_bAdaptiveGrey = c.bGrey;
    screen.DrawByte(0, 0, c.value);
    screen.PresentFrame();
    EXPECT_EQ(FirstEight(TopDown(screen), 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ScreenPixels,
    ::testing::Values(
        // 0b11100100: pairs 00, 01, 10, 11 from the left.
        PixelCase{"Palette0",
                  0,
                  true,
                  false,
                  0b11100100,
                  {B, B, 0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000}},
        PixelCase{"Palette2",
                  2,
                  true,
                  false,
                  0b11100100,
                  {B, B, 0x00FFFF, 0x00FFFF, 0x0000FF, 0x0000FF, 0xFF00FF, 0xFF00FF}},
        PixelCase{"Palette5AllWhite", 5, true, false, 0b11100100, {B, B, W, W, W, W, W, W}},
        PixelCase{"Palette9",
                  9,
                  true,
                  false,
                  0b00011011,
                  {0x800000, 0x800000, 0x3333CC, 0x3333CC, 0x80FF00, 0x80FF00, B, B}},
        PixelCase{"GreyIgnoredInColour",
                  15,
                  true,
                  true,
                  0b11100100,
                  {B, B, 0x00FFFF, 0x00FFFF, 0x00FF00, 0x00FF00, W, W}},
        PixelCase{"PaletteTakenModulo16",
                  18,
                  true,
                  false,
                  0b11100100,
                  {B, B, 0x00FFFF, 0x00FFFF, 0x0000FF, 0x0000FF, 0xFF00FF, 0xFF00FF}},
        PixelCase{"BlackWhiteLowBitLeft", 0, false, false, 0x01, {W, B, B, B, B, B, B, B}},
        PixelCase{"BlackWhiteHighBitRight", 0, false, false, 0x80, {B, B, B, B, B, B, B, W}},
        PixelCase{"BlackWhitePairs", 7, false, false, 0b11100100, {B, B, W, B, B, W, W, W}},
        PixelCase{"GreyPair01", 0, false, true, 0x01, {0x999999, 0x999999, B, B, B, B, B, B}},
        PixelCase{"GreyPair10", 0, false, true, 0x02, {0xCCCCCC, 0xCCCCCC, B, B, B, B, B, B}},
        PixelCase{
            "GreyPairs", 12, false, true, 0b11100100, {B, B, 0x999999, 0x999999, 0xCCCCCC, 0xCCCCCC, W, W}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenPixelTables, BlackWhiteIsTheSameForEveryPalette)
{
    for (bool bGrey : {false, true})
    {
        std::vector<uint32_t> table(PIXEL_TABLE_SIZE);
        BuildBlackWhitePixelTable(PixelTableSpan(table.data(), PIXEL_TABLE_SIZE), bGrey);
        for (int p = 1; p < PALETTE_COUNT; p++)
            EXPECT_EQ(0, std::memcmp(table.data(), table.data() + PixelTableIndex(p, 0), 256 * 8 * 4))
                << "palette " << p << " grey " << bGrey;
    }
}

// ---------------------------------------------------------------------------
// Where a video line lands: the raster and the whole-page drawing must agree, and both must
// put the lines where the machine shows them.

struct PlacementCase
{
    uint16_t reg177664;
    int line;
    int expectedRow; // screen row from the top, -1: not shown (short screen)
};

TEST(ScreenRaster, LinesLandOnTheirScreenRows)
{
    const PlacementCase cases[] = {
        {01330, 0, 0},   {01330, 100, 100}, {01330, 255, 255}, // scroll 0330: line n at row n
        {01331, 0, 255}, {01331, 1, 0},                        // one up, line 0 wraps to the bottom
        {01000, 0, 216}, {01377, 39, 0},                       // scroll 0 and 0377
        {00330, 0, 0},   {00330, 63, 63},   {00330, 64, -1},   {00330, 255, -1}, // short screen
        {00000, 40, 0},  {00000, 103, 63},  {00000, 104, -1},  {00000, 39, -1},
    };
    for (const PlacementCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "0177664=" << std::oct << c.reg177664 << std::dec << " line " << c.line);
        std::vector<uint8_t> page(16384, 0);
        page[c.line * 64 + 1] = 0xFF; // 8 white pixels at x 8-15
        for (bool bWhole : {false, true})
        {
            CScreen screen;
            screen.m_bColorMode = false;
            if (bWhole)
                screen.DrawScreen(page.data(), c.reg177664);
            else
                DrawByRaster(screen, page.data(), c.reg177664);
            const Frame frame = TopDown(screen);
            int found = -1;
            int count = 0;
            for (int i = 0; i < SCREEN_PIXELS; i++)
            {
                if (frame[i] != B)
                {
                    count++;
                    found = i / SCREEN_WIDTH;
                    EXPECT_GE(i % SCREEN_WIDTH, 8);
                    EXPECT_LT(i % SCREEN_WIDTH, 16);
                }
            }
            EXPECT_EQ(count, c.expectedRow < 0 ? 0 : 8) << (bWhole ? "DrawScreen" : "DrawByte");
            EXPECT_EQ(found, c.expectedRow) << (bWhole ? "DrawScreen" : "DrawByte");
        }
    }
}

TEST(ScreenRaster, DrawScreenEqualsTheRasterBytes)
{
    const std::vector<uint8_t> page = PatternPage();
    const std::vector<uint8_t> full(16384, 0xFF);
    const uint16_t regs[] = {01330, 01331, 01000, 01377, 01100, 00330, 00331, 00000, 00377};
    for (uint16_t reg : regs)
    {
        for (bool bColor : {true, false})
        {
            SCOPED_TRACE(::testing::Message() << "0177664=" << std::oct << reg << " colour " << bColor);
            CScreen raster;
            CScreen whole;
            for (CScreen* s : {&raster, &whole})
            {
                s->m_nPalette = 3;
                s->m_bColorMode = bColor;
                s->m_bAdaptiveGrey = true;
                // Leave an older full picture behind, so short screen must clear it.
                s->DrawScreen(full.data(), 01330);
            }
            DrawByRaster(raster, page.data(), reg);
            whole.DrawScreen(page.data(), reg);
            EXPECT_EQ(raster.m_nScroll, reg & 0377);
            EXPECT_EQ(raster.m_bShortScreen, (reg & 01000) == 0);
            EXPECT_EQ(whole.m_nScroll, reg & 0377);
            EXPECT_EQ(whole.m_bShortScreen, (reg & 01000) == 0);
            const Frame a = BottomUp(raster);
            const Frame b = BottomUp(whole);
            ASSERT_EQ(a, b);
            if (reg & 01000)
                continue;
            const Frame top = TopDown(whole);
            for (int i = 64 * SCREEN_WIDTH; i < SCREEN_PIXELS; i++)
                ASSERT_EQ(top[i], B) << "row " << i / SCREEN_WIDTH;
        }
    }
}

// ---------------------------------------------------------------------------
// Layout arithmetic for the window half.

TEST(ScreenLayout, FullScreenTargetIsTheLargest43Rectangle)
{
    struct
    {
        int w, h;
        SCREEN_RECT expected;
    } const cases[] = {
        {1920, 1080, {240, 0, 1440, 1080}}, // wide: pillar-boxed
        {1280, 1024, {0, 32, 1280, 960}},   // 5:4: letter-boxed
        {1024, 768, {0, 0, 1024, 768}},     // exactly 4:3
        {1366, 768, {171, 0, 1024, 768}},
        {1080, 1920, {0, 555, 1080, 810}}, // portrait
        {800, 800, {0, 100, 800, 600}},    // square counts as portrait
        {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CScreen::FullScreenTarget(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(ScreenLayout, WindowIsCentred43AtMost768x576)
{
    struct
    {
        int cw, ch;
        SCREEN_RECT expected;
    } const cases[] = {
        {1000, 500, {167, 0, 666, 500}},
        {500, 1000, {0, 312, 500, 375}},
        {768, 576, {0, 0, 768, 576}},
        {2000, 1000, {616, 212, 768, 576}}, // capped, then centred
        {400, 300, {0, 0, 400, 300}},
        {2000000000, 2000000000, {999999616, 999999712, 768, 576}}, // no overflow
        {0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CScreen::AdjustLayout(c.cw, c.ch), c.expected) << c.cw << "x" << c.ch;
}

// ---------------------------------------------------------------------------
// Front buffer hand-over.

TEST(ScreenPresent, PresenterGetsExactlyTheFrameDrawn)
{
    CScreen screen;
    RecordingPresenter presenter;
    screen.SetPresenter(&presenter);
    EXPECT_EQ(screen.GetFrameNumber(), 0u);
    EXPECT_EQ(TopDown(screen), Frame(SCREEN_PIXELS, B)); // black before the first frame

    const std::vector<uint8_t> page = PatternPage();
    DrawByRaster(screen, page.data(), 01330);
    ASSERT_EQ(presenter.m_Numbers, std::vector<uint64_t>{1});
    const Frame first = BottomUp(screen);
    EXPECT_EQ(presenter.m_Frame, first);
    EXPECT_NE(first, Frame(SCREEN_PIXELS, B));

    // Bytes drawn after the present stay in the back buffer until the next one.
    screen.DrawByte(0, 0, 0xFF);
    EXPECT_EQ(BottomUp(screen), first);
    EXPECT_EQ(presenter.m_Numbers.size(), 1u);

    screen.PresentFrame();
    ASSERT_EQ(presenter.m_Numbers, (std::vector<uint64_t>{1, 2}));
    const Frame second = TopDown(screen);
    Pixels8 red;
    red.fill(0xFF0000);
    EXPECT_EQ(FirstEight(second, 0), red);
    // Top-down is the bottom-up frame flipped row for row.
    const Frame bottomUp = BottomUp(screen);
    EXPECT_EQ(presenter.m_Frame, bottomUp);
    for (int r = 0; r < SCREEN_HEIGHT; r++)
        ASSERT_EQ(
            0, std::memcmp(&second[r * SCREEN_WIDTH], &bottomUp[(255 - r) * SCREEN_WIDTH], SCREEN_WIDTH * 4));

    screen.SetPresenter(nullptr);
    screen.PresentFrame();
    EXPECT_EQ(screen.GetFrameNumber(), 3u);
    EXPECT_EQ(presenter.m_Numbers.size(), 2u);
}

TEST(ScreenPresent, WindowCopyIsTheTopDownFrameWithItsBitsAndOnlyWhenNewer)
{
    CScreen screen;
    const std::vector<uint8_t> page = PatternPage();
    DrawByRaster(screen, page.data(), 01330);
    Frame expected = TopDown(screen);
    for (uint32_t& p : expected)
        p |= 0xFF000000u;

    Frame copy(SCREEN_PIXELS, 0);
    const auto span = std::span<uint32_t, SCREEN_PIXELS>(copy.data(), SCREEN_PIXELS);
    EXPECT_EQ(screen.CopyNewerFrame(span, 0, 0xFF000000u), 1u);
    EXPECT_EQ(copy, expected);

    // The frame the window has already: nothing is copied.
    std::fill(copy.begin(), copy.end(), 7u);
    EXPECT_EQ(screen.CopyNewerFrame(span, 1, 0xFF000000u), 1u);
    EXPECT_EQ(copy, Frame(SCREEN_PIXELS, 7u));

    screen.DrawByte(0, 0, 0xFF);
    screen.PresentFrame();
    EXPECT_EQ(screen.CopyNewerFrame(span, 1, 0xFF000000u), 2u);
    expected = TopDown(screen);
    for (uint32_t& p : expected)
        p |= 0xFF000000u;
    EXPECT_EQ(copy, expected);
}

TEST(ScreenPresent, AFrameThatRepeatsThePictureKeepsItsFirstFrameAndIsNotReadAgain)
{
    CScreen screen;
    const std::vector<uint8_t> page = PatternPage();
    uint64_t frame = 0, picture = 0;
    int reads = 0;
    Frame seen;
    auto read = [&](ScreenFrameSpan f)
    {
        reads++;
        seen.assign(f.begin(), f.end());
    };
    // Before any present: the black picture of frame 0, read once.
    EXPECT_EQ(screen.ReadNewerFrame(~0ull, read), 0u);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(screen.ReadNewerFrame(0, read), 0u);
    EXPECT_EQ(reads, 1);

    // Frame 1 has a picture; frames 2 and 3 draw the same bytes again.
    for (int n = 1; n <= 3; n++)
    {
        DrawByRaster(screen, page.data(), 01330);
        screen.GetFrameNumbers(frame, picture);
        EXPECT_EQ(frame, static_cast<uint64_t>(n));
        EXPECT_EQ(picture, 1u) << n;
    }
    EXPECT_EQ(screen.ReadNewerFrame(0, read), 3u);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(seen, BottomUp(screen));
    // A reader holding frame 1 or 2 has the picture of frame 3.
    EXPECT_EQ(screen.ReadNewerFrame(1, read), 3u);
    EXPECT_EQ(screen.ReadNewerFrame(2, read), 3u);
    EXPECT_EQ(reads, 2);

    // One byte differs: a new picture, read again.
    screen.DrawByte(10, 5, static_cast<uint8_t>(page[10 * 64 + 5] ^ 0xFF));
    screen.PresentFrame();
    screen.GetFrameNumbers(frame, picture);
    EXPECT_EQ(frame, 4u);
    EXPECT_EQ(picture, 4u);
    EXPECT_EQ(screen.ReadNewerFrame(3, read), 4u);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(seen, BottomUp(screen));
    // And back: a change again, though the picture is that of frame 3.
    DrawByRaster(screen, page.data(), 01330);
    screen.GetFrameNumbers(frame, picture);
    EXPECT_EQ(picture, 5u);
}

TEST(ScreenPresent, ARepeatIsThePixelsRepeatedWhateverTheModesThatMadeThem)
{
    // After a first picture in colour with palette 0, each step redraws the
    // same bytes with its modes, twice: whether the first of the two is a new
    // picture depends on the pixels alone, and the second repeats it. The
    // steps draw byte by byte and in runs of bytes by turns.
    struct STEP
    {
        const char* what;
        int palette;
        bool colour;
        uint16_t reg177664;
        bool newPicture;
    };
    const STEP steps[] = {
        {"the same again", 0, true, 01330, false},
        {"another palette", 5, true, 01330, true},
        {"that palette again", 5, true, 01330, false},
        {"black and white", 5, false, 01330, true},
        {"black and white, another palette: the same pixels", 9, false, 01330, false},
        {"short screen", 9, false, 00330, true},
        {"short screen, another palette", 3, false, 00330, false},
        {"back to colour", 0, true, 01330, true},
    };
    CScreen screen;
    const std::vector<uint8_t> page = PatternPage();
    auto draw = [&](bool inRuns, uint16_t reg177664)
    {
        if (!inRuns)
        {
            DrawByRaster(screen, page.data(), reg177664);
            return;
        }
        screen.LatchScroll(reg177664);
        for (int line = 0; line < 256; line++)
            for (int column = 0; column < 64; column += 8)
                screen.DrawBytes(line, column, &page[line * 64 + column], 8);
        screen.PresentFrame();
    };
    draw(false, 01330);
    uint64_t frame = 0, picture = 0, previous = 0;
    screen.GetFrameNumbers(frame, previous);
    bool inRuns = true;
    for (const STEP& step : steps)
    {
        screen.m_nPalette = step.palette;
        screen.m_bColorMode = step.colour;
        draw(inRuns, step.reg177664);
        screen.GetFrameNumbers(frame, picture);
        EXPECT_EQ(picture != previous, step.newPicture) << step.what;
        previous = picture;
        draw(!inRuns, step.reg177664);
        screen.GetFrameNumbers(frame, picture);
        EXPECT_EQ(picture, previous) << step.what << ", drawn again";
        inRuns = !inRuns;
    }
}

TEST(ScreenPresent, CellsNotDrawnAgainKeepTheirLastPicture)
{
    // The buffers change places at a present; what was not drawn since must
    // still show the picture before, however many presents go by.
    CScreen screen;
    const std::vector<uint8_t> page = PatternPage();
    DrawByRaster(screen, page.data(), 01330);
    Frame expected = TopDown(screen);

    Pixels8 red;
    red.fill(0xFF0000);
    const uint8_t run[3] = {0xFF, 0xFF, 0x00};
    screen.DrawByte(0, 0, 0xFF);
    screen.DrawBytes(5, 10, run, 3);
    std::copy(red.begin(), red.end(), expected.begin());
    std::fill_n(expected.begin() + 5 * SCREEN_WIDTH + 80, 16, 0xFF0000u);
    std::fill_n(expected.begin() + 5 * SCREEN_WIDTH + 96, 8, B);
    for (int present = 0; present < 3; present++)
    {
        screen.PresentFrame();
        EXPECT_EQ(TopDown(screen), expected) << "present " << present;
    }
}

// The emulation thread paints whole frames of one colour each while the UI
// thread copies the front buffer and flips modes; every copy must be one whole
// frame. Run under ThreadSanitizer too.
TEST(ScreenPresent, UiCopiesWholeFramesWhileTheEmulationDraws)
{
    constexpr int FRAMES = 120;
    const uint8_t bytes[4] = {0x00, 0x55, 0xAA, 0xFF}; // one colour of palette 0 each
    CScreen screen;
    RecordingPresenter presenter;
    screen.SetPresenter(&presenter);

    std::atomic<bool> done{false};
    std::thread emulation(
        [&]
        {
            for (int f = 0; f < FRAMES; f++)
            {
                for (int line = 0; line < 256; line++)
                    for (int column = 0; column < 64; column++)
                        screen.DrawByte(line, column, bytes[f % 4]);
                screen.PresentFrame();
            }
            done = true;
        });

    Frame frame(SCREEN_PIXELS);
    uint64_t last = 0;
    int copies = 0;
    int torn = 0;
    while (!done || copies == 0)
    {
        const uint64_t n =
            screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(frame.data(), SCREEN_PIXELS));
        EXPECT_GE(n, last);
        last = n;
        for (uint32_t p : frame)
            if (p != frame[0])
            {
                torn++;
                break;
            }
        if (n > 0)
        {
            EXPECT_EQ(frame[0], g_Palettes[0][(n - 1) % 4]) << "frame " << n;
        }
        screen.m_bAdaptiveGrey = (copies & 1) != 0; // no effect in colour mode
        (void)screen.m_nFPS.load();
        copies++;
    }
    emulation.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(presenter.m_Numbers.size(), static_cast<size_t>(FRAMES));
    EXPECT_EQ(presenter.m_Numbers.back(), static_cast<uint64_t>(FRAMES));
}

TEST(ScreenPresent, FramesPerSecondRollOverAfterMoreThan999ms)
{
    uint64_t now = 10000;
    CScreen screen([&] { return now; });
    struct
    {
        uint64_t time;
        int fps;
    } const steps[] = {
        {10000, 0}, {10500, 0}, {10999, 0}, // 999 ms is not enough
        {11000, 4},                         // fourth frame, 1000 ms: count taken, restarts
        {11100, 4}, {11999, 4},             // the old figure stays until the next roll-over
        {12000, 3},                         // three frames in the next period
        {11500, 1},                         // the clock went backwards: counted at once
        {12500, 1},                         // 1000 ms after that: one frame
    };
    for (const auto& s : steps)
    {
        now = s.time;
        screen.PresentFrame();
        EXPECT_EQ(screen.m_nFPS, s.fps) << "at " << s.time;
    }
}
