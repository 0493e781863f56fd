// The window half of the screen: its own scaling of the frames against the
// paint engine's (for every size the window can show the picture at, the pixels
// must be those drawImage paints when it stretches the frame without
// smoothing), and the repaints it asks for.
#include "view/ScreenWidget.h"
#include "FrontendTestSupport.h"
#include "view/FrameScaler.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace
{
// A frame of distinct pixels, bottom-up as the screen stores it, without the
// top byte (the screen's own pixels have none).
std::vector<uint32_t> NoiseFrame()
{
    std::vector<uint32_t> frame(SCREEN_PIXELS);
    std::mt19937 random(7);
    for (uint32_t& p : frame)
        p = random() & 0xFFFFFFu;
    return frame;
}

// The frame as the paint engine stretches it to w x h.
QImage PaintEngineScaled(const std::vector<uint32_t>& frame, int w, int h, QRgb sentinel)
{
    QImage topDown(SCREEN_WIDTH, SCREEN_HEIGHT, QImage::Format_RGB32);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            topDown.setPixel(
                x, y, frame[static_cast<size_t>(SCREEN_HEIGHT - 1 - y) * SCREEN_WIDTH + x] | 0xFF000000u);
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(sentinel);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, w, h), topDown);
    return out;
}
} // namespace

TEST(FrameScalerTest, TakesThePixelsThePaintEngineTakesAtEveryWindowSize)
{
    const std::vector<uint32_t> frame = NoiseFrame();
    const QRgb sentinel = 0xFF123456u; // not a colour of the frame's: noise has no top byte
    // The view's sizes (4:3 up to 768 x 576, and smaller), full-screen targets
    // of common desktops, and sizes that are no simple fraction of 512 x 256.
    const int sizes[][2] = {{768, 576},   {256, 192},  {640, 480}, {512, 384}, {400, 300}, {1365, 1024},
                            {1440, 1080}, {1280, 960}, {333, 250}, {1, 1},     {512, 256}, {1023, 767}};
    for (const auto& size : sizes)
    {
        const int w = size[0], h = size[1];
        const QImage expected = PaintEngineScaled(frame, w, h, sentinel);
        CFrameScaler scaler;
        scaler.SetTarget(w, h);
        ASSERT_EQ(scaler.Width(), w);
        ASSERT_EQ(scaler.Height(), h);
        const size_t stride = static_cast<size_t>(w) + 3; // a stride wider than the row
        std::vector<uint32_t> out(stride * static_cast<size_t>(h), 0);
        scaler.Scale(ScreenFrameSpan(frame.data(), SCREEN_PIXELS), out.data(), stride, 0xFF000000u);
        int compared = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
            {
                const QRgb want = expected.pixel(x, y);
                const uint32_t got = out[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
                ASSERT_EQ(got & 0xFF000000u, 0xFF000000u) << w << "x" << h << " at " << x << "," << y;
                // Where the paint engine leaves a border pixel out, the
                // scaler paints the nearest edge pixel instead.
                if (want == sentinel)
                    continue;
                compared++;
                ASSERT_EQ(got, want) << w << "x" << h << " at " << x << "," << y;
            }
        EXPECT_GE(compared, (w - 1) * (h - 1)) << w << "x" << h;
        // The padding past each row is left alone.
        for (int y = 0; y < h; y++)
            ASSERT_EQ(out[static_cast<size_t>(y) * stride + static_cast<size_t>(w)], 0u);
    }
}

TEST(FrameScalerTest, AnEmptyTargetWritesNothing)
{
    const std::vector<uint32_t> frame = NoiseFrame();
    for (const auto& size : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-5, -5}})
    {
        CFrameScaler scaler;
        scaler.SetTarget(size.first, size.second);
        uint32_t guard = 0xABCDEF01u;
        scaler.Scale(ScreenFrameSpan(frame.data(), SCREEN_PIXELS), &guard, 1, 0xFF000000u);
        EXPECT_EQ(guard, 0xABCDEF01u);
    }
}

namespace
{
// A video page whose bytes all differ from their neighbours'.
std::vector<uint8_t> Page(uint8_t seed)
{
    std::vector<uint8_t> page(16384);
    for (size_t i = 0; i < page.size(); i++)
        page[i] = static_cast<uint8_t>(i * 37 + seed);
    return page;
}
} // namespace

TEST(ScreenWidgetTest, PaintsWhatThePaintEngineWouldAndOnlyForANewPicture)
{
    CScreenWidget widget;
    widget.resize(768, 576);
    widget.show();
    int shown = 0;
    QObject::connect(&widget, &CScreenWidget::FramePresented, [&] { shown++; });
    CScreen& screen = widget.Screen();
    const std::vector<uint8_t> page = Page(1);
    screen.DrawScreen(page.data(), 01330); // frame 1
    ASSERT_TRUE(qxtest::WaitUntil([&] { return shown == 1 && widget.PaintedFrame() == 1; }));

    // The picture on the window is the frame as the paint engine stretches it.
    std::vector<uint32_t> frame(SCREEN_PIXELS);
    screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(frame.data(), SCREEN_PIXELS));
    const QImage painted = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), QSize(768, 576));
    EXPECT_EQ(painted, PaintEngineScaled(frame, 768, 576, 0xFF000000u));

    // A machine waiting for a key draws the same picture again and again: no
    // repaint is asked for, yet those frames count as shown.
    for (int n = 0; n < 5; n++)
        screen.DrawScreen(page.data(), 01330);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(widget.PaintedFrame(), 6u);

    // Another picture is asked for and painted.
    const std::vector<uint8_t> other = Page(2);
    screen.DrawScreen(other.data(), 01330); // frame 7
    ASSERT_TRUE(qxtest::WaitUntil([&] { return shown == 2 && widget.PaintedFrame() == 7; }));
    screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(frame.data(), SCREEN_PIXELS));
    EXPECT_EQ(widget.grab().toImage().convertToFormat(QImage::Format_RGB32),
              PaintEngineScaled(frame, 768, 576, 0xFF000000u));
    // A smaller window scales the same frame to its own size.
    widget.resize(256, 192);
    EXPECT_EQ(widget.grab().toImage().convertToFormat(QImage::Format_RGB32),
              PaintEngineScaled(frame, 256, 192, 0xFF000000u));
}

TEST(ScreenWidgetTest, ThePictureIsTheSameScaledStraightIntoTheDeviceOrThroughItsOwn)
{
    // Into an image one to one or at its device pixel ratio, the frame is
    // scaled straight into its pixels; through a clip, a turn or another kind of image, through the
    // widget's own picture. Either way the target holds the engine's stretch
    // and nothing around it changes.
    CScreenWidget widget;
    CScreen& screen = widget.Screen();
    const std::vector<uint8_t> page = Page(3);
    screen.DrawScreen(page.data(), 01330);
    std::vector<uint32_t> frame(SCREEN_PIXELS);
    screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(frame.data(), SCREEN_PIXELS));
    const QRgb sentinel = 0xFF123456u;
    struct CASE
    {
        const char* name;
        QImage::Format format;
        std::function<void(QPainter&)> prepare;
        QRect target; // in the painter's coordinates
        QRect device; // what it covers in the image
        QRect clip;   // of the painter's own (null: none)
    };
    const CASE cases[] = {
        {"one to one at an offset",
         QImage::Format_RGB32,
         [](QPainter&) {},
         QRect(40, 30, 768, 576),
         QRect(40, 30, 768, 576),
         {}},
        {"premultiplied, smaller",
         QImage::Format_ARGB32_Premultiplied,
         [](QPainter&) {},
         QRect(7, 5, 256, 192),
         QRect(7, 5, 256, 192),
         {}},
        {"two device pixels to a point",
         QImage::Format_RGB32,
         [](QPainter&) {},
         QRect(10, 10, 300, 200),
         QRect(20, 20, 600, 400),
         {}},
        {"moved by the painter",
         QImage::Format_RGB32,
         [](QPainter& p) { p.translate(3, 4); },
         QRect(0, 0, 512, 384),
         QRect(3, 4, 512, 384),
         {}},
        {"clipped", QImage::Format_RGB32, [](QPainter&) {}, QRect(0, 0, 768, 576), QRect(0, 0, 768, 576),
         QRect(100, 50, 200, 100)},
        {"another format",
         QImage::Format_RGB16,
         [](QPainter&) {},
         QRect(0, 0, 512, 384),
         QRect(0, 0, 512, 384),
         {}},
    };
    for (const CASE& c : cases)
    {
        QImage image(820, 620, c.format);
        image.fill(sentinel);
        QImage expected = image.copy();
        if (c.device.width() != c.target.width())
            image.setDevicePixelRatio(2);
        {
            QPainter painter(&expected);
            const QImage stretched =
                PaintEngineScaled(frame, c.device.width(), c.device.height(), 0xFF000000u);
            if (c.clip.isNull())
                painter.drawImage(c.device.topLeft(), stretched);
            else
                painter.drawImage(c.clip.topLeft(), stretched.copy(c.clip.translated(-c.device.topLeft())));
        }
        {
            QPainter painter(&image);
            c.prepare(painter);
            if (!c.clip.isNull())
                painter.setClipRect(c.clip);
            widget.PaintFrame(painter, c.target);
        }
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32))
            << c.name;
        EXPECT_EQ(widget.PaintedFrame(), 1u) << c.name;
    }
}
