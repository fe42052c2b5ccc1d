// The render handle behind GLZ_HANDLE and its sub-ports.
//
// Locking: each handle has its own short lock over its members; no lock of
// the library is held while a caller's draw callback runs. A presentation
// marks the handle busy instead, so presentations of one handle follow one
// another (a second one waits, one from inside the callback is refused) while
// other handles present at the same time. Calls that use the back-end are
// counted, and the back-end is switched or freed only when none is under way.
// A switch or a destruction asked for from inside the callback happens when
// the presentation ends.
#pragma once
#include "api/RenderEngine.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CPixelShader;

struct GLZ_SUBPORT {
    GLZ_DrawCallBack pCallBack;
    void* pUser;
    GLZ_RECT* pSrcRect;
    GLZ_RECT* pDstRect;
    int nShaderKind;
    CPixelShader* pShader;
    GLZ_HWND hWnd;
};

constexpr int kMaxSubPorts = 32;

class CRenderHandle {
public:
    IRenderEngine* m_pEngine = nullptr;
    int m_bSurfaceMode = 1;
    GLZ_SUBPORT* m_pSubPorts[kMaxSubPorts] = {};
    int m_nEngineType = GLZ_ENGINE_ACCEL;
    int m_nFormat = GLZ_FORMAT_YV12;
    int m_nCallbackType = 0;

    std::mutex m_lock;
    std::condition_variable m_changed;  // a presentation or a counted call ended
    bool m_bPresenting = false;
    std::thread::id m_presenter;
    int m_nCalls = 0;          // counted calls under way, the presentation's included
    bool m_bClosing = false;   // destroyed: no new call is counted in
    bool m_bDestroyAtEnd = false;
    bool m_bSwitchAtEnd = false;  // to the software back-end, asked for inside the callback
    std::vector<GLZ_SUBPORT*> m_retired;  // deleted while a presentation may use them

    GLZ_SUBPORT* SubPort(int index) const
    {
        return index >= 0 && index < kMaxSubPorts ? m_pSubPorts[index] : nullptr;
    }
    bool PresentingHere() const { return m_bPresenting && m_presenter == std::this_thread::get_id(); }
};
