#include "sound/QxSound.h"

#include <algorithm>
#include <thread>

CQxSound::CQxSound(std::unique_ptr<CWaveDevice> pDevice, int nQueueLimit)
    : m_pDevice(std::move(pDevice)), m_nQueueLimit(std::clamp(nQueueLimit, kMinQueueLimit, kBufferCount)),
      m_nLargestQueueLimit(m_nQueueLimit.load())
{
    m_Staging.assign(kValuesPerBuffer, 0);
    if (!m_pDevice)
        return;
    WAVE_OUT_FORMAT format;
    format.nSamplesPerSec = kSamplesPerSec;
    format.nChannels = 2;
    format.nBitsPerSample = 16;
    format.nBufferCount = kBufferCount;
    format.nValuesPerBuffer = kValuesPerBuffer;
    format.nDeviceFrames = kDeviceFrames;
    if (!m_pDevice->Open(format))
    {
        m_pDevice.reset(); // no message: the emulator just runs without sound
        return;
    }
    m_pDevice->SetVolume(0x7FFF7FFF);
    m_nStagingPos = 0;
    m_bOpen = true;
}

CQxSound::~CQxSound()
{
    if (!m_bOpen)
        return;
    // Let the device play what it holds, but never wait on a device that has
    // stopped giving buffers back. The partly filled staging buffer is not played.
    using Clock = std::chrono::steady_clock;
    int nFree = m_pDevice->GetFreeBufferCount();
    auto deadline = Clock::now() + m_WaitTimeout;
    while (nFree < kBufferCount && !StopRequested())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int nNow = m_pDevice->GetFreeBufferCount();
        if (nNow > nFree)
            deadline = Clock::now() + m_WaitTimeout;
        else if (Clock::now() >= deadline)
            break;
        nFree = nNow;
    }
    m_pDevice->Close();
    m_bOpen = false;
}

void CQxSound::SetVolume(int volume)
{
    if (!m_bOpen)
        return;
    uint32_t v = volume < 0 ? 0u : volume > 0xFFFF ? 0xFFFFu : static_cast<uint32_t>(volume);
    m_pDevice->SetVolume(v | (v << 16));
}

void CQxSound::OutputSample(int16_t& left, int16_t& right)
{
    left = ToSample(m_fAccLeft);
    right = ToSample(m_fAccRight);
    if (!m_bOpen)
        return;
    m_Staging[m_nStagingPos++] = left;
    m_Staging[m_nStagingPos++] = right;
    if (m_nStagingPos >= kValuesPerBuffer)
    {
        m_nStagingPos = 0;
        HandOverBuffer();
    }
}

void CQxSound::HandOverBuffer()
{
    if (m_bStalled)
    {
        // A buffer given back means the device plays again.
        if (m_pDevice->GetFreeBufferCount() == 0)
            return; // dropped: there is nowhere to put it
        m_bStalled = false;
    }
    // The emulation thread may be a new one after a restart.
    if (m_RaisedThread != std::this_thread::get_id())
    {
        m_RaisedThread = std::this_thread::get_id();
        m_pDevice->RaiseCallerPriority();
    }
    AdaptQueueLimit(kBufferCount - m_pDevice->GetFreeBufferCount());
    m_pDevice->Write(m_Staging.data(), m_Staging.size());
    // The queue falls below the limit when this many buffers are free.
    const int nWanted = kBufferCount - GetQueueLimit() + 1;
    if (m_pDevice->GetFreeBufferCount() >= nWanted)
        return;
    // The device wakes the wait when it gives a buffer back; the wait is cut
    // into slices only so that a stop is seen while the device plays nothing.
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kStopCheck{20};
    auto deadline = Clock::now() + m_WaitTimeout;
    int nFree = m_pDevice->GetFreeBufferCount();
    while (nFree < nWanted)
    {
        if (StopRequested())
            return;
        const auto now = Clock::now();
        if (now >= deadline)
        {
            m_bStalled = true;
            return;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        m_pDevice->WaitForFreeBuffers(nWanted, std::min(left, kStopCheck));
        const int nNow = m_pDevice->GetFreeBufferCount();
        if (nNow > nFree)
            deadline = Clock::now() + m_WaitTimeout; // the device plays: no stall
        nFree = nNow;
    }
}

void CQxSound::AdaptQueueLimit(int nQueuedBefore)
{
    const int limit = GetQueueLimit();
    if (nQueuedBefore <= 0)
    {
        // Dry: the device has nothing but the buffer just made.
        m_nSafeHandOvers = 0;
        if (limit < m_nLargestQueueLimit)
        {
            m_nQueueLimit.store(std::min(limit + kGrowth, m_nLargestQueueLimit), std::memory_order_relaxed);
            m_nSafeNeeded =
                std::min(std::max(2 * m_nSafeNeeded, kSafeHandOversAfterGrowing), kMostSafeHandOvers);
        }
        return;
    }
    if (limit <= kDefaultQueueLimit || ++m_nSafeHandOvers < m_nSafeNeeded)
        return;
    m_nSafeHandOvers = 0;
    m_nQueueLimit.store(limit - 1, std::memory_order_relaxed);
}

int CQxSound::QueueLimitForDelay(int ms)
{
    // With n buffers allowed, the sound runs about n buffers (15 ms each) behind:
    // the queue swings between n - 1 and n buffers, and the device holds a part
    // of one. The largest limit that stays within ms.
    if (ms <= 0)
        return kBufferCount;
    const int nLimit =
        static_cast<int>(static_cast<int64_t>(ms) * kSamplesPerSec / (1000 * kFramesPerBuffer));
    return std::clamp(nLimit, kMinQueueLimit, kBufferCount);
}

bool CQxSound::StopRequested() const
{
    const std::atomic<bool>* pStop = m_pStop.load(std::memory_order_acquire);
    return pStop != nullptr && pStop->load(std::memory_order_acquire);
}

int CQxSound::GetQueuedBufferCount() const
{
    if (!m_bOpen)
        return 0;
    int nFree = m_pDevice->GetFreeBufferCount();
    return nFree >= kBufferCount ? 0 : kBufferCount - nFree;
}
