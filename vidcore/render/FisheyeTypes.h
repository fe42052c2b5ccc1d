// The fisheye records callers pass through the port and handle APIs.
#pragma once
#include <cstdint>

#include "handle/QdRecords.h"

typedef int tagFECPlaceType;    // 1 wall, 2 floor, 3 ceiling
typedef int tagFECCorrectType;  // 0 plain fisheye, 0x100 PTZ, 0x200 180 degrees, 0x300 360 degrees

enum : int32_t { FEC_PLACE_WALL = 1, FEC_PLACE_FLOOR = 2, FEC_PLACE_CEILING = 3 };
enum : int32_t { FEC_CORRECT_FISHEYE = 0, FEC_CORRECT_PTZ = 256, FEC_CORRECT_180 = 512, FEC_CORRECT_360 = 768 };

// Update bits of tagFECParam.
enum : uint32_t {
    FEC_UPDATE_CIRCLE = 1,
    FEC_UPDATE_ZOOM = 2,
    FEC_UPDATE_WIDESCAN = 4,
    FEC_UPDATE_PTZ = 8,
    FEC_UPDATE_OUTLINE_COLOUR = 16,
};

// The fisheye circle: fractions of the picture width (left, right) and height.
struct tagCycleParam {
    float fLeft, fRight, fTop, fBottom;
};
static_assert(sizeof(tagCycleParam) == 16, "four floats");

struct tagFECParam {
    uint32_t nUpDateType;
    uint32_t nPlaceAndCorrect;  // filled by the read only
    tagPTZParam stPTZParam;     // fractions of the circle's box
    tagCycleParam stCycleParam;
    float fZoom;                // 0..1
    float fWideScanOffset;      // radians
    uint8_t nOutlineColour[4];  // red, green, blue, 255
    uint8_t reserved[60];
};
static_assert(sizeof(tagFECParam) == 104, "104-byte fisheye parameter record");
