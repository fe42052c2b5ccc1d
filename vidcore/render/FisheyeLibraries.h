// The two outside libraries of the video display, loaded by name from the
// engine's folder: QD_Render for fisheye correction (at most four displays
// at once) and QD_VIE for image enhancement. Each display keeps its own
// table of the functions; the process keeps one module handle and a count
// per library under its own lock.
#pragma once
#include <cstdint>

typedef int (*TR_DRAW_CB)(void*, int, int, void*, int, int);

struct QD_RENDER_FUNCS {
    void* (*CreateHandle)();
    int (*Init)(void*, int, int);
    int (*UpdateFrameData)(void*, const uint8_t*, int, int);
    int (*AddSubPort)(void*, int, int);
    int (*DelSubPort)(void*, int);
    int (*Display)(void*, int, void*, int, int);
    int (*SetDisplayRect)(void*, int, const int32_t*, int);
    int (*SetCallBack)(void*, int, int, TR_DRAW_CB, void*);
    int (*DestroyHandle)(void*);
    void* Reset;
    void* DrawPixels;
    void* DrawLine;
    void* DrawRect;
    int (*UpDatePTZPosition)(void*, int, float, float);
    int (*UpDateRangeParam)(void*, int, float);
    int (*UpDateWideScanAngle)(void*, int, float);
    int (*UpDateCircyeParam)(void*, float, float, float, float);
    // Optional from here on.
    int (*UpDatePTZandRangeParam)(void*, int, float, float, float);
    int (*SetOutlineMode)(void*, int);
    int (*SetOutlineColour)(void*, int, const uint8_t*);
    int (*SetCurrentPTZPort)(void*, int);
    int (*GetPTZPortAtPoint)(void*, int, float, float, int*);
    int (*ViewToFisheye)(void*, int, float, float, float*, float*);
    int (*GetViewPicture)(void*, int, uint8_t*, uint32_t, uint32_t*, int*, int*);
};

enum : uint32_t { FEC_MAX_DISPLAYS = 4 };

// Under the library lock: 0 and the table filled, 0x514 when four displays
// already use it, 0x501 when the library or a required function is missing.
uint32_t FisheyeLibraryAcquire(QD_RENDER_FUNCS* funcs);
// Gives back one display's use; the last one unloads the library.
void FisheyeLibraryRelease(QD_RENDER_FUNCS* funcs);
uint32_t FisheyeLibraryUsers();

struct VIE_MEM_TAB {
    uint32_t nSize;
    uint32_t nAlign;
    void* pBase;
};
struct VIE_SIZE_INFO {
    int32_t nWidth, nHeight, nModules;
};
struct VIE_PARAM_LIST {
    int32_t nCount;
    int32_t pairs[256][2];
};
static_assert(sizeof(VIE_PARAM_LIST) == 2052, "2052-byte parameter list");
// The library's picture description: format 2, size, three pitches, the
// three planes in YV12 order, two reserved words.
struct VIE_PICTURE {
    int32_t nFormat, nWidth, nHeight;
    int32_t nPitch[3];
    uint8_t* pPlane[3];
    int32_t nReserved[2];
};

struct QD_VIE_FUNCS {
    uint32_t (*GetMemSize)(const VIE_SIZE_INFO*, VIE_MEM_TAB*);
    uint32_t (*Create)(const VIE_SIZE_INFO*, VIE_MEM_TAB*, void**);
    uint32_t (*GetConfig)(void*, int32_t, VIE_PARAM_LIST*, int32_t);
    uint32_t (*SetConfig)(void*, int32_t, const VIE_PARAM_LIST*, int32_t);
    uint32_t (*Process)(void*, int32_t, const VIE_PICTURE*, int32_t, VIE_PICTURE*, int32_t);
};

// 0 and the table filled, or 0x80000004.
uint32_t EnhanceLibraryAcquire(QD_VIE_FUNCS* funcs);
void EnhanceLibraryRelease(QD_VIE_FUNCS* funcs);

// At the library's end: closes the libraries no display uses any more (a
// failed attempt keeps one open); false if one is still in use.
bool FisheyeLibrariesEnd();
