#include "render/IvsOverlay.h"

#include <cmath>
#include <cstring>
#include <new>

#include "decoder/IvsParsers.h"
#include "decoder/OrvIntelDec.h"

namespace {

const GLZ_COLOR kBlue = {0, 0, 1, 1};
const GLZ_COLOR kRed = {1, 0, 0, 1};
const GLZ_COLOR kGreen = {0, 1, 0, 1};

constexpr uint32_t kExtraRuleAlarmBits = 0x244000;
constexpr int kGridCols = 256, kGridRows = 2000, kGridRowBytes = 32;
constexpr size_t kGridBytes = 24 + kGridRows * kGridRowBytes;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float F32(const uint8_t* p)
{
    const uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Area offsets inside the block, and record strides of the areas.
constexpr size_t kTargetStride = 28, kRuleStride = 184, kMarkedStride = 136, kStateStride = 92;

} // namespace

// Turns block fractions and client pixels into the window's positions, with
// the region in use, and draws strokes.
class CIvsOverlay::Pen {
public:
    Pen(const IVS_VIEW& v, IVS_STROKE_FUN f, void* user) : m_v(v), m_fn(f), m_user(user)
    {
        if (m_v.regionW <= 0 || m_v.regionH <= 0) {
            m_v.left = m_v.top = 0;
            m_v.regionW = m_v.picW;
            m_v.regionH = m_v.picH;
        }
    }
    bool Usable() const { return m_v.clientW > 0 && m_v.clientH > 0 && m_v.picW > 0 && m_v.picH > 0 && m_fn; }
    // First step: a fraction of the picture to client pixels, truncated.
    int ClientX(float f) const { return static_cast<int>(f * m_v.clientW); }
    int ClientY(float f) const { return static_cast<int>(f * m_v.clientH); }
    // Second step: through the region.
    GLZ_POINT Place(double px, double py) const
    {
        const double x = m_v.clientW * (px / m_v.clientW * m_v.picW - m_v.left) / m_v.regionW;
        const double y = m_v.clientH * (py / m_v.clientH * m_v.picH - m_v.top) / m_v.regionH;
        return GLZ_POINT{static_cast<float>(static_cast<int>(x)), static_cast<float>(static_cast<int>(y))};
    }
    void Stroke(double x1, double y1, double x2, double y2, const GLZ_COLOR& c) const
    {
        m_fn(m_user, Place(x1, y1), Place(x2, y2), c);
    }
    // A shape: its point count (2 to 10) and points as fractions; two points
    // are one line, more a closed polygon.
    void Shape(const uint8_t* s, const GLZ_COLOR& c) const
    {
        const uint32_t n = U32(s);
        if (n < 2 || n > IVS_MAX_POINTS)
            return;
        const uint32_t strokes = n == 2 ? 1 : n;
        for (uint32_t i = 0; i < strokes; ++i) {
            const uint8_t* a = s + 4 + 8 * i;
            const uint8_t* b = s + 4 + 8 * ((i + 1) % n);
            Stroke(ClientX(F32(a)), ClientY(F32(a + 4)), ClientX(F32(b)), ClientY(F32(b + 4)), c);
        }
    }
    const IVS_VIEW& View() const { return m_v; }

private:
    IVS_VIEW m_v;
    IVS_STROKE_FUN m_fn;
    void* m_user;
};

bool CIvsOverlay::Red(const Slot& s, uint32_t t) const { return s.alarm && t - s.time <= ALARM_HOLD_MS; }

void CIvsOverlay::Draw(const uint8_t* block, size_t blockSize, uint32_t t, const IVS_VIEW& view, bool analysis,
                       bool grid, IVS_STROKE_FUN stroke, void* user)
{
    Pen pen(view, stroke, user);
    if (!pen.Usable())
        return;
    if (block && blockSize < IVS_BLOCK_SIZE)
        block = nullptr;
    if (analysis)
        DrawAnalysis(block, t, pen);
    if (grid && block && (U32(block) & IVS_HAS_MOTION))
        DrawGrid(block, pen);
}

void CIvsOverlay::DrawAnalysis(const uint8_t* block, uint32_t t, Pen& pen)
{
    const uint32_t bits = block ? U32(block) : 0;
    if (bits & IVS_HAS_ITEMS)
        std::memcpy(m_States, block + IVS_AREA_ITEMS, sizeof m_States);

    // The extra rule, in the ninth slot.
    if ((bits & IVS_HAS_REGION) && block[IVS_AREA_REGION] == 1) {
        if ((bits & IVS_HAS_ALERT) && (U32(block + IVS_AREA_ALERT + 16) & kExtraRuleAlarmBits)) {
            m_Rule[MAX_RULES].alarm = 1;
            m_Rule[MAX_RULES].time = t;
        }
        pen.Shape(block + IVS_AREA_REGION + 88, Red(m_Rule[MAX_RULES], t) ? kRed : kBlue);
    }

    // The direction arrow, kept for 20 pictures after it was last sent.
    if (block && block[IVS_AREA_STATUS] != 0) {
        std::memcpy(m_Arrow, block + IVS_AREA_STATUS, sizeof m_Arrow);
        DrawArrow(m_Arrow, pen);
        m_nArrowKeep = 0;
        m_bArrowKept = true;
    } else if (m_bArrowKept) {
        if (m_nArrowKeep < ARROW_KEEP) {
            DrawArrow(m_Arrow, pen);
            ++m_nArrowKeep;
        } else {
            std::memset(m_Arrow, 0, sizeof m_Arrow);
            m_bArrowKept = false;
        }
    }

    if (bits & IVS_HAS_RULES) {
        for (uint32_t i = 0; i < MAX_RULES; ++i)
            m_Rule[i] = Slot{};
        const uint8_t* area = block + IVS_AREA_RULES;
        uint32_t count = U32(area);
        if (count > MAX_RULES)
            count = MAX_RULES;
        for (uint32_t i = 0; i < count; ++i) {
            Slot& s = m_Rule[i];
            s = Slot{area[4 + kRuleStride * i], 0, t};
            for (uint32_t k = 0; k < m_nPrevRules && k < MAX_RULES; ++k)
                if (m_PrevRule[k].id == s.id) {
                    s.alarm = m_PrevRule[k].alarm;
                    s.time = m_PrevRule[k].time;
                    break;
                }
        }
        std::memcpy(m_Rules, area, sizeof m_Rules);
        std::memcpy(m_Rules, &count, 4);
    }

    uint32_t targets = 0;
    if (bits & IVS_HAS_TARGETS) {
        const uint8_t* area = block + IVS_AREA_TARGETS;
        targets = area[0] > MAX_TARGETS ? uint32_t(MAX_TARGETS) : uint32_t(area[0]);
        for (uint32_t i = 0; i < targets; ++i) {
            const uint8_t* rec = area + 8 + kTargetStride * i;
            Slot& s = m_Target[i];
            s = Slot{U32(rec), 0, t};
            for (uint32_t k = 0; k < m_nPrevTargets; ++k)
                if (m_PrevTarget[k].id == s.id) {
                    s.alarm = m_PrevTarget[k].alarm;
                    s.time = m_PrevTarget[k].time;
                    break;
                }
        }
    }
    // A target's box: four strokes, top, right, bottom, left.
    auto box = [&](uint32_t i) {
        const uint8_t* rec = block + IVS_AREA_TARGETS + 8 + kTargetStride * i;
        const float x = F32(rec + 12), y = F32(rec + 16), w = F32(rec + 20), h = F32(rec + 24);
        const IVS_VIEW& v = pen.View();
        const int x1 = pen.ClientX(x), y1 = pen.ClientY(y);
        const int x2 = static_cast<int>(x * v.clientW + w * v.clientW);
        const int y2 = static_cast<int>(y * v.clientH + h * v.clientH);
        const GLZ_COLOR& c = Red(m_Target[i], t) ? kRed : kGreen;
        pen.Stroke(x1, y1, x2, y1, c);
        pen.Stroke(x2, y1, x2, y2, c);
        pen.Stroke(x2, y2, x1, y2, c);
        pen.Stroke(x1, y2, x1, y1, c);
    };
    for (uint32_t i = 0; i < targets; ++i)
        box(i);

    if (bits & IVS_HAS_ALERT) {
        const uint8_t* alert = block + IVS_AREA_ALERT;
        const uint32_t ruleId = alert[8], targetId = U32(alert + 128);
        const uint32_t rules = U32(m_Rules) > MAX_RULES ? MAX_RULES : U32(m_Rules);
        for (uint32_t i = 0; i < rules; ++i)
            if (m_Rule[i].id == ruleId) {
                m_Rule[i].alarm = 1;
                m_Rule[i].time = t;
            }
        for (uint32_t i = 0; i < targets; ++i)
            if (m_Target[i].id == targetId) {
                m_Target[i].alarm = 1;
                m_Target[i].time = t;
                box(i);
            }
    }
    std::memcpy(m_PrevTarget, m_Target, sizeof m_PrevTarget);
    m_nPrevTargets = targets;

    if (bits & IVS_HAS_POLYGONS) {
        const uint8_t* area = block + IVS_AREA_POLYGONS;
        uint32_t count = U32(area);
        if (count > MAX_AREAS)
            count = MAX_AREAS;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = area + 4 + kMarkedStride * i;
            Slot& s = m_Area[i];
            s.time = t;
            s.id = e[0];
            const uint8_t* st = m_States + 4 + kStateStride * i;
            if (U32(st) == s.id) {
                const uint32_t state = U32(st + 8);
                if (state == 1)
                    s.alarm = 1;
                else if (state == 2)
                    s.alarm = 0;
            }
        }
        std::memcpy(m_Areas, area, sizeof m_Areas);
    }

    // From the memory: marked areas, then quiet rules, then rules in alarm on top.
    const uint32_t areas = m_States[0] > MAX_AREAS ? uint32_t(MAX_AREAS) : uint32_t(m_States[0]);
    for (uint32_t i = 0; i < areas; ++i)
        pen.Shape(m_Areas + 4 + kMarkedStride * i + 52, m_Area[i].alarm ? kRed : kBlue);
    const uint32_t rules = U32(m_Rules) > MAX_RULES ? MAX_RULES : U32(m_Rules);
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < rules; ++i)
            if ((m_Rule[i].alarm != 0) == (pass == 1))
                pen.Shape(m_Rules + 4 + kRuleStride * i + 100, Red(m_Rule[i], t) ? kRed : kBlue);
    std::memcpy(m_PrevRule, m_Rule, sizeof m_PrevRule);
    m_nPrevRules = rules;
}

void CIvsOverlay::DrawArrow(const uint8_t* arrow, Pen& pen)
{
    const int x1 = pen.ClientX(F32(arrow + 28)), y1 = pen.ClientY(F32(arrow + 32));
    const int x2 = pen.ClientX(F32(arrow + 36)), y2 = pen.ClientY(F32(arrow + 40));
    pen.Stroke(x1, y1, x2, y2, kRed);
    int hx[2], hy[2];
    if (x1 == x2) {
        hx[0] = x2 + 4;
        hx[1] = x2 - 4;
        hy[0] = hy[1] = y2 - 16;
    } else {
        const double pi = 3.1415926;
        const int a = static_cast<int>(std::atan(double(y2 - y1) / double(x2 - x1)) * 180 / pi);
        const double side[2] = {(a + 30) * pi / 180, (a - 30) * pi / 180};
        const int sign = x1 < x2 ? -1 : 1;
        for (int k = 0; k < 2; ++k) {
            hx[k] = x2 + sign * static_cast<int>(8 * std::cos(side[k]));
            hy[k] = y2 + sign * static_cast<int>(8 * std::sin(side[k]));
        }
    }
    for (int k = 0; k < 2; ++k)
        pen.Stroke(hx[k], hy[k], x2, y2, kRed);
}

void CIvsOverlay::DrawGrid(const uint8_t* block, Pen& pen)
{
    const uint8_t* g = block + IVS_AREA_MOTION;
    const uint32_t refW = U32(g), refH = U32(g + 4), cellW = U32(g + 8), cellH = U32(g + 12);
    const uint32_t cols = U32(g + 16) > uint32_t(kGridCols) ? kGridCols : U32(g + 16);
    const uint32_t rows = U32(g + 20) > uint32_t(kGridRows) ? kGridRows : U32(g + 20);
    if (!refW || !refH || !cellW || !cellH)
        return;
    const IVS_VIEW& v = pen.View();
    const int DW = v.picW, DH = v.picH;
    // The fitted grid holds at most 256 columns and 2000 rows.
    int C = static_cast<int>((uint32_t(DW) + cellW - 1) / cellW);
    int R = static_cast<int>((uint32_t(DH) + cellH - 1) / cellH);
    if (C > kGridCols)
        C = kGridCols;
    if (R > kGridRows)
        R = kGridRows;
    try {
        if (m_Grid.empty() || DW != m_nGridW || DH != m_nGridH) {
            m_Grid.assign(kGridBytes, 0);
            m_nGridW = DW;
            m_nGridH = DH;
        }
        m_EdgeH.assign(size_t(R + 1) * C, 0);
        m_EdgeV.assign(size_t(C + 1) * R, 0);
    } catch (const std::bad_alloc&) {
        Release();
        return;
    }
    uint8_t* work = m_Grid.data() + 24;
    const uint8_t* src = block + IVS_MOTION_ROWS_AT;
    if (refW == uint32_t(DW) && refH == uint32_t(DH)) {
        std::memcpy(work, src, kGridRows * kGridRowBytes);
    } else {
        std::memset(work, 0, kGridRows * kGridRowBytes);
        const double sx = double(DW) / refW, sy = double(DH) / refH;
        // Cells [c, c + 1) of the reference cover [floor(c s), floor((c + 1) s)],
        // the end exclusive when it falls on a whole cell.
        auto span = [](uint32_t c, double s, int* lo, int* hi) {
            *lo = static_cast<int>(std::floor(c * s));
            const double end = (c + 1) * s;
            *hi = static_cast<int>(std::floor(end));
            if (end - std::floor(end) < 0.001 && *hi > *lo)
                --*hi;
        };
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t mask[kGridRowBytes] = {};
            bool any = false;
            for (uint32_t c = 0; c < cols; ++c) {
                if (!((src[r * kGridRowBytes + c / 8] >> (7 - c % 8)) & 1))
                    continue;
                int lo, hi;
                span(c, sx, &lo, &hi);
                for (int k = lo; k <= hi && k < kGridCols; ++k) {
                    mask[k / 8] |= uint8_t(0x80 >> (k % 8));
                    any = true;
                }
            }
            if (!any)
                continue;
            int lo, hi;
            span(r, sy, &lo, &hi);
            for (int k = lo; k <= hi && k < kGridRows; ++k)
                for (int b = 0; b < kGridRowBytes; ++b)
                    work[k * kGridRowBytes + b] |= mask[b];
        }
    }
    const uint32_t header[6] = {uint32_t(DW), uint32_t(DH), cellW, cellH, uint32_t(C), uint32_t(R)};
    std::memcpy(m_Grid.data(), header, sizeof header);

    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            if (!((work[i * kGridRowBytes + j / 8] >> (7 - j % 8)) & 1))
                continue;
            m_EdgeH[size_t(i) * C + j] = m_EdgeH[size_t(i + 1) * C + j] = 1;
            m_EdgeV[size_t(j) * R + i] = m_EdgeV[size_t(j + 1) * R + i] = 1;
        }
    const double cw = double(cellW) * v.clientW / DW, ch = double(cellH) * v.clientH / DH;
    for (int k = 0; k <= C; ++k)
        for (int i = 0; i < R;) {
            if (!m_EdgeV[size_t(k) * R + i]) {
                ++i;
                continue;
            }
            const int from = i;
            while (i < R && m_EdgeV[size_t(k) * R + i])
                ++i;
            pen.Stroke(k * cw, from * ch, k * cw, i * ch, kGreen);
        }
    for (int k = 0; k <= R; ++k)
        for (int j = 0; j < C;) {
            if (!m_EdgeH[size_t(k) * C + j]) {
                ++j;
                continue;
            }
            const int from = j;
            while (j < C && m_EdgeH[size_t(k) * C + j])
                ++j;
            pen.Stroke(from * cw, k * ch, j * cw, k * ch, kGreen);
        }
}

void CIvsOverlay::CopyStateFrom(const CIvsOverlay& o)
{
    if (&o == this)
        return;
    std::memcpy(m_Rule, o.m_Rule, sizeof m_Rule);
    std::memcpy(m_Rules, o.m_Rules, sizeof m_Rules);
    std::memcpy(m_Areas, o.m_Areas, sizeof m_Areas);
    std::memcpy(m_States, o.m_States, sizeof m_States);
    std::memcpy(m_Target, o.m_Target, sizeof m_Target);
    std::memcpy(m_Area, o.m_Area, sizeof m_Area);
    std::memcpy(m_PrevRule, o.m_PrevRule, sizeof m_PrevRule);
    m_nPrevRules = o.m_nPrevRules;
    std::memcpy(m_PrevTarget, o.m_PrevTarget, sizeof m_PrevTarget);
    m_nPrevTargets = o.m_nPrevTargets;
    std::memcpy(m_Arrow, o.m_Arrow, sizeof m_Arrow);
    m_nArrowKeep = o.m_nArrowKeep;
    m_bArrowKept = o.m_bArrowKept;
}

void CIvsOverlay::Release()
{
    std::vector<uint8_t>().swap(m_Grid);
    std::vector<uint8_t>().swap(m_EdgeH);
    std::vector<uint8_t>().swap(m_EdgeV);
    m_nGridW = m_nGridH = 0;
}
