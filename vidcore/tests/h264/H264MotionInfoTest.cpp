#include "h264/H264Motion.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "h264/H264Bitstream.h"
#include "h264/H264DecContext.h"
#include "h264/H264SliceHeader.h"

namespace {

// Cache positions relative to the origin.
constexpr int kLeft = -1, kAbove = -8, kAboveRight = -8 + 4, kAboveLeft = -9;

struct Cache {
    H264DEC_MOTION_CACHE c{};
    Cache()
    {
        for (auto& r : c.ref)
            r = -1;
    }
    int8_t* ref(int l = 0) { return c.RefOrigin(l); }
    int16_t* mv(int l = 0) { return c.MvOrigin(l); }
    void Set(int l, int at, int r, int x, int y)
    {
        ref(l)[at] = int8_t(r);
        mv(l)[2 * at] = int16_t(x);
        mv(l)[2 * at + 1] = int16_t(y);
    }
    std::pair<int, int> Mv(int l, int at) { return {mv(l)[2 * at], mv(l)[2 * at + 1]}; }
};

using Mv = std::pair<int, int>;

Mv Predict(Cache& k, int at, uint32_t avail, int width)
{
    int16_t out[2] = {-999, -999};
    H264DEC_PredictMv(k.ref() + at, k.mv() + 2 * at, out, avail, width);
    return {out[0], out[1]};
}

std::unique_ptr<H264DEC_CONTEXT> MakeContext()
{
    auto ctx = std::unique_ptr<H264DEC_CONTEXT>(new H264DEC_CONTEXT());
    return ctx;
}

// The co-located picture of a direct test: one macroblock's records.
struct Colocated {
    uint8_t shape = 0;
    int8_t refs[4] = {-1, -1, -1, -1};
    int16_t vectors[32] = {};
    H264DEC_SPS sps{};

    void Attach(H264DEC_CONTEXT* ctx, bool inference)
    {
        ctx->refList[1][0].shapes = &shape;
        ctx->refList[1][0].refBytes = refs;
        ctx->refList[1][0].vectors = vectors;
        sps.direct_8x8_inference_flag = inference ? 1 : 0;
        ctx->curSps = &sps;
    }
    void All(int ref, int x, int y)
    {
        for (auto& r : refs)
            r = int8_t(ref);
        for (int b = 0; b < 16; ++b) {
            vectors[2 * b] = int16_t(x);
            vectors[2 * b + 1] = int16_t(y);
        }
    }
};

}  // namespace

TEST(H264MotionInfo, PredictorRules)
{
    struct N {
        int ref, x, y;
    };
    struct Case {
        const char* what;
        int cur;
        N a, b, c, d;
        uint32_t avail;
        Mv want;
    } cases[] = {
        {"only A has the reference", 1, {1, 1, 2}, {2, 3, 4}, {0, 5, 6}, {-1, 0, 0}, 15, {1, 2}},
        {"only C has it", 0, {1, 1, 2}, {2, 3, 4}, {0, 5, 6}, {-1, 0, 0}, 15, {5, 6}},
        {"none: median", 0, {3, 1, 9}, {3, 5, 2}, {3, 3, 4}, {-1, 0, 0}, 15, {3, 4}},
        {"all: median", 3, {3, 1, 9}, {3, 5, 2}, {3, 3, 4}, {-1, 0, 0}, 15, {3, 4}},
        {"two: median", 3, {3, -8, 9}, {3, 5, -2}, {1, 0, 0}, {-1, 0, 0}, 15, {0, 0}},
        {"only A available stands for B and C", 0, {2, 7, 7}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, 1, {7, 7}},
        {"A and C available without B: median", 0, {2, 7, 7}, {-1, 0, 0}, {5, 3, 1}, {-1, 0, 0}, 5, {3, 1}},
        {"C missing: D stands in", 0, {1, 1, 1}, {2, 2, 2}, {0, 1, 1}, {0, 9, 9}, 11, {9, 9}},
        {"nothing available", 0, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        Cache k;
        k.Set(0, 0, c.cur, 0, 0);
        k.Set(0, kLeft, c.a.ref, c.a.x, c.a.y);
        k.Set(0, kAbove, c.b.ref, c.b.x, c.b.y);
        k.Set(0, kAboveRight, c.c.ref, c.c.x, c.c.y);
        k.Set(0, kAboveLeft, c.d.ref, c.d.x, c.d.y);
        EXPECT_EQ(Predict(k, 0, c.avail, 4), c.want) << c.what;
    }
    // Width picks C: an 8-wide block's C is two blocks on.
    Cache k;
    k.Set(0, 0, 0, 0, 0);
    k.Set(0, kAbove + 2, 0, 4, -4);
    k.Set(0, kAboveRight, 1, 8, 8);
    EXPECT_EQ(Predict(k, 0, 15, 2), Mv(4, -4));
}

TEST(H264MotionInfo, DirectionalRulesOfHalfPartitions)
{
    Cache k;
    // Upper 16x8 takes B when B has its reference, even if A has it too.
    k.Set(0, 0, 0, 0, 0);
    k.Set(0, kLeft, 0, 1, 1);
    k.Set(0, kAbove, 0, 2, 2);
    k.Set(0, kAboveRight, 0, 3, 3);
    int16_t out[2];
    H264DEC_PredictMv16x8(k.ref(), k.mv(), out, 15, 0);
    EXPECT_EQ(Mv(out[0], out[1]), Mv(2, 2));
    // Lower 16x8 takes A of its own first row.
    const int lower = H264CacheIndex(0, 2);
    k.Set(0, lower, 1, 0, 0);
    k.Set(0, lower + kLeft, 1, 5, 6);
    H264DEC_PredictMv16x8(k.ref(), k.mv(), out, 15, 1);
    EXPECT_EQ(Mv(out[0], out[1]), Mv(5, 6));
    // ... and the median otherwise: A (5, 6) ref 1, B = the upper partition,
    // C unavailable so D (the left macroblock's row 1) stands in.
    k.Set(0, lower + kLeft, 2, 5, 6);
    k.Set(0, H264CacheIndex(0, 1), 0, 10, 0);   // upper partition above the lower one
    k.Set(0, lower + kAboveLeft, 2, -3, 4);
    H264DEC_PredictMv16x8(k.ref(), k.mv(), out, 15, 1);
    EXPECT_EQ(Mv(out[0], out[1]), Mv(5, 4));

    // Right 8x16 takes C, or D when the above-right macroblock is missing.
    Cache r;
    r.Set(0, 2, 0, 0, 0);
    r.Set(0, 2 + kLeft, 1, 1, 1);
    r.Set(0, kAbove + 4, 0, 7, 7);  // C of the right partition
    r.Set(0, kAbove + 1, 0, 8, 8);  // its D
    H264DEC_PredictMv8x16(r.ref(), r.mv(), out, 15, 1);
    EXPECT_EQ(Mv(out[0], out[1]), Mv(7, 7));
    H264DEC_PredictMv8x16(r.ref(), r.mv(), out, 11, 1);
    EXPECT_EQ(Mv(out[0], out[1]), Mv(8, 8));
    // Left 8x16 takes A.
    r.Set(0, 0, 2, 0, 0);
    r.Set(0, kLeft, 2, -6, 3);
    H264DEC_PredictMv8x16(r.ref(), r.mv(), out, 15, 0);
    EXPECT_EQ(Mv(out[0], out[1]), Mv(-6, 3));
}

TEST(H264MotionInfo, BlockAvailabilityFollowsDecodingOrder)
{
    struct Case {
        uint32_t mb;
        int x, y, w;
        uint32_t want;
    } cases[] = {
        {15, 0, 0, 4, 15},  // 16x16 keeps the macroblock's byte
        {0, 0, 0, 4, 0},
        {15, 0, 2, 4, 11},  // lower 16x8: no above-right inside the macroblock
        {15, 2, 0, 2, 15},  // right 8x16: the above-right macroblock
        {3, 2, 0, 2, 11},   // ... missing; D is the above macroblock
        {15, 0, 2, 2, 15},  // lower-left 8x8: C is the upper-right quarter, decoded before
        {15, 2, 2, 2, 11},  // lower-right 8x8: C lies right of the macroblock
        {15, 1, 1, 1, 11},  // 4x4 block 3: C is in quarter 1, decoded later
        {15, 2, 1, 1, 15},  // 4x4 block 6: C is block 5
        {15, 3, 0, 1, 15},
        {1, 1, 0, 1, 1},    // top picture row: only the inner left neighbour
        {2, 0, 1, 2, 2},    // no left macroblock; C (quarter 1) comes later
    };
    for (const Case& c : cases)
        EXPECT_EQ(H264DEC_BlockAvailability(c.mb, c.x, c.y, c.w), c.want)
            << c.mb << " (" << c.x << ", " << c.y << ") w " << c.w;
}

TEST(H264MotionInfo, PSkip)
{
    struct Case {
        const char* what;
        uint32_t avail;
        int refA, ax, ay, refB, bx, by;
        Mv want;
    } cases[] = {
        {"left picture edge", 14, -1, 0, 0, 0, 9, 9, {0, 0}},
        {"top picture edge", 1, 0, 9, 9, -1, 0, 0, {0, 0}},
        {"A uses picture 0 without motion", 15, 0, 0, 0, 1, 9, 9, {0, 0}},
        {"B uses picture 0 without motion", 15, 1, 9, 9, 0, 0, 0, {0, 0}},
        {"the 16x16 predictor", 15, 1, 4, 4, 0, 8, 0, {8, 0}},
        {"intra neighbours", 15, -1, 0, 0, -1, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        Cache k;
        k.Set(0, kLeft, c.refA, c.ax, c.ay);
        k.Set(0, kAbove, c.refB, c.bx, c.by);
        k.Set(0, kAboveRight, 2, 1, 1);
        H264DEC_PSkipMv(k.ref(), k.mv(), c.avail);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(k.ref()[H264CacheIndex(x, y)], 0) << c.what;
                EXPECT_EQ(k.Mv(0, H264CacheIndex(x, y)), c.want) << c.what;
            }
    }
}

// Away from the zero rules P_Skip's vector is the 16x16 predictor of
// reference 0: random neighbours (references -1..2, small vectors so that
// matches and medians both occur), every availability.
TEST(H264MotionInfo, PSkipFollowsThePredictor)
{
    uint32_t seed = 777;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    int zeroRule = 0, predicted = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const uint32_t avail = uint32_t(trial & 15);
        Cache k;
        for (int at : {kLeft, kAbove, kAboveRight, kAboveLeft})
            k.Set(0, at, next(4) - 1, next(3) == 0 ? 0 : next(9) - 4, next(3) == 0 ? 0 : next(9) - 4);
        const int8_t refA = k.ref()[kLeft], refB = k.ref()[kAbove];
        const bool zero = !(avail & kH264AvailA) || !(avail & kH264AvailB) ||
                          (refA == 0 && k.Mv(0, kLeft) == Mv{0, 0}) || (refB == 0 && k.Mv(0, kAbove) == Mv{0, 0});
        Cache p = k;
        p.ref()[0] = 0;
        const Mv want = zero ? Mv{0, 0} : Predict(p, 0, avail, 4);
        (zero ? zeroRule : predicted)++;
        H264DEC_PSkipMv(k.ref(), k.mv(), avail);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                ASSERT_EQ(k.ref()[H264CacheIndex(x, y)], 0) << "trial " << trial;
                ASSERT_EQ(k.Mv(0, H264CacheIndex(x, y)), want) << "trial " << trial << " block " << x << "," << y;
            }
    }
    EXPECT_GT(zeroRule, 500);
    EXPECT_GT(predicted, 500);
}

TEST(H264MotionInfo, ColocatedRecordKeepsListOneMotion)
{
    Cache k;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int at = H264CacheIndex(x, y), q = 2 * (y >> 1) + (x >> 1);
            // quarter 0: list 0 ref 2; 1: list 1 only (ref 1); 2: both (list 0 wins); 3: list 0 ref 0
            k.Set(0, at, q == 1 ? -1 : q == 3 ? 0 : 2, 10 * x, y);
            k.Set(1, at, q == 0 || q == 3 ? -1 : 1, -x, -10 * y);
        }
    uint8_t shape = 0xFF;
    int8_t refs[4];
    int16_t vectors[32];
    H264DEC_StoreColocatedMotion(&k.c, 0x3003, 5, &shape, refs, vectors);
    EXPECT_EQ(shape, 3 | 5 << kH264ColSetShift);  // the slice's list set beside the shape
    EXPECT_EQ(refs[0], 2);
    EXPECT_EQ(refs[1], kH264ColList1 + 1);
    EXPECT_EQ(refs[2], 2);
    EXPECT_EQ(refs[3], 0);
    EXPECT_EQ(Mv(vectors[2 * 1], vectors[2 * 1 + 1]), Mv(10, 0));     // block (1, 0), list 0
    EXPECT_EQ(Mv(vectors[2 * 3], vectors[2 * 3 + 1]), Mv(-3, 0));     // block (3, 0), list 1
    EXPECT_EQ(Mv(vectors[2 * 7], vectors[2 * 7 + 1]), Mv(-3, -10));   // block (3, 1), list 1
    EXPECT_EQ(Mv(vectors[2 * 8], vectors[2 * 8 + 1]), Mv(0, 2));      // block (0, 2), list 0

    H264DEC_StoreColocatedMotion(&k.c, 0x10, 0, &shape, refs, vectors);
    EXPECT_EQ(shape, 0);
    for (int8_t r : refs)
        EXPECT_EQ(r, -1);
    for (int16_t v : vectors)
        EXPECT_EQ(v, 0);
}

TEST(H264MotionInfo, SpatialDirect)
{
    auto ctx = MakeContext();
    ctx->directSpatial = 1;
    Colocated col;
    col.Attach(ctx.get(), false);
    auto neighbours = [](Cache& k) {
        // list 0: A ref 1, B ref 0 (its vector wins), C ref 2; list 1 unused
        k.Set(0, kLeft, 1, 4, 4);
        k.Set(0, kAbove, 0, 12, -8);
        k.Set(0, kAboveRight, 2, 1, 1);
    };
    struct Case {
        const char* what;
        int colRef, cx, cy;
        bool longTerm;
        Mv want;
    } cases[] = {
        {"co-located still on picture 0", 0, 1, -1, false, {0, 0}},
        {"co-located moving", 0, 2, 0, false, {12, -8}},
        {"co-located on another picture", 1, 0, 0, false, {12, -8}},
        {"co-located only list 1, index 0", kH264ColList1, -1, 1, false, {0, 0}},
        {"list 1 entry 0 long-term", 0, 0, 0, true, {12, -8}},
        {"intra co-located", -1, 0, 0, false, {12, -8}},
    };
    for (bool inference : {false, true}) {
        col.Attach(ctx.get(), inference);
        for (const Case& c : cases) {
            Cache k;
            neighbours(k);
            col.All(c.colRef, c.cx, c.cy);
            ctx->refList[1][0].longTermMark = c.longTerm ? 3 : 0;
            EXPECT_EQ(H264DEC_DirectMacroblock(ctx.get(), k.ref(), k.mv(), 0, 15), 0) << c.what;
            for (int b = 0; b < 16; ++b) {
                const int at = H264CacheIndex(b & 3, b >> 2);
                EXPECT_EQ(k.ref(0)[at], 0) << c.what << " inference " << inference;
                EXPECT_EQ(k.Mv(0, at), c.want) << c.what << " inference " << inference;
                EXPECT_EQ(k.ref(1)[at], -1) << c.what << " inference " << inference;
                EXPECT_EQ(k.Mv(1, at), Mv(0, 0)) << c.what << " inference " << inference;
            }
        }
    }
    ctx->refList[1][0].longTermMark = 0;
    col.Attach(ctx.get(), false);

    // Both lists on reference 0 under inference, each quarter's corner with
    // its own co-located record: still by a vector of at most one in each
    // component on index 0 of either list, moving by two, or intra.
    {
        col.shape = 0;
        col.All(0, 7, 7);
        const int8_t refs[4] = {0, 0, int8_t(kH264ColList1), -1};
        const Mv corner[4] = {{1, -1}, {2, 0}, {-1, 1}, {0, 0}};
        const bool still[4] = {true, false, true, false};
        for (int q = 0; q < 4; ++q) {
            col.refs[q] = refs[q];
            const int b = 12 * (q >> 1) + 3 * (q & 1);
            col.vectors[2 * b] = int16_t(corner[q].first);
            col.vectors[2 * b + 1] = int16_t(corner[q].second);
        }
        col.Attach(ctx.get(), true);
        Cache k;
        neighbours(k);
        k.Set(1, kLeft, 0, -4, 8);
        EXPECT_EQ(H264DEC_DirectMacroblock(ctx.get(), k.ref(), k.mv(), 0, 15), 0);
        for (int b = 0; b < 16; ++b) {
            const int at = H264CacheIndex(b & 3, b >> 2);
            const int q = 2 * (b >> 3) + ((b & 3) >> 1);
            EXPECT_EQ(k.ref(0)[at], 0) << b;
            EXPECT_EQ(k.ref(1)[at], 0) << b;
            EXPECT_EQ(k.Mv(0, at), still[q] ? Mv(0, 0) : Mv(12, -8)) << b;
            EXPECT_EQ(k.Mv(1, at), still[q] ? Mv(0, 0) : Mv(-4, 8)) << b;
        }
        // List 1 on reference 1 keeps its predictor over still quarters.
        Cache k1;
        neighbours(k1);
        k1.Set(1, kLeft, 1, -4, 8);
        H264DEC_DirectMacroblock(ctx.get(), k1.ref(), k1.mv(), 0, 15);
        for (int b = 0; b < 16; ++b) {
            const int at = H264CacheIndex(b & 3, b >> 2);
            EXPECT_EQ(k1.ref(1)[at], 1) << b;
            EXPECT_EQ(k1.Mv(1, at), Mv(-4, 8)) << b;
        }
        col.Attach(ctx.get(), false);
    }

    // No neighbour references in either list: both lists on picture 0, still.
    Cache none;
    col.All(1, 50, 50);
    H264DEC_DirectMacroblock(ctx.get(), none.ref(), none.mv(), 0, 0);
    for (int l = 0; l < 2; ++l) {
        EXPECT_EQ(none.ref(l)[0], 0);
        EXPECT_EQ(none.Mv(l, H264CacheIndex(3, 3)), Mv(0, 0));
    }

    // Co-located 4x4 motion: one still block at each corner. Without
    // inference every block follows its own co-located block; with it each
    // quarter follows its corner.
    col.shape = 4;
    col.All(0, 5, 5);
    for (int b : {0, 3, 12, 15}) {
        col.vectors[2 * b] = 0;
        col.vectors[2 * b + 1] = 0;
    }
    for (bool inference : {false, true}) {
        col.Attach(ctx.get(), inference);
        Cache k;
        neighbours(k);
        EXPECT_EQ(H264DEC_DirectMacroblock(ctx.get(), k.ref(), k.mv(), 0, 15), inference ? 3 : 4);
        for (int b = 0; b < 16; ++b) {
            const bool still = inference || b == 0 || b == 3 || b == 12 || b == 15;
            EXPECT_EQ(k.Mv(0, H264CacheIndex(b & 3, b >> 2)), still ? Mv(0, 0) : Mv(12, -8))
                << b << " inference " << inference;
        }
    }
}

TEST(H264MotionInfo, TemporalDirect)
{
    auto ctx = MakeContext();
    ctx->directSpatial = 0;
    Colocated col;
    col.Attach(ctx.get(), true);
    ctx->colocMap[0][0][0] = 1;  // the co-located picture's list-0 index 0 is our list-0 index 1
    ctx->colocMap[0][1][1] = 2;  // its list-1 index 1 is our index 2
    ctx->distScale[0] = 0;
    ctx->distScale[1] = 128;
    ctx->distScale[2] = kH264DirectUnscaled;
    struct Case {
        const char* what;
        int colRef, cx, cy;
        bool longTerm1;
        int ref0;
        Mv l0, l1;
    } cases[] = {
        {"scaled by one half", 0, 8, -4, false, 1, {4, -2}, {-4, 2}},
        {"rounding towards minus infinity after the offset", 0, -3, 3, false, 1, {-1, 2}, {2, -1}},
        {"long-term list-0 reference", 0, 8, -4, true, 1, {8, -4}, {0, 0}},
        {"no temporal distance", kH264ColList1 + 1, 6, 2, false, 2, {6, 2}, {0, 0}},
        {"intra co-located", -1, 0, 0, false, 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        Cache k;
        col.All(c.colRef, c.cx, c.cy);
        ctx->refList[0][1].longTermMark = c.longTerm1 ? 3 : 0;
        EXPECT_EQ(H264DEC_DirectMacroblock(ctx.get(), k.ref(), k.mv(), 0, 15), 0);
        for (int b = 0; b < 16; ++b) {
            const int at = H264CacheIndex(b & 3, b >> 2);
            EXPECT_EQ(k.ref(0)[at], c.ref0) << c.what;
            EXPECT_EQ(k.ref(1)[at], 0) << c.what;
            EXPECT_EQ(k.Mv(0, at), c.l0) << c.what;
            EXPECT_EQ(k.Mv(1, at), c.l1) << c.what;
        }
    }

    // A direct quarter of B_8x8 touches only its own blocks.
    Cache k;
    col.All(0, 8, -4);
    ctx->refList[0][1].longTermMark = 0;
    EXPECT_EQ(H264DEC_DirectQuarter(ctx.get(), k.ref(), k.mv(), 0, 15, 3), 0);
    // Over a co-located macroblock of 4x4 motion the quarter splits, unless
    // the corners stand for the quarters.
    col.shape = 4;
    for (bool inference : {true, false}) {
        col.Attach(ctx.get(), inference);
        Cache q;
        EXPECT_EQ(H264DEC_DirectQuarter(ctx.get(), q.ref(), q.mv(), 0, 15, 1), inference ? 0 : 1);
    }
    col.shape = 0;
    col.Attach(ctx.get(), true);
    for (int b = 0; b < 16; ++b) {
        const int x = b & 3, y = b >> 2;
        const bool inside = x >= 2 && y >= 2;
        EXPECT_EQ(k.ref(0)[H264CacheIndex(x, y)], inside ? 1 : -1) << b;
    }
}

TEST(H264MotionInfo, ColocatedAddress)
{
    auto ctx = MakeContext();
    ctx->mbWidth = 5;
    EXPECT_EQ(H264DEC_ColocatedAddress(ctx.get(), 2, 3), 17);
    ctx->fieldPic = 1;
    ctx->refList[1][0].structure = 1;
    EXPECT_EQ(H264DEC_ColocatedAddress(ctx.get(), 2, 3), 32);
    ctx->refList[1][0].structure = 2;
    EXPECT_EQ(H264DEC_ColocatedAddress(ctx.get(), 2, 3), 37);
}

TEST(H264MotionInfo, SubMacroblockTypes)
{
    EXPECT_EQ(H264DEC_SubMbTypeWord(0, 0), 0x1000u);
    EXPECT_EQ(H264DEC_SubMbTypeWord(3, 0), 0x3003u);
    EXPECT_EQ(H264DEC_SubMbTypeWord(0, 1), 0x0800u);
    EXPECT_EQ(H264DEC_SubMbTypeWord(3, 1), 0x5000u);
    EXPECT_EQ(H264DEC_SubMbTypeWord(8, 1), 0xF001u);
    EXPECT_EQ(H264DEC_SubMbTypeWord(12, 1), 0xF003u);
    EXPECT_EQ(H264DEC_SubMbTypeWord(4, 0), 0xFFFFFFFFu);
    EXPECT_EQ(H264DEC_SubMbTypeWord(13, 1), 0xFFFFFFFFu);
}

TEST(H264MotionInfo, ColocatedReferencesOfBothListsMapIntoListZero)
{
    // The co-located B picture's slice refers to A, B in list 0 and C, D in
    // list 1; the current slice's list 0 is C, A, D.
    auto ctx = MakeContext();
    uint8_t planes[4][16];
    uint8_t* A = planes[0];
    uint8_t* B = planes[1];
    uint8_t* C = planes[2];
    uint8_t* D = planes[3];
    const uint8_t none[8] = {};
    auto slice = [&](int pool, std::initializer_list<uint8_t*> l0, std::initializer_list<uint8_t*> l1) {
        ctx->curPic = &ctx->pictures[pool];
        ctx->curPic->pool = uint8_t(pool);
        ctx->picStructure = 3;
        ctx->sliceType = 1;
        ctx->numLists = 2;
        ctx->numRefIdxActive[0] = int(l0.size());
        ctx->numRefIdxActive[1] = int(l1.size());
        int i = 0;
        for (uint8_t* p : l0) {
            ctx->refList[0][i].luma = p;
            ctx->refList[0][i].poc = 2 * i;
            ++i;
        }
        i = 0;
        for (uint8_t* p : l1)
            ctx->refList[1][i++].luma = p;
        H264DEC_InitBitReaderAt(&ctx->bs, none, sizeof(none));  // no list modification
        ASSERT_EQ(H264DEC_ModifyRefLists(ctx.get()), 1);
    };
    ctx->directSpatial = 0;
    slice(5, {A, B}, {C, D});
    ctx->refList[1][0].pool = 5;
    ctx->refList[1][0].refMark = 3;
    ctx->refList[1][0].poc = 20;
    // The current slice: list 1 entry 0 is the co-located picture (pool 5).
    ctx->pictures[6].pool = 6;
    ctx->curPic = &ctx->pictures[6];
    ctx->numRefIdxActive[0] = 3;
    ctx->refList[0][0].luma = C;
    ctx->refList[0][1].luma = A;
    ctx->refList[0][2].luma = D;
    ctx->numRefIdxActive[1] = 1;
    H264DEC_InitBitReaderAt(&ctx->bs, none, sizeof(none));
    ASSERT_EQ(H264DEC_ModifyRefLists(ctx.get()), 1);
    EXPECT_EQ(ctx->colocMap[0][0][0], 1);  // A
    EXPECT_EQ(ctx->colocMap[0][0][1], 0);  // B is not in our list
    EXPECT_EQ(ctx->colocMap[0][1][0], 0);  // C
    EXPECT_EQ(ctx->colocMap[0][1][1], 2);  // D
}
