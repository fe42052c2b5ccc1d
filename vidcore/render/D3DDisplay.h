// The display of a region through the renderer library: one render handle with
// sub-port 0 bound to the region's window. Halves and turns pictures as asked,
// turns the region into the renderer's fractions and serves its draw callback.
#pragma once
#include "render/IDisplay.h"
#include "render/IvsOverlay.h"

#include <cstddef>

class CPictureConvert;

class CD3DDisplay final : public IDisplay {
public:
    explicit CD3DDisplay(int port);
    ~CD3DDisplay() override;

    uint32_t Init(void* window, int engineType) override;
    uint32_t Release() override;
    uint32_t Display(const DATA_NODE* node, const DISPLAY_RECT* rect) override;
    uint32_t SetDisplayParam(int kind, int value) override;
    uint32_t RegisterDrawFun(DISPLAY_DRAW_FUN fun, void* user, int region, int stream) override;
    uint32_t RegisterIVSDrawFun(DISPLAY_IVS_DRAW_FUN fun, void* user, int region, int stream) override;
    uint32_t SetRotateAngle(int angle) override;
    uint32_t SetIVSShowFlags(uint32_t kindBits, int value) override;
    bool WindowChanged() override;
    CIvsOverlay* Overlay() override { return &m_Overlay; }

    // Displayed size of the last picture (after halving and turning), and the
    // region last given to the renderer.
    int DisplayedWidth() const { return m_nWidth; }
    int DisplayedHeight() const { return m_nHeight; }
    void AppliedRegion(int* left, int* top, int* width, int* height) const;

    // What the renderer calls while presenting.
    static int DrawCallBack(void* user, int index, int reserved1, void* dc, int reserved2, int reserved3);

private:
    void OnDraw(void* dc);
    void DrawOverlays();
    static void Stroke(void* user, const GLZ_POINT& from, const GLZ_POINT& to, const GLZ_COLOR& colour);
    bool EnsureBuffer(uint8_t*& buf, size_t& size, size_t need);

    int m_nPort;
    void* m_hWnd = nullptr;
    bool m_bInit = false;
    bool m_bAttached = false;  // the window was given to the renderer once
    int m_nWidth = 0, m_nHeight = 0;
    int m_nLastW = 0, m_nLastH = 0, m_nLastL = 0, m_nLastT = 0;
    DISPLAY_DRAW_FUN m_pDrawFun = nullptr;
    void* m_pDrawUser = nullptr;
    void* m_hGlaze = nullptr;
    DATA_NODE m_stNode{};
    int m_nRotate = -1;
    uint8_t* m_pRotateBuf = nullptr;
    size_t m_nRotateSize = 0;
    int m_nScale = 1;
    uint8_t* m_pHalfBuf = nullptr;
    size_t m_nHalfSize = 0;
    CPictureConvert* m_pConvert = nullptr;
    DISPLAY_IVS_DRAW_FUN m_pIvsFun = nullptr;
    void* m_pIvsUser = nullptr;
    bool m_bInternalOverlay = false;
    int m_nClientW = 0, m_nClientH = 0;
    uint64_t m_nWindowChanges = 0;  // the window's changes already redrawn
    bool m_bShowRules = true;   // rules, targets and their marks
    bool m_bShowMotion = true;  // the motion grid
    CIvsOverlay m_Overlay;
};
