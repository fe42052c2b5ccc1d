// The intelligent-analysis overlays of one display: rules, targets, alarms,
// marked areas, the direction arrow and the motion grid, drawn as 2-pixel
// strokes over the picture from the analysis block. Alarms are remembered from
// picture to picture, so a rule stays red for 3000 ms of picture time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Glaze.h"

// Where the picture lies in the window: client size, displayed picture size
// and the region of it in use (displayed pixels).
struct IVS_VIEW {
    int clientW, clientH;
    int picW, picH;
    int left, top, regionW, regionH;
};

// One stroke from (x1, y1) to (x2, y2) in client pixels.
typedef void (*IVS_STROKE_FUN)(void* user, const GLZ_POINT& from, const GLZ_POINT& to, const GLZ_COLOR& colour);

class CIvsOverlay {
public:
    enum : uint32_t { ALARM_HOLD_MS = 3000, ARROW_KEEP = 20, MAX_RULES = 8, MAX_TARGETS = 30, MAX_AREAS = 8 };

    // block: the picture's analysis block or null; t: the picture's time stamp.
    void Draw(const uint8_t* block, size_t blockSize, uint32_t t, const IVS_VIEW& view, bool analysis, bool grid,
              IVS_STROKE_FUN stroke, void* user);
    // Takes another display's remembered state (not its grid work memory).
    void CopyStateFrom(const CIvsOverlay& other);
    // Frees the grid work memory.
    void Release();

private:
    struct Slot {
        uint32_t id, alarm, time;
    };
    class Pen;

    void DrawAnalysis(const uint8_t* block, uint32_t t, Pen& pen);
    void DrawArrow(const uint8_t* arrow, Pen& pen);
    void DrawGrid(const uint8_t* block, Pen& pen);
    bool Red(const Slot& s, uint32_t t) const;

    Slot m_Rule[MAX_RULES + 1] = {};
    uint8_t m_Rules[1476] = {};
    uint8_t m_Areas[1092] = {};
    uint8_t m_States[740] = {};
    Slot m_Target[MAX_TARGETS] = {};
    Slot m_Area[MAX_AREAS] = {};
    Slot m_PrevRule[MAX_RULES + 1] = {};
    uint32_t m_nPrevRules = 0;
    Slot m_PrevTarget[MAX_TARGETS] = {};
    uint32_t m_nPrevTargets = 0;
    uint8_t m_Arrow[44] = {};
    uint32_t m_nArrowKeep = 0;
    bool m_bArrowKept = false;
    // Grid work memory: the fitted grid and its two edge maps.
    std::vector<uint8_t> m_Grid, m_EdgeH, m_EdgeV;
    int m_nGridW = 0, m_nGridH = 0;
};
