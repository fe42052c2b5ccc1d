// QD_Render: fisheye correction of one picture into up to 31 sub-ports, each
// a corrected view (PTZ, 180- or 360-degree panorama, plain fisheye) shown in
// a window of its own. Functions answer non-zero for success.
#pragma once
#include <cstdint>

#define TR_API extern "C" __attribute__((visibility("default")))

// (user, sub-port, 0, drawing surface of the window or 0, 0, 0).
typedef int (*TR_DrawCallBack)(void* user, int port, int type, void* dc, int reserved1, int reserved2);

// Correction modes of a sub-port.
enum {
    TR_MODE_PTZ_CEILING = 1,
    TR_MODE_PTZ_FLOOR = 2,
    TR_MODE_PTZ_WALL = 3,
    TR_MODE_360_CEILING = 4,
    TR_MODE_180_CEILING = 5,
    TR_MODE_360_FLOOR = 6,
    TR_MODE_180_FLOOR = 7,
    TR_MODE_PANORAMA_WALL = 8,
    TR_MODE_FISHEYE = 9,
};

TR_API void* TR_CreateHandle();
TR_API int TR_Init(void* handle, int format, int mode);
TR_API int TR_UpdateFrameData(void* handle, const uint8_t* yv12, int width, int height);
TR_API int TR_AddSubPort(void* handle, int port, int mode);
TR_API int TR_DelSubPort(void* handle, int port);
TR_API int TR_Display(void* handle, int port, void* window, int reserved1, int reserved2);
TR_API int TR_SetDisplayRect(void* handle, int port, const int32_t* rect, int reserved);
TR_API int TR_SetCallBack(void* handle, int port, int type, TR_DrawCallBack callback, void* user);
TR_API int TR_DestroyHandle(void* handle);
TR_API int TR_Reset(void* handle);
TR_API int TR_DrawPixels(void* handle);
TR_API int TR_DrawLine(void* handle);
TR_API int TR_DrawRect(void* handle);

// View parameters. Positions are fractions of the fisheye circle's bounding
// box (0.5, 0.5 its centre); the circle is fractions of the picture.
TR_API int TR_FEC_UpDatePTZPosition(void* handle, int port, float x, float y);
TR_API int TR_FEC_UpDateRangeParam(void* handle, int port, float zoom);
TR_API int TR_FEC_UpDateWideScanAngle(void* handle, int port, float angle);
TR_API int TR_FEC_UpDateCircyeParam(void* handle, float left, float right, float top, float bottom);
TR_API int TR_FEC_UpDatePTZandRangeParam(void* handle, int port, float x, float y, float zoom);

// PTZ outlines on the other views: mode 0 none, 1 the current PTZ view's
// only, 2 all (the current one thicker); colour red, green, blue, alpha.
TR_API int TR_FEC_SetOutlineMode(void* handle, int mode);
TR_API int TR_FEC_SetOutlineColour(void* handle, int port, const uint8_t* rgba);
TR_API int TR_FEC_SetCurrentPTZPort(void* handle, int port);
// The PTZ sub-port whose view contains the point (fractions of the view of
// `viewPort`), the current one first; 0 when none.
TR_API int TR_FEC_GetPTZPortAtPoint(void* handle, int viewPort, float x, float y, int* ptzPort);
// The fisheye position (fractions of the circle's box) a view point shows.
TR_API int TR_FEC_ViewToFisheye(void* handle, int viewPort, float x, float y, float* fx, float* fy);
// The corrected picture of a sub-port (YV12), drawn from the last frame.
// With a null or small buffer only the size is told (*length the bytes).
TR_API int TR_FEC_GetViewPicture(void* handle, int port, uint8_t* buffer, uint32_t capacity, uint32_t* length,
                                 int* width, int* height);
