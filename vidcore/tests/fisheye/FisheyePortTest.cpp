// Fisheye correction and image enhancement through the port API of the
// shared engine, which loads QD_Render and QD_VIE from its own folder. No
// picture is needed for the ports' bookkeeping: the first fisheye call makes
// the port's video display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "VcxApi.h"

namespace {

struct Port {
    int n = -1;
    Port() { EXPECT_EQ(Vcx_GetPort(&n), 1); }
    ~Port() { Vcx_FreePort(n); }
};

tagPTZParam P(float x, float y) { return tagPTZParam{x, y}; }

// The view geometry written out from its formulas.
bool RefMap(int mode, float x, float y, float angle, float* ox, float* oy)
{
    const float dx = x - 0.5f, dy = y - 0.5f, r = std::sqrt(dx * dx + dy * dy);
    if (r < 0.001f) return false;
    float az = dx >= 0 ? std::asin(dy / r) : 3.1415926f - std::asin(dy / r), rad;
    if (mode == 0) {
        az += angle;
        rad = std::fmin(r, 0.4f);
    } else {
        float t = std::fmin(std::asin(r / 0.5f) + angle, 1.256f);
        if (t < 0.1f) t = 0;
        rad = std::fmin(0.5f * std::sin(t), 0.5f);
    }
    *ox = std::cos(az) * rad + 0.5f;
    *oy = std::sin(az) * rad + 0.5f;
    return true;
}

} // namespace

TEST(FisheyePort, CallsBeforeEnableAndTheFourDisplayLimit)
{
    Port a;
    int sub = -1;
    EXPECT_EQ(Vcx_FEC_GetPort(a.n, &sub, 2, 256), 0);
    EXPECT_EQ(Vcx_GetLastError(a.n), 101);
    EXPECT_EQ(Vcx_FEC_Disable(a.n), 0);
    EXPECT_EQ(Vcx_GetLastError(a.n), 101);

    Port p[5];
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Vcx_FEC_Enable(p[i].n), 1) << Vcx_GetLastError(p[i].n);
    EXPECT_EQ(Vcx_FEC_Enable(p[0].n), 0);
    EXPECT_EQ(Vcx_GetLastError(p[0].n), 115);
    EXPECT_EQ(Vcx_FEC_Enable(p[4].n), 0);
    EXPECT_EQ(Vcx_GetLastError(p[4].n), 114);
    ASSERT_EQ(Vcx_FEC_Disable(p[1].n), 1);
    EXPECT_EQ(Vcx_FEC_Enable(p[4].n), 1) << Vcx_GetLastError(p[4].n);
    for (int i : {0, 2, 3, 4}) EXPECT_EQ(Vcx_FEC_Disable(p[i].n), 1);
}

TEST(FisheyePort, SubPortsTheirModesAndParameters)
{
    Port p;
    ASSERT_EQ(Vcx_FEC_Enable(p.n), 1) << Vcx_GetLastError(p.n);
    int sub = -1;
    EXPECT_EQ(Vcx_FEC_GetPort(p.n, nullptr, 2, 256), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 1);
    // Wall with 180 degrees gives no mode and frees the record again.
    EXPECT_EQ(Vcx_FEC_GetPort(p.n, &sub, 1, 512), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 105);
    int ptz = -1, pano = -1, wall = -1, fish = -1;
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &ptz, 3, 256), 1);
    EXPECT_EQ(ptz, 1);
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &pano, 2, 512), 1);
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &wall, 1, 768), 1);
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &fish, 1, 0), 1);
    EXPECT_EQ(fish, 4);

    tagFECParam r;
    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(Vcx_FEC_GetParam(p.n, pano, &r), 1);
    EXPECT_EQ(r.nUpDateType, 5u);
    EXPECT_EQ(r.nPlaceAndCorrect, 514u);
    ASSERT_EQ(Vcx_FEC_GetParam(p.n, ptz, &r), 1);
    EXPECT_EQ(r.nUpDateType, 11u);
    EXPECT_FLOAT_EQ(r.stPTZParam.fValue1, 0.5f);
    EXPECT_FLOAT_EQ(r.fZoom, 0.005f);
    EXPECT_FLOAT_EQ(r.stCycleParam.fRight, 1.0f);
    ASSERT_EQ(Vcx_FEC_GetParam(p.n, wall, &r), 1);
    EXPECT_EQ(r.nUpDateType, 1u);

    struct Case { int sub; uint32_t bits; float x, y, zoom, wide; tagCycleParam circle; int result, error; };
    const tagCycleParam good{0.1f, 0.9f, 0.0f, 1.0f}, bad{0.6f, 0.4f, 0.1f, 0.9f};
    const Case cases[] = {
        {ptz, 8, 0.3f, 0.4f, 0, 0, good, 1, 0},
        {ptz, 2, 0, 0, 1.5f, 0, good, 0, 113},
        {ptz, 2, 0, 0, 0.2f, 0, good, 1, 0},
        {ptz, 8 | 2, 0.6f, 0.7f, 0.3f, 0, good, 1, 0},
        {pano, 8, 0.3f, 0.3f, 0, 0, good, 0, 109},
        {pano, 4, 0, 0, 0, 1.0f, good, 1, 0},
        {wall, 4, 0, 0, 0, 1.0f, good, 0, 109},
        {ptz, 4, 0, 0, 0, 1.0f, good, 0, 109},
        {fish, 1, 0, 0, 0, 0, bad, 0, 108},
        {fish, 1, 0, 0, 0, 0, good, 1, 0},
        {ptz, 8, 1.5f, 0.5f, 0, 0, good, 0, 107},
        {0, 8, 0.5f, 0.5f, 0, 0, good, 0, 112},
        {9, 8, 0.5f, 0.5f, 0, 0, good, 0, 102},
    };
    for (const Case& c : cases) {
        std::memset(&r, 0, sizeof r);
        r.nUpDateType = c.bits;
        r.stPTZParam = P(c.x, c.y);
        r.fZoom = c.zoom;
        r.fWideScanOffset = c.wide;
        r.stCycleParam = c.circle;
        EXPECT_EQ(Vcx_FEC_SetParam(p.n, c.sub, &r), c.result) << c.sub << " bits " << c.bits;
        if (!c.result) {
            EXPECT_EQ(Vcx_GetLastError(p.n), c.error) << c.sub << " bits " << c.bits;
        }
    }
    EXPECT_EQ(Vcx_FEC_SetParam(p.n, ptz, nullptr), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 111);
    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(Vcx_FEC_GetParam(p.n, ptz, &r), 1);
    EXPECT_FLOAT_EQ(r.stPTZParam.fValue1, 0.6f);
    EXPECT_FLOAT_EQ(r.stPTZParam.fValue2, 0.7f);
    EXPECT_FLOAT_EQ(r.fZoom, 0.3f);
    // The circle is the display's, for every sub-port.
    EXPECT_FLOAT_EQ(r.stCycleParam.fLeft, 0.1f);
    EXPECT_EQ(Vcx_FEC_GetParam(p.n, pano, &r), 1);
    EXPECT_FLOAT_EQ(r.fWideScanOffset, 1.0f);

    EXPECT_EQ(Vcx_FEC_DelPort(p.n, 32), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 112);
    EXPECT_EQ(Vcx_FEC_DelPort(p.n, 9), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 102);
    EXPECT_EQ(Vcx_FEC_DelPort(p.n, pano), 1);
    EXPECT_EQ(Vcx_FEC_GetParam(p.n, pano, &r), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 102);
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &sub, 3, 768), 1);
    EXPECT_EQ(sub, pano);
    EXPECT_EQ(Vcx_FEC_Disable(p.n), 1);
    EXPECT_EQ(Vcx_FEC_GetParam(p.n, ptz, &r), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 101);
}

TEST(FisheyePort, DragAndScanGeometry)
{
    Port p;
    ASSERT_EQ(Vcx_FEC_Enable(p.n), 1);
    int ptz = -1, wallPtz = -1;
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &ptz, 2, 256), 1);
    float x = 0, y = 0, rx, ry;

    // Half a picture of pan turns the view by 90 degrees; radius 0.45 comes out at 0.4.
    ASSERT_EQ(Vcx_FEC_PTZ2Window(p.n, ptz, P(0.95f, 0.5f), P(0.2f, 0.3f), P(0.7f, 0.3f), &x, &y), 1);
    ASSERT_TRUE(RefMap(0, 0.95f, 0.5f, 0.5f * 3.1415926f, &rx, &ry));
    ASSERT_TRUE(RefMap(1, rx, ry, 0.0f, &rx, &ry));
    EXPECT_NEAR(x, rx, 1e-5);
    EXPECT_NEAR(y, ry, 1e-5);
    EXPECT_NEAR(x, 0.5f, 1e-4);
    EXPECT_NEAR(std::hypot(x - 0.5f, y - 0.5f), 0.4f, 1e-4);
    // A start at the centre counts as (0.6, 0.6).
    ASSERT_EQ(Vcx_FEC_PTZ2Window(p.n, ptz, P(0.5f, 0.5f), P(0.5f, 0.5f), P(0.6f, 0.7f), &x, &y), 1);
    ASSERT_TRUE(RefMap(0, 0.6f, 0.6f, 0.1f * 3.1415926f, &rx, &ry));
    ASSERT_TRUE(RefMap(1, rx, ry, 0.2f * 3.1415926f / 2, &rx, &ry));
    EXPECT_NEAR(x, rx, 1e-5);
    EXPECT_NEAR(y, ry, 1e-5);
    // A tilt far out stops at 0.5 sin(1.256) from the centre.
    ASSERT_EQ(Vcx_FEC_PTZ2Window(p.n, ptz, P(0.8f, 0.5f), P(0.5f, 0.0f), P(0.5f, 1.0f), &x, &y), 1);
    EXPECT_NEAR(std::hypot(x - 0.5f, y - 0.5f), 0.5f * std::sin(1.256f), 1e-5);
    // A to point off the picture: bad argument, outputs untouched.
    x = y = -7;
    EXPECT_EQ(Vcx_FEC_PTZ2Window(p.n, ptz, P(0.7f, 0.5f), P(0.5f, 0.5f), P(1.2f, 0.5f), &x, &y), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 1);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(Vcx_FEC_PTZ2Window(p.n, 9, P(0.7f, 0.5f), P(0.5f, 0.5f), P(0.5f, 0.5f), &x, &y), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 102);

    // Floor and ceiling scans turn the view about the centre by the step.
    tagFECParam r;
    std::memset(&r, 0, sizeof r);
    r.nUpDateType = 8;
    r.stPTZParam = P(0.8f, 0.5f);
    ASSERT_EQ(Vcx_FEC_SetParam(p.n, ptz, &r), 1);
    ASSERT_EQ(Vcx_FEC_Scan(p.n, ptz, 0.3f, &x, &y, 2), 1);
    ASSERT_TRUE(RefMap(0, 0.8f, 0.5f, 0.3f, &rx, &ry));
    EXPECT_NEAR(x, rx, 1e-6);
    EXPECT_NEAR(y, ry, 1e-6);
    EXPECT_EQ(Vcx_FEC_Scan(p.n, ptz, 0.3f, nullptr, &y, 2), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 1);
    // At the centre there is no direction to turn.
    r.stPTZParam = P(0.5f, 0.5004f);
    ASSERT_EQ(Vcx_FEC_SetParam(p.n, ptz, &r), 1);
    EXPECT_EQ(Vcx_FEC_Scan(p.n, ptz, 0.3f, &x, &y, 3), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 1);

    // The wall scan: one position for the whole process, from 0.5 going up.
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &wallPtz, 1, 256), 1);
    const float expect[] = {0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.25f, 0.5f};
    for (float e : expect) {
        ASSERT_EQ(Vcx_FEC_Scan(p.n, wallPtz, 0.25f, &x, &y, 1), 1);
        EXPECT_NEAR(x, e, 1e-6);
        EXPECT_FLOAT_EQ(y, 0.45f);
    }
    EXPECT_EQ(Vcx_FEC_Disable(p.n), 1);
}

TEST(FisheyePort, PickingAndDraggingOutlinesInThePanorama)
{
    Port p;
    ASSERT_EQ(Vcx_FEC_Enable(p.n), 1);
    int a = -1, b = -1, pano = -1, fish = -1;
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &a, 3, 256), 1);
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &b, 3, 256), 1);
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &pano, 3, 768), 1);
    tagFECParam r;
    std::memset(&r, 0, sizeof r);
    r.nUpDateType = 8 | 2 | 16;
    r.stPTZParam = P(0.8f, 0.5f);  // towards the picture's right: azimuth 0
    r.fZoom = 0.5f;
    r.nOutlineColour[0] = 255;
    r.nOutlineColour[3] = 255;
    ASSERT_EQ(Vcx_FEC_SetParam(p.n, a, &r), 1) << Vcx_GetLastError(p.n);
    r.stPTZParam = P(0.2f, 0.5f);  // azimuth 180 degrees
    ASSERT_EQ(Vcx_FEC_SetParam(p.n, b, &r), 1);
    ASSERT_EQ(Vcx_FEC_SetPTZOutLineShowMode(p.n, 2), 1);
    EXPECT_EQ(Vcx_FEC_SetPTZOutLineShowMode(p.n, 3), 0);

    // The 360-degree view starts at azimuth 0 on its left edge.
    int found = -1;
    ASSERT_EQ(Vcx_FEC_GetCurrentPTZPort(p.n, 0.5f, 0.4f, &found), 1) << Vcx_GetLastError(p.n);
    EXPECT_EQ(found, b);
    ASSERT_EQ(Vcx_FEC_GetCurrentPTZPort(p.n, 0.01f, 0.4f, &found), 1);
    EXPECT_EQ(found, a);
    found = -1;
    EXPECT_EQ(Vcx_FEC_GetCurrentPTZPort(p.n, 0.25f, 0.4f, &found), 0);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(Vcx_FEC_SetCurrentPTZPort(p.n, a), 1);
    EXPECT_EQ(Vcx_FEC_SetCurrentPTZPort(p.n, pano), 0);

    // Dragging a's outline a quarter of the panorama to the right turns it
    // by 90 degrees about the centre, keeping its distance.
    float x = 0, y = 0;
    ASSERT_EQ(Vcx_FEC_PTZ2WindowEx(p.n, a, pano, P(0.8f, 0.5f), P(0.1f, 0.5f), P(0.35f, 0.5f), &x, &y), 1)
        << Vcx_GetLastError(p.n);
    EXPECT_NEAR(x, 0.5f, 1e-3);
    EXPECT_NEAR(y, 0.8f, 1e-3);
    // Inside the PTZ view itself it is the plain drag.
    float x2 = 0, y2 = 0;
    ASSERT_EQ(Vcx_FEC_PTZ2WindowEx(p.n, a, a, P(0.8f, 0.5f), P(0.2f, 0.3f), P(0.7f, 0.3f), &x, &y), 1);
    ASSERT_EQ(Vcx_FEC_PTZ2Window(p.n, a, P(0.8f, 0.5f), P(0.2f, 0.3f), P(0.7f, 0.3f), &x2, &y2), 1);
    EXPECT_FLOAT_EQ(x, x2);
    EXPECT_FLOAT_EQ(y, y2);
    // In the plain fisheye view the outline follows the pointer.
    ASSERT_EQ(Vcx_FEC_GetPort(p.n, &fish, 3, 0), 1);
    ASSERT_EQ(Vcx_FEC_PTZ2WindowEx(p.n, a, fish, P(0.6f, 0.5f), P(0.5f, 0.5f), P(0.55f, 0.6f), &x, &y), 1);
    EXPECT_NEAR(x, 0.65f, 1e-4);
    EXPECT_NEAR(y, 0.6f, 1e-4);
    EXPECT_EQ(Vcx_FEC_PTZ2WindowEx(p.n, a, b, P(0.6f, 0.5f), P(0.5f, 0.5f), P(0.55f, 0.6f), &x, &y), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 1);
    // Nothing shown yet: nothing to capture.
    EXPECT_EQ(Vcx_FEC_Capture(p.n, a, 1, "/nonexistent/x.bmp"), 0);
    EXPECT_EQ(Vcx_FEC_Disable(p.n), 1);
}

TEST(FisheyePort, EnhancementModulesRangesAndDefaults)
{
    Port p;
    int bits = 0;
    EXPECT_EQ(Vcx_VIE_GetModuConfig(p.n, &bits), 0);
    EXPECT_EQ(Vcx_VIE_SetModuConfig(p.n, 0x100, 1), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 1);
    ASSERT_EQ(Vcx_VIE_SetModuConfig(p.n, 0x04, 1), 1) << Vcx_GetLastError(p.n);
    ASSERT_EQ(Vcx_VIE_GetModuConfig(p.n, &bits), 1);
    EXPECT_EQ(bits, 4);
    ASSERT_EQ(Vcx_VIE_SetModuConfig(p.n, 0x10 | 0x01, 1), 1);

    _VCX_VIE_DYNPARAM_ d;
    std::memset(&d, 0, sizeof d);
    ASSERT_EQ(Vcx_VIE_GetParaConfig(p.n, &d), 1);
    EXPECT_EQ(d.nValues[0], 0x15);
    EXPECT_EQ(d.nValues[8], 220);
    EXPECT_EQ(d.nValues[9], 26);
    EXPECT_EQ(d.nValues[12], 80);
    EXPECT_EQ(d.nValues[13], 2);
    EXPECT_EQ(d.nValues[14], 5);

    // Out of range: nothing changes.
    _VCX_VIE_DYNPARAM_ s = d;
    s.nValues[0] = 0x04;
    s.nValues[8] = 300;
    EXPECT_EQ(Vcx_VIE_SetParaConfig(p.n, &s), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 1);
    // 0x11 with 0x80 off: only what is on is taken; 0x80's values are not checked.
    s = d;
    s.nValues[0] = 0x11 | 0x80;
    s.nValues[1] = 40;
    s.nValues[13] = 7;
    s.nValues[16] = 9999;
    EXPECT_EQ(Vcx_VIE_SetParaConfig(p.n, &s), 1) << Vcx_GetLastError(p.n);
    std::memset(&d, 0, sizeof d);
    ASSERT_EQ(Vcx_VIE_GetParaConfig(p.n, &d), 1);
    EXPECT_EQ(d.nValues[1], 40);
    EXPECT_EQ(d.nValues[13], 7);
    // A region needs a picture first; a non-zero region number is refused.
    VCX_RECT rect{0, 0, 64, 48};
    EXPECT_EQ(Vcx_VIE_SetRegion(p.n, 1, &rect), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 1);
    EXPECT_EQ(Vcx_VIE_SetRegion(p.n, 0, &rect), 0);
    EXPECT_EQ(Vcx_GetLastError(p.n), 2);  // not allowed now

    // All modules off ends enhancement; switched on again, the defaults hold.
    ASSERT_EQ(Vcx_VIE_SetModuConfig(p.n, 0xFF, 0), 1);
    EXPECT_EQ(Vcx_VIE_GetModuConfig(p.n, &bits), 0);
    ASSERT_EQ(Vcx_VIE_SetModuConfig(p.n, 0x10, 1), 1);
    ASSERT_EQ(Vcx_VIE_GetParaConfig(p.n, &d), 1);
    EXPECT_EQ(d.nValues[13], 2);
    ASSERT_EQ(Vcx_VIE_SetModuConfig(p.n, 0x10, 0), 1);
    EXPECT_EQ(Vcx_VIE_GetModuConfig(p.n, &bits), 0);
}
