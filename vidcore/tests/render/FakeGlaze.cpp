#include "FakeGlaze.h"

#include "X11Window.h"

std::vector<std::string> g_glzLog;
GLZ_DrawCallBack g_glzCallback = nullptr;
void* g_glzUser = nullptr;
GLZ_RECT g_glzRect = {};
std::vector<uint8_t> g_glzFrame;
bool g_glzCallOnDisplay = false;
int g_winW = 640, g_winH = 480;
bool g_winShown = true;

namespace {
int g_handle;
void Log(const std::string& s) { g_glzLog.push_back(s); }
} // namespace

GLZ_API GLZ_HANDLE GLZ_CreateHandle()
{
    Log("CreateHandle");
    return &g_handle;
}
GLZ_API int GLZ_Init(GLZ_HANDLE, int format, int type, int r)
{
    Log("Init " + std::to_string(format) + " " + std::to_string(type) + " " + std::to_string(r));
    return 1;
}
GLZ_API int GLZ_AddSubPort(GLZ_HANDLE, int index, int flag)
{
    Log("AddSubPort " + std::to_string(index) + " " + std::to_string(flag));
    return 1;
}
GLZ_API int GLZ_DelSubPort(GLZ_HANDLE, int index)
{
    Log("DelSubPort " + std::to_string(index));
    return 1;
}
GLZ_API int GLZ_DestroyHandle(GLZ_HANDLE)
{
    Log("DestroyHandle");
    return 1;
}
GLZ_API int GLZ_SetCallBack(GLZ_HANDLE, int index, int type, GLZ_DrawCallBack cb, void* user)
{
    Log("SetCallBack " + std::to_string(index) + " " + std::to_string(type));
    g_glzCallback = cb;
    g_glzUser = user;
    return 1;
}
GLZ_API int GLZ_UpdateFrameData(GLZ_HANDLE, const uint8_t* frame, int w, int h, int)
{
    if (frame)
        g_glzFrame.assign(frame, frame + static_cast<size_t>(w) * h * 3 / 2);
    Log("Update " + std::to_string(w) + "x" + std::to_string(h));
    return 1;
}
GLZ_API int GLZ_Display(GLZ_HANDLE, int index, GLZ_HWND)
{
    Log("Display " + std::to_string(index));
    if (g_glzCallOnDisplay && g_glzCallback)
        g_glzCallback(g_glzUser, index, 0, nullptr, 0, 0);
    return 1;
}
GLZ_API int GLZ_SetDisplayRect(GLZ_HANDLE, int, const GLZ_RECT* src, const GLZ_RECT*)
{
    Log("SetDisplayRect");
    if (src)
        g_glzRect = *src;
    return 1;
}
GLZ_API int GLZ_SetVerticalSyncPeriod(GLZ_HANDLE, int, int value)
{
    Log("VSync " + std::to_string(value));
    return 1;
}

bool X11_GetClientSize(void* window, int* width, int* height)
{
    if (!window || !g_winShown)
        return false;
    *width = g_winW;
    *height = g_winH;
    return true;
}

void X11_WatchWindow(void*, bool) {}
uint64_t X11_WindowChanges(void*, int) { return 0; }
