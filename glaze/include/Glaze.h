/* Glaze: the renderer. A caller makes a render handle, chooses the frame format
 * and back-end, adds sub-ports, hands it frames and presents them in windows;
 * between drawing and presenting, the caller's draw callback may draw overlays.
 *
 * Rules common to all functions unless a comment says otherwise:
 * - Results are 1 for success and 0 for failure; a null handle gives 0. No
 *   function keeps an error code.
 * - Sub-ports are indexes 0..31 of a handle.
 * - GLZ_Display of every handle is serialised by one process-wide lock, and
 *   the draw callback runs inside it, on the thread that called GLZ_Display:
 *   a callback must not call GLZ_Display. A handle may be set up from one
 *   thread while another presents it.
 * - Records and pointers handed in stay the caller's; rectangles are copied. */
#ifndef GLAZE_H
#define GLAZE_H
#include <stdint.h>

#define GLZ_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void* GLZ_HANDLE;
// A window: an X11 window id in a pointer-sized value; 0 is none.
typedef void* GLZ_HWND;

// Fractions 0..1 of the frame (source) or of the window's client area.
typedef struct GLZ_RECT {
    float top, bottom, left, right;
} GLZ_RECT;

// Each 0..1; a null colour means the back-end's default.
typedef struct GLZ_COLOR {
    float red, green, blue, alpha;
} GLZ_COLOR;

// Pixels of the window's client area.
typedef struct GLZ_POINT {
    float x, y;
} GLZ_POINT;

// Bit 0 of word 0 asks for the driver certification level, written to word 6.
typedef struct GLZ_CAPABILITY {
    uint32_t words[7];
} GLZ_CAPABILITY;

// The draw callback's device context on this platform: premultiplied ARGB32
// pixels the size of the window's client area, cleared to transparent before
// the callback and blended over the picture after it.
typedef struct GLZ_DRAW_SURFACE {
    uint8_t* pPixels;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nStride;  // bytes
} GLZ_DRAW_SURFACE;

// (user, sub-port index, 0, device context or 0, 0, 0); the result is ignored.
typedef int (*GLZ_DrawCallBack)(void* user, int index, int reserved1, void* dc, int reserved2, int reserved3);

// Frame formats of GLZ_Init.
enum {
    GLZ_FORMAT_YV12 = 1,
    GLZ_FORMAT_NV12 = 2,
    GLZ_FORMAT_I420 = 4,
    GLZ_FORMAT_UYVY = 8,
    GLZ_FORMAT_YV16 = 16,
    GLZ_FORMAT_RGB565 = 32,
    GLZ_FORMAT_YUY2 = 2048,
    GLZ_FORMAT_RGB32 = 4096,
    GLZ_FORMAT_RGB24 = 8192
};

// Back-end types of GLZ_Init: probe (choose one), Direct3D 9 style, DirectDraw style.
enum { GLZ_ENGINE_PROBE = 0, GLZ_ENGINE_ACCEL = 1, GLZ_ENGINE_SOFT = 2 };

/* ---- Lifetime and set-up ---- */

// A new render handle without back-end, or null when memory runs out. The
// caller owns it and frees it with GLZ_DestroyHandle.
GLZ_API GLZ_HANDLE GLZ_CreateHandle(void);
// Chooses the frame format (GLZ_FORMAT_) and back-end (GLZ_ENGINE_) once per
// handle; reserved is not read. 0 for format 0, a handle that has a back-end,
// or a back-end that cannot start. Another type gives 1 and no back-end.
GLZ_API int GLZ_Init(GLZ_HANDLE handle, int format, int engineType, int reserved);
// Adds sub-port index 0..31; shaderFlag 1 asks for a pixel-shader object.
// 0 for an index above 31, one that exists, or no memory.
GLZ_API int GLZ_AddSubPort(GLZ_HANDLE handle, int index, int shaderFlag);
// Frees a sub-port; 0 for an index above 31 or an empty one.
GLZ_API int GLZ_DelSubPort(GLZ_HANDLE handle, int index);
// Frees every sub-port, the back-end and the handle.
GLZ_API int GLZ_DestroyHandle(GLZ_HANDLE handle);
// Registers a sub-port's draw callback, called (user, index, 0, surface, 0, 0)
// inside GLZ_Display: type 0 without a drawing surface, 1 with one (a
// GLZ_DRAW_SURFACE*; switches the handle to the DirectDraw-style back-end for
// good). The result is the back-end's; 0 without back-end.
GLZ_API int GLZ_SetCallBack(GLZ_HANDLE handle, int index, int type, GLZ_DrawCallBack callback, void* user);

/* ---- Frames and presentation ---- */

// Uploads a frame of the format given to GLZ_Init, width x height pixels
// (copied); reserved is not read. 0 for a null frame, no back-end or a lost device.
GLZ_API int GLZ_UpdateFrameData(GLZ_HANDLE handle, const uint8_t* frame, int width, int height, int reserved);
// Presents the last frame through a sub-port into an X11 window, calling the
// draw callback between drawing and presenting. 0 for no window, no
// back-end, a missing sub-port or a lost device.
GLZ_API int GLZ_Display(GLZ_HANDLE handle, int index, GLZ_HWND window);
// Sets or clears (null) a sub-port's source rectangle (fractions of the frame)
// and destination rectangle (fractions of the window); they apply from the
// next GLZ_Display. 1 without back-end or sub-port; 0 when memory runs out.
GLZ_API int GLZ_SetDisplayRect(GLZ_HANDLE handle, int index, const GLZ_RECT* source, const GLZ_RECT* destination);
// Passes a vertical-sync value to the back-end; index is not read. 0 without back-end.
GLZ_API int GLZ_SetVerticalSyncPeriod(GLZ_HANDLE handle, int index, int value);

/* ---- Overlay drawing ----
 * Meant for the draw callback. Each returns 0 without back-end, else the
 * back-end's result. */

// A polyline through `count` points (an array of pointers, window pixels);
// closed 1 joins the last to the first; width 0 draws 2 pixels wide.
GLZ_API int GLZ_DrawLines(GLZ_HANDLE handle, GLZ_POINT** points, int count, int closed, const GLZ_COLOR* colour,
                          float width);
// A rectangle outline (fractions of the window), `width` pixels wide.
GLZ_API int GLZ_DrawRect(GLZ_HANDLE handle, const GLZ_RECT* rect, const GLZ_COLOR* colour, float width);
// A polygon through `count` points; fill 1 fills it, else an outline.
GLZ_API int GLZ_DrawPolygon(GLZ_HANDLE handle, GLZ_POINT** points, int count, int fill, const GLZ_COLOR* colour,
                            float width);
// 8-bit text in a rectangle (fractions of the window), `height` pixels high;
// alignment 0 top left, 1 top right, 2 and 3 bottom right, other centred.
GLZ_API int GLZ_DrawFont(GLZ_HANDLE handle, const GLZ_RECT* rect, const char* text, int reserved, int height,
                         const GLZ_COLOR* colour, int alignment);
// Prepares a width x height picture of pixels; draws nothing. 1 without back-end.
GLZ_API int GLZ_DrawPixels(GLZ_HANDLE handle, const uint8_t* pixels, int reserved1, int reserved2, int width,
                           int height);

/* ---- Queries and stubs ---- */

// Writes what the record's first word asks (bit 0: the driver certification
// level, into word 6).
GLZ_API int GLZ_GetCapability(GLZ_HANDLE handle, GLZ_CAPABILITY* capability);
// Writes a pointer to the static version text (owned by the library) to
// *text. 1, or 0 for a null pointer.
GLZ_API int GLZ_GetSDKVersion(const char** text);
// 1 when handle and window are both set, else 0; no other effect.
GLZ_API int GLZ_RegisterDisplayWnd(GLZ_HANDLE handle, GLZ_HWND window);
// Stub: always 1, arguments not read.
GLZ_API int GLZ_GetCaptureData(GLZ_HANDLE handle, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
// Stub: always 1, arguments not read.
GLZ_API int GLZ_Rotate(GLZ_HANDLE handle, int a1, int a2);
// Stub: always 1, arguments not read.
GLZ_API int GLZ_RegisterListener(GLZ_HANDLE handle, void* a1, void* a2);
// Stub: always 1, arguments not read.
GLZ_API int GLZ_DrawCircle(GLZ_HANDLE handle, void* a1, void* a2, void* a3, void* a4, void* a5);
// Stub: always 1 and writes nothing (no error is kept).
GLZ_API int GLZ_GetLastError(GLZ_HANDLE handle, void* a1, void* a2);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifndef __cplusplus
#include <assert.h>
#endif
static_assert(sizeof(GLZ_RECT) == 16, "GLZ_RECT is four floats");
#endif

#endif
