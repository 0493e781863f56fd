#pragma once
// The oscilloscope's picture in its own coordinates: -1 to 1 across and from
// bottom to top. The left channel is drawn in the upper half, the right in the
// lower; a silent channel lies just above its half's middle line (0.5 and
// -0.5), full scale spans the half. Each trace has a point per whole stereo
// sample, spread over the width.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SCOPE_POINT
{
    double x = 0;
    double y = 0;
};

// byteCount bytes of interleaved left/right 16-bit samples (an incomplete
// last sample is left out) into the two traces' points.
void ScopeTraces(const int16_t* pSamples, size_t byteCount, std::vector<SCOPE_POINT>& left,
                 std::vector<SCOPE_POINT>& right);
