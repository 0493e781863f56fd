/*
 * Turns interleaved stereo samples into one curve for each channel.
 */
#include "viewers/OscilloscopeTrace.h"

void ScopeTraces(const int16_t* pSamples, size_t byteCount, std::vector<SCOPE_POINT>& left,
                 std::vector<SCOPE_POINT>& right)
{
    const size_t n = byteCount / 4;
    const double s = static_cast<double>(n) * 0.5;
    left.resize(n);
    right.resize(n);
    for (size_t i = 0; i < n; i++)
    {
        const double x = static_cast<double>(i) / s - 1.001;
        // Silence gives 0.501 here and -0.499 on the right; -32768 gives 0.001 and -0.999.
        left[i] = {x, (pSamples[2 * i] + 32768.0) / 65536.0 + 0.001};
        right[i] = {x, (pSamples[2 * i + 1] + 32768.0) / 65536.0 + 0.001 - 1.0};
    }
}
