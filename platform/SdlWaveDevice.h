#pragma once
// The PC's sound output through SDL2. The device keeps its own ring of buffers:
// the emulation thread fills the next free one, SDL's callback plays them in order
// and gives each back once it has been copied out. The two sides share nothing
// but the free count, so the callback never waits for the emulation.
#include "sound/WaveDevice.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CSdlWaveDevice : public CWaveDevice
{
public:
    CSdlWaveDevice() = default;
    ~CSdlWaveDevice() override;

    // Opens the default output at exactly the format given (SDL converts when the
    // hardware wants another); false when SDL has no usable sound device.
    bool Open(const WAVE_OUT_FORMAT& format) override;
    bool Write(const int16_t* pValues, size_t nValues) override;
    int GetFreeBufferCount() const override { return m_nFree.load(std::memory_order_acquire); }
    void SetVolume(uint32_t volume) override { m_nVolume.store(volume, std::memory_order_relaxed); }
    void Close() override;

    // Times the callback found nothing queued and played silence (after the first buffer).
    uint64_t GetUnderrunCount() const { return m_nUnderruns.load(std::memory_order_relaxed); }

private:
    static void AudioCallback(void* pUser, uint8_t* pStream, int nBytes);
    void Fill(int16_t* pOut, size_t nValues);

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

    std::atomic<int> m_nFree{0};
    std::atomic<uint32_t> m_nVolume{0xFFFFFFFF};
    std::atomic<uint64_t> m_nUnderruns{0};
};
