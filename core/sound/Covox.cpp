/*
 * Turns the port word into two levels through the DC filters and the optional low-pass, skipping
 * the work when the key permits it.
 */
#include "sound/Covox.h"

void CCovox::GetSample(double& left, double& right)
{
    const bool bEnabled = IsEnabled();
    const bool bFilter = IsFilterEnabled();
    const bool bStereo = IsStereo();
    // Port word and stereo flag stay out of the key while disabled, as neither affects the output
    // then.
    const uint64_t key =
        SwitchBits(bEnabled, bFilter) | (bEnabled ? (bStereo ? 4u : 0u) | uint64_t(m_nReg177714Out) << 3 : 0);
    if (SteadyOutput(key, left, right))
        return;
    if (!bEnabled)
    {
        FilterDCLeft(0.0);
        FilterDCRight(0.0);
        left = right = 0.0;
        NoteOutput(left, right);
        return;
    }
    double l = FilterDCLeft(ByteLevel(static_cast<uint8_t>(m_nReg177714Out & 0xFF)));
    double r = FilterDCRight(ByteLevel(static_cast<uint8_t>(m_nReg177714Out >> 8)));
    if (bFilter)
    {
        // From rest, a steady 0.4 gives 0.1, then 0.175.
        l = 0.75 * m_fLowPassLeft + 0.25 * l;
        m_fLowPassLeft = l;
        r = 0.75 * m_fLowPassRight + 0.25 * r;
        m_fLowPassRight = r;
    }
    left = l;
    right = bStereo ? r : l; // mono: the high byte's filter still runs
    NoteOutput(left, right);
}
