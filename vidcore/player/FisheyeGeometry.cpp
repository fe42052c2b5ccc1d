#include "player/FisheyeGeometry.h"

#include <cmath>
#include <mutex>

namespace {
std::mutex g_scanLock;
float g_scanPos = 0.5f;
int g_scanDown = 0;
} // namespace

bool FecPtzToWindow(int mode, float x, float y, float angle, float* outX, float* outY)
{
    if (!outX || !outY)
        return false;
    const float dx = x - 0.5f, dy = y - 0.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r < 0.001f)
        return false;
    const float a = std::asin(dy / r);
    float azimuth = dx >= 0.0f ? a : 3.1415926f - a;
    float radius;
    if (mode == 0) {
        azimuth += angle;
        radius = r > 0.4f ? 0.4f : r;
    } else {
        float t = std::asin(r / 0.5f) + angle;
        if (t > 1.256f)
            t = 1.256f;
        if (t < 0.1f)
            t = 0.0f;
        radius = 0.5f * std::sin(t);
        if (radius > 0.5f)
            radius = 0.5f;
    }
    *outX = std::cos(azimuth) * radius + 0.5f;
    *outY = std::sin(azimuth) * radius + 0.5f;
    return true;
}

void FecScanStep(float step, float* outX, float* outY)
{
    std::lock_guard<std::mutex> g(g_scanLock);
    if (g_scanDown == 1)
        g_scanPos -= step;
    else
        g_scanPos += step;
    if (g_scanPos > 0.8f)
        g_scanDown = 1;
    if (g_scanPos < 0.2f)
        g_scanDown = 0;
    *outX = g_scanPos;
    *outY = 0.45f;
}

void FecScanReset()
{
    std::lock_guard<std::mutex> g(g_scanLock);
    g_scanPos = 0.5f;
    g_scanDown = 0;
}
