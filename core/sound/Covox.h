#pragma once
// The 8-bit digital-to-analogue converter on the parallel port 0177714: the low
// byte is the left channel, the high byte the right one in stereo mode.
#include "sound/Speaker.h"

class CCovox : public CSpeaker
{
public:
    CCovox() = default;

    void OnTick() override { CDevice::OnTick(); }
    void GetSample(double& left, double& right) override;

    // The board's 0177714 output word.
    void SetReg177714Out(uint16_t value) { m_nReg177714Out = value; }

    // Set by the UI thread at any time.
    void SetStereo(bool on) { m_bStereo.store(on, std::memory_order_relaxed); }
    bool IsStereo() const { return m_bStereo.load(std::memory_order_relaxed); }

    // The converter's output for one port byte: -0.5 .. 127/256, 0x80 is 0.
    static double ByteLevel(uint8_t value)
    {
        return static_cast<int8_t>(static_cast<uint8_t>(value - 128)) / 256.0;
    }

protected:
    std::atomic<bool> m_bStereo{false};
    uint16_t m_nReg177714Out = 0;
};
