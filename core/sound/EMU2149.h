#pragma once
// The AY-3-8910 sound chip of the QX-0011 boards: three square-wave tone
// generators, one noise generator and one envelope generator, mixed per channel
// and panned left, centre and right.
#include "sound/Covox.h"

#include <cstdint>

class CEMU2149 : public CCovox
{
public:
    static constexpr int32_t kClock = 3428572; // twice the chip's own clock: it steps at kClock / 16
    static constexpr int32_t kRate = 44100;

    CEMU2149();

    // Steps the chip through one output sample and drops it.
    void OnTick() override;
    void GetSample(double& left, double& right) override;

    // The chip to its power-on state (CDevice::Reset still clears the tick count).
    void Reset();
    // r & 15 is the register; the value is masked to the register's width.
    void WriteRegister(uint8_t r, uint8_t value);
    uint8_t ReadRegister(uint8_t r) const { return m_Registers[r & 15]; }

    // The register number the next data write goes to (low 4 bits used).
    void SetAddressLatch(uint8_t latch) { m_nAddressLatch = latch; }
    uint8_t GetAddressLatch() const { return m_nAddressLatch; }
    void WriteData(uint8_t value) { WriteRegister(m_nAddressLatch, value); }

    // One output sample of the chip: the mean of the chip steps that fall into it.
    void RenderChipSample(int16_t& left, int16_t& right);
    // One chip step; left and right get its output.
    void Step(double& left, double& right);
    // Every channel at a volume of level 0 and off the envelope: the chip gives
    // exactly 0 whatever its generators do.
    bool IsSilent() const { return m_bSilent; }

    // Level of channel c (0-2), side s (0 left, 1 right) at volume index i (0-31).
    double GetLevel(int c, int s, int i) const { return m_Levels[c * 2 + s][i & 31]; }

private:
    // The generators' part of one step; returns the noise output (0 or -1).
    int32_t StepGenerators();
    // The generators advanced by the steps owed to them, exactly as that many
    // StepGenerators calls would leave them, in time independent of the count.
    void SettleGenerators();
    // The envelope's and the noise register's part of one step at which their
    // counter fired.
    void StepEnvelope();
    void StepNoise();
    // m_bSilent from the volume registers.
    void UpdateSilence();
    // One chip step per Step: the fraction never carries into the count.
    static constexpr uint32_t kStepIncrement = 0x1000000;
    uint8_t m_nAddressLatch = 0xFF;
    uint8_t m_Registers[16] = {};
    double m_Levels[6][32] = {};

    int32_t m_ToneCounter[3] = {};
    int32_t m_TonePeriod[3] = {};
    int32_t m_ToneState[3] = {};
    int32_t m_VolumeIndex[3] = {};
    int32_t m_EnvelopeMask[3] = {};
    int32_t m_ToneOff[3] = {-1, -1, -1};
    int32_t m_NoiseOff[3] = {-1, -1, -1};

    int32_t m_nEnvPosition = 0;
    int32_t m_nEnvStep = 0;
    bool m_bEnvHoldLevel = false;
    bool m_bEnvAttack = false;
    bool m_bEnvHold = false;
    bool m_bEnvAlternate = false; // alternate and not hold
    int32_t m_nEnvPeriod = 0;
    int32_t m_nEnvCounter = 0;

    uint32_t m_nNoiseShift = 0xFFFF;
    int32_t m_nNoiseCounter = 0;
    int32_t m_nNoisePeriod = 0;

    // Steps a silent chip has taken without moving its generators; they move
    // on by so many at the next register write or step.
    uint64_t m_nOwedSteps = 0;
    bool m_bSilent = true;

    uint32_t m_nStepFraction = 0;
    int32_t m_nSamplePhase = 0;
    int32_t m_nPhasePerStep = 0;
    int32_t m_nPhasePerSample = 0;
    int32_t m_nFewestSteps = 0;

    double m_fStepLeft = 0.0;
    double m_fStepRight = 0.0;
};
