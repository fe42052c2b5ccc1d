/* The fisheye records callers pass through the port and handle APIs. */
#ifndef QD_FISHEYE_TYPES_H
#define QD_FISHEYE_TYPES_H
#include <stdint.h>

#include "QdRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int tagFECPlaceType;    // 1 wall, 2 floor, 3 ceiling
typedef int tagFECCorrectType;  // 0 plain fisheye, 0x100 PTZ, 0x200 180 degrees, 0x300 360 degrees

enum { FEC_PLACE_WALL = 1, FEC_PLACE_FLOOR = 2, FEC_PLACE_CEILING = 3 };
enum { FEC_CORRECT_FISHEYE = 0, FEC_CORRECT_PTZ = 256, FEC_CORRECT_180 = 512, FEC_CORRECT_360 = 768 };

// Update bits of tagFECParam.
enum {
    FEC_UPDATE_CIRCLE = 1,
    FEC_UPDATE_ZOOM = 2,
    FEC_UPDATE_WIDESCAN = 4,
    FEC_UPDATE_PTZ = 8,
    FEC_UPDATE_OUTLINE_COLOUR = 16
};

// The fisheye circle: fractions of the picture width (left, right) and height.
typedef struct tagCycleParam {
    float fLeft, fRight, fTop, fBottom;
} tagCycleParam;

typedef struct tagFECParam {
    uint32_t nUpDateType;
    uint32_t nPlaceAndCorrect;  // filled by the read only
    tagPTZParam stPTZParam;     // fractions of the circle's box
    tagCycleParam stCycleParam;
    float fZoom;                // 0..1
    float fWideScanOffset;      // radians
    uint8_t nOutlineColour[4];  // red, green, blue, 255
    uint8_t reserved[60];
} tagFECParam;

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifndef __cplusplus
#include <assert.h>
#endif
static_assert(sizeof(tagCycleParam) == 16, "four floats");
static_assert(sizeof(tagFECParam) == 104, "104-byte fisheye parameter record");
#endif

#endif
