#include "FisheyeModel.h"

#include <algorithm>
#include <cmath>

#include "QdRender.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
// Rows of the floor and ceiling panoramas run from this angle off the axis
// out to the circle's edge.
constexpr double kPanoramaInner = 0.2;
// The wall panorama spans 180 degrees across and +-55 degrees up and down.
const double kWallTan = std::tan(55.0 * kPi / 180.0);

Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Norm(const Vec3& a)
{
    const double n = std::sqrt(Dot(a, a));
    return n > 0 ? Vec3{a.x / n, a.y / n, a.z / n} : a;
}

int Even16(double v) { return std::max(64, std::min(1920, static_cast<int>(v / 16.0 + 0.5) * 16)); }

struct PtzBasis {
    Vec3 forward, right, down;
    double tanH, tanV;
};

// A PTZ view keeps the fisheye picture's axes: its right is the picture's
// right and its down the picture's down, for every mounting, so a step of
// the PTZ position along x or y pans or tilts the view that way.
PtzBasis MakeBasis(const ViewParams& p)
{
    PtzBasis b;
    b.forward = FisheyeToRay(p.ptzX, p.ptzY);
    Vec3 r = Cross(b.forward, Vec3{0, -1, 0});
    if (Dot(r, r) < 1e-8)
        r = Vec3{1, 0, 0};
    b.right = Norm(r);
    b.down = Norm(Cross(b.forward, b.right));
    const double zoom = std::min(1.0, std::max(0.0, p.zoom));
    const double hfov = (90.0 - 75.0 * zoom) * kPi / 180.0;
    b.tanH = std::tan(hfov / 2);
    b.tanV = b.tanH * 3.0 / 4.0;
    return b;
}

double Span(int mode) { return mode == TR_MODE_180_CEILING || mode == TR_MODE_180_FLOOR ? kPi : 2 * kPi; }
bool TopIsEdge(int mode) { return mode == TR_MODE_360_CEILING || mode == TR_MODE_180_CEILING; }
} // namespace

Vec3 FisheyeToRay(double fx, double fy)
{
    const double dx = fx - 0.5, dy = fy - 0.5;
    const double rho = std::sqrt(dx * dx + dy * dy);
    if (rho < 1e-12)
        return {0, 0, 1};
    const double theta = rho / 0.5 * kHalfPi;
    const double s = std::sin(theta) / rho;
    return {dx * s, dy * s, std::cos(theta)};
}

void RayToFisheye(const Vec3& d0, double* fx, double* fy)
{
    const Vec3 d = Norm(d0);
    const double side = std::sqrt(d.x * d.x + d.y * d.y);
    const double theta = std::atan2(side, d.z);
    const double rho = theta / kHalfPi * 0.5;
    if (side < 1e-12) {
        *fx = *fy = 0.5;
        return;
    }
    *fx = 0.5 + d.x / side * rho;
    *fy = 0.5 + d.y / side * rho;
}

bool IsPtzMode(int mode) { return mode >= TR_MODE_PTZ_CEILING && mode <= TR_MODE_PTZ_WALL; }

void ViewSize(int mode, int diameter, int* width, int* height)
{
    const double d = std::max(64, diameter);
    int w, h;
    switch (mode) {
    case TR_MODE_360_CEILING:
    case TR_MODE_360_FLOOR: w = Even16(d * 1.6); h = w / 4; break;
    case TR_MODE_180_CEILING:
    case TR_MODE_180_FLOOR: w = Even16(d); h = w / 2; break;
    case TR_MODE_PANORAMA_WALL: w = Even16(d * 1.2); h = w * 5 / 8; break;
    case TR_MODE_FISHEYE: w = h = Even16(d); break;
    default: w = Even16(d * 0.75); h = w * 3 / 4; break;
    }
    *width = w;
    *height = h & ~1;
}

bool ViewRay(const ViewParams& p, double u, double v, Vec3* ray)
{
    if (IsPtzMode(p.mode)) {
        const PtzBasis b = MakeBasis(p);
        const double a = (2 * u - 1) * b.tanH, c = (2 * v - 1) * b.tanV;
        *ray = Norm({b.forward.x + a * b.right.x + c * b.down.x, b.forward.y + a * b.right.y + c * b.down.y,
                     b.forward.z + a * b.right.z + c * b.down.z});
        return true;
    }
    switch (p.mode) {
    case TR_MODE_FISHEYE: {
        const double dx = u - 0.5, dy = v - 0.5;
        if (dx * dx + dy * dy > 0.25)
            return false;
        *ray = FisheyeToRay(u, v);
        return true;
    }
    case TR_MODE_PANORAMA_WALL: {
        const double lambda = (u - 0.5) * kPi;
        *ray = Norm({std::sin(lambda), (2 * v - 1) * kWallTan, std::cos(lambda)});
        return true;
    }
    case TR_MODE_360_CEILING:
    case TR_MODE_360_FLOOR:
    case TR_MODE_180_CEILING:
    case TR_MODE_180_FLOOR: {
        const double phi = p.wideScan + Span(p.mode) * u;
        const double t = TopIsEdge(p.mode) ? 1 - v : v;
        const double theta = kPanoramaInner + t * (kHalfPi - kPanoramaInner);
        *ray = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
        return true;
    }
    default: return false;
    }
}

bool RayToView(const ViewParams& p, const Vec3& ray0, double* u, double* v)
{
    const Vec3 ray = Norm(ray0);
    if (IsPtzMode(p.mode)) {
        const PtzBasis b = MakeBasis(p);
        const double a = Dot(ray, b.forward);
        if (a <= 1e-6)
            return false;
        *u = (Dot(ray, b.right) / a / b.tanH + 1) / 2;
        *v = (Dot(ray, b.down) / a / b.tanV + 1) / 2;
        return *u >= 0 && *u <= 1 && *v >= 0 && *v <= 1;
    }
    switch (p.mode) {
    case TR_MODE_FISHEYE: {
        if (ray.z < 0)
            return false;
        RayToFisheye(ray, u, v);
        return true;
    }
    case TR_MODE_PANORAMA_WALL: {
        if (ray.z < 0)
            return false;
        const double lambda = std::atan2(ray.x, ray.z);
        const double t = ray.y / std::sqrt(ray.x * ray.x + ray.z * ray.z);
        *u = lambda / kPi + 0.5;
        *v = (t / kWallTan + 1) / 2;
        return *u >= 0 && *u <= 1 && *v >= 0 && *v <= 1;
    }
    case TR_MODE_360_CEILING:
    case TR_MODE_360_FLOOR:
    case TR_MODE_180_CEILING:
    case TR_MODE_180_FLOOR: {
        const double theta = std::atan2(std::sqrt(ray.x * ray.x + ray.y * ray.y), ray.z);
        double phi = std::atan2(ray.y, ray.x) - p.wideScan;
        phi = std::fmod(phi, 2 * kPi);
        if (phi < 0)
            phi += 2 * kPi;
        *u = phi / Span(p.mode);
        const double t = (theta - kPanoramaInner) / (kHalfPi - kPanoramaInner);
        *v = TopIsEdge(p.mode) ? 1 - t : t;
        return *u >= 0 && *u <= 1 && *v >= 0 && *v <= 1;
    }
    default: return false;
    }
}
