// The fisheye correction ports of one video display: up to 31 corrected
// views of the display's picture, made and drawn by QD_Render. Every
// operation takes the fisheye lock; the render step presents the views
// under it too. Results are 0 or the fisheye codes 0x501..0x515.
#pragma once
#include <cstdint>

#include "graph/GraphTypes.h"
#include "os/OsLock.h"
#include "render/FisheyeLibraries.h"
#include "FisheyeTypes.h"

class CPictureConvert;

class CFisheyePorts {
public:
    enum : int32_t { PORTS = 32 };

    CFisheyePorts();
    ~CFisheyePorts();
    CFisheyePorts(const CFisheyePorts&) = delete;
    CFisheyePorts& operator=(const CFisheyePorts&) = delete;

    uint32_t Enable(int32_t engine);
    uint32_t Disable();
    uint32_t GetPort(int32_t place, int32_t correct, int32_t* port);
    uint32_t DelPort(int32_t port);
    uint32_t SetParam(int32_t port, tagFECParam* param);
    uint32_t GetParam(int32_t port, tagFECParam* param);
    uint32_t SetWnd(int32_t port, HWND window);
    uint32_t SetCallBack(int32_t port, QD_CALLBACK cb, void* user);

    // For the view operations of the panorama player.
    uint32_t ViewToFisheye(int32_t port, float x, float y, float* fx, float* fy);
    uint32_t GetPTZPortAt(float x, float y, int32_t* port);
    uint32_t SetCurrentPTZPort(int32_t port);
    uint32_t SetOutlineMode(int32_t mode);
    uint32_t Capture(int32_t port, int32_t format, const char* path, CPictureConvert* convert);

    // The render step: a new picture for every view, or (null) the views
    // drawn again from the last one.
    void Present(const uint8_t* picture, int32_t width, int32_t height);
    // A redraw of the kept picture: the views are drawn again from the last
    // picture, and views made since (a new mode while paused) get this one.
    void Redraw(const uint8_t* picture, int32_t width, int32_t height);
    bool HasHandle();

    // The library's correction mode of a placement and correction, 0 for none.
    static int32_t ModeOf(int32_t place, int32_t correct);

private:
    struct Port {
        int32_t nId;
        HWND hWnd;
        int32_t nInUse, nAdded;
        int32_t nPlace, nCorrect;
    };
    struct Param {
        float fX, fY, fZoom, fWide;
    };
    uint32_t CheckPort(int32_t port) const;
    void PresentLocked(const uint8_t* picture, int32_t width, int32_t height);
    void DisableLocked();

    void* m_hFec = nullptr;
    int32_t m_bEnabled = 0;
    bool m_bFramed = false;  // the library's handle has had a picture
    int32_t m_nPorts = 0;
    QD_RENDER_FUNCS m_fn{};
    Port m_Port[PORTS]{};
    Param m_Param[PORTS]{};
    float m_fCircle[4] = {0, 1, 0, 1};  // left, right, top, bottom
    QD_CALLBACK m_pfnCb[PORTS]{};
    void* m_pUser[PORTS]{};
    OS_CRITICAL_SECTION m_cs;
};
