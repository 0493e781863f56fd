#include "sound/Speaker.h"

#include <algorithm>

namespace
{
// Relative loudness of the eight combinations of the three speaker lines.
constexpr double kSpeakerSteps[8] = {0.0, 0.15, 0.3, 0.4, 0.7, 0.8, 0.94, 1.0};
} // namespace

CSpeaker::CSpeaker() : m_DCRingLeft(kDCRingSize, 0.0), m_DCRingRight(kDCRingSize, 0.0) {}

double CSpeaker::SpeakerLevel(uint16_t reg177716Out)
{
    // index bit 0 = port bit 2, bit 1 = port bit 5, bit 2 = port bit 6
    unsigned index = ((reg177716Out >> 2) & 1u) | ((reg177716Out >> 4) & 6u);
    return kSpeakerSteps[index] * (32767.0 / 65536.0);
}

void CSpeaker::OnTick()
{
    // Past the frame's levels (none loaded yet) the input keeps its last state.
    if (m_nTicks < m_TapeLevels.size())
        m_bTapeInput = m_TapeLevels[m_nTicks] >= m_nThreshold;
    CDevice::OnTick();
}

void CSpeaker::GetSample(double& left, double& right)
{
    CSpeaker::OnTick();
    const bool bEnabled = IsEnabled();
    const bool bFilter = IsFilterEnabled();
    // Only the three speaker lines of the port matter.
    if (SteadyOutput(SwitchBits(bEnabled, bFilter) | (bEnabled ? (m_nReg177716Out & 0144u) << 2 : 0), left,
                     right))
        return;
    if (!bEnabled)
    {
        FilterDCLeft(0.0);
        left = right = 0.0;
        NoteOutput(left, right);
        return;
    }
    double y = FilterDCLeft(SpeakerLevel(m_nReg177716Out));
    if (bFilter)
    {
        y = 0.75 * m_fLowPassLeft + 0.25 * y;
        m_fLowPassLeft = y;
    }
    left = right = y;
    NoteOutput(left, right);
}

void CSpeaker::InitTapeInput(int nSamples)
{
    m_TapeLevels.assign(static_cast<size_t>(std::max(nSamples, 0)), 0);
    m_nThreshold = 0;
}

void CSpeaker::LoadTapeInput(const int16_t* pFrameBuffer, int nSamples)
{
    size_t n = std::min(m_TapeLevels.size(), static_cast<size_t>(std::max(nSamples, 0)));
    if (pFrameBuffer == nullptr)
        n = 0;
    int64_t sum = 0;
    for (size_t i = 0; i < n; i++)
    {
        int16_t level = std::max(pFrameBuffer[2 * i], pFrameBuffer[2 * i + 1]);
        m_TapeLevels[i] = level;
        sum += level;
    }
    // Levels the frame did not bring are silence.
    std::fill(m_TapeLevels.begin() + static_cast<std::ptrdiff_t>(n), m_TapeLevels.end(), int16_t(0));
    m_nThreshold =
        m_TapeLevels.empty() ? 0 : static_cast<int16_t>(sum / static_cast<int64_t>(m_TapeLevels.size()));
}
