#pragma once
// The one-bit speaker on the 0177716 output port, and the tape-input comparator
// that turns the tape signal of the current frame into bit 5 of the 0177716 input.
// Base of the other sound sources: every one gives one stereo sample per sound
// tick and shares the DC remover and the low-pass filter state.
#include "common/Device.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

class CSpeaker : public CDevice
{
public:
    static constexpr int kDCRingSize = 4096;
    // The largest value the 16-bit conversion takes without limiting.
    static constexpr double kMaxLevel = 32767.0 / 65536.0;

    CSpeaker();
    ~CSpeaker() override = default;

    void OnTick() override;
    void OnReset() override {}
    void GetByte(uint16_t, uint8_t*) override {}
    void GetWord(uint16_t, uint16_t*) override {}
    void SetByte(uint16_t, uint8_t) override {}
    void SetWord(uint16_t, uint16_t) override {}

    // One sample of this source, called on every sound tick whether the source is
    // enabled or not. A disabled source gives 0 on both channels.
    virtual void GetSample(double& left, double& right);

    // Levels for n samples per frame (the board's 882), zeroed.
    void InitTapeInput(int nSamples);
    // At the first tick of a frame: the tape signal of the frame, interleaved
    // int16 left, right, nSamples pairs. Each level is the larger channel; the
    // threshold is their mean.
    void LoadTapeInput(const int16_t* pFrameBuffer, int nSamples);
    // The comparator's last result: true = bit 5 (040) of the 0177716 input set.
    bool GetTapeInputBit() const { return m_bTapeInput; }
    int16_t GetTapeThreshold() const { return m_nThreshold; }

    // The board's 0177716 output word (speaker bits 2, 5 and 6).
    void SetReg177716Out(uint16_t value) { m_nReg177716Out = value; }

    // Set by the UI thread at any time.
    void SetEnabled(bool on) { m_bEnabled.store(on, std::memory_order_relaxed); }
    bool IsEnabled() const { return m_bEnabled.load(std::memory_order_relaxed); }
    void SetFilterEnabled(bool on) { m_bFilter.store(on, std::memory_order_relaxed); }
    bool IsFilterEnabled() const { return m_bFilter.load(std::memory_order_relaxed); }

    // The DC remover shared by all sources: x minus the mean of the last 4096
    // inputs, limited to +-32767/65536. Inline: every source runs it on every tick.
    static double FilterDC(double x, double* pRing, uint32_t& index, double& mean)
    {
        index &= kDCRingSize - 1;
        mean += (x - pRing[index]) * (1.0 / kDCRingSize);
        pRing[index] = x;
        index = (index + 1) & (kDCRingSize - 1);
        // Only a Covox swing from one end to the other gets this far; past the limit
        // the sum of the sources would no longer fit the 16-bit range.
        return std::clamp(x - mean, -kMaxLevel, kMaxLevel);
    }

    // The speaker's level before filtering, by the three port bits.
    static double SpeakerLevel(uint16_t reg177716Out);

    // Off, and settled at silence: GetSample would give 0 on both channels
    // and change nothing, so the board need not ask (the speaker's tape-input
    // comparator aside, which runs whatever this says).
    bool IsSettledOff() const
    {
        return !IsEnabled() && m_nSteadyKey == SwitchBits(false, IsFilterEnabled()) &&
               m_nSteadyRun >= kDCRingSize && m_bOutputRepeated && m_fLastLeft == 0.0 && m_fLastRight == 0.0;
    }

protected:
    // A source whose inputs stay the same settles: once the DC remover's ring
    // holds nothing but that input its mean no longer moves, and once the
    // output repeats the filter has settled too. From then on every sample is
    // that output again and nothing in the source changes (where the ring
    // stands does not matter while it holds one value throughout), so the
    // sample need not be computed. key stands for everything the source's
    // output depends on this sample: while it is the key of the settled run,
    // SteadyOutput gives the output (true); otherwise the source computes the
    // sample and hands it to NoteOutput.
    bool SteadyOutput(uint64_t key, double& left, double& right)
    {
        if (key != m_nSteadyKey)
        {
            m_nSteadyKey = key;
            m_nSteadyRun = 0;
            return false;
        }
        if (m_nSteadyRun < kDCRingSize)
        {
            m_nSteadyRun++;
            return false;
        }
        if (!m_bOutputRepeated)
            return false;
        left = m_fLastLeft;
        right = m_fLastRight;
        return true;
    }
    void NoteOutput(double left, double right)
    {
        m_bOutputRepeated = left == m_fLastLeft && right == m_fLastRight;
        m_fLastLeft = left;
        m_fLastRight = right;
    }
    static uint64_t SwitchBits(bool bEnabled, bool bFilter)
    {
        return (bEnabled ? 1u : 0u) | (bFilter ? 2u : 0u);
    }

    double FilterDCLeft(double x) { return FilterDC(x, m_DCRingLeft.data(), m_nDCIndexLeft, m_fDCMeanLeft); }
    double FilterDCRight(double x)
    {
        return FilterDC(x, m_DCRingRight.data(), m_nDCIndexRight, m_fDCMeanRight);
    }

    std::atomic<bool> m_bEnabled{true};
    std::atomic<bool> m_bFilter{true};
    uint16_t m_nReg177716Out = 0;

    std::vector<int16_t> m_TapeLevels;
    int16_t m_nThreshold = 0;
    bool m_bTapeInput = false;

    double m_fLowPassLeft = 0.0;
    double m_fLowPassRight = 0.0;
    uint32_t m_nDCIndexLeft = 0;
    uint32_t m_nDCIndexRight = 0;
    double m_fDCMeanLeft = 0.0;
    double m_fDCMeanRight = 0.0;
    std::vector<double> m_DCRingLeft;
    std::vector<double> m_DCRingRight;

    // The run of samples with the same key, counted up to the ring's size.
    uint64_t m_nSteadyKey = ~uint64_t(0);
    uint32_t m_nSteadyRun = 0;
    bool m_bOutputRepeated = false;
    double m_fLastLeft = 0.0;
    double m_fLastRight = 0.0;
};
