/*
 * Checks the deblocking filters and their tables: tables against the H.264 reference tables and a
 * few fixed values, filters against worked examples, and the different forms of a filter against
 * each other on random samples. The filters work in place, so a test takes a snapshot of the
 * planes, runs one form, restores the samples and runs the next; both results then come from the
 * same input. Whole-picture tests get their edge strengths from a shared global array through a
 * callback, which has to be filled before the filter runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "h264/H264Tables.h"
#include "orv264/dsp/OrvDeblockFilter.h"
#include "orv264/dsp/OrvDeblockPicture.h"
#include "orv264/dsp/OrvDeblockTables.h"
#include "orv264/dsp/OrvDspForms.h"
#include "OrvDspTestUtil.h"

namespace {

// Lines across a vertical edge: p3..p0 | q0..q3 at x = 4..11, edge at 8;
// four alike lines of 16 (one segment), the first checked.
struct EdgeLine {
    // Four lines with a stride of 16. The edge lies between bytes 7 and 8, so s[7], s[6], s[5] are
    // p0, p1, p2 and s[8], s[9], s[10] are q0, q1, q2 of the checked line.
    uint8_t s[64] = {};
    uint8_t* q0() { return s + 8; }
};

EdgeLine Samples(std::initializer_list<int> p3ToQ3)
{
    EdgeLine l;
    for (int r = 0; r < 4; ++r) {
        int x = 4;
        for (int v : p3ToQ3)
            l.s[16 * r + x++] = uint8_t(v);
    }
    return l;
}

// A picture of 32x32 luma for the whole-picture and macroblock filters.
struct Planes {
    // Two by two macroblocks; the chroma planes are 16x16 with a stride of 16.
    static constexpr int kW = 32, kH = 32;
    AlignedBytes y{kW * kH}, u{kW * kH / 4}, v{kW * kH / 4};
    void Random(std::mt19937& rng, int lo, int hi)
    {
        std::uniform_int_distribution<int> d(lo, hi);
        for (auto* b : {&y, &u, &v})
            for (size_t i = 0; i < b->size; ++i)
                b->data()[i] = uint8_t(d(rng));
    }
    std::vector<uint8_t> Snapshot() const
    {
        std::vector<uint8_t> out(y.data(), y.data() + y.size);
        out.insert(out.end(), u.data(), u.data() + u.size);
        out.insert(out.end(), v.data(), v.data() + v.size);
        return out;
    }
    // Takes only what Snapshot returned: 1024 bytes of Y, then 256 of U and 256 of V.
    void Restore(const std::vector<uint8_t>& s)
    {
        std::memcpy(y.data(), s.data(), y.size);
        std::memcpy(u.data(), s.data() + y.size, u.size);
        std::memcpy(v.data(), s.data() + y.size + u.size, v.size);
    }
};

// Strength words for the whole-picture filter tests, by macroblock.
uint32_t g_words[8];
// Gives the macroblocks one common set of words, 0 to 3 for vertical and 4 to 7 for horizontal
// edges. Words 0 and 4 are cleared at the picture border, where there is no neighbour to filter
// with.
void FixedStrengths(ORV264DEC_CONTEXT*, int32_t mbX, int32_t mbY, uint32_t* out)
{
    std::memcpy(out, g_words, sizeof g_words);
    if (mbX == 0)
        out[0] = 0;
    if (mbY == 0)
        out[4] = 0;
}

// Copies the bytes in memory order, so the first argument is the strength of the first group of
// lines whatever the byte order of the machine.
uint32_t Word(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    uint32_t w;
    const uint8_t bytes[4] = {a, b, c, d};
    std::memcpy(&w, bytes, 4);
    return w;
}

}  // namespace

TEST(OrvDeblockTables, AgreeWithTheStandardsTables)
{
    for (int q = 0; q < 52; ++q) {
        EXPECT_EQ(ORV264_ALPHA52[q], kH264Alpha[q]) << q;
        EXPECT_EQ(ORV264_BETA52[q], kH264Beta[q]) << q;
        EXPECT_EQ(ORV264_CHROMA_QP52[q], kH264ChromaQp[q]) << q;
        EXPECT_EQ(ORV264_TC0_52[q][0], 0);
        for (int bs = 1; bs < 4; ++bs)
            EXPECT_EQ(ORV264_TC0_52[q][bs], kH264Tc0[q][bs]) << q << " " << bs;
        // Strength 4 has the limit of strength 3, which lets the normal filter take a word of 4s,
        // as it does on inner edges.
        EXPECT_EQ(ORV264_TC0_52[q][4], ORV264_TC0_52[q][3]);
    }
    // The short table is the long one without its first 12 rows: row 39 here is row 51 there.
    for (int q = 0; q < 40; ++q)
        for (int bs = 0; bs < 5; ++bs)
            EXPECT_EQ(ORV264_TC0_40[q][bs], ORV264_TC0_52[q + 12][bs]) << q;
    const uint8_t row5[5] = {0, 0, 0, 1, 1}, row39[5] = {0, 13, 17, 25, 25};
    EXPECT_EQ(0, std::memcmp(ORV264_TC0_40[5], row5, 5));
    EXPECT_EQ(0, std::memcmp(ORV264_TC0_40[39], row39, 5));
    // Spot values for the 40-row tables, which are not compared with a reference table here.
    EXPECT_EQ(ORV264_ALPHA40[8], 4);
    EXPECT_EQ(ORV264_ALPHA40[33], 245);
    EXPECT_EQ(ORV264_BETA40[39], 18);
    EXPECT_EQ(ORV264_CHROMA_QP40[16], 16);
    EXPECT_EQ(ORV264_CHROMA_QP40[17], 17);
    EXPECT_EQ(ORV264_CHROMA_QP40[39], 28);
    // The row is clamped at both ends, so a QP outside 0 to 39 can't index past the tables.
    EXPECT_EQ(OrvDeblock_Row40(-5), 0);
    EXPECT_EQ(OrvDeblock_Row40(51), 39);
}

// 60, 62, 64 | 80, 82, 84 with alpha 40, beta 8, tc0 3: both filters give
// p0' 69 and q0' 75; H.264's p1' is 65 (from the average 72), the
// whole-picture filter's 64 (from p0' 69).
TEST(OrvDeblock, NormalLumaExamples)
{
    const uint8_t tc0[5] = {0, 3, 3, 3, 3};
    // Only the first group has a strength. The other three would lie beyond the four lines that
    // EdgeLine holds.
    const uint8_t bS[4] = {1, 0, 0, 0};
    EdgeLine a = Samples({58, 60, 62, 64, 80, 82, 84, 86});
    OrvDeblock_LumaNormal(a.q0(), 1, 16, bS, 40, 8, tc0);
    // The change is ((80 - 64) * 4 + 62 - 82 + 4) >> 3 = 6. The limit is 3 plus 1 for each side
    // whose third sample is within beta, so 5: 64 becomes 69 and 80 becomes 75.
    EXPECT_EQ(a.s[7], 69);
    EXPECT_EQ(a.s[8], 75);
    EXPECT_EQ(a.s[6], 65);
    EdgeLine b = Samples({58, 60, 62, 64, 80, 82, 84, 86});
    OrvDeblock_PictureLumaNormal(b.q0(), 1, 16, bS, 40, 8, tc0);
    EXPECT_EQ(b.s[7], 69);
    EXPECT_EQ(b.s[8], 75);
    // (60 + 69 - 2 * 62) >> 1 = 2, so p1 becomes 64; with the average 72 in place of 69 the result
    // is 4, limited to 3.
    EXPECT_EQ(b.s[6], 64);
    EXPECT_EQ(b.s[9], 82 + std::clamp((75 + 84 - 164) >> 1, -3, 3));
}

// Internal edges always use the normal filter, also with a word of all 4s
// (tc0 = row[4]); a left-edge word 04 04 02 02 gets the normal filter on all
// four groups.
TEST(OrvDeblock, MacroblockEdgeChoice)
{
    std::mt19937 rng(3);
    const uint8_t* tc0 = ORV264_TC0_52[36];
    ForEachFeatureWord([&](uint32_t f) {
        Planes pl;
        // Neighbours differ by at most 20, which keeps steps across an edge below alpha, so the
        // filters have something to change.
        pl.Random(rng, 90, 110);
        const std::vector<uint8_t> start = pl.Snapshot();
        // The lower right macroblock: its left and top edges also change samples of the
        // neighbours, which therefore have to exist.
        uint8_t* y = pl.y.data() + 16 * Planes::kW + 16;
        uint8_t* uv[2] = {pl.u.data() + 8 * 16 + 8, pl.v.data() + 8 * 16 + 8};
        const int alpha = ORV264_ALPHA52[36], beta = ORV264_BETA52[36];

        // Word 2 is the vertical edge in the middle of the macroblock, luma column 8 and chroma
        // column 4.
        uint32_t inner[8] = {0, 0, Word(4, 4, 4, 4), 0, 0, 0, 0, 0};
        ORVDSP(Deblock)(y, uv, inner, Planes::kW, alpha, beta, tc0, alpha, beta, tc0);
        const std::vector<uint8_t> got = pl.Snapshot();
        pl.Restore(start);
        const uint8_t four[4] = {4, 4, 4, 4};
        OrvDeblock_LumaNormal(y + 8, 1, Planes::kW, four, alpha, beta, tc0);
        OrvDeblock_ChromaNormal(uv[0] + 4, 1, 16, four, alpha, beta, tc0);
        OrvDeblock_ChromaNormal(uv[1] + 4, 1, 16, four, alpha, beta, tc0);
        EXPECT_EQ(got, pl.Snapshot()) << "inner all-4 word, feature word " << f;
        pl.Restore(start);
        // Shows that the comparison above can fail: on these samples the strong filter gives
        // another picture.
        OrvDeblock_LumaStrong(y + 8, 1, Planes::kW, alpha, beta);
        EXPECT_NE(got, pl.Snapshot()) << "the strong filter would differ";

        pl.Restore(start);
        uint32_t left[8] = {Word(4, 4, 2, 2), 0, 0, 0, 0, 0, 0, 0};
        ORVDSP(Deblock)(y, uv, left, Planes::kW, alpha, beta, tc0, alpha, beta, tc0);
        const std::vector<uint8_t> got2 = pl.Snapshot();
        pl.Restore(start);
        // One group below 4 is enough to turn the whole left edge over to the normal filter,
        // groups of strength 4 included.
        const uint8_t mixed[4] = {4, 4, 2, 2};
        OrvDeblock_LumaNormal(y, 1, Planes::kW, mixed, alpha, beta, tc0);
        OrvDeblock_ChromaNormal(uv[0], 1, 16, mixed, alpha, beta, tc0);
        OrvDeblock_ChromaNormal(uv[1], 1, 16, mixed, alpha, beta, tc0);
        EXPECT_EQ(got2, pl.Snapshot()) << "04 04 02 02 left edge, feature word " << f;

        pl.Restore(start);
        uint32_t strong[8] = {Word(4, 4, 4, 4), 0, 0, 0, Word(4, 4, 4, 4), 0, 0, 0};
        ORVDSP(Deblock)(y, uv, strong, Planes::kW, alpha, beta, tc0, alpha, beta, tc0);
        const std::vector<uint8_t> got3 = pl.Snapshot();
        pl.Restore(start);
        // The left edge goes before the top one. Both change the corner samples, so the other
        // order could give a different picture.
        OrvDeblock_LumaStrong(y, 1, Planes::kW, alpha, beta);
        OrvDeblock_LumaStrong(y, Planes::kW, 1, alpha, beta);
        for (uint8_t* c : uv) {
            OrvDeblock_ChromaStrong(c, 1, 16, alpha, beta);
            OrvDeblock_ChromaStrong(c, 16, 1, alpha, beta);
        }
        EXPECT_EQ(got3, pl.Snapshot()) << "strong macroblock edges, feature word " << f;
    });
}

TEST(OrvDeblockPicture, StrongEdgeBounds)
{
    const uint8_t* tc0 = ORV264_TC0_40[30];
    // |p0 - q0| = 1: below the lower bound 2, so the normal filter with row[4].
    EdgeLine a = Samples({70, 70, 70, 70, 71, 71, 71, 71});
    EdgeLine an = a;
    const uint8_t four[4] = {4, 0, 0, 0};  // one segment: the four lines here
    // The 1 after the line count selects luma, a 0 chroma. The result has to match the normal
    // filter at strength 4 byte for byte.
    OrvDeblock_PictureStrong(a.q0(), 1, 16, 4, 1, 148, 14, 30, tc0);
    OrvDeblock_PictureLumaNormal(an.q0(), 1, 16, four, 148, 14, tc0);
    EXPECT_EQ(0, std::memcmp(a.s, an.s, 64));
    // |p0 - q0| = 4 < 30 >> 2: the strong formulas.
    EdgeLine b = Samples({60, 62, 64, 66, 70, 72, 74, 76});
    OrvDeblock_PictureStrong(b.q0(), 1, 16, 4, 1, 148, 14, 30, tc0);
    // (64 + 124 + 132 + 140 + 72 + 4) >> 3 = 536 >> 3 = 67, so p0 goes from 66 to 67.
    EXPECT_EQ(b.s[7], (64 + 2 * 62 + 2 * 66 + 2 * 70 + 72 + 4) >> 3);
    EXPECT_EQ(b.s[8], (64 + 2 * 66 + 2 * 70 + 2 * 72 + 74 + 4) >> 3);
    EXPECT_EQ(b.s[6], (60 + 2 * 62 + 2 * 64 + 2 * 66 + 70 + 4) >> 3);
    EXPECT_EQ(b.s[5], (2 * 60 + 3 * 62 + 64 + 66 + 70 + 4) >> 3);
    EXPECT_EQ(b.s[9], (66 + 2 * 70 + 2 * 72 + 2 * 74 + 76 + 4) >> 3);
    // Chroma changes p1, p0, q0, q1 only.
    EdgeLine c = Samples({60, 62, 64, 66, 70, 72, 74, 76});
    OrvDeblock_PictureStrong(c.q0(), 1, 16, 4, 0, 148, 14, 30, tc0);
    // The third samples from the edge keep their values 62 and 74, while p1 gets the same result
    // as in luma.
    EXPECT_EQ(c.s[5], 62);
    EXPECT_EQ(c.s[10], 74);
    EXPECT_EQ(c.s[6], b.s[6]);
    // Below q = 12 the bound t >> 2 < 3 leaves only |p0 - q0| = 2 at q 8..11.
    EdgeLine d = Samples({60, 62, 64, 66, 69, 72, 74, 76});
    EdgeLine dn = d;
    // The QP of 8 gives the bound 8 >> 2 = 2. The step from 66 to 69 is 3 and so takes the normal
    // filter.
    OrvDeblock_PictureStrong(d.q0(), 1, 16, 4, 1, 148, 14, 8, tc0);
    OrvDeblock_PictureLumaNormal(dn.q0(), 1, 16, four, 148, 14, tc0);
    EXPECT_EQ(0, std::memcmp(d.s, dn.s, 64));
}

TEST(OrvDeblockPicture, WholePicturePasses)
{
    std::mt19937 rng(8);
    Planes pl;
    // The words mix strong and normal edges; word 2 has one group of strength 0 and word 7 a whole
    // edge without filtering.
    g_words[0] = Word(4, 4, 4, 4);
    g_words[1] = Word(2, 2, 2, 2);
    g_words[2] = Word(2, 0, 1, 2);
    g_words[3] = Word(1, 1, 1, 1);
    g_words[4] = Word(3, 3, 2, 2);
    g_words[5] = Word(2, 2, 2, 2);
    g_words[6] = Word(2, 2, 2, 2);
    g_words[7] = 0;
    pl.Random(rng, 60, 76);
    const std::vector<uint8_t> start = pl.Snapshot();
    // Restores the samples first, so runs with different QPs can be compared. The null context
    // will do because FixedStrengths doesn't use it.
    auto run = [&](int qp, OrvLumaNormalFn normal = &OrvDeblock_PictureLumaNormal) {
        pl.Restore(start);
        const ORVDSP_PICTURE_PLANES p{pl.y.data(), pl.u.data(), pl.v.data(), Planes::kW, Planes::kH, qp};
        OrvDsp_DeblockPlanes(nullptr, p, &FixedStrengths, normal);
        return pl.Snapshot();
    };
    // Rows 0 to 7 have alpha 0: nothing changes, also for negative QPs.
    EXPECT_EQ(run(-4), start);
    EXPECT_EQ(run(7), start);
    const std::vector<uint8_t> q30 = run(30);
    // Guards the comparisons below, which would also hold if the filter did nothing.
    EXPECT_NE(q30, start);
    // QPs past the 40 rows use row 39 (no read past the tables).
    EXPECT_EQ(run(45), run(39));
    EXPECT_EQ(run(51), run(39));
    // The vector normal luma filter gives the same picture.
    for (int qp : {12, 20, 30, 39})
        EXPECT_EQ(run(qp, &OrvDeblock_PictureLumaNormalSse2), run(qp)) << qp;
    // The first column's left and the first row's top edges stay unfiltered:
    // with only those words set, nothing changes in a one-macroblock picture.
    g_words[1] = g_words[2] = g_words[3] = g_words[5] = g_words[6] = 0;
    // Words 0 and 4 are still set; only the clearing in FixedStrengths at column 0 and row 0 keeps
    // them from taking effect.
    pl.Restore(start);
    ORVDSP_PICTURE_PLANES one{pl.y.data(), pl.u.data(), pl.v.data(), 16, 16, 30};
    OrvDsp_DeblockPlanes(nullptr, one, &FixedStrengths, &OrvDeblock_PictureLumaNormal);
    EXPECT_EQ(pl.Snapshot(), start);
    // Lower than 16 rows: left alone.
    ORVDSP_PICTURE_PLANES low{pl.y.data(), pl.u.data(), pl.v.data(), 32, 8, 30};
    // Word 0 is still in force for the second macroblock, so its left edge would be filtered if
    // the height were not checked.
    OrvDsp_DeblockPlanes(nullptr, low, &FixedStrengths, &OrvDeblock_PictureLumaNormal);
    EXPECT_EQ(pl.Snapshot(), start);
}

TEST(OrvDeblock, FormsAgreeOnRandomMacroblocks)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> bsd(0, 4), qd(0, 51);
    for (int n = 0; n < 40; ++n) {
        Planes pl;
        // Odd rounds use the full sample range, where many steps exceed alpha; even rounds use 100
        // to 130, where more edges are filtered.
        pl.Random(rng, n % 2 ? 0 : 100, n % 2 ? 255 : 130);
        uint32_t bs[8];
        for (auto& w : bs)
            w = Word(uint8_t(bsd(rng)), uint8_t(bsd(rng)), uint8_t(bsd(rng)), uint8_t(bsd(rng)));
        // Four random strengths are all 4 in just one of 625 draws, so the strong filter is forced
        // in every third round.
        if (n % 3 == 0)
            bs[0] = bs[4] = Word(4, 4, 4, 4);
        // Chroma takes its alpha, beta and limits from the row of its own QP, not from the luma
        // row.
        const int q = qd(rng), qc = ORV264_CHROMA_QP52[q];
        const std::vector<uint8_t> start = pl.Snapshot();
        std::vector<uint8_t> want;
        ForEachFeatureWord([&](uint32_t f) {
            pl.Restore(start);
            uint8_t* uv[2] = {pl.u.data() + 8 * 16 + 8, pl.v.data() + 8 * 16 + 8};
            ORVDSP(Deblock)(pl.y.data() + 16 * Planes::kW + 16, uv, bs, Planes::kW, ORV264_ALPHA52[q],
                            ORV264_BETA52[q], ORV264_TC0_52[q], ORV264_ALPHA52[qc], ORV264_BETA52[qc],
                            ORV264_TC0_52[qc]);
            // Feature word 0 supplies the reference result and therefore has to come first.
            if (f == 0)
                want = pl.Snapshot();
            else
                ASSERT_EQ(pl.Snapshot(), want) << "feature word " << f;
        });
    }
}

// The vector normal luma filters against the plain ones, both edge
// directions, every segment strength pattern, flat and noisy samples.
TEST(OrvDeblock, VectorNormalLumaFiltersMatch)
{
    std::mt19937 rng(31);
    // The lowest QP is 12, so that q - 12 is a valid row of the 40-row tables, 0 to 39.
    std::uniform_int_distribution<int> bsd(0, 4), qd(12, 51);
    int changed = 0;
    for (int n = 0; n < 400; ++n) {
        Planes pl;
        const int spread = n % 4 == 0 ? 255 : n % 4 == 1 ? 40 : 12;
        // With a spread of 255 the values run from 100 to 355 and wrap in the byte: 256 becomes 0
        // and 355 becomes 99, so each byte value is equally likely.
        pl.Random(rng, 100, 100 + spread);
        const uint8_t bS[4] = {uint8_t(bsd(rng)), uint8_t(bsd(rng)), uint8_t(bsd(rng)), uint8_t(bsd(rng))};
        const int q = qd(rng);
        // The two low bits of n choose filter kind and edge direction, giving each of the four
        // pairs 100 of the 400 cases.
        const bool picture = n & 1, vertical = n & 2;
        const int alpha = picture ? ORV264_ALPHA40[q - 12] : ORV264_ALPHA52[q];
        const int beta = picture ? ORV264_BETA40[q - 12] : ORV264_BETA52[q];
        const uint8_t* tc0 = picture ? ORV264_TC0_40[q - 12] : ORV264_TC0_52[q];
        // Row 8, column 8 leaves room for the 16 samples along the edge and for the samples on
        // both of its sides, in either direction.
        uint8_t* q0 = pl.y.data() + 8 * Planes::kW + 8;
        // across steps from p to q over the edge, along steps to the next line of the edge.
        const int across = vertical ? 1 : Planes::kW, along = vertical ? Planes::kW : 1;
        const std::vector<uint8_t> start = pl.Snapshot();
        (picture ? OrvDeblock_PictureLumaNormal : OrvDeblock_LumaNormal)(q0, across, along, bS, alpha, beta, tc0);
        const std::vector<uint8_t> want = pl.Snapshot();
        // Counts the cases where the plain filter changed a sample; two filters that do nothing
        // would agree as well.
        changed += want != start;
        pl.Restore(start);
        (picture ? OrvDeblock_PictureLumaNormalSse2 : OrvDeblock_LumaNormalSse2)(q0, across, along, bS, alpha, beta,
                                                                                 tc0);
        ASSERT_EQ(pl.Snapshot(), want) << "case " << n;
    }
    EXPECT_GT(changed, 200) << "most cases must filter something";
}
