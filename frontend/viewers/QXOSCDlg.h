#pragma once
// The oscilloscope: the machine's sound of the last frame as two traces, the
// left channel above, the right below, on a black ground with white lines
// through the middle of each half and a grey line between them. The emulation
// thread hands each frame's samples over (DrawWave); the picture is painted on
// the UI thread from its own copy, at most once per frame that arrived.
#include "viewers/OscilloscopeTrace.h"

#include <QPolygonF>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CQXOSCDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CQXOSCDlg(QWidget* parent = nullptr);

    // Emulation thread: a frame of byteCount bytes of interleaved stereo
    // samples. A copy is kept; a repaint is asked for when none waits.
    void DrawWave(size_t byteCount, const int16_t* pSamples);
    // A board change (a new board, a restart): the traces start flat.
    void RecreateContext();

    // The traces as last painted, in the scope's own coordinates.
    const std::vector<SCOPE_POINT>& LeftTrace() const { return m_Left; }
    const std::vector<SCOPE_POINT>& RightTrace() const { return m_Right; }
    uint64_t PaintCount() const { return m_nPaints; }

    QSize sizeHint() const override { return QSize(200, 200); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The most a frame can hand over (a frame is 882 samples).
    static constexpr size_t kMaxSamples = 16384;

    std::mutex m_Lock;
    std::vector<int16_t> m_Pending; // the newest frame, under the lock
    size_t m_nPendingBytes = 0;
    std::atomic<bool> m_bRepaintPosted{false};
    std::atomic<bool> m_bShown{false};

    std::vector<int16_t> m_Samples; // the frame being painted
    size_t m_nBytes = 0;
    std::vector<SCOPE_POINT> m_Left, m_Right;
    QPolygonF m_Polyline;
    uint64_t m_nPaints = 0;
};
