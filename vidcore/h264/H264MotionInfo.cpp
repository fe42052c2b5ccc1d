#include "h264/H264Motion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "h264/H264DecContext.h"
#include "h264/H264SliceData.h"

namespace {

inline int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

inline void CopyMv(int16_t* out, const int16_t* in)
{
    out[0] = in[0];
    out[1] = in[1];
}

// Clause 8.4.1.3.1 with the current reference given apart from the cache.
void Predict(int cur, const int8_t* ref, const int16_t* mv, int16_t* out, uint32_t avail, int width)
{
    const int cOff = (avail & kH264AvailC) ? -8 + width : -9;
    const int refA = ref[-1], refB = ref[-8], refC = ref[cOff];
    const int16_t* mvA = mv - 2;
    const int16_t* mvB = mv - 16;
    const int16_t* mvC = mv + 2 * cOff;
    const int matches = (refA == cur) + (refB == cur) + (refC == cur);
    if (matches == 1) {
        CopyMv(out, refA == cur ? mvA : refB == cur ? mvB : mvC);
        return;
    }
    // Only the left neighbour exists: B and C stand in for it.
    if (avail == kH264AvailA) {
        CopyMv(out, mvA);
        return;
    }
    out[0] = int16_t(Median(mvA[0], mvB[0], mvC[0]));
    out[1] = int16_t(Median(mvA[1], mvB[1], mvC[1]));
}

inline int BlockIndex(int x, int y) { return 4 * (2 * (y >> 1) + (x >> 1)) + 2 * (y & 1) + (x & 1); }

__attribute__((always_inline)) inline void FillBlocks(int8_t* ref, int16_t* mv, int x0, int y0, int w, int h, int r,
                                                       const int16_t* v)
{
    // The values in registers first: the byte stores may alias v.
    uint32_t pair;
    std::memcpy(&pair, v, 4);
    const uint32_t refs = uint32_t(uint8_t(r)) * 0x01010101u;
    const uint64_t pairs = pair | uint64_t(pair) << 32;
    // An 8x8 quarter (direct prediction under 8x8 inference): two rows of
    // two, each one store of references and one of vectors.
    if (w == 2 && h == 2) {
        const int i = H264CacheIndex(x0, y0);
        std::memcpy(ref + i, &refs, 2);
        std::memcpy(ref + i + 8, &refs, 2);
        std::memcpy(mv + 2 * i, &pairs, 8);
        std::memcpy(mv + 2 * (i + 8), &pairs, 8);
        return;
    }
#pragma GCC unroll 4
    for (int y = y0; y < y0 + h; ++y) {
        const int i = H264CacheIndex(x0, y);
        if (w == 4) {
            std::memcpy(ref + i, &refs, 4);
            std::memcpy(mv + 2 * i, &pairs, 8);
            std::memcpy(mv + 2 * i + 4, &pairs, 8);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            ref[i + x] = int8_t(r);
            std::memcpy(mv + 2 * (i + x), &pair, 4);
        }
    }
}

inline int MinPositive(int a, int b) { return (a >= 0 && b >= 0) ? std::min(a, b) : std::max(a, b); }

// What a direct block needs of its co-located block.
struct ColBlock {
    int ref;     // index in the list it used, -1 for intra
    int list;    // 0 or 1
    int set;     // list set of its slice
    int mvx, mvy;
};

struct DirectSetup {
    const H264DEC_PICTURE* col;
    int colAddr;
    bool inference;
    int mode;       // kH264ColSame, kH264ColFrameToField or kH264ColFieldToFrame
    int oddRow;     // field-to-frame: the frame macroblock row is odd
    int mbWidth;
};

ColBlock ColocatedBlock(const DirectSetup& d, int x, int y)
{
    if (d.inference) {
        x = x < 2 ? 0 : 3;
        y = y < 2 ? 0 : 3;
    }
    // Clause 8.4.1.2.1: a field macroblock over a frame takes the frame
    // macroblock of its upper or lower half at twice the block row; a frame
    // macroblock over a field takes half a field macroblock.
    int addr = d.colAddr, row = y;
    if (d.mode == kH264ColFrameToField) {
        addr += (y >> 1) * d.mbWidth;
        row = (2 * y) & 3;
    } else if (d.mode == kH264ColFieldToFrame) {
        row = 2 * d.oddRow + (y >> 1);
    }
    ColBlock c;
    c.set = (d.col->shapes[addr] >> kH264ColSetShift) & (kH264ColocSets - 1);
    int r = d.col->refBytes[4 * addr + 2 * (row >> 1) + (x >> 1)];
    c.list = r >= kH264ColList1 ? 1 : 0;
    c.ref = r >= kH264ColList1 ? r - kH264ColList1 : r;
    const int16_t* v = d.col->vectors + 32 * addr + 2 * (4 * row + x);
    c.mvx = v[0];
    c.mvy = v[1];
    if (c.ref < 0)
        c.mvx = c.mvy = 0;
    return c;
}

// Spatial direct: references and predictors of the macroblock (clause
// 8.4.1.2.2), the same for every direct block of it.
struct SpatialPred {
    int ref[2];
    int16_t mv[2][2];
    bool zero;  // neither list had a neighbour reference
};

SpatialPred SpatialPredict(const int8_t* ref, const int16_t* mv, uint32_t mbAvail)
{
    SpatialPred p{};
    for (int l = 0; l < 2; ++l) {
        const int8_t* r = ref + l * kH264CacheList;
        int refC = (mbAvail & kH264AvailC) ? r[-8 + 4] : r[-9];
        p.ref[l] = MinPositive(r[-1], MinPositive(r[-8], refC));
    }
    if (p.ref[0] < 0 && p.ref[1] < 0) {
        p.ref[0] = p.ref[1] = 0;
        p.zero = true;
        return p;
    }
    for (int l = 0; l < 2; ++l)
        if (p.ref[l] >= 0)
            Predict(p.ref[l], ref + l * kH264CacheList, mv + 2 * l * kH264CacheList, p.mv[l], mbAvail, 4);
    return p;
}

// One block at (x, y), written over `n` x `n` blocks from there.
void SpatialBlock(const DirectSetup& d, const SpatialPred& p, int8_t* ref, int16_t* mv, int x, int y, int n)
{
    ColBlock c = ColocatedBlock(d, x, y);
    const bool colZero = !d.col->longTermMark && c.ref == 0 && c.mvx >= -1 && c.mvx <= 1 && c.mvy >= -1 &&
                         c.mvy <= 1;
    static const int16_t kZero[2] = {0, 0};
    for (int l = 0; l < 2; ++l) {
        const int16_t* v = kZero;
        if (!p.zero && p.ref[l] >= 0 && !(p.ref[l] == 0 && colZero))
            v = p.mv[l];
        FillBlocks(ref + l * kH264CacheList, mv + 2 * l * kH264CacheList, x, y, n, n, p.ref[l], v);
    }
}

// Temporal direct (clause 8.4.1.2.3) of one block.
void TemporalBlock(H264DEC_CONTEXT* ctx, const DirectSetup& d, int8_t* ref, int16_t* mv, int x, int y, int n)
{
    ColBlock c = ColocatedBlock(d, x, y);
    if (d.mode == kH264ColFrameToField)
        c.mvy /= 2;
    else if (d.mode == kH264ColFieldToFrame)
        c.mvy *= 2;
    int ref0 = 0;
    if (c.ref >= 0)
        ref0 = ctx->colocMap[c.set][c.list][c.ref & (kH264ListEntries - 1)];
    int16_t v0[2], v1[2];
    const int32_t f = ctx->distScale[ref0];
    if (f == kH264DirectUnscaled || ctx->refList[0][ref0].longTermMark) {
        v0[0] = int16_t(c.mvx);
        v0[1] = int16_t(c.mvy);
        v1[0] = v1[1] = 0;
    } else {
        v0[0] = int16_t((f * c.mvx + 128) >> 8);
        v0[1] = int16_t((f * c.mvy + 128) >> 8);
        v1[0] = int16_t(v0[0] - c.mvx);
        v1[1] = int16_t(v0[1] - c.mvy);
    }
    FillBlocks(ref, mv, x, y, n, n, ref0, v0);
    FillBlocks(ref + kH264CacheList, mv + 2 * kH264CacheList, x, y, n, n, 0, v1);
}

DirectSetup MakeSetup(H264DEC_CONTEXT* ctx, int colAddr)
{
    DirectSetup d;
    d.col = &ctx->refList[1][0];
    d.colAddr = colAddr & (kH264ColOddRow - 1);
    d.oddRow = (colAddr & kH264ColOddRow) ? 1 : 0;
    d.inference = ctx->curSps && ctx->curSps->direct_8x8_inference_flag;
    d.mode = H264DEC_ColocatedMode(ctx, nullptr);
    d.mbWidth = ctx->mbWidth;
    return d;
}

// Spatial direct of a whole macroblock under 8x8 inference over a
// co-located macroblock of the same structure: each quadrant's corner record
// decides only whether a list on reference 0 keeps its predictor, and the
// records are read only when a list is on reference 0.
void SpatialMacroblock8x8(const DirectSetup& d, const SpatialPred& p, int8_t* ref, int16_t* mv)
{
    unsigned still = 0;  // bit q: quadrant q's co-located block is still on reference 0
    if (!p.zero && (p.ref[0] == 0 || p.ref[1] == 0) && !d.col->longTermMark) {
        uint32_t refs;
        std::memcpy(&refs, d.col->refBytes + 4 * d.colAddr, 4);
        const int16_t* v = d.col->vectors + 32 * d.colAddr;
        // Reference 0 of list 0 or 1 (0 or kH264ColList1, not intra's -1)
        // and a vector of at most one in each component; the corner blocks
        // 0, 3, 12 and 15.
        auto at = [&](int q, int b) {
            const unsigned onZero = ((refs >> (8 * q)) & (0xFF & ~unsigned(kH264ColList1))) == 0;
            const unsigned small = (unsigned(v[2 * b] + 1) <= 2) & (unsigned(v[2 * b + 1] + 1) <= 2);
            return (onZero & small) << q;
        };
        still = at(0, 0) | at(1, 3) | at(2, 12) | at(3, 15);
    }
    for (int l = 0; l < 2; ++l) {
        int8_t* r = ref + l * kH264CacheList;
        int16_t* m = mv + 2 * l * kH264CacheList;
        uint32_t pair = 0;
        if (!p.zero && p.ref[l] >= 0)
            std::memcpy(&pair, p.mv[l], 4);
        const uint64_t pairs = pair | uint64_t(pair) << 32;
        // Still quarters drop the predictor of a list on reference 0 only.
        const unsigned zero = p.ref[l] == 0 ? still : 0;
        uint64_t quarter[4];
        for (int q = 0; q < 4; ++q)
            quarter[q] = (zero >> q) & 1 ? 0 : pairs;
        const uint32_t refs = uint32_t(uint8_t(p.ref[l])) * 0x01010101u;
        for (int y = 0; y < 4; ++y) {
            const int i = H264CacheIndex(0, y);
            std::memcpy(r + i, &refs, 4);
            std::memcpy(m + 2 * i, &quarter[2 * (y >> 1)], 8);
            std::memcpy(m + 2 * i + 4, &quarter[2 * (y >> 1) + 1], 8);
        }
    }
}

void DirectBlocks(H264DEC_CONTEXT* ctx, const DirectSetup& d, int8_t* ref, int16_t* mv, uint32_t mbAvail, int x0,
                  int y0, int size)
{
    // With direct_8x8_inference every block of an 8x8 quadrant takes the
    // quadrant's corner block, so each quadrant is derived once.
    const int n = d.inference && !(size & 1) && !(x0 & 1) && !(y0 & 1) ? 2 : 1;
    if (ctx->directSpatial) {
        SpatialPred p = SpatialPredict(ref, mv, mbAvail);
        if (size == 4 && n == 2 && d.mode == kH264ColSame) {
            SpatialMacroblock8x8(d, p, ref, mv);
            return;
        }
        for (int y = y0; y < y0 + size; y += n)
            for (int x = x0; x < x0 + size; x += n)
                SpatialBlock(d, p, ref, mv, x, y, n);
    } else {
        for (int y = y0; y < y0 + size; y += n)
            for (int x = x0; x < x0 + size; x += n)
                TemporalBlock(ctx, d, ref, mv, x, y, n);
    }
}

}  // namespace

uint32_t H264DEC_SubMbTypeWord(int subMbType, int bSlice)
{
    // Tables 7-17 and 7-18: shape in the low bits, lists used, split marks.
    static const uint16_t kP[4] = {0x1000, 0x3001, 0x3002, 0x3003};
    static const uint16_t kB[13] = {0x0800, 0x1000, 0x4000, 0x5000, 0x3001, 0x3002, 0xC001,
                                    0xC002, 0xF001, 0xF002, 0x3003, 0xC003, 0xF003};
    if (subMbType < 0 || subMbType > (bSlice ? 12 : 3))
        return 0xFFFFFFFFu;
    return bSlice ? kB[subMbType] : kP[subMbType];
}

uint32_t H264DEC_BlockAvailability(uint32_t mbAvail, int x, int y, int w)
{
    uint32_t a = 0;
    if (x > 0 || (mbAvail & kH264AvailA))
        a |= kH264AvailA;
    if (y > 0 || (mbAvail & kH264AvailB))
        a |= kH264AvailB;
    bool d = x > 0 && y > 0 ? true : x > 0 ? (mbAvail & kH264AvailB) != 0
                                     : y > 0 ? (mbAvail & kH264AvailA) != 0
                                             : (mbAvail & kH264AvailD) != 0;
    if (d)
        a |= kH264AvailD;
    const int cx = x + w, cy = y - 1;
    bool c;
    if (cy < 0)
        c = cx < 4 ? (mbAvail & kH264AvailB) != 0 : (mbAvail & kH264AvailC) != 0;
    else
        c = cx < 4 && BlockIndex(cx, cy) < BlockIndex(x, y);
    if (c)
        a |= kH264AvailC;
    return a;
}

void H264DEC_PredictMv(const int8_t* ref, const int16_t* mv, int16_t* out, uint32_t avail, int width)
{
    Predict(ref[0], ref, mv, out, avail, width);
}

void H264DEC_PredictMv16x8(const int8_t* ref, const int16_t* mv, int16_t* out, uint32_t mbAvail, int part)
{
    const int at = part ? H264CacheIndex(0, 2) : 0;
    const int cur = ref[at];
    const int side = part ? -1 : -8;  // lower partition: A; upper: B
    if (ref[at + side] == cur) {
        CopyMv(out, mv + 2 * (at + side));
        return;
    }
    Predict(cur, ref + at, mv + 2 * at, out, H264DEC_BlockAvailability(mbAvail, 0, part ? 2 : 0, 4), 4);
}

void H264DEC_PredictMv8x16(const int8_t* ref, const int16_t* mv, int16_t* out, uint32_t mbAvail, int part)
{
    const int at = part ? 2 : 0;
    const int cur = ref[at];
    const uint32_t avail = H264DEC_BlockAvailability(mbAvail, at, 0, 2);
    // Left partition: A; right partition: C, or D in its place.
    const int side = part ? ((avail & kH264AvailC) ? -8 + 2 : -9) : -1;
    if (ref[at + side] == cur) {
        CopyMv(out, mv + 2 * (at + side));
        return;
    }
    Predict(cur, ref + at, mv + 2 * at, out, avail, 2);
}

void H264DEC_PSkipMv(int8_t* ref, int16_t* mv, uint32_t mbAvail)
{
    // Each neighbour's vector as one word, the zero rules tested together.
    uint32_t a, b;
    std::memcpy(&a, mv - 2, 4);
    std::memcpy(&b, mv - 16, 4);
    const int refA = ref[-1], refB = ref[-8];
    const bool zero = (mbAvail & (kH264AvailA | kH264AvailB)) != (kH264AvailA | kH264AvailB) ||
                      ((uint32_t(refA & 0xFF) | a) == 0) | ((uint32_t(refB & 0xFF) | b) == 0);
    uint32_t v = 0;
    if (!zero) {
        // A and B are present: the one neighbour using picture 0, or the median.
        const int cOff = (mbAvail & kH264AvailC) ? -8 + 4 : -9;
        uint32_t c;
        std::memcpy(&c, mv + 2 * cOff, 4);
        const int refC = ref[cOff];
        if ((refA == 0) + (refB == 0) + (refC == 0) == 1) {
            v = refA == 0 ? a : refB == 0 ? b : c;
        } else {
            const int x = Median(int16_t(a), int16_t(b), int16_t(c));
            const int y = Median(int16_t(a >> 16), int16_t(b >> 16), int16_t(c >> 16));
            v = uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
        }
    }
    // All sixteen blocks: reference 0 and the vector.
    const uint64_t pairs = v | uint64_t(v) << 32;
    const uint32_t refs = 0;
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y) {
        const int i = H264CacheIndex(0, y);
        std::memcpy(ref + i, &refs, 4);
        std::memcpy(mv + 2 * i, &pairs, 8);
        std::memcpy(mv + 2 * i + 4, &pairs, 8);
    }
}

void H264DEC_StoreColocatedMotion(const H264DEC_MOTION_CACHE* cache, uint32_t typeWord, int set, uint8_t* shape,
                                  int8_t* refBytes, int16_t* vectors)
{
    *shape = uint8_t((typeWord & kH264MbShapeMask) | uint32_t(set & (kH264ColocSets - 1)) << kH264ColSetShift);
    if (typeWord & kH264MbIntraMask) {
        std::memset(refBytes, 0xFF, 4);
        std::memset(vectors, 0, 64);
        return;
    }
    for (int q = 0; q < 4; ++q) {
        const int qx = 2 * (q & 1), qy = 2 * (q >> 1);
        const int at = H264CacheIndex(qx, qy);
        int list = 0;
        int r = cache->RefOrigin(0)[at];
        if (r < 0) {
            r = cache->RefOrigin(1)[at];
            list = 1;
        }
        refBytes[q] = int8_t(r < 0 ? -1 : list ? kH264ColList1 + r : r);
        // Two rows of two vectors, eight bytes each.
        int16_t* out = vectors + 2 * (4 * qy + qx);
        if (r < 0) {
            std::memset(out, 0, 8);
            std::memset(out + 8, 0, 8);
        } else {
            const int16_t* mv = cache->MvOrigin(list);
            std::memcpy(out, mv + 2 * H264CacheIndex(qx, qy), 8);
            std::memcpy(out + 8, mv + 2 * H264CacheIndex(qx, qy + 1), 8);
        }
    }
}

int H264DEC_ColocatedMode(const H264DEC_CONTEXT* ctx, int* parity)
{
    const H264DEC_PICTURE& col = ctx->refList[1][0];
    const int coded = ctx->pictures[col.pool % kH264PictureRecords].structure;
    if (parity)
        *parity = col.structure == 2 ? 1 : 0;
    if (ctx->fieldPic)
        return coded == 3 ? kH264ColFrameToField : kH264ColSame;
    if (coded != 1 && coded != 2)
        return kH264ColSame;
    // A frame over a field pair: the field nearer in order.
    if (parity) {
        const int64_t top = std::llabs(int64_t(col.fieldPoc[0]) - ctx->curPoc);
        const int64_t bottom = std::llabs(int64_t(col.fieldPoc[1]) - ctx->curPoc);
        *parity = top < bottom ? 0 : 1;
    }
    return kH264ColFieldToFrame;
}

int H264DEC_ColocatedAddress(const H264DEC_CONTEXT* ctx, int mbX, int mbY)
{
    const int mw = ctx->mbWidth;
    int parity = 0;
    switch (H264DEC_ColocatedMode(ctx, &parity)) {
    case kH264ColFrameToField:
        return 2 * mw * mbY + mbX;  // the frame macroblock of the upper half
    case kH264ColFieldToFrame:
        return 2 * mw * (mbY >> 1) + mbX + parity * mw + ((mbY & 1) ? kH264ColOddRow : 0);
    default:
        return (mw << (ctx->fieldPic ? 1 : 0)) * mbY + mbX + (ctx->fieldPic && parity ? mw : 0);
    }
}

int H264DEC_DirectMacroblock(H264DEC_CONTEXT* ctx, int8_t* ref, int16_t* mv, int colAddr, uint32_t mbAvail)
{
    DirectSetup d = MakeSetup(ctx, colAddr);
    DirectBlocks(ctx, d, ref, mv, mbAvail, 0, 0, 4);
    // Quarters over different co-located macroblocks move apart.
    if (d.mode != kH264ColSame)
        return 3;
    int s = d.col->shapes[d.colAddr] & kH264MbShapeMask;
    if (s > 4)
        s = 4;
    if (s == 4 && d.inference)
        s = 3;
    return s;
}

int H264DEC_DirectQuarter(H264DEC_CONTEXT* ctx, int8_t* ref, int16_t* mv, int colAddr, uint32_t mbAvail,
                          int quarter)
{
    DirectSetup d = MakeSetup(ctx, colAddr);
    DirectBlocks(ctx, d, ref, mv, mbAvail, 2 * (quarter & 1), 2 * (quarter >> 1), 2);
    return (d.col->shapes[d.colAddr] & kH264MbShapeMask) >= 4 && !d.inference ? 1 : 0;
}

namespace {

bool IntraRecord(const uint8_t* info)
{
    uint16_t type;
    std::memcpy(&type, info + kH264MbInfoType, 2);
    return (type & kH264MbIntraMask) != 0;
}

// A record of no motion: references -1 and vectors zero in both lists, the
// stand-in for a neighbour that is absent or intra coded.
struct NoMotionRecord {
    alignas(8) uint8_t bytes[kH264MbInfoSize];
    NoMotionRecord()
    {
        std::memset(bytes, 0, sizeof(bytes));
        std::memset(bytes + kH264MbInfoRef0, 0xFF, 4);
        std::memset(bytes + kH264MbInfoRef1, 0xFF, 4);
    }
};
const NoMotionRecord kNoMotion;

// The neighbouring record when it is available and inter coded, else the
// record of no motion, so that its rows are copied without a test.
const uint8_t* MotionRecord(const uint8_t* info, uint32_t mbAvail, uint32_t flag)
{
    return (mbAvail & flag) && !IntraRecord(info) ? info : kNoMotion.bytes;
}

// Count blocks of a record's bottom row from column into the cache at ref and mv.
template <int Count>
inline void TakeFromRecord(int8_t* ref, int16_t* mv, const uint8_t* info, int l, int column)
{
    std::memcpy(ref, info + (l ? kH264MbInfoRef1 : kH264MbInfoRef0) + column, Count);
    std::memcpy(mv, info + (l ? kH264MbInfoMv1 : kH264MbInfoMv0) + 4 * column, 4 * Count);
}

}  // namespace

namespace {

template <int Lists>
__attribute__((always_inline)) inline void LoadNeighboursOf(H264DEC_MOTION_CACHE* cache, uint32_t mbAvail,
                                                            const uint8_t* left, const uint8_t* above,
                                                            const uint8_t* aboveRight, const uint8_t* aboveLeft)
{
    // Each record is tested once; the rows then go over as whole copies.
    const bool leftInter = (mbAvail & kH264AvailA) && !IntraRecord(left);
    above = MotionRecord(above, mbAvail, kH264AvailB);
    aboveRight = MotionRecord(aboveRight, mbAvail, kH264AvailC);
    aboveLeft = MotionRecord(aboveLeft, mbAvail, kH264AvailD);
    for (int l = 0; l < Lists; ++l) {
        int8_t* ref = cache->RefOrigin(l);
        int16_t* mv = cache->MvOrigin(l);
        // The compiler keeps these loops rolled unless told.
        if (leftInter) {
#pragma GCC unroll 4
            for (int y = 0; y < 4; ++y) {
                const int at = H264CacheIndex(-1, y), from = H264CacheIndex(3, y);
                ref[at] = ref[from];
                std::memcpy(mv + 2 * at, mv + 2 * from, 4);
            }
        } else {
#pragma GCC unroll 4
            for (int y = 0; y < 4; ++y) {
                const int at = H264CacheIndex(-1, y);
                ref[at] = -1;
                std::memset(mv + 2 * at, 0, 4);
            }
        }
        const int row = H264CacheIndex(0, -1);
        TakeFromRecord<4>(ref + row, mv + 2 * row, above, l, 0);
        TakeFromRecord<1>(ref + row + 4, mv + 2 * (row + 4), aboveRight, l, 0);
        TakeFromRecord<1>(ref + row - 1, mv + 2 * (row - 1), aboveLeft, l, 3);
    }
}

// The list count fixed at compile time: P slices have one.
__attribute__((always_inline)) inline void LoadNeighbours(H264DEC_MOTION_CACHE* cache, int lists, uint32_t mbAvail,
                                                          const uint8_t* left, const uint8_t* above,
                                                          const uint8_t* aboveRight, const uint8_t* aboveLeft)
{
    if (lists == 1)
        LoadNeighboursOf<1>(cache, mbAvail, left, above, aboveRight, aboveLeft);
    else if (lists >= 2)
        LoadNeighboursOf<2>(cache, mbAvail, left, above, aboveRight, aboveLeft);
}

}  // namespace

void H264DEC_LoadMotionNeighbours(H264DEC_MOTION_CACHE* cache, int lists, uint32_t mbAvail, const uint8_t* left,
                                  const uint8_t* above, const uint8_t* aboveRight, const uint8_t* aboveLeft)
{
    LoadNeighbours(cache, lists, mbAvail, left, above, aboveRight, aboveLeft);
}

// Here beside the cache filler, so that it is inlined into the macroblock's call.
void H264DEC_LoadMotionNeighbours(H264DEC_CONTEXT* ctx, int avail, int)
{
    const H264DEC_MB_INFO* cur = reinterpret_cast<const H264DEC_MB_INFO*>(ctx->curMb);
    const H264DEC_MB_INFO* up = ctx->aboveMb;
    auto bytes = [](const H264DEC_MB_INFO* m) { return reinterpret_cast<const uint8_t*>(m); };
    LoadNeighbours(&ctx->motionCache, ctx->numLists, uint32_t(avail),
                   (avail & kH264AvailA) ? bytes(cur - 1) : nullptr,
                   (avail & kH264AvailB) ? bytes(up) : nullptr,
                   (avail & kH264AvailC) ? bytes(up + 1) : nullptr,
                   (avail & kH264AvailD) ? bytes(up - 1) : nullptr);
}

void H264DEC_MotionTail(const H264DEC_MOTION_CACHE* cache, uint8_t* mbInfo)
{
    for (int l = 0; l < 2; ++l) {
        const int8_t* ref = cache->RefOrigin(l) + H264CacheIndex(0, 3);
        const int16_t* mv = cache->MvOrigin(l) + 2 * H264CacheIndex(0, 3);
        std::memcpy(mbInfo + (l ? kH264MbInfoRef1 : kH264MbInfoRef0), ref, 4);
        std::memcpy(mbInfo + (l ? kH264MbInfoMv1 : kH264MbInfoMv0), mv, 16);
    }
}
