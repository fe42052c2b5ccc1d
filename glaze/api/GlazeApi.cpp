#include "Glaze.h"
#include "api/RenderHandle.h"
#include "d3d9/D3D9Engine.h"
#include "d3d9/GlesDevice.h"
#include "d3d9/PixelShader.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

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

// Under the handle's lock: waits until no counted call is under way. False
// when a presentation started meanwhile (what was asked then waits for its end).
bool WaitQuiet(CRenderHandle* h, std::unique_lock<std::mutex>& lk)
{
    h->m_changed.wait(lk, [h] { return h->m_nCalls == 0 || h->m_bPresenting; });
    return !h->m_bPresenting;
}

// Under the handle's lock, quiet: drawing on the picture needs the software
// back-end, for good.
void SwitchToSoft(CRenderHandle* h)
{
    if (h->m_pEngine) {
        h->m_pEngine->Release();
        delete h->m_pEngine;
        h->m_pEngine = nullptr;
    }
    h->m_nEngineType = GLZ_ENGINE_SOFT;
    AttachSoftEngine(h, h->m_nFormat);
}

// Under the handle's lock, quiet: frees what the handle holds, the handle last.
void FreeHandle(CRenderHandle* h, std::unique_lock<std::mutex>& lk)
{
    for (GLZ_SUBPORT*& sp : h->m_pSubPorts) {
        if (sp)
            FreeSubPort(sp);
        sp = nullptr;
    }
    for (GLZ_SUBPORT* sp : h->m_retired)
        FreeSubPort(sp);
    h->m_retired.clear();
    if (h->m_pEngine) {
        h->m_pEngine->Release();
        delete h->m_pEngine;
        h->m_pEngine = nullptr;
    }
    lk.unlock();
    delete h;
}

// A call that uses the back-end, counted in under the handle's lock so that
// the back-end is neither switched nor freed while it runs. The back-end's
// operation itself runs without the handle's lock.
class CEngineCall {
public:
    explicit CEngineCall(CRenderHandle* h) : m_h(h)
    {
        std::lock_guard<std::mutex> g(h->m_lock);
        if (h->m_bClosing)
            return;
        ++h->m_nCalls;
        m_counted = true;
        m_engine = h->m_pEngine;
        m_type = h->m_nEngineType;
    }
    ~CEngineCall()
    {
        if (!m_counted)
            return;
        std::lock_guard<std::mutex> g(m_h->m_lock);
        --m_h->m_nCalls;
        m_h->m_changed.notify_all();
    }
    CEngineCall(const CEngineCall&) = delete;
    CEngineCall& operator=(const CEngineCall&) = delete;

    IRenderEngine* Engine() const { return m_engine; }
    int Type() const { return m_type; }

private:
    CRenderHandle* m_h;
    bool m_counted = false;
    IRenderEngine* m_engine = nullptr;
    int m_type = 0;
};

} // namespace

// Process-wide: the remembered result of the system check (0 not checked,
// 1 software only, 2 accelerated allowed) and the test seams, behind a lock of
// their own that is held only to read or write them.
namespace {
std::mutex g_probeLock;
int g_probe = 0;
RenderSystemCheck g_systemCheck = nullptr;
RenderEngineFactory g_factory = nullptr;
} // namespace

IRenderEngine* CreateSoftRenderEngine();

IRenderEngine* CreateRenderEngine(int type)
{
    RenderEngineFactory factory;
    {
        std::lock_guard<std::mutex> g(g_probeLock);
        factory = g_factory;
    }
    if (factory)
        return factory(type);
    if (type == GLZ_ENGINE_SOFT)
        return CreateSoftRenderEngine();
    if (type == GLZ_ENGINE_ACCEL)
        return new (std::nothrow) CD3D9Engine;
    return nullptr;
}

void SetRenderEngineFactory(RenderEngineFactory factory, RenderSystemCheck check)
{
    std::lock_guard<std::mutex> g(g_probeLock);
    g_factory = factory;
    g_systemCheck = check;
    g_probe = 0;
}

void ResetBackEndProbe()
{
    std::lock_guard<std::mutex> g(g_probeLock);
    g_probe = 0;
}

namespace {

// Chooses the back-end type for type 0; false when the probe fails.
bool ProbeBackEnd(int format, int* type)
{
    int remembered;
    RenderSystemCheck check;
    {
        std::lock_guard<std::mutex> g(g_probeLock);
        remembered = g_probe;
        check = g_systemCheck;
    }
    if (remembered == 0) {
        // The check runs outside the lock; two first callers reach the same answer.
        remembered = (check ? check() : GlesAvailable()) ? 2 : 1;
        std::lock_guard<std::mutex> g(g_probeLock);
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

// The steps of one presentation on the accelerated back-end (GLZ_Display step 2).
struct PresentJob {
    IRenderEngine* engine;
    int type;
    int index;
    GLZ_HWND window;
    CPixelShader* shader;
    int shaderKind;
    bool hasSrc, hasDst;
    GLZ_RECT src, dst;
    GLZ_DrawCallBack callback;
    void* user;
    int callbackType;
};

int PresentAccelerated(const PresentJob& j)
{
    IRenderEngine* e = j.engine;
    if (j.shader) {
        void* device = nullptr;
        if (!e->GetDevice(&device) || !device) {
            e->Present(j.window);
            return 0;
        }
        if (!j.shader->Compile(device, j.shaderKind) || !j.shader->Recreate(device) || !j.shader->Set(1))
            return 0;
    }
    e->SetRect(j.hasSrc ? &j.src : nullptr, 1);
    e->SetRect(j.hasDst ? &j.dst : nullptr, 0);
    if (!e->BeginFrame()) {
        e->Present(j.window);
        return 0;
    }
    if (!e->DrawFrame())
        return 0;
    if (j.callback) {
        void* dc = j.callbackType == 1 ? e->GetDC() : nullptr;
        j.callback(j.user, j.index, 0, dc, 0, 0);
        if (j.callbackType == 1)
            e->ReleaseDC();
    }
    e->EndFrame();
    if (j.shader && !j.shader->Set(0))
        return 0;
    return e->Present(j.window);
}

int PresentSoftware(const PresentJob& j)
{
    // A cleared region shows the whole frame again.
    if (!j.engine->SetRect(j.hasSrc ? &j.src : nullptr, 1))
        return 0;
    // The back-end calls its own stored callback inside Present.
    return j.engine->Present(j.window) ? 1 : 0;
}

// The presentation is over: what was asked meanwhile happens now.
void EndPresentation(CRenderHandle* h)
{
    std::unique_lock<std::mutex> lk(h->m_lock);
    h->m_bPresenting = false;
    --h->m_nCalls;
    for (GLZ_SUBPORT* sp : h->m_retired)
        FreeSubPort(sp);
    h->m_retired.clear();
    h->m_changed.notify_all();
    if (!h->m_bSwitchAtEnd && !h->m_bDestroyAtEnd)
        return;
    if (!WaitQuiet(h, lk))
        return;  // the next presentation carries it out
    if (h->m_bDestroyAtEnd) {
        FreeHandle(h, lk);
        return;
    }
    h->m_bSwitchAtEnd = false;
    if (h->m_nEngineType != GLZ_ENGINE_SOFT) {
        SwitchToSoft(h);
        if (h->m_pEngine) {
            for (GLZ_SUBPORT* sp : h->m_pSubPorts)
                if (sp && sp->pCallBack) {
                    h->m_pEngine->SetCallBack(h->m_nCallbackType, sp->pCallBack, sp->pUser);
                    break;
                }
        }
    }
    h->m_changed.notify_all();
}

} // namespace

GLZ_API GLZ_HANDLE GLZ_CreateHandle() { return new (std::nothrow) CRenderHandle; }

GLZ_API int GLZ_Init(GLZ_HANDLE handle, int format, int engineType, int)
{
    CRenderHandle* h = H(handle);
    if (!h || format == 0)
        return 0;
    std::unique_lock<std::mutex> lk(h->m_lock);
    if (h->m_pEngine || h->m_bClosing || !WaitQuiet(h, lk))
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
    if (!h || index < 0 || index >= kMaxSubPorts)
        return 0;
    std::lock_guard<std::mutex> g(h->m_lock);
    if (h->m_pSubPorts[index])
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
    if (!h)
        return 0;
    std::lock_guard<std::mutex> g(h->m_lock);
    GLZ_SUBPORT* sp = h->SubPort(index);
    if (!sp)
        return 0;
    h->m_pSubPorts[index] = nullptr;
    if (h->m_bPresenting)
        h->m_retired.push_back(sp);  // the presentation may be using its shader
    else
        FreeSubPort(sp);
    return 1;
}

GLZ_API int GLZ_DestroyHandle(GLZ_HANDLE handle)
{
    CRenderHandle* h = H(handle);
    if (!h)
        return 0;
    std::unique_lock<std::mutex> lk(h->m_lock);
    if (h->m_bClosing)
        return 0;
    h->m_bClosing = true;
    h->m_changed.notify_all();  // a presentation waiting for its turn gives up
    if (!WaitQuiet(h, lk)) {
        // A presentation is under way (its callback may be the caller): the
        // handle goes when it ends.
        h->m_bDestroyAtEnd = true;
        return 1;
    }
    FreeHandle(h, lk);
    return 1;
}

GLZ_API int GLZ_SetCallBack(GLZ_HANDLE handle, int index, int type, GLZ_DrawCallBack callback, void* user)
{
    CRenderHandle* h = H(handle);
    if (!h)
        return 0;
    std::unique_lock<std::mutex> lk(h->m_lock);
    if (h->m_bClosing)
        return 0;
    if (GLZ_SUBPORT* sp = h->SubPort(index)) {
        sp->pCallBack = callback;
        sp->pUser = user;
        h->m_nCallbackType = type;
        if (type == 1 && h->m_nEngineType != GLZ_ENGINE_SOFT) {
            if (!WaitQuiet(h, lk)) {
                // Switched when the presentation under way ends.
                h->m_bSwitchAtEnd = true;
                return 1;
            }
            SwitchToSoft(h);
        }
    }
    if (!h->m_pEngine)
        return 0;
    ++h->m_nCalls;
    IRenderEngine* e = h->m_pEngine;
    lk.unlock();
    const int r = e->SetCallBack(type, callback, user) ? 1 : 0;
    lk.lock();
    --h->m_nCalls;
    h->m_changed.notify_all();
    return r;
}

GLZ_API int GLZ_UpdateFrameData(GLZ_HANDLE handle, const uint8_t* frame, int width, int height, int reserved)
{
    CRenderHandle* h = H(handle);
    if (!h || !frame)
        return 0;
    CEngineCall call(h);
    if (!call.Engine())
        return 0;
    if (call.Type() != GLZ_ENGINE_ACCEL && call.Type() != GLZ_ENGINE_SOFT)
        return 0;
    return call.Engine()->UpdateFrame(frame, width, height, reserved);
}

GLZ_API int GLZ_Display(GLZ_HANDLE handle, int index, GLZ_HWND window)
{
    CRenderHandle* h = H(handle);
    if (!h || !window)
        return 0;
    PresentJob j{};
    {
        std::unique_lock<std::mutex> lk(h->m_lock);
        // From inside this handle's own callback: refused rather than waiting for itself.
        if (h->PresentingHere() || h->m_bClosing)
            return 0;
        // One presentation of a handle at a time; waiting is counted, so the
        // handle is not freed under a waiter.
        ++h->m_nCalls;
        h->m_changed.wait(lk, [h] { return !h->m_bPresenting || h->m_bClosing; });
        GLZ_SUBPORT* sp = h->SubPort(index);
        if (h->m_bClosing || !h->m_pEngine || !sp) {
            --h->m_nCalls;
            h->m_changed.notify_all();
            return 0;
        }
        sp->hWnd = window;
        h->m_bPresenting = true;
        h->m_presenter = std::this_thread::get_id();
        j.engine = h->m_pEngine;
        j.type = h->m_nEngineType;
        j.index = index;
        j.window = window;
        j.shader = sp->pShader;
        j.shaderKind = sp->nShaderKind;
        j.hasSrc = sp->pSrcRect != nullptr;
        j.hasDst = sp->pDstRect != nullptr;
        if (j.hasSrc)
            j.src = *sp->pSrcRect;
        if (j.hasDst)
            j.dst = *sp->pDstRect;
        j.callback = sp->pCallBack;
        j.user = sp->pUser;
        j.callbackType = h->m_nCallbackType;
    }
    // No lock of the library is held from here on, the callback included.
    int r = 0;
    if (j.type == GLZ_ENGINE_ACCEL)
        r = PresentAccelerated(j);
    else if (j.type == GLZ_ENGINE_SOFT)
        r = PresentSoftware(j);
    EndPresentation(h);
    return r;
}

GLZ_API int GLZ_SetDisplayRect(GLZ_HANDLE handle, int index, const GLZ_RECT* source, const GLZ_RECT* destination)
{
    CRenderHandle* h = H(handle);
    if (!h)
        return 0;
    std::unique_lock<std::mutex> lk(h->m_lock);
    GLZ_SUBPORT* sp = h->SubPort(index);
    if (!h->m_pEngine || !sp || h->m_bClosing)
        return 1;
    if (!CopyRect(sp->pSrcRect, source) || !CopyRect(sp->pDstRect, destination))
        return 0;
    // While a presentation is under way it, or the next one, shows the change;
    // clearing the window now would wipe the picture it is composing.
    if (h->m_bPresenting)
        return 1;
    ++h->m_nCalls;
    IRenderEngine* e = h->m_pEngine;
    const GLZ_HWND window = sp->hWnd;
    lk.unlock();
    const int r = e->RefreshWindow(window, 0) ? 1 : 0;
    lk.lock();
    --h->m_nCalls;
    h->m_changed.notify_all();
    return r;
}

GLZ_API int GLZ_SetVerticalSyncPeriod(GLZ_HANDLE handle, int, int value)
{
    CRenderHandle* h = H(handle);
    if (!h)
        return 0;
    CEngineCall call(h);
    return call.Engine() ? call.Engine()->SetVerticalSyncPeriod(value) : 0;
}

#define GLZ_WITH_ENGINE(e)        \
    CRenderHandle* h = H(handle); \
    if (!h)                       \
        return 0;                 \
    CEngineCall call(h);          \
    IRenderEngine* e = call.Engine(); \
    if (!e)                       \
        return 0;

GLZ_API int GLZ_DrawLines(GLZ_HANDLE handle, GLZ_POINT** points, int count, int closed, const GLZ_COLOR* colour,
                          float width)
{
    GLZ_WITH_ENGINE(e)
    return e->DrawLines(points, count, closed, colour, width);
}

GLZ_API int GLZ_DrawRect(GLZ_HANDLE handle, const GLZ_RECT* rect, const GLZ_COLOR* colour, float width)
{
    GLZ_WITH_ENGINE(e)
    return e->DrawRect(rect, colour, width);
}

GLZ_API int GLZ_DrawPolygon(GLZ_HANDLE handle, GLZ_POINT** points, int count, int fill, const GLZ_COLOR* colour,
                            float width)
{
    GLZ_WITH_ENGINE(e)
    return e->DrawPolygon(points, count, fill, colour, width);
}

GLZ_API int GLZ_DrawFont(GLZ_HANDLE handle, const GLZ_RECT* rect, const char* text, int reserved, int height,
                         const GLZ_COLOR* colour, int alignment)
{
    GLZ_WITH_ENGINE(e)
    return e->DrawFont(rect, text, reserved, height, colour, alignment);
}

GLZ_API int GLZ_DrawPixels(GLZ_HANDLE handle, const uint8_t* pixels, int reserved1, int reserved2, int width,
                           int height)
{
    CRenderHandle* h = H(handle);
    if (!h)
        return 0;
    CEngineCall call(h);
    if (!call.Engine())
        return 1;
    return call.Engine()->DrawPixels(pixels, reserved1, reserved2, width, height);
}

GLZ_API int GLZ_GetCapability(GLZ_HANDLE handle, GLZ_CAPABILITY* capability)
{
    GLZ_WITH_ENGINE(e)
    return e->GetCapability(capability);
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
