/*
 * Accepts buffers of the opened size, counts them and discards their samples.
 */
#include "sound/NullWaveDevice.h"

bool CNullWaveDevice::Open(const WAVE_OUT_FORMAT& format)
{
    // A refused format changes nothing, so a device already open stays open with its old sizes.
    if (format.nBufferCount <= 0 || format.nValuesPerBuffer <= 0)
        return false;
    m_nBufferCount = format.nBufferCount;
    m_nValuesPerBuffer = static_cast<size_t>(format.nValuesPerBuffer);
    m_nBuffersWritten = 0;
    m_bOpen = true;
    return true;
}

bool CNullWaveDevice::Write(const int16_t* pValues, size_t nValues)
{
    if (!m_bOpen || pValues == nullptr || nValues != m_nValuesPerBuffer)
        return false;
    m_nBuffersWritten.fetch_add(1, std::memory_order_relaxed);
    return true;
}

int CNullWaveDevice::GetFreeBufferCount() const
{
    return m_nBufferCount; // it never holds one
}

void CNullWaveDevice::SetVolume(uint32_t volume)
{
    m_nVolume = volume;
}

void CNullWaveDevice::Close()
{
    // The count stays readable after closing; the next successful Open zeroes it.
    m_bOpen = false;
}
