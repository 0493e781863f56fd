/*
 * Plays 16-bit sound through a ring of equal buffers that one side fills and SDL's callback thread
 * empties. Write copies a whole buffer in and lowers the free count, which hands the buffer over;
 * Fill drains it, applies the volume and raises the count again. WaitForFreeBuffers sleeps on that
 * same count with a futex, so the callback takes no lock. Open sets up all the ring's state before
 * the device exists, and Close stops the callback before it resets the counts.
 */
#include "platform/SdlWaveDevice.h"

#include "platform/SdlLibrary.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// The futex calls on the free count: std::atomic<int> is a plain int in memory.
int* FutexWord(std::atomic<int>& value)
{
    // The kernel compares a plain 32-bit word, so the cast holds only while the atomic has no
    // extra bytes and no hidden lock.
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
    return reinterpret_cast<int*>(&value);
}
} // namespace

CSdlWaveDevice::~CSdlWaveDevice()
{
    // The callback holds a pointer to this object, so the device must be gone before the members
    // are.
    Close();
}

bool CSdlWaveDevice::Open(const WAVE_OUT_FORMAT& format)
{
    Close();
    // A buffer must hold whole frames: 1001 values for 2 channels are refused, since Fill tells
    // left from right by the position in the buffer.
    if (format.nBitsPerSample != 16 || format.nChannels < 1 || format.nChannels > 8 ||
        format.nBufferCount <= 0 || format.nValuesPerBuffer <= 0 ||
        format.nValuesPerBuffer % format.nChannels != 0)
        return false;

    const SDL_FUNCTIONS* sdl = CSdlLibrary::StartAudio();
    if (sdl == nullptr)
        return false;
    // Noted before the device is opened, so that Close gives the audio reference back when opening
    // fails.
    m_bSubsystem = true;

    m_nBufferCount = format.nBufferCount;
    m_nValuesPerBuffer = static_cast<size_t>(format.nValuesPerBuffer);
    m_nChannels = format.nChannels;
    m_Ring.assign(m_nValuesPerBuffer * static_cast<size_t>(m_nBufferCount), 0);
    m_nWriteIndex = m_nReadIndex = 0;
    m_nReadPos = 0;
    m_bStarted = false;
    m_nUnderruns = 0;
    m_nSilentValues = 0;
    m_nWrittenValues = 0;
    m_nTakenValues = 0;
    // All buffers free means an empty ring; Fill plays silence until the first Write.
    m_nFree.store(m_nBufferCount, std::memory_order_release);

    SDL_AudioSpec want = {};
    want.freq = format.nSamplesPerSec;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.nChannels);
    // Well below one buffer, so finished buffers come back in small steps; SDL
    // wants a power of two.
    int nFrames = format.nDeviceFrames > 0 ? format.nDeviceFrames : 512;
    nFrames = std::clamp(nFrames, 64, 8192);
    Uint16 samples = 64;
    // Takes the largest power of two not above nFrames: 1000 gives 512, as 1024 would be too many.
    while (samples * 2 <= nFrames)
        samples = static_cast<Uint16>(samples * 2);
    want.samples = samples;
    want.callback = &CSdlWaveDevice::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have;
    m_nDevice = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_nDevice == 0)
    {
        Close();
        return false;
    }
    m_nDeviceFrames = have.samples;
    sdl->PauseAudioDevice(m_nDevice, 0);
    return true;
}

bool CSdlWaveDevice::WaitForFreeBuffers(int nFree, std::chrono::milliseconds timeout)
{
    if (m_nFree.load() >= nFree)
        return true;
    // Without a device or with no time to wait, this is only a poll of the count.
    if (m_nDevice == 0 || timeout.count() <= 0)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // Said before the count is looked at again, so a buffer the callback gives
    // back from now on either changes the count the sleep checks or is followed
    // by its wake.
    m_bWaiting.store(true);
    for (;;)
    {
        const int nNow = m_nFree.load();
        if (nNow >= nFree)
            break;
        // Rounded up, so a rest of less than a microsecond still counts as time left.
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        // The futex takes a relative time, so it is worked out anew each turn: 1250000
        // microseconds become 1 s and 250000000 ns. The call's result is not needed, because a
        // wake, a signal, a timeout and a changed count all lead back to the checks above.
        timespec t{};
        t.tv_sec = static_cast<time_t>(left.count() / 1000000);
        t.tv_nsec = static_cast<long>(left.count() % 1000000) * 1000L;
        // Sleeps only while the count is still nNow; every buffer given back wakes it.
        syscall(SYS_futex, FutexWord(m_nFree), FUTEX_WAIT_PRIVATE, nNow, &t, nullptr, 0);
    }
    m_bWaiting.store(false);
    return m_nFree.load() >= nFree;
}

void CSdlWaveDevice::RaiseCallerPriority()
{
    if (m_nDevice != 0)
        CSdlLibrary::Functions()->SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
}

int64_t CSdlWaveDevice::GetPlayedFrames() const
{
    // Silence played in an underrun counts as well, so the position keeps moving while the ring is
    // empty.
    const int64_t values =
        m_nTakenValues.load(std::memory_order_acquire) + m_nSilentValues.load(std::memory_order_relaxed);
    return m_nChannels > 0 ? values / m_nChannels : 0;
}

int64_t CSdlWaveDevice::GetQueuedFrames() const
{
    // The two counters are not read at one instant, so the taken one can seem ahead; the result is
    // then held at 0.
    const int64_t queued =
        m_nWrittenValues.load(std::memory_order_acquire) - m_nTakenValues.load(std::memory_order_acquire);
    return m_nChannels > 0 ? std::max<int64_t>(queued, 0) / m_nChannels : 0;
}

bool CSdlWaveDevice::Write(const int16_t* pValues, size_t nValues)
{
    if (m_nDevice == 0 || pValues == nullptr || nValues != m_nValuesPerBuffer)
        return false;
    // A full ring refuses the buffer instead of blocking; the caller waits with
    // WaitForFreeBuffers.
    if (m_nFree.load(std::memory_order_acquire) <= 0)
        return false;
    std::memcpy(&m_Ring[static_cast<size_t>(m_nWriteIndex) * m_nValuesPerBuffer], pValues,
                nValues * sizeof(int16_t));
    m_nWriteIndex = (m_nWriteIndex + 1) % m_nBufferCount;
    // Counted before the buffer is published, so the callback cannot take values that are not yet
    // counted.
    m_nWrittenValues.fetch_add(static_cast<int64_t>(nValues), std::memory_order_relaxed);
    m_nFree.fetch_sub(1, std::memory_order_release); // publishes the buffer to the callback
    return true;
}

void CSdlWaveDevice::Close()
{
    // Either is there only once SDL has been loaded.
    if (m_nDevice != 0)
    {
        CSdlLibrary::Functions()->CloseAudioDevice(m_nDevice); // returns once the callback has finished
        m_nDevice = 0;
    }
    if (m_bSubsystem)
    {
        CSdlLibrary::Functions()->QuitSubSystem(SDL_INIT_AUDIO);
        m_bSubsystem = false;
    }
    // Nothing is held any more.
    m_nFree.store(m_nBufferCount);
    // Whatever was still queued is dropped and counts as taken, so GetQueuedFrames gives 0.
    m_nTakenValues.store(m_nWrittenValues.load());
    WakeWaiter();
}

void CSdlWaveDevice::WakeWaiter()
{
    // The flag spares the callback a system call per buffer while nobody sleeps.
    if (m_bWaiting.load())
        syscall(SYS_futex, FutexWord(m_nFree), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void CSdlWaveDevice::AudioCallback(void* pUser, uint8_t* pStream, int nBytes)
{
    auto* self = static_cast<CSdlWaveDevice*>(pUser);
    self->Fill(reinterpret_cast<int16_t*>(pStream), static_cast<size_t>(nBytes) / sizeof(int16_t));
}

void CSdlWaveDevice::Fill(int16_t* pOut, size_t nValues)
{
    uint32_t volume = m_nVolume.load(std::memory_order_relaxed);
    // The low half is the left gain, the high half the right: 0x8000FFFF leaves left full and puts
    // right at 32768/65535, about half.
    const int32_t gainLeft = static_cast<int32_t>(volume & 0xFFFF);
    const int32_t gainRight = static_cast<int32_t>(volume >> 16);
    const bool unity = volume == 0xFFFFFFFF;
    while (nValues > 0)
    {
        if (m_nFree.load(std::memory_order_acquire) >= m_nBufferCount)
        {
            // Nothing queued: silence, without waiting for the emulation.
            if (m_bStarted)
            {
                // Counted once per callback that runs short, and not before the first buffer has
                // been played.
                m_nUnderruns.fetch_add(1, std::memory_order_relaxed);
                m_nSilentValues.fetch_add(static_cast<int64_t>(nValues), std::memory_order_relaxed);
            }
            std::memset(pOut, 0, nValues * sizeof(int16_t));
            return;
        }
        m_bStarted = true;
        const int16_t* pIn = &m_Ring[static_cast<size_t>(m_nReadIndex) * m_nValuesPerBuffer + m_nReadPos];
        // Stops at the buffer's end: with 1000 values per buffer, position 900 and 300 wanted,
        // this turn takes 100 and the next takes 200 from the following buffer.
        size_t n = std::min(nValues, m_nValuesPerBuffer - m_nReadPos);
        if (unity)
            std::memcpy(pOut, pIn, n * sizeof(int16_t));
        else
        {
            // Buffers hold whole frames, so the channel follows the position.
            for (size_t i = 0; i < n; i++)
            {
                // Only stereo has a right gain; other channel counts use the left one throughout.
                bool right = m_nChannels == 2 && ((m_nReadPos + i) & 1) != 0;
                // The product fits 32 bits even at the extreme: 32768 * 65535 is 2147450880, just
                // below the limit.
                pOut[i] = static_cast<int16_t>(pIn[i] * (right ? gainRight : gainLeft) / 65535);
            }
        }
        pOut += n;
        nValues -= n;
        m_nReadPos += n;
        m_nTakenValues.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
        if (m_nReadPos == m_nValuesPerBuffer)
        {
            m_nReadPos = 0;
            m_nReadIndex = (m_nReadIndex + 1) % m_nBufferCount;
            m_nFree.fetch_add(1); // the buffer may be overwritten now
            WakeWaiter();
        }
    }
}
