#pragma once
// The sound output's view of the PC's wave device: a queue of a fixed number of
// equally sized buffers. The sound output hands over full buffers and watches how
// many the device does not hold; the device gives a buffer back once it has played
// it. The core ships a null device; the real one lives in the platform library.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

struct WAVE_OUT_FORMAT
{
    int nSamplesPerSec = 44100;
    int nChannels = 2;
    int nBitsPerSample = 16;     // signed, host byte order
    int nBufferCount = 8;        // buffers the device may hold at once
    int nValuesPerBuffer = 1322; // 16-bit values per buffer, all channels interleaved
    // Frames the device's own buffer should hold, for a device that has one
    // (each refill of it takes that many frames from the queue); 0: its choice.
    int nDeviceFrames = 0;
};

class CWaveDevice
{
public:
    CWaveDevice() = default;
    virtual ~CWaveDevice() = default;
    CWaveDevice(const CWaveDevice&) = delete;
    CWaveDevice& operator=(const CWaveDevice&) = delete;

    // Starts the device; false leaves it closed (the sound output then runs silent).
    virtual bool Open(const WAVE_OUT_FORMAT& format) = 0;
    // Queues one full buffer (format.nValuesPerBuffer values, copied). False when the
    // device is closed, the size is wrong or no buffer is free: the data is dropped.
    virtual bool Write(const int16_t* pValues, size_t nValues) = 0;
    // Buffers the device does not hold: format.nBufferCount when idle, 0 when full.
    // Safe to call from any thread; never blocks.
    virtual int GetFreeBufferCount() const = 0;
    // Waits until the device holds at most nBufferCount - nFree buffers, at most
    // timeout; true when at least nFree buffers are free. This one looks every
    // millisecond; a device that knows when it gives a buffer back wakes the
    // caller then instead.
    virtual bool WaitForFreeBuffers(int nFree, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (GetFreeBufferCount() < nFree)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Waits while the device holds all its buffers.
    bool WaitForFreeBuffer(std::chrono::milliseconds timeout) { return WaitForFreeBuffers(1, timeout); }
    // Called on the thread that hands buffers over, once per thread, before its
    // first hand-over: a device that plays from a short queue asks the system
    // to run that thread promptly when it wakes (where the user may). Nothing here.
    virtual void RaiseCallerPriority() {}
    // Left volume in the low 16 bits, right in the high 16 bits, 0xFFFF = unity.
    virtual void SetVolume(uint32_t volume) = 0;
    // Stops at once; buffers still queued are dropped.
    virtual void Close() = 0;
};
