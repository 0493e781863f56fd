#pragma once
// The sound output: mixes the sample of every sound source of one tick, turns it
// into 16-bit stereo and hands full buffers to the wave device. Waiting at the
// hand-over is what paces the emulation to the PC's sound clock: after handing a
// buffer over, the output waits until the device holds fewer than the queue
// limit. A limit of all the device's buffers keeps the most sound ahead of the
// speaker; a small one keeps the sound in step with the picture.
#include "sound/WaveDevice.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class CQxSound
{
public:
    static constexpr int kSamplesPerSec = 44100;
    static constexpr int kBufferCount = 8;
    static constexpr int kFramesPerBuffer = 661; // 15 ms
    static constexpr int kValuesPerBuffer = kFramesPerBuffer * 2;
    static constexpr int kBufferBytes = kValuesPerBuffer * 2;
    // Buffers queued ahead at the least: one playing and one waiting, so that the
    // emulation has the rest of a buffer's time to make the next.
    static constexpr int kMinQueueLimit = 2;
    // The program's default: 15 to 30 ms of sound queued.
    static constexpr int kDefaultQueueLimit = 2;
    // Frames of the device's own buffer. Well below one of ours: a refill that
    // finishes a buffer has taken at most this much of the next, so the next
    // buffer still plays for a whole refill period (11.6 ms) before the one
    // being made is needed.
    static constexpr int kDeviceFrames = 512;

    // Hand-overs after which a queue that never ran dry comes down a buffer:
    // at first 1 s of sound; once it has had to grow, 20 s, and twice as long
    // each time it grows again, up to a minute.
    static constexpr int kSafeHandOvers = 67;
    static constexpr int kSafeHandOversAfterGrowing = 1333;
    static constexpr int kMostSafeHandOvers = 4000;
    // Buffers a queue that ran dry grows by.
    static constexpr int kGrowth = 2;

    // Without a device, or when it does not open, the object is silent but still
    // mixes and converts every sample.
    // nQueueLimit: buffers the device may hold before a hand-over waits, held to
    // kMinQueueLimit .. kBufferCount. The queue starts there; while the device
    // keeps some sound to play it comes down a buffer at a time to the
    // default (kDefaultQueueLimit), and when the device has run dry (nothing
    // left queued at a hand-over) it goes up again, never past where it
    // started. So a busy machine gets the sound ahead it needs and an idle
    // one the short delay.
    explicit CQxSound(std::unique_ptr<CWaveDevice> pDevice = nullptr, int nQueueLimit = kBufferCount);
    virtual ~CQxSound();
    CQxSound(const CQxSound&) = delete;
    CQxSound& operator=(const CQxSound&) = delete;

    bool IsOpen() const { return m_bOpen; }
    // The limit now, and the most it may grow to (any thread).
    int GetQueueLimit() const { return m_nQueueLimit.load(std::memory_order_relaxed); }
    int GetLargestQueueLimit() const { return m_nLargestQueueLimit; }
    // The largest queue limit that keeps at most about ms of sound ahead of
    // the speaker (buffers of 15 ms, within the limits above); 0 or less: no
    // delay asked for, so all the buffers (120 ms) when the machine is busy.
    static int QueueLimitForDelay(int ms);

    // volume 0..0xFFFF for both channels; larger values count as 0xFFFF.
    void SetVolume(int volume);

    // Folds one device sample into the accumulators: two full-scale sources never
    // exceed 1.
    void MixSample(double left, double right)
    {
        m_fAccLeft = left + m_fAccLeft - left * m_fAccLeft;
        m_fAccRight = right + m_fAccRight - right * m_fAccRight;
    }

    // Converts the accumulators to 16 bits (limited to the 16-bit range), returns
    // the pair and queues it for the device. The pair is pre-volume: the tape
    // recorder and the oscilloscope read it.
    void OutputSample(int16_t& left, int16_t& right);

    // The 16-bit value of an accumulator: truncated toward zero, limited. In
    // line: every sound tick converts two.
    static int16_t ToSample(double value)
    {
        // A wrapped sample would be a loud click and would corrupt tape
        // recordings of the machine's output, so the mix is limited instead.
        double v = value * 65536.0;
        if (v >= 32767.0)
            return 32767;
        if (v <= -32768.0)
            return -32768;
        if (v != v)
            return 0;
        return static_cast<int16_t>(static_cast<int32_t>(v));
    }

    // While *pStop is true no call waits for the device (the emulation thread is
    // being stopped). The flag must outlive this object or be reset to null.
    void SetStopFlag(const std::atomic<bool>* pStop) { m_pStop.store(pStop, std::memory_order_release); }
    // How long a wait for a free buffer, or the drain at close, may see no progress
    // before the device counts as stalled.
    void SetWaitTimeout(std::chrono::milliseconds timeout) { m_WaitTimeout = timeout; }
    // True after a wait timed out, until the device gives a buffer back again; while
    // it is set, hand-overs do not wait (the emulation falls back to timer pacing).
    bool IsStalled() const { return m_bStalled; }
    // Buffers queued at the device (0..8); 0 when closed.
    int GetQueuedBufferCount() const;

    // The mixed sample of the current tick; the board seeds them with the tape
    // sample at the start of every tick.
    double m_fAccLeft = 0.0;
    double m_fAccRight = 0.0;

private:
    void HandOverBuffer();
    bool StopRequested() const;

    // The limit follows the device: one more after it ran dry, one less
    // after m_nSafeNeeded hand-overs that found sound still queued.
    void AdaptQueueLimit(int nQueuedBefore);

    std::unique_ptr<CWaveDevice> m_pDevice;
    bool m_bOpen = false;
    std::atomic<int> m_nQueueLimit{kBufferCount};
    int m_nLargestQueueLimit = kBufferCount;
    int m_nSafeHandOvers = 0;
    int m_nSafeNeeded = kSafeHandOvers;
    std::thread::id m_RaisedThread; // the last thread whose priority was raised
    std::vector<int16_t> m_Staging;
    int m_nStagingPos = 0;
    std::atomic<const std::atomic<bool>*> m_pStop{nullptr};
    std::chrono::milliseconds m_WaitTimeout{500};
    bool m_bStalled = false;
};
