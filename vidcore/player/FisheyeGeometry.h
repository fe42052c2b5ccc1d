// Positions on a fisheye picture for its PTZ views: a PTZ drag turned into a
// new view centre, and the steps of an automatic scan. Points are fractions
// of the picture, (0.5, 0.5) the centre, radius 0.5 the fisheye circle.
#pragma once
#include <cstdint>

// Mode 0 pans (turns about the centre by `angle`), mode 1 tilts (moves along
// the radius by `angle` off the axis). False for a null output or a point
// within 0.001 of the centre.
bool FecPtzToWindow(int mode, float x, float y, float angle, float* outX, float* outY);

// One step of the process-wide wall scan: x goes up by `step` to beyond 0.8,
// then down to below 0.2, and so on; y is 0.45.
void FecScanStep(float step, float* outX, float* outY);
// Back to 0.5 going up (tests).
void FecScanReset();
