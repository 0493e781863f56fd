#include "sound/Covox.h"

void CCovox::GetSample(double& left, double& right)
{
    if (!IsEnabled())
    {
        FilterDCLeft(0.0);
        FilterDCRight(0.0);
        left = right = 0.0;
        return;
    }
    double l = FilterDCLeft(ByteLevel(static_cast<uint8_t>(m_nReg177714Out & 0xFF)));
    double r = FilterDCRight(ByteLevel(static_cast<uint8_t>(m_nReg177714Out >> 8)));
    if (IsFilterEnabled())
    {
        l = 0.75 * m_fLowPassLeft + 0.25 * l;
        m_fLowPassLeft = l;
        r = 0.75 * m_fLowPassRight + 0.25 * r;
        m_fLowPassRight = r;
    }
    left = l;
    right = IsStereo() ? r : l; // mono: the high byte's filter still runs
}
