// The render handle behind GLZ_HANDLE and its sub-ports.
#pragma once
#include "api/RenderEngine.h"

#include <mutex>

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
    // Guards the back-end against a switch (callback type 1) while a frame is
    // being handed over or shown on another thread.
    std::recursive_mutex m_engineLock;

    GLZ_SUBPORT* SubPort(int index) const
    {
        return index >= 0 && index < kMaxSubPorts ? m_pSubPorts[index] : nullptr;
    }
};
