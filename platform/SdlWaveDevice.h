#pragma once
// The PC's sound output through SDL2. The device keeps its own ring of buffers:
// the emulation thread fills the next free one, SDL's callback plays them in order
// and gives each back once it has been copied out. The two sides share nothing
// but the free count, so the callback never waits for the emulation; a
// hand-over that finds every buffer taken sleeps on that count, and the
// callback wakes it when it gives one back.
#include "sound/WaveDevice.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

class CSdlWaveDevice : public CWaveDevice
{
public:
    CSdlWaveDevice() = default;
    ~CSdlWaveDevice() override;

    // Opens the default output at exactly the format given (SDL converts when the
    // hardware wants another); false when SDL has no usable sound device.
    [[nodiscard]] bool Open(const WAVE_OUT_FORMAT& format) override;
    [[nodiscard]] bool Write(const int16_t* pValues, size_t nValues) override;
    int GetFreeBufferCount() const override { return m_nFree.load(std::memory_order_acquire); }
    // Sleeps until the callback gives a buffer back (it wakes the waiter then).
    [[nodiscard]] bool WaitForFreeBuffers(int nFree, std::chrono::milliseconds timeout) override;
    // SDL's high thread priority (a nice of -10, or through the desktop's
    // real-time broker), so that a short queue does not run dry while the
    // machine is busy; without the right to it nothing changes.
    void RaiseCallerPriority() override;
    void SetVolume(uint32_t volume) override { m_nVolume.store(volume, std::memory_order_relaxed); }
    void Close() override;

    // Sound queued ahead of the speaker: the values handed over and not yet
    // taken by the callback, in frames (one value per channel), and the frames
    // of the device's own buffer that every callback fills.
    int64_t GetQueuedFrames() const;
    int GetDeviceBufferFrames() const { return m_nDeviceFrames; }

    // Times the callback found nothing queued and played silence (after the first buffer).
    uint64_t GetUnderrunCount() const { return m_nUnderruns.load(std::memory_order_relaxed); }
    // Frames the callback has given SDL since the first buffer: what was queued
    // and the silence of underruns.
    int64_t GetPlayedFrames() const;

private:
    static void AudioCallback(void* pUser, uint8_t* pStream, int nBytes);
    void Fill(int16_t* pOut, size_t nValues);
    void WakeWaiter();

    uint32_t m_nDevice = 0;
    bool m_bSubsystem = false;
    int m_nBufferCount = 0;
    size_t m_nValuesPerBuffer = 0;
    int m_nChannels = 2;
    std::vector<int16_t> m_Ring; // m_nBufferCount buffers back to back

    // Emulation thread only.
    int m_nWriteIndex = 0;
    // Callback only.
    int m_nReadIndex = 0;
    size_t m_nReadPos = 0;
    bool m_bStarted = false;

    // The free count is also the word a waiting hand-over sleeps on.
    std::atomic<int> m_nFree{0};
    std::atomic<bool> m_bWaiting{false};
    std::atomic<int64_t> m_nWrittenValues{0};
    std::atomic<int64_t> m_nTakenValues{0};
    int m_nDeviceFrames = 0;
    std::atomic<uint32_t> m_nVolume{0xFFFFFFFF};
    std::atomic<uint64_t> m_nUnderruns{0};
    std::atomic<int64_t> m_nSilentValues{0};
};
