#include "sound/EMU2149.h"

namespace
{
// Output level of each of the 32 volume steps; pairs, as the chip has 16 levels.
constexpr double kVolumes[32] = {0,     0,     832,   832,   1216,  1216,  1778,  1778,  2628,  2628,  3859,
                                 3859,  5392,  5392,  8830,  8830,  10399, 10399, 16718, 16718, 23329, 23329,
                                 29272, 29272, 36958, 36958, 46416, 46416, 55200, 55200, 65535, 65535};
// Percent of each channel on the left and the right: A left, B centre, C right.
constexpr int kPans[6] = {100, 10, 66, 66, 10, 100};

// The noise register runs through every other 17-bit value before it repeats.
constexpr uint64_t kNoiseCycle = 131071;
// An envelope repeats every 32 or 64 of its steps, or holds still within 32.
constexpr uint64_t kEnvelopeCycle = 64;

// A counter of the chip's generators after n more steps: each step adds one,
// and once it reaches its period it fires and starts again from 0. Returns how
// often it fired; the counter is left as n single steps would leave it.
uint64_t AdvanceCounter(int32_t& counter, int32_t period, uint64_t n)
{
    const int64_t toFirst = static_cast<int64_t>(period) - counter;
    const uint64_t first = toFirst > 1 ? static_cast<uint64_t>(toFirst) : 1;
    if (n < first)
    {
        counter += static_cast<int32_t>(n); // stays below the period
        return 0;
    }
    const uint64_t every = period > 1 ? static_cast<uint64_t>(period) : 1;
    const uint64_t rest = n - first;
    counter = static_cast<int32_t>(rest % every);
    return 1 + rest / every;
}
} // namespace

CEMU2149::CEMU2149()
{
    for (int t = 0; t < 6; t++)
        for (int i = 0; i < 32; i++)
            m_Levels[t][i] = kVolumes[i] * kPans[t] / 400.0 / 65536.0;
    m_nPhasePerStep = static_cast<int32_t>(2147483648.0 / (kClock / 16.0));
    m_nPhasePerSample = static_cast<int32_t>(2147483648.0 / kRate);
    // The steps of a sample that starts at the highest phase below one step,
    // less the one the loop always takes.
    m_nFewestSteps = 0;
    for (int32_t phase = m_nPhasePerStep - 1 + m_nPhasePerStep; phase < m_nPhasePerSample;
         phase += m_nPhasePerStep)
        m_nFewestSteps++;
    Reset();
}

void CEMU2149::Reset()
{
    for (uint8_t& r : m_Registers)
        r = 0;
    for (int c = 0; c < 3; c++)
    {
        m_ToneCounter[c] = m_TonePeriod[c] = m_ToneState[c] = 0;
        m_VolumeIndex[c] = m_EnvelopeMask[c] = 0;
        m_ToneOff[c] = m_NoiseOff[c] = -1;
    }
    m_nEnvPosition = m_nEnvStep = 0;
    m_nEnvCounter = m_nEnvPeriod = 0;
    m_bEnvHoldLevel = m_bEnvAttack = m_bEnvHold = m_bEnvAlternate = false;
    m_nNoiseCounter = m_nNoisePeriod = 0;
    m_nNoiseShift = 0xFFFF;
    m_nOwedSteps = 0;
    m_nStepFraction = 0;
    m_nSamplePhase = 0;
    m_fStepLeft = m_fStepRight = 0.0;
    UpdateSilence();
    // The address latch keeps its value.
}

void CEMU2149::WriteRegister(uint8_t reg, uint8_t value)
{
    // The steps taken so far ran with the registers as they were.
    SettleGenerators();
    int r = reg & 15;
    int v = value;
    if (r == 1 || r == 3 || r == 5 || r == 13)
        v &= 0x0F;
    else if (r == 6 || r == 8 || r == 9 || r == 10)
        v &= 0x1F;
    m_Registers[r] = static_cast<uint8_t>(v);

    switch (r)
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    {
        int c = r >> 1;
        m_TonePeriod[c] = m_Registers[c * 2] + 256 * m_Registers[c * 2 + 1];
        break;
    }
    case 6:
        m_nNoisePeriod = v * 2;
        break;
    case 7:
        for (int c = 0; c < 3; c++)
        {
            m_ToneOff[c] = (v >> c) & 1 ? -1 : 0;
            m_NoiseOff[c] = (v >> (c + 3)) & 1 ? -1 : 0;
        }
        break;
    case 8:
    case 9:
    case 10:
    {
        int c = r - 8;
        m_EnvelopeMask[c] = (v & 0x10) ? -1 : 0;
        m_VolumeIndex[c] = (2 * (v & 15) + 1) & ~m_EnvelopeMask[c];
        UpdateSilence();
        break;
    }
    case 11:
    case 12:
        m_nEnvPeriod = m_Registers[11] + 256 * m_Registers[12];
        break;
    case 13:
    {
        // Without the continue bit a shape is one decay or one attack, then silence.
        if (v < 4)
            v = 9;
        else if (v < 8)
            v = 15;
        m_bEnvHoldLevel = ((v >> 2) ^ (v >> 1)) & 1;
        m_nEnvCounter = 0;
        m_bEnvHold = v & 1;
        m_bEnvAttack = (v >> 2) & 1;
        m_bEnvAlternate = ((v >> 1) & 1) && !(v & 1);
        if (m_bEnvAttack)
        {
            m_nEnvPosition = 0;
            m_nEnvStep = 1;
        }
        else
        {
            m_nEnvPosition = 31;
            m_nEnvStep = -1;
        }
        break;
    }
    default:
        break; // the two port registers are only stored
    }
}

void CEMU2149::StepEnvelope()
{
    m_nEnvPosition += m_nEnvStep;
    if (m_nEnvPosition < 0 || m_nEnvPosition > 31)
    {
        if (m_bEnvAlternate)
        {
            m_nEnvStep = -m_nEnvStep;
            m_nEnvPosition += m_nEnvStep;
        }
        else
            m_nEnvPosition &= 31;
        if (m_bEnvHold)
        {
            m_nEnvStep = 0;
            m_nEnvPosition = m_bEnvHoldLevel ? 31 : 0;
        }
    }
}

void CEMU2149::StepNoise()
{
    // Without a branch: the register's low bit is as good as random.
    m_nNoiseShift ^= (0u - (m_nNoiseShift & 1)) & 0x24000;
    m_nNoiseShift >>= 1;
}

int32_t CEMU2149::StepGenerators()
{
    m_nStepFraction += kStepIncrement;
    int32_t s = static_cast<int32_t>(m_nStepFraction >> 24);
    m_nStepFraction &= 0xFFFFFF;

    m_nEnvCounter += s;
    if (m_nEnvCounter >= m_nEnvPeriod)
    {
        m_nEnvCounter = 0;
        StepEnvelope();
    }

    m_nNoiseCounter += s;
    if (m_nNoiseCounter >= m_nNoisePeriod)
    {
        m_nNoiseCounter = 0;
        StepNoise();
    }

    for (int c = 0; c < 3; c++)
    {
        m_ToneCounter[c] += s;
        if (m_ToneCounter[c] >= m_TonePeriod[c])
        {
            m_ToneCounter[c] = 0;
            if (m_TonePeriod[c] > 1)
                m_ToneState[c] = ~m_ToneState[c];
        }
    }
    return (m_nNoiseShift & 1) ? -1 : 0;
}

void CEMU2149::SettleGenerators()
{
    const uint64_t n = m_nOwedSteps;
    if (n == 0)
        return;
    m_nOwedSteps = 0;
    // Every step adds exactly one to each counter (the increment is a whole
    // step), so a counter fires at fixed distances, and what a generator does
    // when it fires repeats with a short cycle: only the fires within the last
    // cycle need to be taken one by one.
    uint64_t envelope = AdvanceCounter(m_nEnvCounter, m_nEnvPeriod, n);
    if (envelope > 2 * kEnvelopeCycle)
        envelope = kEnvelopeCycle + (envelope - kEnvelopeCycle) % kEnvelopeCycle;
    for (; envelope > 0 && m_nEnvStep != 0; envelope--)
        StepEnvelope();

    uint64_t noise = AdvanceCounter(m_nNoiseCounter, m_nNoisePeriod, n);
    if (noise > kNoiseCycle)
        noise %= kNoiseCycle;
    for (; noise > 0; noise--)
        StepNoise();

    for (int c = 0; c < 3; c++)
    {
        const uint64_t toggles = AdvanceCounter(m_ToneCounter[c], m_TonePeriod[c], n);
        if (m_TonePeriod[c] > 1 && (toggles & 1))
            m_ToneState[c] = ~m_ToneState[c];
    }
}

void CEMU2149::Step(double& left, double& right)
{
    SettleGenerators();
    const int32_t noise = StepGenerators();
    double l = 0.0, r = 0.0;
    for (int c = 0; c < 3; c++)
    {
        int32_t index = ((m_EnvelopeMask[c] & m_nEnvPosition) | m_VolumeIndex[c]) &
                        (m_ToneOff[c] | m_ToneState[c]) & (m_NoiseOff[c] | noise);
        l += m_Levels[c * 2][index & 31];
        r += m_Levels[c * 2 + 1][index & 31];
    }
    m_fStepLeft = left = l;
    m_fStepRight = right = r;
}

void CEMU2149::UpdateSilence()
{
    // Volume 0 is level index 0 or 1, both of level 0; a channel on the envelope
    // can be heard whatever its register says.
    m_bSilent = true;
    for (int c = 0; c < 3; c++)
        if (m_EnvelopeMask[c] != 0 || m_VolumeIndex[c] > 1)
            m_bSilent = false;
}

void CEMU2149::RenderChipSample(int16_t& left, int16_t& right)
{
    if (IsSilent())
    {
        // Every step would be 0.0 on both sides, and so would their mean. The
        // steps are only counted: the generators take them all at once when a
        // register changes, so that a volume turned up later finds them where
        // they would have been. They are as many as the loud loop below takes;
        // a sample starts at a phase below one step, so it takes the fewest
        // steps any sample takes, or one more.
        int32_t phase = m_nSamplePhase;
        int32_t steps = 0;
        if (phase >= 0 && phase < m_nPhasePerStep)
        {
            steps = m_nFewestSteps;
            phase += m_nFewestSteps * m_nPhasePerStep;
        }
        do
        {
            steps++;
            phase += m_nPhasePerStep;
        } while (phase < m_nPhasePerSample);
        m_nOwedSteps += static_cast<uint64_t>(steps);
        m_nSamplePhase = phase - m_nPhasePerSample;
        m_fStepLeft = m_fStepRight = 0.0;
        left = right = 0;
        return;
    }
    double sumLeft = 0.0, sumRight = 0.0;
    int n = 0;
    do
    {
        double l, r;
        Step(l, r);
        m_nSamplePhase += m_nPhasePerStep;
        sumLeft += l;
        sumRight += r;
        n++;
    } while (m_nSamplePhase < m_nPhasePerSample);
    m_nSamplePhase -= m_nPhasePerSample;
    left = static_cast<int16_t>(static_cast<int32_t>(sumLeft / n * 65536.0));
    right = static_cast<int16_t>(static_cast<int32_t>(sumRight / n * 65536.0));
}

void CEMU2149::OnTick()
{
    int16_t l, r;
    RenderChipSample(l, r);
    CDevice::OnTick();
}

void CEMU2149::GetSample(double& left, double& right)
{
    const bool bEnabled = IsEnabled();
    const bool bFilter = IsFilterEnabled();
    if (!bEnabled)
    {
        if (SteadyOutput(SwitchBits(false, bFilter), left, right))
            return;
        FilterDCLeft(0.0);
        FilterDCRight(0.0);
        left = right = 0.0;
        NoteOutput(left, right);
        return;
    }
    int16_t sl, sr;
    RenderChipSample(sl, sr);
    // A chip that gives the same sample over and over (a silent one, above
    // all) settles like any source.
    const uint64_t key = SwitchBits(true, bFilter) | uint64_t(static_cast<uint16_t>(sl)) << 2 |
                         uint64_t(static_cast<uint16_t>(sr)) << 18;
    if (SteadyOutput(key, left, right))
        return;
    double l = FilterDCLeft(sl / 65536.0);
    double r = FilterDCRight(sr / 65536.0);
    if (bFilter)
    {
        l = (l + m_fLowPassLeft) / 2.0;
        m_fLowPassLeft = l;
        r = (r + m_fLowPassRight) / 2.0;
        m_fLowPassRight = r;
    }
    left = l;
    right = r;
    NoteOutput(left, right);
}
