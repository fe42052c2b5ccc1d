/*
 * Compares the inter prediction drivers, sample by sample, with a direct model of the standard's
 * formulas. Fixture::Setup fills four reference pictures with random samples and keeps unpadded
 * copies of them. CheckMacroblock then draws motion, writes it into a motion cache, runs the
 * driver for one shape and compares the macroblock with StandardSample, which reads the copies.
 * Driver and model share the weight tables in the context, so a test must fill these before a
 * weighted check. The random tests use fixed seeds, and the last test checks vector clamping on
 * its own.
 */
#include "h264/H264InterPred.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "H264McReference.h"
#include "H264TestUtil.h"
#include "h264/H264Motion.h"
#include "h264/H264SliceHeader.h"
#include "h264/H264Weight.h"

namespace {

// Three macroblocks by two, or by one in a field; so small that many vectors point outside the
// picture.
constexpr int kW = 48, kH = 32;

// A reference picture's content as the standard sees it: the frame, or its
// two fields, luma and both chroma components.
struct Content {
    RefPicture luma[2], cb[2], cr[2];  // [0] frame or top field, [1] bottom field
};

// Random frame content written into a pool picture and padded as a frame or
// as two fields.
Content FillPicture(TestDecoder& d, H264DEC_PICTURE& pic, bool field, std::mt19937& rng)
{
    H264DEC_CONTEXT* ctx = d.ctx;
    const int pitch = ctx->lumaPitch;
    RefPicture y = MakePicture(kW, kH, Pattern::Random, rng);
    RefPicture cb = MakePicture(kW / 2, kH / 2, Pattern::Random, rng);
    RefPicture cr = MakePicture(kW / 2, kH / 2, Pattern::Random, rng);
    uint8_t* l = H264LumaOrigin(ctx, pic.luma);
    uint8_t* c = H264ChromaOrigin(ctx, pic.chroma);
    for (int r = 0; r < kH; ++r)
        for (int x = 0; x < kW; ++x)
            l[r * pitch + x] = uint8_t(y.At(x, r));
    // Chroma is stored as Cb, Cr byte pairs at the luma pitch, so 24 samples of each component
    // fill 48 bytes of a row.
    for (int r = 0; r < kH / 2; ++r)
        for (int x = 0; x < kW / 2; ++x) {
            c[r * pitch + 2 * x] = uint8_t(cb.At(x, r));
            c[r * pitch + 2 * x + 1] = uint8_t(cr.At(x, r));
        }
    Content out;
    if (!field) {
        // The driver finds samples outside the picture in this border, while the returned copies
        // have none and leave it to the reference functions to take the nearest sample.
        H264DEC_PadReferenceColumns(pic.luma, kW, kH, 0);
        H264DEC_PadReferenceRows(pic.luma, kW, kH, pitch, 0);
        H264DEC_PadReferenceColumnsChroma(pic.chroma, kW, kH / 2, 0);
        H264DEC_PadReferenceRowsChroma(pic.chroma, kW, kH / 2, pitch, 0);
        out.luma[0] = y;
        out.cb[0] = cb;
        out.cr[0] = cr;
        return out;
    }
    // The bottom field starts one pitch down, and each field gets its own border because its edge
    // rows differ from the frame's. The column calls take the frame height and the row calls the
    // field height: 32 and 16 for luma, 16 and 8 for chroma.
    for (int f = 0; f < 2; ++f) {
        H264DEC_PadReferenceColumns(pic.luma + f * pitch, kW, kH, 1);
        H264DEC_PadReferenceRows(pic.luma + f * pitch, kW, kH / 2, pitch, 1);
        H264DEC_PadReferenceColumnsChroma(pic.chroma + f * pitch, kW, kH / 2, 1);
        H264DEC_PadReferenceRowsChroma(pic.chroma + f * pitch, kW, kH / 4, pitch, 1);
        // Takes every second row starting at f: for the bottom field of 48x32 luma these are rows
        // 1, 3, up to 31, giving 48x16.
        auto rows = [f](const RefPicture& p) {
            RefPicture q;
            q.w = p.w;
            q.h = p.h / 2;
            for (int r = f; r < p.h; r += 2)
                q.s.insert(q.s.end(), p.s.begin() + r * p.w, p.s.begin() + (r + 1) * p.w);
            return q;
        };
        out.luma[f] = rows(y);
        out.cb[f] = rows(cb);
        out.cr[f] = rows(cr);
    }
    return out;
}

// Explicit and Implicit take the same path in the model and the same driver table; they differ
// only in the weights the test puts into the context.
enum class Weighting { Plain, Explicit, Implicit };

struct Fixture {
    TestDecoder d;
    Content content[2][2];  // per list, entries 0 and 1
    bool field = false;
    int parity = 0;  // 0 top, 1 bottom current field

    void Setup(bool fieldPic, int curParity, std::mt19937& rng)
    {
        ASSERT_TRUE(d.Make(kW, kH, 4));
        H264DEC_CONTEXT* ctx = d.ctx;
        field = fieldPic;
        parity = curParity;
        ctx->fieldPic = fieldPic ? 1 : 0;
        // 1 is the top field, 2 the bottom field and 3 the frame.
        ctx->picStructure = uint8_t(fieldPic ? 1 + curParity : 3);
        // Doubling the stride steps over the other field's rows.
        ctx->curStride = fieldPic ? 2 * ctx->lumaPitch : ctx->lumaPitch;
        // Picture 0 receives the prediction and pictures 1 to 4 are the references, so no check
        // overwrites its own source.
        ctx->curPic = &ctx->pictures[0];
        // Entries: list 0 from pictures 1 and 2, list 1 from pictures 3 and 4;
        // field entries alternate parity so that both chroma corrections occur.
        for (int l = 0; l < 2; ++l)
            for (int i = 0; i < 2; ++i) {
                H264DEC_PICTURE& pic = ctx->pictures[1 + 2 * l + i];
                content[l][i] = FillPicture(d, pic, fieldPic, rng);
                H264DEC_PICTURE& e = ctx->refList[l][i];
                if (fieldPic) {
                    // List 0 gets top then bottom, list 1 bottom then top. EntryField must repeat
                    // this rule, or the model would read the wrong field.
                    const int p = (l + i) & 1;
                    H264DEC_CopyFieldEntry(ctx, &pic, p + 1, &e);
                } else {
                    H264DEC_CopyFrameEntry(&pic, &e);
                    e.structure = 3;
                }
            }
    }

    // The parity index of a list entry's content.
    int EntryField(int l, int i) const { return field ? ((l + i) & 1) : 0; }
};

// A reference of -1 means that the list is not used. Vectors are x then y, in quarter luma
// samples.
struct Motion {
    int ref[2];
    int mv[2][2];
};

// The standard's prediction of one sample of the macroblock (component 0 Y,
// 1 Cb, 2 Cr; x, y in that component's samples inside the macroblock),
// with the vectors as coded (no clamping: positions outside the picture take
// the nearest picture sample).
int StandardSample(const Fixture& f, const H264DEC_CONTEXT* ctx, const Motion& m, int comp, int mbX, int mbY, int x,
                   int y, Weighting weighting)
{
    int pred[2] = {0, 0};
    int used = 0;
    int lists[2];
    for (int l = 0; l < 2; ++l) {
        if (m.ref[l] < 0)
            continue;
        const int fe = f.EntryField(l, m.ref[l]);
        const Content& c = f.content[l][m.ref[l]];
        if (comp == 0) {
            // The shift rounds down and the mask keeps a positive fraction: -5 becomes -2 whole
            // samples and 3 quarters, which is -1.25.
            const int px = 16 * mbX + x + (m.mv[l][0] >> 2), py = 16 * mbY + y + (m.mv[l][1] >> 2);
            pred[used] = ReferenceLumaSample(c.luma[fe], px, py, m.mv[l][0] & 3, m.mv[l][1] & 3);
        } else {
            // Table 8-9/8-10: a field referencing the other parity shifts chroma by a quarter row.
            int mvcy = m.mv[l][1];
            // The step is 2 eighths of a chroma row: +2 when a bottom field refers to a top field,
            // -2 the other way round, 0 for equal parity.
            if (f.field)
                mvcy += 2 * (f.parity - fe);
            // Chroma has half the resolution, so the same vector counts in eighths of a sample.
            const int px = 8 * mbX + x + (m.mv[l][0] >> 3), py = 8 * mbY + y + (mvcy >> 3);
            pred[used] = ReferenceChromaSample(comp == 1 ? c.cb[fe] : c.cr[fe], px, py, m.mv[l][0] & 7, mvcy & 7);
        }
        // Predictions are packed from index 0: if only list 1 is used, pred[0] holds its sample
        // and lists[0] is 1.
        lists[used++] = l;
    }
    if (weighting == Weighting::Plain)
        return used == 2 ? (pred[0] + pred[1] + 1) >> 1 : pred[0];
    const int logWD = comp == 0 ? ctx->lumaLog2Denom : ctx->chromaLog2Denom;
    if (used == 1) {
        const int l = lists[0], r = m.ref[l];
        const int w = ctx->weight[l][r][comp], o = ctx->offset[l][r][comp];
        // With a denominator of 0 there is nothing to round, and the rounding term would shift by
        // -1.
        if (logWD >= 1)
            return Clip1(((pred[0] * w + (1 << (logWD - 1))) >> logWD) + o);
        return Clip1(pred[0] * w + o);
    }
    // Pairs take their weights from pairWeight, which may differ from the list weights, but their
    // offsets still come from the lists.
    const int w0 = ctx->pairWeight[m.ref[0]][m.ref[1]][comp][0], w1 = ctx->pairWeight[m.ref[0]][m.ref[1]][comp][1];
    const int o0 = ctx->offset[0][m.ref[0]][comp], o1 = ctx->offset[1][m.ref[1]][comp];
    // The extra bit of shift averages the two. With logWD 5, weights of 32, no offsets and samples
    // 10 and 11 this is (320 + 352 + 32) >> 6 = 11, the same as the plain average.
    return Clip1(((pred[0] * w0 + pred[1] * w1 + (1 << logWD)) >> (logWD + 1)) + ((o0 + o1 + 1) >> 1));
}

// Partitions of a shape as (x, y, w, h) in 4x4 units.
std::vector<std::array<int, 4>> PartitionsOf(int shape)
{
    // The number is also the index into the driver tables: 0 is 16x16, 1 is 16x8, 2 is 8x16, 3 is
    // 8x8 and the default sixteen 4x4 blocks.
    switch (shape) {
    case 0:
        return {{0, 0, 4, 4}};
    case 1:
        return {{0, 0, 4, 2}, {0, 2, 4, 2}};
    case 2:
        return {{0, 0, 2, 4}, {2, 0, 2, 4}};
    case 3:
        return {{0, 0, 2, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 2, 2}};
    default: {
        std::vector<std::array<int, 4>> v;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                v.push_back({x, y, 1, 1});
        return v;
    }
    }
}

// Random motion per partition (sometimes far outside the picture), the
// driver of the shape, and every sample of the macroblock compared.
void CheckMacroblock(Fixture& f, int shape, Weighting weighting, bool bi, std::mt19937& rng)
{
    H264DEC_CONTEXT* ctx = f.d.ctx;
    // A field has 16 rows here, so only macroblock row 0 exists.
    const int mbRows = f.field ? kH / 32 : kH / 16;
    const int mbX = int(rng() % (kW / 16)), mbY = int(rng() % unsigned(mbRows));
    H264DEC_MOTION_CACHE cache;
    // The cache around the macroblock keeps these odd values, -128 for references, so a driver
    // that reads the wrong entry should give a visible mismatch.
    std::memset(cache.ref, 0x80, sizeof(cache.ref));
    std::memset(cache.mv, 0x55, sizeof(cache.mv));
    Motion blocks[16];
    for (const auto& p : PartitionsOf(shape)) {
        Motion m;
        // Without bi only list 0 is used; with it, each partition draws one list or both.
        const int use = bi ? int(rng() % 3) : 0;  // 0 list 0, 1 list 1, 2 both
        for (int l = 0; l < 2; ++l) {
            const bool on = use == 2 || use == l;
            m.ref[l] = on ? int(rng() & 1) : -1;
            for (int c = 0; c < 2; ++c) {
                // One component in four ranges up to 150 samples either way, far beyond the 48x32
                // picture; the others stay within 30.
                const int far = rng() % 4 == 0 ? 600 : 120;
                m.mv[l][c] = on ? int(rng() % unsigned(2 * far + 1)) - far : 0;
            }
        }
        // The motion is repeated for each 4x4 block that the partition covers, once for the model
        // and once in the cache the driver reads.
        for (int y = p[1]; y < p[1] + p[3]; ++y)
            for (int x = p[0]; x < p[0] + p[2]; ++x) {
                blocks[4 * y + x] = m;
                for (int l = 0; l < 2; ++l) {
                    cache.RefOrigin(l)[H264CacheIndex(x, y)] = int8_t(m.ref[l]);
                    cache.MvOrigin(l)[2 * H264CacheIndex(x, y)] = int16_t(m.mv[l][0]);
                    cache.MvOrigin(l)[2 * H264CacheIndex(x, y) + 1] = int16_t(m.mv[l][1]);
                }
            }
    }
    // Only list 0's origins are passed; the entries of list 1 have to be reached from them through
    // the cache's layout.
    H264DEC_INTER_MB mb{mbX, mbY, cache.RefOrigin(0), cache.MvOrigin(0)};
    (weighting == Weighting::Plain ? kH264InterPlain : kH264InterWeighted)[shape](ctx, &mb);

    const int pitch = ctx->lumaPitch, stride = ctx->curStride;
    // The bottom field's first row is the frame's second.
    const int shift = f.field && f.parity ? pitch : 0;
    const uint8_t* luma = H264LumaOrigin(ctx, ctx->curPic->luma) + shift + 16 * mbY * stride + 16 * mbX;
    // Eight chroma rows per macroblock, but 16 bytes across, because Cb and Cr alternate.
    const uint8_t* chroma = H264ChromaOrigin(ctx, ctx->curPic->chroma) + shift + 8 * mbY * stride + 16 * mbX;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Sample (5, 9) belongs to block 4 * 2 + 1 = 9.
            const Motion& m = blocks[4 * (y / 4) + x / 4];
            const int want = StandardSample(f, ctx, m, 0, mbX, mbY, x, y, weighting);
            if (luma[y * stride + x] != want) {
                ADD_FAILURE() << "shape " << shape << " mb (" << mbX << ", " << mbY << ") luma (" << x << ", " << y
                              << ") refs " << m.ref[0] << " " << m.ref[1] << " mv0 (" << m.mv[0][0] << ", "
                              << m.mv[0][1] << ") mv1 (" << m.mv[1][0] << ", " << m.mv[1][1]
                              << "): " << int(luma[y * stride + x]) << " want " << want;
                // One report per macroblock is enough, as a wrong block would otherwise print many
                // lines.
                return;
            }
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // A 4x4 luma block covers two chroma rows and four bytes, two of Cb and two of Cr.
            // Byte 7 of row 5 is Cr sample 3 in block 9.
            const Motion& m = blocks[4 * (y / 2) + x / 4];
            const int want = StandardSample(f, ctx, m, 1 + (x & 1), mbX, mbY, x / 2, y, weighting);
            if (chroma[y * stride + x] != want) {
                ADD_FAILURE() << "shape " << shape << " mb (" << mbX << ", " << mbY << ") chroma byte (" << x << ", "
                              << y << "): " << int(chroma[y * stride + x]) << " want " << want;
                return;
            }
        }
}

// Fills the tables for entries 0 and 1 of both lists, the only ones CheckMacroblock draws.
// Denominators run from 0 to 7, weights and offsets from -128 to 127.
void RandomWeights(H264DEC_CONTEXT* ctx, std::mt19937& rng)
{
    ctx->lumaLog2Denom = int(rng() % 8);
    ctx->chromaLog2Denom = int(rng() % 8);
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 3; ++c) {
                ctx->weight[l][i][c] = int(rng() % 256) - 128;
                ctx->offset[l][i][c] = int(rng() % 256) - 128;
            }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int c = 0; c < 3; ++c) {
                // Explicit pairs copy the list weights, within the standard's bound on their sum.
                int w0 = ctx->weight[0][i][c], w1 = ctx->weight[1][j][c];
                // Weights of 100 and 90 add up to 190, so the second becomes -50. Only the pair's
                // copy changes; prediction from list 1 alone keeps its own weight.
                if (w0 + w1 > 127 || w0 + w1 < -128)
                    w1 = -w0 / 2;
                ctx->pairWeight[i][j][c][0] = int16_t(w0);
                ctx->pairWeight[i][j][c][1] = int16_t(w1);
            }
}

}  // namespace

TEST(H264InterPred, PlainPredictionMatchesTheStandardForFramesAndFields)
{
    std::mt19937 rng(1106);
    for (int structure = 0; structure < 3; ++structure) {  // frame, top field, bottom field
        Fixture f;
        f.Setup(structure > 0, structure == 2, rng);
        // Of every three trials the first uses list 0 alone, and the other two may draw list 1 or
        // both lists.
        for (int shape = 0; shape < 5; ++shape)
            for (int trial = 0; trial < 12; ++trial)
                CheckMacroblock(f, shape, Weighting::Plain, trial % 3 != 0, rng);
    }
}

TEST(H264InterPred, WeightedPredictionMatchesTheStandard)
{
    std::mt19937 rng(1112);
    for (int structure = 0; structure < 2; ++structure) {
        Fixture f;
        f.Setup(structure > 0, 1, rng);
        for (int trial = 0; trial < 40; ++trial) {
            RandomWeights(f.d.ctx, rng);
            CheckMacroblock(f, trial % 5, Weighting::Explicit, trial % 2 != 0, rng);
        }
        // Implicit: single lists at 32 over 2^5, pairs from the order counts.
        H264DEC_CONTEXT* ctx = f.d.ctx;
        ctx->lumaLog2Denom = ctx->chromaLog2Denom = 5;
        // Order counts of the entries by list, around a current picture at 2: list 0 lies before
        // it and list 1 after it.
        const int pocs[2][2] = {{0, -4}, {8, 16}};
        for (int l = 0; l < 2; ++l)
            for (int i = 0; i < 2; ++i)
                for (int c = 0; c < 3; ++c) {
                    ctx->weight[l][i][c] = 32;
                    ctx->offset[l][i][c] = 0;
                }
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                int w0, w1;
                H264DEC_ImplicitPairWeight(2, pocs[0][i], pocs[1][j], false, false, &w0, &w1);
                for (int c = 0; c < 3; ++c) {
                    ctx->pairWeight[i][j][c][0] = int16_t(w0);
                    ctx->pairWeight[i][j][c][1] = int16_t(w1);
                }
            }
        // For entries at 0 and 8 the standard's formula gives 48 and 16, the nearer picture
        // counting more. Equal weights of 32 would make this the plain average and prove little.
        EXPECT_NE(ctx->pairWeight[0][0][0][1], 32);
        for (int trial = 0; trial < 20; ++trial)
            CheckMacroblock(f, trial % 5, Weighting::Implicit, true, rng);
    }
}

// Weights of 2^denominator without offsets give the unweighted samples and
// may take the unweighted path; one weight or offset off the unit, on any
// plane, single or paired, must not.
TEST(H264InterPred, NearUnitWeightsMatchTheStandard)
{
    // In the "all unit" cases both deltas are 0, so their list and component do not matter.
    struct Case {
        const char* what;
        int lumaDenom, chromaDenom;
        int list, comp;        // the entry's value changed (list 2: the pair's second weight)
        int weightDelta, offsetDelta;
    } cases[] = {
        {"all unit", 3, 5, 0, 0, 0, 0},
        {"all unit, denominators 0", 0, 0, 0, 0, 0, 0},
        {"all unit, denominators 7", 7, 7, 0, 0, 0, 0},
        {"luma weight", 3, 5, 0, 0, 1, 0},
        {"Cr weight", 3, 5, 1, 2, -1, 0},
        {"Cb offset", 3, 5, 0, 1, 0, 1},
        {"list-1 luma offset", 5, 5, 1, 0, 0, -1},
        {"pair's second luma weight", 5, 5, 2, 0, 1, 0},
        {"pair's second Cb weight", 2, 6, 2, 1, -2, 0},
    };
    std::mt19937 rng(1121);
    for (int structure = 0; structure < 2; ++structure) {
        Fixture f;
        f.Setup(structure > 0, 1, rng);
        H264DEC_CONTEXT* ctx = f.d.ctx;
        for (const Case& c : cases) {
            // Adds the case name to failures reported inside CheckMacroblock.
            SCOPED_TRACE(c.what);
            ctx->lumaLog2Denom = c.lumaDenom;
            ctx->chromaLog2Denom = c.chromaDenom;
            for (int l = 0; l < 2; ++l)
                for (int i = 0; i < 2; ++i)
                    for (int k = 0; k < 3; ++k) {
                        // Never true for list 2, so those cases leave the single-list weights at
                        // unit and change only the pairs.
                        const bool changed = l == c.list && k == c.comp;
                        // Unit is 8 for a denominator of 3 and 32 for 5; the "luma weight" case
                        // therefore uses 9 for both luma entries of list 0.
                        ctx->weight[l][i][k] = (1 << (k == 0 ? c.lumaDenom : c.chromaDenom)) +
                                               (changed ? c.weightDelta : 0);
                        ctx->offset[l][i][k] = changed ? c.offsetDelta : 0;
                    }
            // Explicit pairs copy the list weights.
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    for (int k = 0; k < 3; ++k) {
                        ctx->pairWeight[i][j][k][0] = int16_t(ctx->weight[0][i][k]);
                        // A change in list 1 arrives here through the copy, one for list 2 is
                        // added now: in the last case the second Cb weight becomes 64 - 2 = 62.
                        ctx->pairWeight[i][j][k][1] =
                            int16_t(ctx->weight[1][j][k] + (c.list == 2 && k == c.comp ? c.weightDelta : 0));
                    }
            for (int trial = 0; trial < 10; ++trial)
                CheckMacroblock(f, trial % 5, Weighting::Explicit, trial % 3 != 0, rng);
        }
    }
}

// The expected values allow a block to reach 29 samples past the left and right edges and 17 past
// the top and bottom. A 16x16 luma block at that limit lies wholly in the border, where samples
// repeat the edge, which is why the model above can use unclamped vectors.
TEST(H264InterPred, VectorsAreClampedToTheBorder)
{
    // The block's position is its macroblock's plus (bx, by) in luma samples. In the third case it
    // starts at row 16 + 8 = 24, so going up to row -17 takes -41 rows, or -164 quarters.
    struct Case {
        int mv[2], mbX, mbY, bx, by, bw, bh;
        int want[2];
    } cases[] = {
        {{-200, 0}, 0, 0, 0, 0, 16, 16, {-116, 0}},       // 29 samples left of the picture
        {{40 * 4, 0}, 2, 0, 0, 0, 16, 16, {116, 0}},      // last column: 29 samples right
        {{0, -300}, 1, 1, 0, 8, 16, 8, {0, -4 * (17 + 24)}},
        {{0, 300}, 1, 1, 0, 8, 16, 8, {0, 4 * (32 + 17 - 24 - 8)}},
        {{-117, 69}, 0, 0, 4, 4, 4, 4, {-117, 69}},       // inside the range: unchanged
        {{-33, -13}, 1, 0, 0, 0, 8, 8, {-33, -13}},
    };
    for (const Case& c : cases) {
        const int16_t mv[2] = {int16_t(c.mv[0]), int16_t(c.mv[1])};
        int16_t out[2];
        // A clamped component ends on a whole sample, while one inside the range keeps its
        // fraction, as -117 and 69 do.
        H264DEC_ClampMv(mv, out, c.mbX, c.mbY, c.bx, c.by, c.bw, c.bh, kW, kH);
        EXPECT_EQ(out[0], c.want[0]);
        EXPECT_EQ(out[1], c.want[1]);
    }
}
