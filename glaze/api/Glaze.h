// Glaze: the renderer. A caller makes a render handle, chooses the frame format
// and back-end, adds sub-ports, hands it frames and presents them in windows;
// between drawing and presenting, the caller's draw callback may draw overlays.
#pragma once
#include <cstdint>

#define GLZ_API extern "C" __attribute__((visibility("default")))

typedef void* GLZ_HANDLE;
// A window: an X11 window id in a pointer-sized value; 0 is none.
typedef void* GLZ_HWND;

// Fractions 0..1 of the frame (source) or of the window's client area.
struct GLZ_RECT {
    float top, bottom, left, right;
};
static_assert(sizeof(GLZ_RECT) == 16, "GLZ_RECT is four floats");

struct GLZ_COLOR {
    float red, green, blue, alpha;
};

// Pixels of the window's client area.
struct GLZ_POINT {
    float x, y;
};

// Bit 0 of word 0 asks for the driver certification level, written to word 6.
struct GLZ_CAPABILITY {
    uint32_t words[7];
};

// The draw callback's device context on this platform: premultiplied ARGB32
// pixels the size of the window's client area, cleared to transparent before
// the callback and blended over the picture after it.
struct GLZ_DRAW_SURFACE {
    uint8_t* pPixels;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nStride;  // bytes
};

// (user, sub-port index, 0, device context or 0, 0, 0); the result is ignored.
typedef int (*GLZ_DrawCallBack)(void* user, int index, int reserved1, void* dc, int reserved2, int reserved3);

enum {
    GLZ_FORMAT_YV12 = 1,
    GLZ_FORMAT_NV12 = 2,
    GLZ_FORMAT_I420 = 4,
    GLZ_FORMAT_UYVY = 8,
    GLZ_FORMAT_YV16 = 16,
    GLZ_FORMAT_RGB565 = 32,
    GLZ_FORMAT_YUY2 = 2048,
    GLZ_FORMAT_RGB32 = 4096,
    GLZ_FORMAT_RGB24 = 8192,
};

enum { GLZ_ENGINE_PROBE = 0, GLZ_ENGINE_ACCEL = 1, GLZ_ENGINE_SOFT = 2 };

GLZ_API GLZ_HANDLE GLZ_CreateHandle();
GLZ_API int GLZ_Init(GLZ_HANDLE handle, int format, int engineType, int reserved);
GLZ_API int GLZ_AddSubPort(GLZ_HANDLE handle, int index, int shaderFlag);
GLZ_API int GLZ_DelSubPort(GLZ_HANDLE handle, int index);
GLZ_API int GLZ_DestroyHandle(GLZ_HANDLE handle);
GLZ_API int GLZ_SetCallBack(GLZ_HANDLE handle, int index, int type, GLZ_DrawCallBack callback, void* user);
GLZ_API int GLZ_UpdateFrameData(GLZ_HANDLE handle, const uint8_t* frame, int width, int height, int reserved);
GLZ_API int GLZ_Display(GLZ_HANDLE handle, int index, GLZ_HWND window);
GLZ_API int GLZ_SetDisplayRect(GLZ_HANDLE handle, int index, const GLZ_RECT* source, const GLZ_RECT* destination);
GLZ_API int GLZ_SetVerticalSyncPeriod(GLZ_HANDLE handle, int index, int value);
GLZ_API int GLZ_DrawLines(GLZ_HANDLE handle, GLZ_POINT** points, int count, int closed, const GLZ_COLOR* colour,
                          float width);
GLZ_API int GLZ_DrawRect(GLZ_HANDLE handle, const GLZ_RECT* rect, const GLZ_COLOR* colour, float width);
GLZ_API int GLZ_DrawPolygon(GLZ_HANDLE handle, GLZ_POINT** points, int count, int fill, const GLZ_COLOR* colour,
                            float width);
GLZ_API int GLZ_DrawFont(GLZ_HANDLE handle, const GLZ_RECT* rect, const char* text, int reserved, int height,
                         const GLZ_COLOR* colour, int alignment);
GLZ_API int GLZ_DrawPixels(GLZ_HANDLE handle, const uint8_t* pixels, int reserved1, int reserved2, int width,
                           int height);
GLZ_API int GLZ_GetCapability(GLZ_HANDLE handle, GLZ_CAPABILITY* capability);
GLZ_API int GLZ_GetSDKVersion(const char** text);
GLZ_API int GLZ_RegisterDisplayWnd(GLZ_HANDLE handle, GLZ_HWND window);
GLZ_API int GLZ_GetCaptureData(GLZ_HANDLE handle, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
GLZ_API int GLZ_Rotate(GLZ_HANDLE handle, int a1, int a2);
GLZ_API int GLZ_RegisterListener(GLZ_HANDLE handle, void* a1, void* a2);
GLZ_API int GLZ_DrawCircle(GLZ_HANDLE handle, void* a1, void* a2, void* a3, void* a4, void* a5);
GLZ_API int GLZ_GetLastError(GLZ_HANDLE handle, void* a1, void* a2);
