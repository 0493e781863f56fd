// The floor the emulator's window is measured against: a bare QMainWindow
// whose one widget shows a 768x576 picture drawn one to one from a QImage. A
// thread of its own changes the picture 50 times a second on a timer and asks
// for a repaint, as the emulation thread does with the emulator's screen. It
// runs until it is ended (SIGTERM or SIGINT close the window).
#include <QApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kWidth = 768;
constexpr int kHeight = 576;

int g_SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(g_SignalPipe[1], &c, 1);
}

class CPictureWidget : public QWidget
{
public:
    CPictureWidget()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(kWidth, kHeight);
        // Red until the first paint: the start-up figure looks for it on the screen.
        for (QImage& image : m_Images)
        {
            image = QImage(kWidth, kHeight, QImage::Format_RGB32);
            image.fill(QColor(255, 0, 0));
        }
    }

    // From the picture thread: the picture not on show, to be changed.
    uint32_t* Back() { return reinterpret_cast<uint32_t*>(m_Images[1 - m_nFront.load()].bits()); }
    // Shows the changed picture: it becomes the front one, and a repaint is
    // asked for unless one is still due.
    // Whether the first paint has happened (the picture thread waits for it).
    bool Painted() const { return m_bPainted.load(); }
    void Flip()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_nFront = 1 - m_nFront.load();
        }
        if (!m_bPending.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] { update(); }, Qt::QueuedConnection);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        m_bPending = false;
        QPainter painter(this);
        // Held while drawing, so the picture thread does not change it meanwhile.
        std::lock_guard<std::mutex> lock(m_Mutex);
        painter.drawImage(0, 0, m_Images[m_nFront.load()]);
        m_bPainted = true;
    }

private:
    QImage m_Images[2];
    std::atomic<int> m_nFront{0};
    std::mutex m_Mutex;
    std::atomic<bool> m_bPending{false};
    std::atomic<bool> m_bPainted{false};
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Qt floor");
    auto* pWidget = new CPictureWidget;
    window.setCentralWidget(pWidget);
    window.show();

    if (pipe(g_SignalPipe) == 0)
    {
        auto* pNotifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, &window);
        QObject::connect(pNotifier, &QSocketNotifier::activated, &window, [&window] { window.close(); });
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
    }

    // Every 20 ms the whole picture changes: lines of distinct colours that
    // move down by one line a picture, copied from a pattern made once.
    std::atomic<bool> stop{false};
    std::thread painter(
        [&]
        {
            std::vector<uint32_t> pattern(static_cast<size_t>(kWidth) * kHeight * 2);
            for (int y = 0; y < kHeight * 2; y++)
                for (int x = 0; x < kWidth; x++)
                    pattern[static_cast<size_t>(y) * kWidth + x] =
                        0xFF000000u | ((static_cast<uint32_t>(y % kHeight) * 0x9E3779B1u) ^
                                       (static_cast<uint32_t>(x) >> 3) * 0x010101u);
            // The red first picture stays a moment, so a watcher of the screen sees it.
            while (!pWidget->Painted() && !stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto due = std::chrono::steady_clock::now();
            for (size_t n = 0; !stop.load(); n++)
            {
                const size_t first = (kHeight - n % kHeight) * kWidth;
                std::copy_n(&pattern[first], static_cast<size_t>(kWidth) * kHeight, pWidget->Back());
                pWidget->Flip();
                due += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(due);
            }
        });
    const int result = app.exec();
    stop = true;
    painter.join();
    return result;
}
