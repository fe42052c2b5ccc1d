// The equidistant fisheye model and the geometry of each corrected view:
// which ray a view pixel shows and where a ray lands in a view. Rays are in
// the camera's frame: x to the picture's right, y down, z along the axis.
#pragma once

struct Vec3 {
    double x, y, z;
};

struct ViewParams {
    int mode;         // TR_MODE_*
    double ptzX, ptzY;  // fractions of the circle's box
    double zoom;      // 0 widest .. 1 narrowest
    double wideScan;  // radians, panoramas of floor and ceiling
};

// Fisheye position (fractions of the circle's box, 0.5/0.5 the centre) <-> ray.
// A point at radius 0.5 is 90 degrees off the axis.
Vec3 FisheyeToRay(double fx, double fy);
void RayToFisheye(const Vec3& d, double* fx, double* fy);

bool IsPtzMode(int mode);
// Size of a view's picture for a circle of `diameter` pixels (both even).
void ViewSize(int mode, int diameter, int* width, int* height);

// The ray a view shows at (u, v), fractions of the view; false outside the
// picture the view draws (beyond the circle of the plain fisheye view).
bool ViewRay(const ViewParams& p, double u, double v, Vec3* ray);
// Where a ray lands in a view (fractions); false when the view does not show it.
bool RayToView(const ViewParams& p, const Vec3& ray, double* u, double* v);
