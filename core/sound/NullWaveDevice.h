#pragma once
// A wave device that plays nothing and gives every buffer back at once, so the
// sound output never waits: the emulation is paced by its timer alone.
#include "sound/WaveDevice.h"

#include <atomic>

class CNullWaveDevice : public CWaveDevice
{
public:
    bool Open(const WAVE_OUT_FORMAT& format) override;
    bool Write(const int16_t* pValues, size_t nValues) override;
    int GetFreeBufferCount() const override;
    void SetVolume(uint32_t volume) override;
    void Close() override;

    uint64_t GetBuffersWritten() const { return m_nBuffersWritten.load(std::memory_order_relaxed); }
    uint32_t GetVolume() const { return m_nVolume.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_bOpen{false};
    int m_nBufferCount = 0;
    size_t m_nValuesPerBuffer = 0;
    std::atomic<uint64_t> m_nBuffersWritten{0};
    std::atomic<uint32_t> m_nVolume{0xFFFFFFFF};
};
