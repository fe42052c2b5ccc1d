// QD_Render's corrected views of a synthetic fisheye picture: the PTZ view's
// centre shows the source point its position names, and the panoramas keep
// straight vertical lines of the scene straight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "FisheyeModel.h"
#include "QdRender.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int S = 320;  // fisheye picture side

struct Picture {
    std::vector<uint8_t> data;
    int w, h;
    uint8_t Y(int x, int y) const { return data[static_cast<size_t>(y) * w + x]; }
};

// An equidistant ceiling-camera picture: dark, with bright radial spokes
// every 45 degrees (the scene's vertical lines) and a bright dot at (fx, fy).
Picture Fisheye(double dotX, double dotY)
{
    Picture p{std::vector<uint8_t>(S * S * 3 / 2, 128), S, S};
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const double dx = (x + 0.5) / S - 0.5, dy = (y + 0.5) / S - 0.5;
            const double r = std::hypot(dx, dy);
            uint8_t v = 30;
            if (r < 0.5 && r > 0.08) {
                double a = std::atan2(dy, dx) / (kPi / 4);
                if (std::fabs(a - std::round(a)) * (kPi / 4) * r * S < 1.5)
                    v = 230;
            }
            if (std::hypot((x + 0.5) / S - dotX, (y + 0.5) / S - dotY) * S < 4)
                v = 250;
            p.data[static_cast<size_t>(y) * S + x] = v;
        }
    return p;
}

Picture View(void* h, int port)
{
    uint32_t len = 0;
    int w = 0, ht = 0;
    EXPECT_EQ(TR_FEC_GetViewPicture(h, port, nullptr, 0, &len, &w, &ht), 1);
    Picture v{std::vector<uint8_t>(len), w, ht};
    EXPECT_EQ(TR_FEC_GetViewPicture(h, port, v.data.data(), len, &len, &w, &ht), 1);
    return v;
}

struct Handle {
    void* h = TR_CreateHandle();
    Handle() { EXPECT_EQ(TR_Init(h, 1, 3), 1); }
    ~Handle() { TR_DestroyHandle(h); }
};
} // namespace

TEST(QdRenderModel, RaysAndViewPointsRoundTrip)
{
    // Radius 0.5 of the circle is 90 degrees off the axis.
    const Vec3 edge = FisheyeToRay(1.0, 0.5);
    EXPECT_NEAR(edge.z, 0.0, 1e-12);
    EXPECT_NEAR(edge.x, 1.0, 1e-12);
    for (int mode = TR_MODE_PTZ_CEILING; mode <= TR_MODE_FISHEYE; ++mode) {
        const ViewParams p{mode, 0.7, 0.35, 0.3, 0.4};
        for (double u : {0.2, 0.5, 0.8})
            for (double v : {0.25, 0.5, 0.75}) {
                Vec3 ray;
                if (!ViewRay(p, u, v, &ray))
                    continue;
                double bu, bv;
                ASSERT_TRUE(RayToView(p, ray, &bu, &bv)) << mode;
                EXPECT_NEAR(bu, u, 1e-9) << mode;
                EXPECT_NEAR(bv, v, 1e-9) << mode;
            }
    }
}

TEST(QdRender, PtzViewCentreShowsItsPosition)
{
    Handle h;
    const double fx = 0.72, fy = 0.31;
    const Picture src = Fisheye(fx, fy);
    ASSERT_EQ(TR_AddSubPort(h.h, 1, TR_MODE_PTZ_CEILING), 1);
    ASSERT_EQ(TR_UpdateFrameData(h.h, src.data.data(), S, S), 1);
    ASSERT_EQ(TR_FEC_UpDatePTZandRangeParam(h.h, 1, float(fx), float(fy), 0.6f), 1);
    const Picture v = View(h.h, 1);
    // The brightest blob sits at the view's centre.
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < v.h; ++y)
        for (int x = 0; x < v.w; ++x)
            if (v.Y(x, y) >= 245) {
                sx += x;
                sy += y;
                ++n;
            }
    ASSERT_GT(n, 0);
    EXPECT_NEAR(sx / n, v.w / 2.0, 2.0);
    EXPECT_NEAR(sy / n, v.h / 2.0, 2.0);
    // Refused positions and zooms change nothing.
    EXPECT_EQ(TR_FEC_UpDatePTZPosition(h.h, 1, 1.5f, 0.5f), 0);
    EXPECT_EQ(TR_FEC_UpDateRangeParam(h.h, 1, -0.1f), 0);
    EXPECT_EQ(TR_FEC_UpDateWideScanAngle(h.h, 1, 0.3f), 0);
}

TEST(QdRender, PanoramasKeepVerticalLinesStraight)
{
    Handle h;
    const Picture src = Fisheye(0.0, 0.0);
    ASSERT_EQ(TR_AddSubPort(h.h, 2, TR_MODE_360_CEILING), 1);
    ASSERT_EQ(TR_AddSubPort(h.h, 3, TR_MODE_180_FLOOR), 1);
    ASSERT_EQ(TR_UpdateFrameData(h.h, src.data.data(), S, S), 1);
    ASSERT_EQ(TR_FEC_UpDateWideScanAngle(h.h, 2, 0.1f), 1);
    for (int port : {2, 3}) {
        const Picture v = View(h.h, port);
        const int spokes = port == 2 ? 8 : 4;
        const double wide = port == 2 ? 0.1 : 0.0, span = port == 2 ? 2 * kPi : kPi;
        // Each spoke is one column in every row: its bright centre stays put.
        for (int k = 0; k < spokes; ++k) {
            double phi = k * kPi / 4 - wide;
            while (phi < 0) phi += 2 * kPi;
            const double col = phi / span * v.w;
            if (col < 3 || col > v.w - 3)
                continue;
            double lo = 1e9, hi = -1e9;
            for (int y = v.h / 8; y < v.h * 7 / 8; ++y) {
                double s = 0, m = 0;
                for (int x = int(col) - 4; x <= int(col) + 4; ++x)
                    if (v.Y(x, y) > 120) {
                        s += x;
                        m += 1;
                    }
                ASSERT_GT(m, 0) << "port " << port << " spoke " << k << " row " << y;
                lo = std::fmin(lo, s / m);
                hi = std::fmax(hi, s / m);
            }
            EXPECT_LT(hi - lo, 1.5) << "port " << port << " spoke " << k;
            EXPECT_NEAR((lo + hi) / 2, col - 0.5, 1.5) << "port " << port << " spoke " << k;
        }
    }
}

TEST(QdRender, OutlinesPickingAndTheirColour)
{
    Handle h;
    const Picture src = Fisheye(0.0, 0.0);
    ASSERT_EQ(TR_AddSubPort(h.h, 1, TR_MODE_PTZ_FLOOR), 1);
    ASSERT_EQ(TR_AddSubPort(h.h, 5, TR_MODE_FISHEYE), 1);
    ASSERT_EQ(TR_UpdateFrameData(h.h, src.data.data(), S, S), 1);
    ASSERT_EQ(TR_FEC_UpDatePTZandRangeParam(h.h, 1, 0.75f, 0.5f, 0.5f), 1);
    const uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_EQ(TR_FEC_SetOutlineColour(h.h, 1, red), 1);
    const Picture plain = View(h.h, 5);
    ASSERT_EQ(TR_FEC_SetOutlineMode(h.h, 2), 1);
    const Picture lined = View(h.h, 5);
    // Red's chroma: V well above grey where the outline runs, nowhere before.
    const auto reds = [](const Picture& p) {
        int n = 0;
        const uint8_t* v = p.data.data() + p.w * p.h;
        for (int i = 0; i < p.w / 2 * p.h / 2; ++i)
            n += v[i] > 200;
        return n;
    };
    EXPECT_EQ(reds(plain), 0);
    EXPECT_GT(reds(lined), 50);
    int found = 0;
    EXPECT_EQ(TR_FEC_GetPTZPortAtPoint(h.h, 5, 0.75f, 0.5f, &found), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(TR_FEC_GetPTZPortAtPoint(h.h, 5, 0.25f, 0.5f, &found), 0);
    ASSERT_EQ(TR_FEC_SetOutlineMode(h.h, 1), 1);  // only the current one, and none is current
    EXPECT_EQ(reds(View(h.h, 5)), 0);
}
