// One display region's drawing object. Results are engine codes, 0 success.
#pragma once
#include "QdRecords.h"
#include "splitter/FrameRecords.h"

#include <cstdint>

// The caller's draw callback: (user, device context, user, 0, 0).
typedef void (*DISPLAY_DRAW_FUN)(void* user, void* dc, void* user2, int reserved1, int reserved2);
// The caller's analysis-draw callback: (user, device context, frame record, user, 0, 0).
typedef void (*DISPLAY_IVS_DRAW_FUN)(void* user, void* dc, QD_FRAME_INFO* info, void* user2, int reserved1,
                                     int reserved2);

// Source region in picture pixels.
struct DISPLAY_RECT {
    int32_t left, top, right, bottom;
};

class CIvsOverlay;

class IDisplay {
public:
    virtual ~IDisplay() = default;
    virtual uint32_t Init(void* window, int engineType) = 0;
    virtual uint32_t Release() = 0;
    virtual uint32_t Display(const DATA_NODE* node, const DISPLAY_RECT* rect) = 0;
    virtual uint32_t DisplayControl(int, int) { return 0x80000004; }
    virtual uint32_t SetDisplayParam(int kind, int value) = 0;
    virtual uint32_t RegisterDrawFun(DISPLAY_DRAW_FUN fun, void* user, int region, int stream) = 0;
    virtual uint32_t RegisterIVSDrawFun(DISPLAY_IVS_DRAW_FUN fun, void* user, int region, int stream) = 0;
    virtual uint32_t SetRotateAngle(int angle) = 0;
    virtual uint32_t Refresh() { return 0; }
    // True once after the window was exposed, resized or shown again since the
    // last call: what was drawn there may be gone.
    virtual bool WindowChanged() { return false; }
    virtual uint32_t SetIVSShowFlags(uint32_t kindBits, int value) = 0;
    // The analysis-overlay memory, for a new display of another region to take.
    virtual CIvsOverlay* Overlay() { return nullptr; }
};
