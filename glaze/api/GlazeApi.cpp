#include "api/Glaze.h"
#include "api/RenderHandle.h"
#include "d3d9/D3D9Engine.h"
#include "d3d9/GlesDevice.h"
#include "d3d9/PixelShader.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Every presentation of every handle runs under this lock, the draw callback
// inside it.
std::mutex g_displayLock;

const char kVersion[] = "V1.0.1 , build20140623 svn 11577";

CRenderHandle* H(GLZ_HANDLE handle) { return static_cast<CRenderHandle*>(handle); }

void FreeSubPort(GLZ_SUBPORT* sp)
{
    delete sp->pSrcRect;
    delete sp->pDstRect;
    // Freed whatever the back-end is now: a handle switched to software keeps
    // the shaders its sub-ports were given.
    delete sp->pShader;
    delete sp;
}

// GLZ_Init steps 4 and 6: attach a software back-end for the stored format.
int AttachSoftEngine(CRenderHandle* h, int format)
{
    IRenderEngine* e = CreateRenderEngine(GLZ_ENGINE_SOFT);
    if (!e)
        return 0;
    h->m_pEngine = e;  // stays attached even when Init fails, so Init is not retried
    if (!e->Init(format))
        return 0;
    h->m_nFormat = format;
    return 1;
}

bool CopyRect(GLZ_RECT*& slot, const GLZ_RECT* value)
{
    if (!value) {
        delete slot;
        slot = nullptr;
        return true;
    }
    if (!slot) {
        slot = new (std::nothrow) GLZ_RECT;
        if (!slot)
            return false;
    }
    *slot = *value;
    return true;
}

} // namespace

// Remembered result of the system check: 0 not checked, 1 software only, 2 accelerated allowed.
static std::atomic<int> g_probe{0};
static RenderSystemCheck g_systemCheck = nullptr;
static RenderEngineFactory g_factory = nullptr;

IRenderEngine* CreateSoftRenderEngine();

IRenderEngine* CreateRenderEngine(int type)
{
    if (g_factory)
        return g_factory(type);
    if (type == GLZ_ENGINE_SOFT)
        return CreateSoftRenderEngine();
    if (type == GLZ_ENGINE_ACCEL)
        return new (std::nothrow) CD3D9Engine;
    return nullptr;
}

void SetRenderEngineFactory(RenderEngineFactory factory, RenderSystemCheck check)
{
    g_factory = factory;
    g_systemCheck = check;
    g_probe = 0;
}

void ResetBackEndProbe() { g_probe = 0; }

namespace {

bool SystemAllowsAccelerated() { return g_systemCheck ? g_systemCheck() : GlesAvailable(); }

// Chooses the back-end type for type 0; false when the probe fails.
bool ProbeBackEnd(int format, int* type)
{
    int remembered = g_probe.load();
    if (remembered == 0) {
        remembered = SystemAllowsAccelerated() ? 2 : 1;
        g_probe = remembered;
    }
    if (remembered == 1) {
        *type = GLZ_ENGINE_SOFT;
        return true;
    }
    IRenderEngine* test = CreateRenderEngine(GLZ_ENGINE_ACCEL);
    if (!test)
        return false;
    *type = test->Init(format) ? GLZ_ENGINE_ACCEL : GLZ_ENGINE_SOFT;
    test->Release();
    delete test;
    return true;
}

} // namespace

GLZ_API GLZ_HANDLE GLZ_CreateHandle() { return new (std::nothrow) CRenderHandle; }

GLZ_API int GLZ_Init(GLZ_HANDLE handle, int format, int engineType, int)
{
    CRenderHandle* h = H(handle);
    if (!h || format == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->m_engineLock);
    if (h->m_pEngine)
        return 0;
    if (engineType != 0) {
        h->m_nEngineType = engineType;
    } else {
        int chosen = 0;
        if (!ProbeBackEnd(format, &chosen))
            return 0;
        h->m_nEngineType = chosen;
    }
    if (h->m_nEngineType == GLZ_ENGINE_ACCEL) {
        IRenderEngine* e = CreateRenderEngine(GLZ_ENGINE_ACCEL);
        if (!e)
            return 0;
        const int r = e->Init(format);
        if (r == 0) {
            e->Release();
            delete e;
            return 0;
        }
        h->m_pEngine = e;
        if (r == 2)
            h->m_bSurfaceMode = 0;
    } else if (h->m_nEngineType == GLZ_ENGINE_SOFT) {
        if (!AttachSoftEngine(h, format))
            return 0;
    }
    h->m_nFormat = format;
    return 1;
}

GLZ_API int GLZ_AddSubPort(GLZ_HANDLE handle, int index, int shaderFlag)
{
    CRenderHandle* h = H(handle);
    if (!h || index < 0 || index >= kMaxSubPorts || h->m_pSubPorts[index])
        return 0;
    GLZ_SUBPORT* sp = new (std::nothrow) GLZ_SUBPORT;
    if (!sp)
        return 0;
    std::memset(sp, 0, sizeof *sp);
    if (h->m_nEngineType == GLZ_ENGINE_ACCEL && (shaderFlag || !h->m_bSurfaceMode)) {
        sp->pShader = new (std::nothrow) CPixelShader;
        if (sp->pShader)
            sp->nShaderKind = h->m_nFormat == 1 || h->m_nFormat == 4 ? 7 : 0;
    }
    h->m_pSubPorts[index] = sp;
    return 1;
}

GLZ_API int GLZ_DelSubPort(GLZ_HANDLE handle, int index)
{
    CRenderHandle* h = H(handle);
    if (!h || !h->SubPort(index))
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->m_engineLock);
    FreeSubPort(h->m_pSubPorts[index]);
    h->m_pSubPorts[index] = nullptr;
    return 1;
}

GLZ_API int GLZ_DestroyHandle(GLZ_HANDLE handle)
{
    CRenderHandle* h = H(handle);
    if (!h)
        return 0;
    {
        std::lock_guard<std::recursive_mutex> g(h->m_engineLock);
        for (GLZ_SUBPORT*& sp : h->m_pSubPorts) {
            if (sp)
                FreeSubPort(sp);
            sp = nullptr;
        }
        if (h->m_pEngine) {
            h->m_pEngine->Release();
            delete h->m_pEngine;
            h->m_pEngine = nullptr;
        }
    }
    delete h;
    return 1;
}

GLZ_API int GLZ_SetCallBack(GLZ_HANDLE handle, int index, int type, GLZ_DrawCallBack callback, void* user)
{
    CRenderHandle* h = H(handle);
    if (!h)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->m_engineLock);
    if (GLZ_SUBPORT* sp = h->SubPort(index)) {
        sp->pCallBack = callback;
        sp->pUser = user;
        h->m_nCallbackType = type;
        if (type == 1 && h->m_nEngineType != GLZ_ENGINE_SOFT) {
            // Drawing on the picture needs the software back-end, for good.
            std::lock_guard<std::mutex> d(g_displayLock);
            if (h->m_pEngine) {
                h->m_pEngine->Release();
                delete h->m_pEngine;
                h->m_pEngine = nullptr;
            }
            h->m_nEngineType = GLZ_ENGINE_SOFT;
            AttachSoftEngine(h, h->m_nFormat);
        }
    }
    if (!h->m_pEngine)
        return 0;
    return h->m_pEngine->SetCallBack(type, callback, user) ? 1 : 0;
}

GLZ_API int GLZ_UpdateFrameData(GLZ_HANDLE handle, const uint8_t* frame, int width, int height, int reserved)
{
    CRenderHandle* h = H(handle);
    if (!h || !frame)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->m_engineLock);
    if (!h->m_pEngine)
        return 0;
    if (h->m_nEngineType != GLZ_ENGINE_ACCEL && h->m_nEngineType != GLZ_ENGINE_SOFT)
        return 0;
    return h->m_pEngine->UpdateFrame(frame, width, height, reserved);
}

GLZ_API int GLZ_Display(GLZ_HANDLE handle, int index, GLZ_HWND window)
{
    CRenderHandle* h = H(handle);
    if (!h || !window)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->m_engineLock);
    std::lock_guard<std::mutex> d(g_displayLock);
    GLZ_SUBPORT* sp = h->SubPort(index);
    if (!h->m_pEngine || !sp)
        return 0;
    sp->hWnd = window;
    IRenderEngine* e = h->m_pEngine;
    if (h->m_nEngineType == GLZ_ENGINE_ACCEL) {
        if (sp->pShader) {
            void* device = nullptr;
            if (!e->GetDevice(&device) || !device) {
                e->Present(window);
                return 0;
            }
            if (!sp->pShader->Compile(device, sp->nShaderKind) || !sp->pShader->Recreate(device) ||
                !sp->pShader->Set(1))
                return 0;
        }
        e->SetRect(sp->pSrcRect, 1);
        e->SetRect(sp->pDstRect, 0);
        if (!e->BeginFrame()) {
            e->Present(window);
            return 0;
        }
        if (!e->DrawFrame())
            return 0;
        if (sp->pCallBack) {
            void* dc = h->m_nCallbackType == 1 ? e->GetDC() : nullptr;
            sp->pCallBack(sp->pUser, index, 0, dc, 0, 0);
            if (h->m_nCallbackType == 1)
                e->ReleaseDC();
        }
        e->EndFrame();
        if (sp->pShader && !sp->pShader->Set(0))
            return 0;
        return e->Present(window);
    }
    if (h->m_nEngineType == GLZ_ENGINE_SOFT) {
        // A cleared region shows the whole frame again.
        if (!e->SetRect(sp->pSrcRect, 1))
            return 0;
        return e->Present(window) ? 1 : 0;
    }
    return 0;
}

GLZ_API int GLZ_SetDisplayRect(GLZ_HANDLE handle, int index, const GLZ_RECT* source, const GLZ_RECT* destination)
{
    CRenderHandle* h = H(handle);
    if (!h)
        return 0;
    std::lock_guard<std::recursive_mutex> g(h->m_engineLock);
    GLZ_SUBPORT* sp = h->SubPort(index);
    if (!h->m_pEngine || !sp)
        return 1;
    if (!CopyRect(sp->pSrcRect, source) || !CopyRect(sp->pDstRect, destination))
        return 0;
    return h->m_pEngine->RefreshWindow(sp->hWnd, 0) ? 1 : 0;
}

GLZ_API int GLZ_SetVerticalSyncPeriod(GLZ_HANDLE handle, int, int value)
{
    CRenderHandle* h = H(handle);
    if (!h || !h->m_pEngine)
        return 0;
    return h->m_pEngine->SetVerticalSyncPeriod(value);
}

#define GLZ_WITH_ENGINE(h)        \
    CRenderHandle* h = H(handle); \
    if (!h || !h->m_pEngine)      \
        return 0;

GLZ_API int GLZ_DrawLines(GLZ_HANDLE handle, GLZ_POINT** points, int count, int closed, const GLZ_COLOR* colour,
                          float width)
{
    GLZ_WITH_ENGINE(h)
    return h->m_pEngine->DrawLines(points, count, closed, colour, width);
}

GLZ_API int GLZ_DrawRect(GLZ_HANDLE handle, const GLZ_RECT* rect, const GLZ_COLOR* colour, float width)
{
    GLZ_WITH_ENGINE(h)
    return h->m_pEngine->DrawRect(rect, colour, width);
}

GLZ_API int GLZ_DrawPolygon(GLZ_HANDLE handle, GLZ_POINT** points, int count, int fill, const GLZ_COLOR* colour,
                            float width)
{
    GLZ_WITH_ENGINE(h)
    return h->m_pEngine->DrawPolygon(points, count, fill, colour, width);
}

GLZ_API int GLZ_DrawFont(GLZ_HANDLE handle, const GLZ_RECT* rect, const char* text, int reserved, int height,
                         const GLZ_COLOR* colour, int alignment)
{
    GLZ_WITH_ENGINE(h)
    return h->m_pEngine->DrawFont(rect, text, reserved, height, colour, alignment);
}

GLZ_API int GLZ_DrawPixels(GLZ_HANDLE handle, const uint8_t* pixels, int reserved1, int reserved2, int width,
                           int height)
{
    CRenderHandle* h = H(handle);
    if (!h)
        return 0;
    if (!h->m_pEngine)
        return 1;
    return h->m_pEngine->DrawPixels(pixels, reserved1, reserved2, width, height);
}

GLZ_API int GLZ_GetCapability(GLZ_HANDLE handle, GLZ_CAPABILITY* capability)
{
    GLZ_WITH_ENGINE(h)
    return h->m_pEngine->GetCapability(capability);
}

GLZ_API int GLZ_GetSDKVersion(const char** text)
{
    if (!text)
        return 0;
    *text = kVersion;
    return 1;
}

GLZ_API int GLZ_RegisterDisplayWnd(GLZ_HANDLE handle, GLZ_HWND window) { return handle && window ? 1 : 0; }
GLZ_API int GLZ_GetCaptureData(GLZ_HANDLE, void*, void*, void*, void*, void*, void*) { return 1; }
GLZ_API int GLZ_Rotate(GLZ_HANDLE, int, int) { return 1; }
GLZ_API int GLZ_RegisterListener(GLZ_HANDLE, void*, void*) { return 1; }
GLZ_API int GLZ_DrawCircle(GLZ_HANDLE, void*, void*, void*, void*, void*) { return 1; }
GLZ_API int GLZ_GetLastError(GLZ_HANDLE, void*, void*) { return 1; }
