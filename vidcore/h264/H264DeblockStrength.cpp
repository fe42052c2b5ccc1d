// Boundary strengths of one macroblock (clause 8.7.2.1, frame and field
// pictures, no MBAFF).
#include <algorithm>
#include <cstring>

#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"
#include "h264/H264Dsp.h"
#include "h264/H264Tables.h"

namespace {

using h264deblock::IsIntra;
using h264deblock::kAllFour;
using h264deblock::kAllThree;
using h264deblock::MbQp;
using h264deblock::Word16;

// Picture identity of a block's reference, null when the list is unused.
inline const uint8_t* Identity(const uint8_t* const* table, int list, int8_t ref)
{
    // The mask keeps the index within one list's section of the table, and list 1 follows list 0
    // at kH264ListEntries. A negative index stands for an unused list.
    return ref < 0 ? nullptr : table[list * kH264ListEntries + (ref & (kH264ListEntries - 1))];
}

inline bool VectorsDiffer(const int16_t* a, const int16_t* b, uint32_t limit)
{
    // The limit packs the horizontal bound in the low 16 bits and the vertical one in the high 16.
    // The test is strict, so with a bound of 3 a difference of 3 passes as equal and 4 does not.
    const int dx = a[0] - b[0], dy = a[1] - b[1];
    return (dx < 0 ? -dx : dx) > int(limit & 0xFFFF) || (dy < 0 ? -dy : dy) > int(limit >> 16);
}

// Motion strength of one pair of blocks p and q; refs at list 0 and list 1
// (40 bytes apart), vectors likewise (80 values apart).
inline int PairStrength(const int8_t* rp, const int16_t* vp, const uint8_t* const* tp, const int8_t* rq,
                        const int16_t* vq, const uint8_t* const* tq, int lists, uint32_t limit)
{
    if (lists == 1) {
        // One list: different pictures (or one block without a reference) give 1.
        const uint8_t* p0 = Identity(tp, 0, rp[0]);
        // The comparison covers missing references too: null against a picture differs and gives
        // 1, while null against null goes on and ends at 0.
        if (p0 != Identity(tq, 0, rq[0]))
            return 1;
        return p0 && VectorsDiffer(vp, vq, limit) ? 1 : 0;
    }
    // Pictures are compared by pointer and not by index, as the same picture can stand at several
    // indices or in both lists.
    const uint8_t* p0 = Identity(tp, 0, rp[0]);
    const uint8_t* p1 = lists > 1 ? Identity(tp, 1, rp[40]) : nullptr;
    const uint8_t* q0 = Identity(tq, 0, rq[0]);
    const uint8_t* q1 = lists > 1 ? Identity(tq, 1, rq[40]) : nullptr;
    const int16_t* mp0 = vp;
    const int16_t* mp1 = vp + 80;
    const int16_t* mq0 = vq;
    const int16_t* mq1 = vq + 80;
    const int np = (p0 != nullptr) + (p1 != nullptr);
    const int nq = (q0 != nullptr) + (q1 != nullptr);
    // Blocks predicted from different numbers of pictures always count as different, so the
    // vectors need no look.
    if (np != nq)
        return 1;
    if (np == 0)
        return 0;
    if (np == 1) {
        // The single reference may sit in list 0 on one side and in list 1 on the other. When p
        // uses list 0 and q uses list 1 for the same picture, mp0 is compared with mq1.
        const uint8_t* pp = p0 ? p0 : p1;
        const uint8_t* qq = q0 ? q0 : q1;
        if (pp != qq)
            return 1;
        return VectorsDiffer(p0 ? mp0 : mp1, q0 ? mq0 : mq1, limit) ? 1 : 0;
    }
    // The two pictures are compared as a set, so the same pair listed in the opposite order still
    // matches.
    const bool straight = p0 == q0 && p1 == q1;
    const bool crossed = p0 == q1 && p1 == q0;
    if (!straight && !crossed)
        return 1;
    // With two different pictures only one of the pairings can hold, and it tells which vectors
    // belong together.
    if (p0 != p1) {
        if (straight)
            return (VectorsDiffer(mp0, mq0, limit) || VectorsDiffer(mp1, mq1, limit)) ? 1 : 0;
        return (VectorsDiffer(mp0, mq1, limit) || VectorsDiffer(mp1, mq0, limit)) ? 1 : 0;
    }
    // Both blocks use one picture twice: 1 only when both pairings fail.
    const bool s = VectorsDiffer(mp0, mq0, limit) || VectorsDiffer(mp1, mq1, limit);
    // Crossing the vectors is a legitimate match here, as both lists lead to the same picture.
    // Blocks with their two vectors exchanged therefore get 0.
    const bool c = VectorsDiffer(mp0, mq1, limit) || VectorsDiffer(mp1, mq0, limit);
    return (s && c) ? 1 : 0;
}

// Four segments; `along` is the cache step between segments, `across` the
// step from a block to its neighbour over the edge.
template <int along, int across>
void EdgeStrength(const int8_t* ref, const int16_t* mv, uint8_t* out, int lists, uint32_t limit,
                  const uint8_t* const* curTable, const uint8_t* const* nbrTable)
{
    if (lists == 1) {
        // As PairStrength with one list, without a branch per segment.
        const int lx = int(limit & 0xFFFF), ly = int(limit >> 16);
        // ref points at the first block on the q side. The p block lies `across` cells earlier,
        // and vector offsets are doubled because each vector is two values.
        for (int s = 0; s < 4; ++s) {
            const int8_t* rq = ref + s * along;
            const int16_t* vq = mv + 2 * s * along;
            const int8_t* rp = rq - across;
            const int16_t* vp = vq - 2 * across;
            const uint8_t* p0 = Identity(nbrTable, 0, rp[0]);
            const uint8_t* q0 = Identity(curTable, 0, rq[0]);
            // |d| > l as one unsigned comparison each.
            const uint32_t dx = uint32_t(vp[0] - vq[0] + lx), dy = uint32_t(vp[1] - vq[1] + ly);
            // Adding the limit shifts the allowed range to 0..2l, and anything below it wraps to a
            // huge value. With l = 3, a difference of -4 becomes 0xFFFFFFFF > 6, while -3 becomes
            // 0 and 3 becomes 6, which both pass.
            const bool moved = (dx > uint32_t(2 * lx)) | (dy > uint32_t(2 * ly));
            // The bitwise operators evaluate both sides, so the vectors are read even for a block
            // without a reference; the null test only discards the outcome.
            out[s] = uint8_t((p0 != q0) | ((p0 != nullptr) & moved));
        }
        return;
    }
    for (int s = 0; s < 4; ++s) {
        const int8_t* rq = ref + s * along;
        const int16_t* vq = mv + 2 * s * along;
        out[s] = uint8_t(
            PairStrength(rq - across, vq - 2 * across, nbrTable, rq, vq, curTable, lists, limit));
    }
}

// Fast forms: a single reference per list and one slice, so reference indices
// stand for pictures.
inline int FastPair(const int8_t* rp, const int16_t* vp, const int8_t* rq, const int16_t* vq, int lists,
                    uint32_t limit)
{
    // With one list and one reference no index is compared, so this form relies on both blocks
    // having a reference.
    if (lists == 1)
        return VectorsDiffer(vp, vq, limit) ? 1 : 0;
    // With one picture per list, being used or not is all that distinguishes references. Crossed
    // pairings are left out because the selection requires the two lists to hold different
    // pictures.
    for (int l = 0; l < 2; ++l) {
        const bool up = rp[40 * l] >= 0, uq = rq[40 * l] >= 0;
        if (up != uq)
            return 1;
        if (up && VectorsDiffer(vp + 80 * l, vq + 80 * l, limit))
            return 1;
    }
    return 0;
}

void FastEdge(const int8_t* ref, const int16_t* mv, uint8_t* out, int lists, uint32_t limit, int along, int across)
{
    // Along 8 and across 1 walks down a vertical edge; along 1 and across 8 walks along a
    // horizontal one.
    for (int s = 0; s < 4; ++s) {
        const int8_t* rq = ref + s * along;
        const int16_t* vq = mv + 2 * s * along;
        out[s] = uint8_t(FastPair(rq - across, vq - 2 * across, rq, vq, lists, limit));
    }
}

const uint8_t* const* SliceTable(const H264DEC_CONTEXT* ctx, int slice)
{
    // A slice number outside the table reads the entry of slice 0, which keeps the index within
    // bounds.
    if (slice < 0 || slice >= kH264MaxSlices)
        slice = 0;
    return ctx->sliceRefs[slice];
}

// Local copy of the macroblock's motion and coded flags with the neighbours'
// edge blocks in column -1 and row -1, so every form reads one geometry
// whatever slice the neighbours belong to.
struct LocalCaches {
    // Rows are eight cells wide, so origin 9 is row 1, column 1, leaving index 8 for the left
    // neighbour and 1 for the upper one. List 1 begins 40 cells later, and its last block is 9 +
    // 40 + 27 = 76, within 80.
    static constexpr int kOrigin = 9;
    int8_t ref[80];
    int16_t mv[160];
    uint8_t nz[40];
    int8_t* Ref() { return ref + kOrigin; }
    int16_t* Mv() { return mv + 2 * kOrigin; }
    uint8_t* Nz() { return nz + kOrigin; }
};

// Coded flags of a macroblock's 4x4 block (row, column) for a block whose
// count is `count`: with the 8x8 transform its pattern bit decides.
inline uint8_t Coded(uint16_t type, uint16_t cbp, int row, int col, uint8_t count)
{
    // Each pattern bit covers an 8x8 block: row 2, column 3 gives bit 1 * 2 + 1 = 3. The count is
    // ignored in this case.
    if (type & 0x40)
        return uint8_t((cbp >> ((row >> 1) * 2 + (col >> 1))) & 1);
    return count ? 1 : 0;
}

bool SliceEdgeCut(const H264DEC_CONTEXT* ctx, const uint8_t* nbr, int curSlice)
{
    // All three conditions must hold before an edge is dropped; otherwise edges between slices are
    // filtered like others.
    return ctx->deblockIdc == 2 && ctx->notAtMb0 && Word16(nbr, kH264MbSlice) != curSlice;
}

// Since the comparison is strict, a vertical difference of 2 already counts in a field picture,
// whereas a frame picture needs 4.
uint32_t VectorLimit(const H264DEC_CONTEXT* ctx) { return 3u | (uint32_t(ctx->fieldPic ? 1 : 3) << 16); }

void KeepRightColumn(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, bool intra)
{
    // This store carries the current right column to the next macroblock, whose LoadLocal reads it
    // as the left neighbour. It must be overwritten only after the current left edge has been
    // derived.
    H264DEC_EDGE_SIDE& side = ctx->deblockLeftEdge;
    const int lists = ctx->numLists;
    for (int l = 0; l < 2; ++l) {
        if (intra || l >= lists || !src->refCache) {
            // Bytes of 0xFF read as -1, meaning no reference, so an intra macroblock or an unused
            // list leaves no stale entry from the macroblock before.
            std::memset(side.ref[l], 0xFF, sizeof(side.ref[l]));
            std::memset(side.mv[l], 0, sizeof(side.mv[l]));
            continue;
        }
        for (int r = 0; r < 4; ++r) {
            // Cell 8 * r + 3 is the rightmost block of row r, counted from the first block of the
            // macroblock.
            side.ref[l][r] = src->refCache[40 * l + 8 * r + 3];
            std::memcpy(side.mv[l][r], src->mvCache + 80 * l + 2 * (8 * r + 3), sizeof(side.mv[l][r]));
        }
    }
    // The counts are kept apart from the motion data, so they are stored for intra macroblocks as
    // well and become zero when there is no cache.
    if (!src->nzCache) {
        std::memset(side.nz, 0, sizeof(side.nz));
        return;
    }
    for (int r = 0; r < 4; ++r)
        side.nz[r] = src->nzCache[8 * r + 3];
}

void KeepQps(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, int mbX, int mbY)
{
    const int qp = MbQp(src->cur);
    ctx->edgeQp[0] = qp;
    // Without a neighbour the current value is repeated, so all three entries are always defined.
    // Entry 0 is the macroblock itself, 1 the left side and 2 the upper side.
    ctx->edgeQp[1] = mbX > 0 && src->left ? MbQp(src->left) : qp;
    ctx->edgeQp[2] = mbY > 0 && src->upper ? MbQp(src->upper) : qp;
}

enum EdgeState { kEdgeSkip, kEdgeIntra, kEdgeInter };

// What the left / top macroblock edge needs: nothing, the intra strength or
// the inter derivation.
EdgeState LeftEdgeState(const H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, int mbX, int curSlice)
{
    // The null test has to come before SliceEdgeCut, which reads the neighbour's slice number
    // through the pointer.
    if (mbX <= 0 || !src->left || SliceEdgeCut(ctx, src->left, curSlice))
        return kEdgeSkip;
    return IsIntra(Word16(src->left, kH264MbType)) ? kEdgeIntra : kEdgeInter;
}

EdgeState TopEdgeState(const H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, int mbY, int curSlice)
{
    // The same order applies here: position and pointer first, then the slice read from the upper
    // macroblock.
    if (mbY <= 0 || !src->upper || SliceEdgeCut(ctx, src->upper, curSlice))
        return kEdgeSkip;
    return IsIntra(Word16(src->upper, kH264MbType)) ? kEdgeIntra : kEdgeInter;
}

// 1 in each byte of v that is not zero.
inline uint32_t NonZeroBytes(uint32_t v) { return ((((v & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | v) >> 7) & 0x01010101u; }

// Coded flags of one row of four 4x4 blocks: with the 8x8 transform the
// pattern bits of the row's two 8x8 blocks, else the counts' non-zero bytes.
inline uint32_t CodedRow(uint16_t type, uint16_t cbp, int row, const uint8_t* counts)
{
    if (type & 0x40) {
        const int b = (row >> 1) * 2;
        // Each bit fills two cells, as an 8x8 block spans two columns. For row 3 and a pattern of
        // 8, b is 2 and only the second term is set, giving 0x01010000: columns 2 and 3 in
        // little-endian byte order.
        return ((cbp >> b) & 1) * 0x0101u | ((cbp >> (b + 1)) & 1) * 0x01010000u;
    }
    uint32_t v;
    std::memcpy(&v, counts, 4);
    return NonZeroBytes(v);
}

// Builds the local caches; the current macroblock's coded flags follow its
// transform size.
void LoadLocal(const H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, LocalCaches* lc, bool loadLeft,
               bool loadTop)
{
    // Vectors are read only where a list's cells were loaded below, so only
    // the references and coded flags start cleared.
    std::memset(lc->ref, 0xFF, sizeof(lc->ref));
    // Neighbour cells that are not loaded stay at zero and therefore read as uncoded.
    std::memset(lc->nz, 0, sizeof(lc->nz));
    // The local arrays have room for two lists, so the count is capped before it is used as a loop
    // bound.
    const int lists = ctx->numLists > 2 ? 2 : ctx->numLists;
    const uint16_t type = Word16(src->cur, kH264MbType);
    const uint16_t cbp = Word16(src->cur, kH264MbCbp);
    int8_t* ref = lc->Ref();
    int16_t* mv = lc->Mv();
    uint8_t* nz = lc->Nz();
    static const uint8_t kNoCounts[4] = {0, 0, 0, 0};
    // The macroblock's own rows: four references and four vectors a list.
    for (int r = 0; r < 4; ++r) {
        for (int l = 0; l < lists; ++l) {
            std::memcpy(ref + 40 * l + 8 * r, src->refCache + 40 * l + 8 * r, 4);
            // Sixteen bytes are four vectors of two 16-bit values. Cells beyond the fourth column
            // are not touched.
            std::memcpy(mv + 80 * l + 16 * r, src->mvCache + 80 * l + 16 * r, 16);
        }
        // Without a count cache a row of zeros takes its place, though the pattern bits still
        // decide under the 8x8 transform.
        const uint32_t row = CodedRow(type, cbp, r, src->nzCache ? src->nzCache + 8 * r : kNoCounts);
        std::memcpy(nz + 8 * r, &row, 4);
    }
    if (loadLeft) {
        // The left motion comes from the column stored by the previous KeepRightColumn call, while
        // type and pattern are read from the left macroblock's own record.
        const H264DEC_EDGE_SIDE& side = ctx->deblockLeftEdge;
        const uint16_t ltype = Word16(src->left, kH264MbType);
        const uint16_t lcbp = Word16(src->left, kH264MbCbp);
        for (int r = 0; r < 4; ++r) {
            // Column -1 of row r, one cell before the row's first block.
            const int i = 8 * r - 1;
            for (int l = 0; l < lists; ++l) {
                ref[40 * l + i] = side.ref[l][r];
                std::memcpy(mv + 80 * l + 2 * i, side.mv[l][r], 4);
            }
            nz[i] = Coded(ltype, lcbp, r, 3, side.nz[r]);
        }
    }
    if (loadTop) {
        const uint8_t* up = src->upper;
        const uint16_t utype = Word16(up, kH264MbType);
        const uint16_t ucbp = Word16(up, kH264MbCbp);
        const int upperSlice = Word16(up, kH264MbSlice);
        // The upper macroblock may belong to a slice with fewer lists than the current one. Its
        // count was recorded by H264DEC_SelectStrengthForms, and a slice number beyond the table
        // is treated as having one list.
        const int upperLists = upperSlice < kH264MaxSlices ? ctx->sliceLists[upperSlice] : 1;
        for (int l = 0; l < lists; ++l) {
            if (l < upperLists) {
                std::memcpy(ref + 40 * l - 8, up + (l ? kH264MbRefs1 : kH264MbRefs0), 4);
                std::memcpy(mv + 80 * l - 16, up + (l ? kH264MbVectors1 : kH264MbVectors0), 16);
            } else {
                // The references of this row keep their -1, so the list counts as unused. The
                // vectors are cleared because the struct is not initialised and some comparisons
                // read them regardless.
                std::memset(mv + 80 * l - 16, 0, 16);
            }
        }
        // Row 3 is the upper macroblock's bottom row, the one touching this edge, so its lower
        // pattern bits or bottom counts apply.
        const uint32_t row = CodedRow(utype, ucbp, 3, up + kH264MbBottomNz);
        std::memcpy(nz - 8, &row, 4);
    }
}

void MotionLeft(H264DEC_CONTEXT* ctx, LocalCaches* lc, uint8_t* out, int edge, uint32_t limit, int nbrSlice)
{
    const int lists = ctx->numLists;
    // Reference indices from another slice may name other pictures, so only the outer edge can
    // need a second table; both sides of an inner edge share the current one.
    if (edge == 0 && nbrSlice != ctx->sliceCounter)
        H264DEC_StrengthAcrossSlicesLeft(ctx, lc->Ref(), lc->Mv(), out, lists, limit, nbrSlice);
    else
        ctx->strengthMotion[0](ctx, lc->Ref() + edge, lc->Mv() + 2 * edge, out, lists, limit);
}

void MotionTop(H264DEC_CONTEXT* ctx, LocalCaches* lc, uint8_t* out, int edge, uint32_t limit, int nbrSlice)
{
    const int lists = ctx->numLists;
    if (edge == 0 && nbrSlice != ctx->sliceCounter)
        H264DEC_StrengthAcrossSlicesTop(ctx, lc->Ref(), lc->Mv(), out, lists, limit, nbrSlice);
    else
        ctx->strengthMotion[1](ctx, lc->Ref() + 8 * edge, lc->Mv() + 16 * edge, out, lists, limit);
}

void EnsureForms(H264DEC_CONTEXT* ctx)
{
    // The full forms serve as the fallback because they compare actual pictures and do not depend
    // on the fast conditions. If either pointer is missing, both are replaced so that they stay a
    // pair.
    if (!ctx->strengthMotion[0] || !ctx->strengthMotion[1]) {
        ctx->strengthMotion[0] = &H264DEC_StrengthFromMotionLeftFull;
        ctx->strengthMotion[1] = &H264DEC_StrengthFromMotionTopFull;
    }
}

// The two macroblock edges of an inter macroblock.
void OuterInterEdges(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths, int mbX,
                     int mbY, LocalCaches* lc)
{
    // Words 0 to 3 are the vertical edges from left to right and words 4 to 7 the horizontal ones
    // from top to bottom, one byte per segment. The top edge thus starts at byte 16.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(strengths);
    const int curSlice = ctx->sliceCounter;
    const uint32_t limit = VectorLimit(ctx);
    const EdgeState left = LeftEdgeState(ctx, src, mbX, curSlice);
    const EdgeState top = TopEdgeState(ctx, src, mbY, curSlice);
    // Neighbour cells are loaded only for edges that need the inter derivation. A skipped edge
    // leaves its strength word as the caller passed it.
    LoadLocal(ctx, src, lc, left == kEdgeInter, top == kEdgeInter);
    if (left == kEdgeIntra) {
        strengths[0] = kAllFour;
    } else if (left == kEdgeInter) {
        // Motion writes all four bytes with 0 or 1, and the coefficient step then raises some to
        // 2. In the opposite order the motion result would erase the 2s.
        MotionLeft(ctx, lc, bytes, 0, limit, Word16(src->left, kH264MbSlice));
        H264_SLOT(StrengthFromCoeffsLeft)(bytes, lc->Nz());
    }
    if (top == kEdgeIntra) {
        // In field pictures a horizontal edge beside an intra macroblock gets 3 instead of 4,
        // while the vertical edge above keeps 4.
        strengths[4] = ctx->fieldPic ? kAllThree : kAllFour;
    } else if (top == kEdgeInter) {
        MotionTop(ctx, lc, bytes + 16, 0, limit, Word16(src->upper, kH264MbSlice));
        H264_SLOT(StrengthFromCoeffsTop)(bytes + 16, lc->Nz());
    }
}

}  // namespace

void H264DEC_StrengthFromMotionLeft_C(H264DEC_CONTEXT*, const int8_t* refCache, const int16_t* mvCache,
                                      uint8_t* out, int lists, uint32_t mvLimit)
{
    // The context is not used; it is a parameter so that the fast and the full forms fit the same
    // pointer.
    FastEdge(refCache, mvCache, out, lists, mvLimit, 8, 1);
}

void H264DEC_StrengthFromMotionTop_C(H264DEC_CONTEXT*, const int8_t* refCache, const int16_t* mvCache, uint8_t* out,
                                     int lists, uint32_t mvLimit)
{
    FastEdge(refCache, mvCache, out, lists, mvLimit, 1, 8);
}

void H264DEC_StrengthFromMotionLeftFull(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                        uint8_t* out, int lists, uint32_t mvLimit)
{
    const uint8_t* const* t = SliceTable(ctx, ctx->sliceCounter);
    // Both sides belong to the current slice, so one table serves p and q.
    EdgeStrength<8, 1>(refCache, mvCache, out, lists, mvLimit, t, t);
}

void H264DEC_StrengthFromMotionTopFull(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                       uint8_t* out, int lists, uint32_t mvLimit)
{
    const uint8_t* const* t = SliceTable(ctx, ctx->sliceCounter);
    EdgeStrength<1, 8>(refCache, mvCache, out, lists, mvLimit, t, t);
}

void H264DEC_StrengthAcrossSlicesLeft(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                      uint8_t* out, int lists, uint32_t mvLimit, int neighbourSlice)
{
    // The first table belongs to the current block and the second to the neighbour; each side's
    // indices must be looked up in its own slice.
    EdgeStrength<8, 1>(refCache, mvCache, out, lists, mvLimit, SliceTable(ctx, ctx->sliceCounter),
                       SliceTable(ctx, neighbourSlice));
}

void H264DEC_StrengthAcrossSlicesTop(H264DEC_CONTEXT* ctx, const int8_t* refCache, const int16_t* mvCache,
                                     uint8_t* out, int lists, uint32_t mvLimit, int neighbourSlice)
{
    EdgeStrength<1, 8>(refCache, mvCache, out, lists, mvLimit, SliceTable(ctx, ctx->sliceCounter),
                       SliceTable(ctx, neighbourSlice));
}

namespace {

// Strength 2 in each of the four bytes whose count byte in counts is not zero
// (the top edge's counts lie in a row, so they come as one word).
inline void RaiseWhereCoded(uint8_t* strengths, uint32_t counts)
{
    // High bit of each byte: the byte is not zero.
    const uint32_t coded = (((counts & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | counts) & 0x80808080u;
    // Multiplying by 0xFF widens each flag to a full byte. Counts of 0x00030000 give coded
    // 0x00800000 and mask 0x00FF0000, so only segment 2 is raised.
    const uint32_t mask = (coded >> 7) * 0xFFu;
    uint32_t s;
    std::memcpy(&s, strengths, 4);
    // Bytes outside the mask keep their motion strength, so this has to run after the motion step.
    s = (s & ~mask) | (mask & 0x02020202u);
    std::memcpy(strengths, &s, 4);
}

}  // namespace

void H264DEC_StrengthFromCoeffsLeft_C(uint8_t* strengths, const uint8_t* nzCache)
{
    // Coefficients on either side of the edge are enough: the block itself or the one in the
    // column before it.
    for (int r = 0; r < 4; ++r)
        if (nzCache[8 * r] || nzCache[8 * r - 1])
            strengths[r] = 2;
}

void H264DEC_StrengthFromCoeffsTop_C(uint8_t* strengths, const uint8_t* nzCache)
{
    uint32_t own, upper;
    std::memcpy(&own, nzCache, 4);
    std::memcpy(&upper, nzCache - 8, 4);
    // The OR of the two rows is non-zero in a byte exactly when one of the two blocks has
    // coefficients.
    RaiseWhereCoded(strengths, own | upper);
}

void H264DEC_StrengthFromCoeffsInner_C(uint8_t* strengths, const uint8_t* nzCache)
{
    // strengths points at word 1: vertical edges 1..3, then (after the top
    // edge word) horizontal edges 1..3.
    for (int e = 1; e < 4; ++e)
        for (int s = 0; s < 4; ++s) {
            // For e = 2 and s = 3 the index is 7, which is byte 11 of the whole strength array:
            // vertical edge 2, last segment.
            if (nzCache[8 * s + e] || nzCache[8 * s + e - 1])
                strengths[4 * (e - 1) + s] = 2;
            // The offset of 16 skips to the horizontal edges: e = 2 and s = 1 give 21, byte 25 of
            // the whole array.
            if (nzCache[8 * e + s] || nzCache[8 * (e - 1) + s])
                strengths[16 + 4 * (e - 1) + s] = 2;
        }
}

void H264DEC_SelectStrengthForms(H264DEC_CONTEXT* ctx)
{
    // The fast forms compare no pictures, so they are chosen only when every active list has a
    // single entry. For slice type 1 the two entries must also be different pictures, or crossed
    // vectors could match and the fast form would miss it.
    bool fast = !ctx->notAtMb0 && ctx->sliceType != 2 && ctx->numRefIdxActive[0] == 1;
    if (fast && ctx->sliceType == 1)
        fast = ctx->numRefIdxActive[1] == 1 && ctx->refList[1][0].luma != ctx->refList[0][0].luma;
    ctx->fastStrengths = fast ? 1 : 0;
    if (fast) {
        ctx->strengthMotion[0] = H264_SLOT(StrengthFromMotionLeft);
        ctx->strengthMotion[1] = H264_SLOT(StrengthFromMotionTop);
    } else {
        ctx->strengthMotion[0] = &H264DEC_StrengthFromMotionLeftFull;
        ctx->strengthMotion[1] = &H264DEC_StrengthFromMotionTopFull;
    }
    // Recorded for later macroblocks that lie below this slice and ask how many lists their upper
    // neighbour had.
    if (ctx->sliceCounter >= 0 && ctx->sliceCounter < kH264MaxSlices)
        ctx->sliceLists[ctx->sliceCounter] = ctx->numLists;
    // Picture numbers of the active entries (up to 16 a list): the order of
    // first appearance over list 0 and then list 1, -1 for an empty entry.
    ctx->strengthRefSlice = ctx->sliceCounter;
    // The counts are cleared before the early returns below, so a slice that fails a check leaves
    // zero counts instead of those of an earlier slice.
    ctx->strengthRefCount[0] = ctx->strengthRefCount[1] = 0;
    ctx->strengthIdentity = 0;
    const int lists = ctx->numLists;
    if (ctx->sliceCounter < 0 || ctx->sliceCounter >= kH264MaxSlices || lists < 1 || lists > 2)
        return;
    for (int l = 0; l < lists; ++l)
        if (ctx->numRefIdxActive[l] < 1 || ctx->numRefIdxActive[l] > 16)
            return;
    const uint8_t* const* t = ctx->sliceRefs[ctx->sliceCounter];
    // Two lists of at most 16 entries give at most 32 distinct pictures, which the range check
    // above guarantees.
    const uint8_t* seen[32];
    int seenCount = 0;
    bool identity = true;
    for (int l = 0; l < lists; ++l)
        for (int i = 0; i < ctx->numRefIdxActive[l]; ++i) {
            const uint8_t* pic = t[kH264ListEntries * l + i];
            int number = -1;
            if (pic) {
                // A picture not seen before makes the search return the end, which equals
                // seenCount and becomes its number. List 0 of A, B, A gives 0, 1, 0, and a list 1
                // of B, A then gives 1, 0.
                number = int(std::find(seen, seen + seenCount, pic) - seen);
                if (number == seenCount)
                    seen[seenCount++] = pic;
            }
            ctx->strengthPictures[l][i] = int8_t(number);
            // Identity means that every list 0 index equals its picture number. A repeated picture
            // or an empty entry clears it; list 1 has no say.
            if (l == 0 && number != i)
                identity = false;
        }
    ctx->strengthIdentity = identity ? 1 : 0;
    for (int l = 0; l < lists; ++l)
        ctx->strengthRefCount[l] = uint8_t(ctx->numRefIdxActive[l]);
}

void H264DEC_IntraStrengths(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                            int mbX, int mbY)
{
    const int curSlice = ctx->sliceCounter;
    const bool t8x8 = (Word16(src->cur, kH264MbType) & 0x40) != 0;
    // The neighbour's type does not matter, because an intra block on one side already settles the
    // strength.
    if (mbX > 0 && src->left && !SliceEdgeCut(ctx, src->left, curSlice))
        strengths[0] = kAllFour;
    if (mbY > 0 && src->upper && !SliceEdgeCut(ctx, src->upper, curSlice))
        strengths[4] = ctx->fieldPic ? kAllThree : kAllFour;
    for (int e = 1; e < 4; ++e) {
        // With the 8x8 transform, edges 1 and 3 run through the inside of a transform block and
        // get 0; edge 2 lies between blocks and is kept.
        const uint32_t v = (e != 2 && t8x8) ? 0 : kAllThree;
        strengths[e] = v;
        strengths[4 + e] = v;
    }
    // Stores unused references but the real coefficient counts, so an inter macroblock to the
    // right finds no motion left over from earlier.
    KeepRightColumn(ctx, src, true);
    KeepQps(ctx, src, mbX, mbY);
}

void H264DEC_InterStrengths(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                            int mbX, int mbY)
{
    H264_SLOT(InterStrengths)(ctx, src, strengths, mbX, mbY);
}

void H264DEC_InterStrengths_C(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                              int mbX, int mbY)
{
    const uint16_t type = Word16(src->cur, kH264MbType);
    // The 8x8 transform has fewer inner edges and takes its coefficient flags from the pattern, so
    // it follows a separate path.
    if (type & 0x40) {
        H264DEC_InterStrengths8x8(ctx, src, strengths, mbX, mbY);
        return;
    }
    EnsureForms(ctx);
    LocalCaches lc;
    // Must run before KeepRightColumn, which replaces the stored left column that this step reads.
    OuterInterEdges(ctx, src, strengths, mbX, mbY, &lc);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(strengths);
    const uint32_t limit = VectorLimit(ctx);
    // Bit 4 takes precedence and makes every inner edge be compared. Otherwise value 2 needs the
    // middle vertical edge, 1 the middle horizontal one, 3 both and 0 neither. Words of edges that
    // are not compared keep the caller's contents.
    const int shape = (type & 4) ? 4 : (type & 3);
    const int cur = ctx->sliceCounter;
    if (shape == 4) {
        for (int e = 1; e < 4; ++e) {
            MotionLeft(ctx, &lc, bytes + 4 * e, e, limit, cur);
            MotionTop(ctx, &lc, bytes + 16 + 4 * e, e, limit, cur);
        }
    } else {
        if (shape == 2 || shape == 3)
            MotionLeft(ctx, &lc, bytes + 8, 2, limit, cur);
        if (shape == 1 || shape == 3)
            MotionTop(ctx, &lc, bytes + 24, 2, limit, cur);
    }
    // The low four pattern bits cover luma. When none is set the inner coefficient pass is left
    // out; the outer edges have been handled already, as the neighbour may have coefficients of
    // its own.
    if (Word16(src->cur, kH264MbCbp) & 15)
        H264_SLOT(StrengthFromCoeffsInner)(bytes + 4, lc.Nz());
    KeepRightColumn(ctx, src, false);
    KeepQps(ctx, src, mbX, mbY);
}

void H264DEC_InterStrengths8x8(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                               int mbX, int mbY)
{
    EnsureForms(ctx);
    LocalCaches lc;
    OuterInterEdges(ctx, src, strengths, mbX, mbY, &lc);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(strengths);
    const uint16_t type = Word16(src->cur, kH264MbType);
    const uint32_t limit = VectorLimit(ctx);
    const int shape = type & 3;
    const int cur = ctx->sliceCounter;
    // Only the middle edges are compared, at bytes 8 and 24. Edges 1 and 3 are inside transform
    // blocks and are never written here.
    if (shape == 2 || shape == 3)
        MotionLeft(ctx, &lc, bytes + 8, 2, limit, cur);
    if (shape == 1 || shape == 3)
        MotionTop(ctx, &lc, bytes + 24, 2, limit, cur);
    const int cbp = Word16(src->cur, kH264MbCbp) & 15;
    if (cbp) {
        // Bits 0 and 1 are the upper two 8x8 blocks, which meet the middle vertical edge in its
        // first two segments. A pattern of 1 thus sets bytes 8 and 9 here and 24 and 25 below.
        if (cbp & 3)
            bytes[8] = bytes[9] = 2;
        if (cbp & 12)
            bytes[10] = bytes[11] = 2;
        // Bits 0 and 2 are the left two blocks, which touch the middle horizontal edge in columns
        // 0 and 1; bits 1 and 3 do the same for columns 2 and 3.
        if (cbp & 5)
            bytes[24] = bytes[25] = 2;
        if (cbp & 10)
            bytes[26] = bytes[27] = 2;
    }
    // Comes last for the same reason as in the 4x4 path: the outer edges have consumed the old
    // left column by now.
    KeepRightColumn(ctx, src, false);
    KeepQps(ctx, src, mbX, mbY);
}
