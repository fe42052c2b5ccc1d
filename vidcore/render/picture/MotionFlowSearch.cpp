// Motion search of the motion-flow engine: global motion from probes of the
// quarter-resolution images, region vectors from tile sums of the integral
// images, single blocks refined with full-resolution sums of differences,
// and the global vector re-estimated from the finished field.
#include <algorithm>
#include <cstdint>

#include "render/picture/MotionFlowEngine.h"

namespace mflow {

namespace {

// Above any real cost, so the first candidate that is measured replaces it.
constexpr uint32_t kNoCost = 0xFFFFFFFFu;
constexpr uint32_t kBlockAccept = 1024;
constexpr uint32_t kBlockBad = 10240;
constexpr uint32_t kTakeOverLimit = 7000;
constexpr uint32_t kStatCost = 128;

struct Limit {
    int32_t x, y;  // largest |v.x| and |v.y| allowed
};

// hx and hy bound the distance from the search centre. A block search walks rings / 4 rings, so
// {8, 4, 8} gives two, the outer one lying exactly on the 8 x 4 edge, and {2, 1, 2} gives none.
struct Window {
    int32_t hx, hy, rings;
};

inline Vec Clamp(Vec v, Limit l)
{
    return Vec{std::max(-l.x, std::min(l.x, v.x)), std::max(-l.y, std::min(l.y, v.y))};
}

inline Window Cap(Window w, Window c) { return Window{std::min(w.hx, c.hx), std::min(w.hy, c.hy), std::min(w.rings, c.rings)}; }

// Keeps the best vector of a search around a centre, inside a window and the
// picture's limit, and stops at the first cost up to the accept cost.
template <class CostFn>
class Searcher {
public:
    Searcher(Vec centre, int32_t hx, int32_t hy, Limit limit, uint32_t accept, CostFn cost)
        : m_c(centre), m_hx(hx), m_hy(hy), m_l(limit), m_accept(accept), m_cost(cost)
    {
    }
    // Starts from a vector whose cost is already known. A cost within the accept limit turns each
    // later Try into a no-op.
    void Seed(Vec v, uint32_t cost)
    {
        m_best = v;
        m_bestCost = cost;
        m_done = cost <= m_accept;
    }
    // Candidates outside the window or the limit are dropped before the cost is computed, which
    // keeps the cost function's reads inside the images. Only a strictly lower cost replaces the
    // best, so the earliest of equal candidates wins and the order of the calls affects the
    // result.
    void Try(int32_t x, int32_t y)
    {
        if (m_done || Abs(x - m_c.x) > m_hx || Abs(y - m_c.y) > m_hy || Abs(x) > m_l.x || Abs(y) > m_l.y)
            return;
        const uint32_t c = m_cost(Vec{x, y});
        if (c < m_bestCost) {
            m_bestCost = c;
            m_best = Vec{x, y};
        }
        if (c <= m_accept)
            m_done = true;
    }
    // One ring of half extents dx, dy: its left and right columns and the
    // points on its upper and lower edges.
    void Ring(int32_t dx, int32_t dy)
    {
        const Vec p = m_c;
        // Ring(8, 4) tries x offsets of -8 and 8 at y offsets -4, -2, 2 and 4, then y offsets of
        // -4 and 4 at x offsets -4, 0 and 4. The centre's own row is left out.
        const int32_t ts[4] = {-dy, -dy / 2, dy / 2, dy};
        for (int32_t t : ts) {
            if (t == 0)
                continue;
            Try(p.x - dx, p.y + t);
            Try(p.x + dx, p.y + t);
        }
        for (int32_t s : {-1, 1}) {
            Try(p.x - dx / 2, p.y + s * dy);
            Try(p.x + dx / 2, p.y + s * dy);
            Try(p.x, p.y + s * dy);
        }
    }
    void Neighbours()
    {
        // A copy, because Try may move m_best while all four steps must start from the same point.
        const Vec b = m_best;
        Try(b.x - 1, b.y);
        Try(b.x + 1, b.y);
        Try(b.x, b.y - 1);
        Try(b.x, b.y + 1);
    }
    Vec Best() const { return m_best; }
    uint32_t BestCost() const { return m_bestCost; }
    bool Done() const { return m_done; }

private:
    Vec m_c;
    int32_t m_hx, m_hy;
    Limit m_l;
    uint32_t m_accept;
    CostFn m_cost;
    Vec m_best{0, 0};
    uint32_t m_bestCost = kNoCost;
    bool m_done = false;
};

template <class CostFn>
Searcher<CostFn> MakeSearcher(Vec centre, int32_t hx, int32_t hy, Limit limit, uint32_t accept, CostFn cost)
{
    return Searcher<CostFn>(centre, hx, hy, limit, accept, cost);
}

// Sum of the 16 x 16 tile at x, y from the four corners of the integral image. s is the row length
// W + 1, since corners may lie on column W. The unsigned arithmetic gives the right sum even if
// entries have wrapped, as a tile's sum is at most 65280.
inline uint32_t TileSum(const uint32_t* I, int32_t s, int32_t x, int32_t y)
{
    const size_t t = static_cast<size_t>(y) * s, b = static_cast<size_t>(y + 16) * s;
    return I[b + x + 16] - I[t + x + 16] - I[b + x] + I[t + x];
}

struct Region {
    int32_t x, y, w, h;
    int32_t Area() const { return w * h; }
    int32_t Blocks() const { return (w / 16) * (h / 16); }
};

// Compares brightness sums of whole tiles, not pixels, so a 96 x 96 region costs 36 differences.
// The previous picture is read at +v and the next at -v: a vector is half the motion between the
// two, and x = 3 stands for 6 pixels.
uint32_t RegionCost(const Call& c, const Region& r, Vec v)
{
    const int32_t s = c.W + 1;
    uint32_t cost = 0;
    for (int32_t ty = r.y; ty < r.y + r.h; ty += 16)
        for (int32_t tx = r.x; tx < r.x + r.w; tx += 16) {
            const uint32_t a = TileSum(c.pI, s, tx + v.x, ty + v.y);
            const uint32_t b = TileSum(c.nI, s, tx - v.x, ty - v.y);
            cost += a > b ? a - b : b - a;
        }
    return cost;
}

// cost per pixel against a threshold given in tenths.
inline bool PerPixelAtMost(uint32_t cost, int32_t area, int32_t tenths)
{
    return static_cast<int64_t>(cost) * 10 <= static_cast<int64_t>(area) * tenths;
}

// The global vector, mixed with the mean of the large vectors gathered so far once these cover
// more than a fifteenth of the blocks and the global motion itself is above 3. The count check
// also guards the divisions.
Vec Prediction(const Call& c)
{
    const Engine* e = c.e;
    const Vec g{e->gx, e->gy};
    if (!(e->statCount > c.blocks / 15 && e->statCount > 0 && Mag(g) > 3))
        return g;
    const Vec m{e->statSumX / e->statCount, e->statSumY / e->statCount};
    // With opposite signs the mean of the gathered vectors wins, since averaging would cancel real
    // motion: 6 and -4 give -4, while 6 and 4 give 5.
    auto blend = [](int32_t a, int32_t b) { return (a < 0) != (b < 0) && a != 0 && b != 0 ? b : (a + b) / 2; };
    return Vec{blend(g.x, m.x), blend(g.y, m.y)};
}

bool Inner(const Call& c, int32_t bx, int32_t by) { return bx >= 2 && bx < c.bw - 2 && by >= 1 && by < c.bh - 1; }

// Summed distance to the prediction of the already searched blocks around
// the region's first block.
int32_t NeighbourSpread(const Call& c, const Region& r, Vec pred)
{
    const int32_t bx0 = r.x / 16, by0 = r.y / 16, bx1 = (r.x + r.w) / 16 - 1;
    // Left, above, above left and above right. Regions are searched row by row from the left, so
    // these come earlier in the order; border blocks are skipped because their vectors are filled
    // in only by FinishVectors.
    const int32_t at[4][2] = {{bx0 - 1, by0}, {bx0, by0 - 1}, {bx0 - 1, by0 - 1}, {bx1 + 1, by0 - 1}};
    int32_t sum = 0;
    for (const auto& a : at)
        if (Inner(c, a[0], a[1]))
            sum += L1(c.v[a[1] * c.bw + a[0]], pred);
    return sum;
}

// ---- Single blocks ----

struct BlockGeom {
    int32_t X, Y;
    Limit limit;
    bool ok;
};

BlockGeom GeomOf(const Call& c, int32_t bx, int32_t by)
{
    BlockGeom g{bx * 16, by * 16, {0, 0}, false};
    // The window starts 8 pixels left of the block and is 32 wide, and it must stay inside for +v
    // and -v alike. With X = 32 and W = 640 the limit is min(24, 584) = 24.
    g.limit.x = std::min(g.X - 8, c.W - (g.X + 24));
    // 19 and not 20, because only every second line is read: the last of the 24-line window that
    // starts at Y - 4 is Y + 18.
    g.limit.y = std::min(g.Y - 4, c.HW - (g.Y + 19));
    g.ok = g.limit.x >= 0 && g.limit.y >= 0;
    return g;
}

inline bool Fits(const BlockGeom& g, Vec v) { return g.ok && Abs(v.x) <= g.limit.x && Abs(v.y) <= g.limit.y; }

// The 32 x 24 window around the block, every second line.
uint32_t BlockCost(const Call& c, const BlockGeom& g, Vec v)
{
    // Both windows move by v in opposite directions, as in RegionCost. The caller must have
    // checked v with Fits or have limited the search to g.limit, as nothing is checked here.
    const uint8_t* a = c.pY + static_cast<size_t>(g.Y - 4 + v.y) * c.W + (g.X - 8 + v.x);
    const uint8_t* b = c.nY + static_cast<size_t>(g.Y - 4 - v.y) * c.W + (g.X - 8 - v.x);
    return c.e->sad(a, b, c.W, 24);
}

// A window can cost up to 97920, more than 16 bits hold. Capping at 0xFFFE also keeps 0xFFFF free
// as the mark for a cost not yet measured.
inline uint16_t StoredCost(uint32_t cost) { return static_cast<uint16_t>(std::min<uint32_t>(cost, kCostUnknown - 1)); }

// A neighbour takes this block's vector when that is cheaper for it.
void OfferVector(const Call& c, int32_t bx, int32_t by, Vec v)
{
    const BlockGeom g = GeomOf(c, bx, by);
    if (!Fits(g, v))
        return;
    const int32_t i = by * c.bw + bx;
    // Blocks of a region accepted as a whole carry the unknown mark, so their own cost is measured
    // here, on the first offer. If their vector does not fit the block's window, kNoCost lets any
    // offer below kTakeOverLimit win.
    uint32_t own = c.cost[i];
    if (own == kCostUnknown)
        own = Fits(g, c.v[i]) ? BlockCost(c, g, c.v[i]) : kNoCost;
    const uint32_t offered = BlockCost(c, g, v);
    if (offered < kTakeOverLimit && offered < own) {
        c.v[i] = v;
        c.cost[i] = StoredCost(offered);
    } else if (own != kNoCost) {
        c.cost[i] = StoredCost(own);
    }
}

void AddStat(Engine* e, Vec v, int32_t weight)
{
    e->statCount += weight;
    e->statSumX += v.x * weight;
    e->statSumY += v.y * weight;
}

// Finds one block's vector near the region's vector, with full-resolution differences. The window
// is chosen from how well the row above agrees and how good the region's match was; a poor result
// then gets a second chance near zero and with the neighbours' vectors. The outcome is offered to
// the blocks above and to the left, and feeds the motion statistics and the count of bad blocks.
void RefineBlock(Call& c, int32_t bx, int32_t by, Vec regionVec, uint32_t regionCost, int32_t area)
{
    Engine* e = c.e;
    const int32_t i = by * c.bw + bx;
    const BlockGeom g = GeomOf(c, bx, by);
    if (!g.ok) {
        c.v[i] = Vec{0, 0};
        return;
    }
    // After clamping, the centre itself is a permitted candidate, so the search measures at least
    // one vector.
    const Vec p = Clamp(regionVec, g.limit);
    // s is how far the three vectors above lie from p, which sets the window; m is how much they
    // move, which sets the weight against small vectors further down.
    int32_t s = 0, m = 0;
    if (by >= 1)
        for (int32_t k = bx - 1; k <= bx + 1; ++k)
            if (k >= 0 && k < c.bw) {
                const Vec a = c.v[(by - 1) * c.bw + k];
                s += L1(a, p);
                m += Mag(a);
            }
    const Window base = Mag(p) > 11 ? Window{16, 8, 16} : Window{8, 4, 8};
    // Agreement above or little motion gives the smallest window, clear disagreement the full one,
    // anything between 4 x 2.
    Window w = (s < 6 || Mag(p) < 4) ? Window{2, 1, 2} : s > 11 ? base : Window{4, 2, 4};
    // The region's cost per pixel narrows the window further: below 2 caps it at 4 x 2, below 4 at
    // 8 x 4. 64-bit products keep the comparisons from overflowing.
    const int64_t rc = regionCost, a = area;
    if (rc * 2 < a)
        w = Window{2, 1, 2};
    else if (rc < 2 * a)
        w = Cap(w, Window{4, 2, 4});
    else if (rc < 4 * a)
        w = Cap(w, Window{8, 4, 8});
    // Where the blocks to the left and above both share a component with p, that component hardly
    // varies any more. Try then refuses ring points that lie outside the narrowed window.
    if (bx >= 1 && by >= 1) {
        const Vec left = c.v[i - 1], above = c.v[i - c.bw];
        if (left.y == p.y && above.y == p.y)
            w.hy = 1;
        if (left.x == p.x && above.x == p.x)
            w.hx = std::min(w.hx, 2);
    }

    auto cost = [&](Vec v) { return BlockCost(c, g, v); };
    auto srch = MakeSearcher(p, w.hx, w.hy, g.limit, kBlockAccept, cost);
    srch.Try(p.x - 2, p.y);
    srch.Try(p.x, p.y);
    srch.Try(p.x + 2, p.y);
    srch.Try(p.x - 1, p.y - 1);
    srch.Try(p.x + 1, p.y - 1);
    srch.Try(p.x - 1, p.y + 1);
    srch.Try(p.x + 1, p.y + 1);
    srch.Try(p.x, p.y - 2);
    srch.Try(p.x, p.y + 2);
    for (int32_t k = 1; k <= w.rings / 4; ++k)
        srch.Ring(4 * k, 2 * k);
    srch.Neighbours();

    Vec best = srch.Best();
    uint32_t bestCost = srch.BestCost();
    if (bestCost > kBlockAccept) {
        // Small vectors around zero, made dearer where the blocks above move a lot.
        const uint32_t weight = m > 50 ? 10 : m > 15 ? 2 : 1;
        for (int32_t y = -1; y <= 1; ++y)
            for (int32_t x = -2; x <= 2; ++x) {
                const Vec v{x, y};
                if (!Fits(g, v))
                    continue;
                const uint32_t k = BlockCost(c, g, v);
                // The weight applies to the comparison only. With weight 2 and a best of 7000, a
                // small vector costing 3000 wins and 4000 does not; the plain cost is kept for
                // later comparisons.
                if (static_cast<uint64_t>(k) * weight < bestCost) {
                    best = v;
                    bestCost = k;
                }
            }
        auto consider = [&](Vec v) {
            if (!Fits(g, v))
                return;
            const uint32_t k = BlockCost(c, g, v);
            if (k < bestCost) {
                best = v;
                bestCost = k;
            }
        };
        if (by >= 1 && c.HW - (g.Y + 16) > 32)
            consider(c.v[i - c.bw]);
        if (bx >= 1 && c.W - (g.X + 16) > 48)
            consider(c.v[i - 1]);
    }
    c.v[i] = best;
    c.cost[i] = StoredCost(bestCost);

    if (by >= 1)
        OfferVector(c, bx, by - 1, best);
    // From X = 48 on, the block to the left is an inner one; those further left get their vectors
    // by copying.
    if (g.X >= 48)
        OfferVector(c, bx - 1, by, best);

    if (bestCost <= kStatCost && Mag(best) > 3)
        AddStat(e, best, 1);
    // Too many bad blocks set giveUp, which ends the loops in SearchRegion and SearchRegions.
    if (bestCost > kBlockBad && ++e->badCount > e->badLimit)
        e->giveUp = 1;
}

// Tries the prediction first and keeps it at up to 0.8 per pixel. Otherwise it searches around it,
// widely or in a 5 x 3 patch, and a region still above 0.8 is handed to RefineBlock block by
// block.
void SearchRegion(Call& c, const Region& r)
{
    Engine* e = c.e;
    const Limit lim{std::min(r.x, c.W - r.x - r.w), std::min(r.y, c.HW - r.y - r.h)};
    const Vec pred = Clamp(Prediction(c), lim);
    const int32_t area = r.Area();
    auto cost = [&](Vec v) { return RegionCost(c, r, v); };
    // The same limit as the 0.8 per pixel test: 7372 for a 96 x 96 region.
    const uint32_t accept = static_cast<uint32_t>(static_cast<int64_t>(area) * 8 / 10);
    Vec best = pred;
    uint32_t bestCost = cost(pred);
    if (!PerPixelAtMost(bestCost, area, 8)) {
        // The wide search runs when the neighbours differ from the prediction by more than 8 in
        // total, or when the cost is above 6.2 per pixel.
        if (NeighbourSpread(c, r, pred) > 8 || !PerPixelAtMost(bestCost, area, 62)) {
            auto s = MakeSearcher(pred, 24, 12, lim, accept, cost);
            s.Seed(pred, bestCost);
            const Vec p = pred;
            s.Try(p.x - 2, p.y);
            s.Try(p.x + 2, p.y);
            s.Try(p.x - 1, p.y - 1);
            s.Try(p.x + 1, p.y - 1);
            s.Try(p.x - 1, p.y + 1);
            s.Try(p.x + 1, p.y + 1);
            // Offsets 6, 10, 14, 18 and 22 on the centre's row, which Ring does not visit.
            for (int32_t d = 6; d <= 24; d += 4)
                s.Try(p.x + d, p.y);
            for (int32_t d = 6; d <= 24; d += 4)
                s.Try(p.x - d, p.y);
            s.Try(p.x, p.y - 2);
            s.Try(p.x, p.y + 2);
            for (int32_t k = 1; k <= 6; ++k)
                s.Ring(4 * k, std::min(2 * k, 12));
            s.Neighbours();
            best = s.Best();
            bestCost = s.BestCost();
        } else {
            auto s = MakeSearcher(pred, 2, 1, lim, accept, cost);
            s.Seed(pred, bestCost);
            for (int32_t y = -1; y <= 1; ++y)
                for (int32_t x = -2; x <= 2; ++x)
                    s.Try(pred.x + x, pred.y + y);
            best = s.Best();
            bestCost = s.BestCost();
        }
    }
    const int32_t bx0 = r.x / 16, by0 = r.y / 16, bx1 = (r.x + r.w) / 16, by1 = (r.y + r.h) / 16;
    if (PerPixelAtMost(bestCost, area, 8)) {
        for (int32_t by = by0; by < by1; ++by)
            for (int32_t bx = bx0; bx < bx1; ++bx) {
                c.v[by * c.bw + bx] = best;
                // No block was measured by itself, so the costs are marked unknown and OfferVector
                // measures them when needed.
                c.cost[by * c.bw + bx] = static_cast<uint16_t>(kCostUnknown);
            }
        // The region counts once for each of its blocks, up to 36, so it weighs as much as blocks
        // refined singly.
        if (Mag(best) > 3)
            AddStat(e, best, r.Blocks());
        return;
    }
    for (int32_t by = by0; by < by1 && !e->giveUp; ++by)
        for (int32_t bx = bx0; bx < bx1 && !e->giveUp; ++bx)
            RefineBlock(c, bx, by, best, bestCost, area);
}

// ---- Global motion ----

uint32_t QuarterSad(const Call& c, int32_t px, int32_t py, int32_t nx, int32_t ny)
{
    const int32_t qw = c.W / 4;
    uint32_t sum = 0;
    for (int32_t y = 0; y < 32; ++y) {
        const uint8_t* a = c.pQ + static_cast<size_t>(py + y) * qw + px;
        const uint8_t* b = c.nQ + static_cast<size_t>(ny + y) * qw + nx;
        for (int32_t x = 0; x < 32; ++x)
            sum += static_cast<uint32_t>(Abs(int32_t(a[x]) - int32_t(b[x])));
    }
    return sum;
}

// The randomised sampling's generator: a linear congruential sequence.
struct Random {
    uint32_t state;
    uint32_t Next()
    {
        // The low bits of such a sequence repeat after short periods, so they are shifted out
        // before callers take a remainder.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

}  // namespace

// Matches four 32 x 32 patches, one around the centre of each quadrant, by trying 65 x 49 offsets.
// It runs for the first picture, and later only when the global motion is above 5; small pictures
// are left out.
void ProbeGlobalMotion(Call& c)
{
    Engine* e = c.e;
    if (!(c.W > 400 && e->height > 400))
        return;
    if (!e->firstPicture && Mag(Vec{e->gx, e->gy}) <= 5)
        return;
    const int32_t qw = c.W / 4, qh = c.HW / 4;
    // Vectors are half the motion in full pixels, so the whole motion in quarter-size pixels is 2g
    // / 4 = g / 2.
    const Vec d0{e->gx / 2, e->gy / 2};
    const int32_t xs[2] = {qw / 4 - 16, 3 * qw / 4 - 16}, ys[2] = {qh / 4 - 16, 3 * qh / 4 - 16};
    Vec off[4];
    int n = 0;
    for (int32_t y0 : ys)
        for (int32_t x0 : xs) {
            Vec best{0, 0};
            uint32_t bestCost = kNoCost;
            for (int32_t oy = -24; oy <= 24; ++oy)
                for (int32_t ox = -32; ox <= 32; ++ox) {
                    // The next picture's patch stays in place and the previous one's moves.
                    // Positions outside the image are skipped; with none left, the offset stays
                    // zero.
                    const int32_t px = x0 + d0.x + ox, py = y0 + d0.y + oy;
                    if (px < 0 || py < 0 || px + 32 > qw || py + 32 > qh || x0 < 0 || y0 < 0)
                        continue;
                    const uint32_t k = QuarterSad(c, px, py, x0, y0);
                    if (k < bestCost) {
                        bestCost = k;
                        best = Vec{ox, oy};
                    }
                }
            off[n++] = best;
        }
    if (e->firstPicture) {
        const Vec mean{(off[0].x + off[1].x + off[2].x + off[3].x) / 4, (off[0].y + off[1].y + off[2].y + off[3].y) / 4};
        int32_t devX = 0, devY = 0;
        for (const Vec& o : off) {
            devX += Abs(o.x - mean.x);
            devY += Abs(o.y - mean.y);
        }
        // With no earlier motion to lean on, the mean counts only if the four patches agree;
        // otherwise the global vector stays as it was.
        if (devX < 5 && devY < 5) {
            e->gx += 2 * mean.x;
            e->gy += 2 * mean.y;
        }
        return;
    }
    // Later pictures take the offset closest to the other three, so a single stray patch does not
    // pull the result.
    int bestIndex = 0;
    int32_t bestSpread = 0x7FFFFFFF;
    for (int i = 0; i < 4; ++i) {
        int32_t spread = 0;
        for (int j = 0; j < 4; ++j)
            spread += i == j ? 0 : L1(off[i], off[j]);
        if (spread < bestSpread) {
            bestSpread = spread;
            bestIndex = i;
        }
    }
    // An offset of 3 quarter-size pixels is 12 full ones, split evenly over the two pictures: 6,
    // hence the factor 2.
    e->gx += 2 * off[bestIndex].x;
    e->gy += 2 * off[bestIndex].y;
}

void SearchRegions(Call& c)
{
    Engine* e = c.e;
    for (int32_t y = 16; y < c.HW - 16 && !e->giveUp; y += 96) {
        const int32_t h = std::min(96, c.HW - y - 16);
        for (int32_t x = 32; x < c.W - 32 && !e->giveUp; x += 96) {
            // The last region ends at the 32-pixel border. With W = 720 the one at x = 608 has 112
            // pixels left, so w is 80 and it stops at 688.
            const int32_t w = c.W - x < 128 ? c.W - x - 32 : 96;
            SearchRegion(c, Region{x, y, w, h});
        }
    }
}

void FinishVectors(Call& c)
{
    Engine* e = c.e;
    const int32_t bw = c.bw, bh = c.bh;
    if (bw >= 5 && bh >= 3) {
        for (int32_t by = 1; by < bh - 1; ++by) {
            Vec* row = c.v + by * bw;
            row[0] = row[1] = row[2];
            row[bw - 1] = row[bw - 2] = row[bw - 3];
        }
        // Runs after the side columns are filled, so the corners receive finished vectors too.
        for (int32_t bx = 0; bx < bw; ++bx) {
            c.v[bx] = c.v[bw + bx];
            c.v[(bh - 1) * bw + bx] = c.v[(bh - 2) * bw + bx];
        }
    }
    if (c.blocks <= 0)
        return;
    // A picture of 45 x 36 blocks gets 10 trials of 54 samples.
    const int32_t trials = std::max(c.blocks / 250, 10), samples = std::max(c.blocks / 30, 50);
    Random rnd{e->seed};
    int32_t most = -1;
    Vec g{0, 0};
    for (int32_t t = 0; t < trials; ++t) {
        // Each trial picks a block at random and averages the sampled vectors within 4 of its own.
        // The trial with the most such vectors gives the global motion, so scattered outliers have
        // no say.
        const Vec ref = c.v[rnd.Next() % static_cast<uint32_t>(c.blocks)];
        int32_t count = 0, sx = 0, sy = 0;
        for (int32_t k = 0; k < samples; ++k) {
            const Vec q = c.v[rnd.Next() % static_cast<uint32_t>(c.blocks)];
            if (L1(q, ref) < 5) {
                ++count;
                sx += q.x;
                sy += q.y;
            }
        }
        if (count > most) {
            most = count;
            g = count ? Vec{sx / count, sy / count} : Vec{0, 0};
        }
    }
    e->gx = g.x;
    e->gy = g.y;
}

}  // namespace mflow
