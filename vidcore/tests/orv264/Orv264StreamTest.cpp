// Converted x264 streams as level-90 ORV264 frames: every picture equals
// FFmpeg's decode of the x264 original, and the last picture of each frame
// parses into the macroblock kinds and directions FFmpeg reports.
#include <gtest/gtest.h>

#include <sstream>

#include "Orv264Converter.h"
#include "Orv264TestUtil.h"

namespace {

// FFmpeg's macroblock-type grids, display order: one string of symbols per picture.
std::vector<std::string> ReadGrids(const std::string& path)
{
    // A file that can't be opened gives an empty vector; the caller's bound check on the grid
    // index then fails the test.
    std::ifstream f(path);
    std::vector<std::string> grids;
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("New frame", 0) == 0) {
            grids.emplace_back();
            continue;
        }
        // Lines before the first "New frame" belong to no picture and are dropped.
        if (grids.empty())
            continue;
        // A macroblock takes three characters and its type is the first of them, so a row "I  S  >
        // " adds "IS>". Rows are joined without a separator, which makes the string index equal to
        // the macroblock number in raster order.
        for (size_t k = 0; k < line.size(); k += 3)
            if (line[k] != ' ')
                grids.back().push_back(line[k]);
    }
    return grids;
}

// FFmpeg's symbol for what the decoder parsed.
char Symbol(const ORV264DEC_CONTEXT* ctx, int mb)
{
    const uint16_t kind = ctx->mbInfo[mb].kind;
    if (kind == ORV_MB_INTRA4)
        return 'i';
    if (kind == ORV_MB_INTRA16)
        return 'I';
    // Kind 0 means skip in a P picture but skip or direct in a B picture, so the slice type has to
    // be looked at before kind 0 is.
    if (ctx->sliceType == ORV_SLICE_P)
        return kind == 0 ? 'S' : '>';
    if (kind == 0)
        return 'd';  // B skip or direct: FFmpeg says 'd' or 'D'
    // A reference flag of 0 means the list is used: both 0 gives 'X', list 0 alone '>', and
    // otherwise '<'.
    const bool l0 = ctx->refFlag[0][mb] == 0, l1 = ctx->refFlag[1][mb] == 0;
    return l0 && l1 ? 'X' : l0 ? '>' : '<';
}

struct StreamCase {
    // Stem of the three fixture files: .264 (input), .yuv (pictures) and .mbtypes (grids).
    const char* name;
    int width, height;  // display size
    int deblockMode;
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name << " " << c.width << "x" << c.height << " mode " << c.deblockMode;
}

class Orv264Stream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Orv264Stream, DecodesAsFfmpegDoes)
{
    const StreamCase c = GetParam();
    const auto h264 = Orv264ReadFile(Orv264FixturePath(std::string(c.name) + ".264"));
    const auto oracle = Orv264ReadFile(Orv264FixturePath(std::string(c.name) + ".yuv"));
    const auto grids = ReadGrids(Orv264FixturePath(std::string(c.name) + ".mbtypes"));
    ASSERT_FALSE(h264.empty());
    const Orv264ConvertResult conv = ConvertX264ToOrv264(h264, c.deblockMode);
    ASSERT_TRUE(conv.ok) << conv.error;
    Orv264TestDecoder dec(c.width, c.height);
    ASSERT_EQ(dec.createResult, ORV264DEC_OK);
    // Has to be on before the first decode: FFmpeg's pictures have their B pictures deblocked too.
    ORV264DEC_SetPostProcess1(dec.handle, 1);
    const size_t pictureBytes = size_t(c.width) * size_t(c.height) * 3 / 2;
    // Display index of the current frame's first picture; it runs on over the whole stream.
    size_t shown = 0;
    for (size_t f = 0; f < conv.frames.size(); ++f) {
        const Orv264TestFrame& frame = conv.frames[f];
        ORV264DEC_FRAME_INFO info{};
        ASSERT_EQ(dec.decode(frame.data, frame.frameType, &info), ORV264DEC_OK) << "frame " << f;
        // The count is at least checked against the frame's slices before it is used to work out
        // the grid index.
        ASSERT_EQ(info.pictureCount, int(frame.sliceTypes.size()));
        // The last picture decoded is the one just before the anchor in display order.
        const size_t lastShown = shown + size_t(info.pictureCount) - (info.pictureCount > 1 ? 2 : 1);
        // With shown = 1 and three pictures the frame covers display indices 1 to 3, and the
        // second B, decoded last, is 1 + 3 - 2 = 2. A frame of one picture gives shown itself.
        ASSERT_LT(lastShown, grids.size());
        // The context keeps the macroblock data of the last picture decoded, so it has to be
        // compared before the next decode call.
        const ORV264DEC_CONTEXT* ctx = dec.ctx();
        const std::string& grid = grids[lastShown];
        ASSERT_EQ(grid.size(), size_t(ctx->mbCount));
        for (int mb = 0; mb < ctx->mbCount; ++mb) {
            // The parsed kind doesn't tell skip from direct, so FFmpeg's 'D' is folded into 'd'
            // before comparing.
            const char want = grid[size_t(mb)] == 'D' ? 'd' : grid[size_t(mb)];
            ASSERT_EQ(Symbol(ctx, mb), want) << "frame " << f << " macroblock " << mb;
        }
        // Output pictures come in display order, B pictures first and the anchor last, so k and
        // shown advance together.
        for (int k = 0; k < info.pictureCount; ++k, ++shown) {
            ASSERT_LE((shown + 1) * pictureBytes, oracle.size());
            const auto got = dec.picture(k);
            const uint8_t* want = oracle.data() + shown * pictureBytes;
            // Searching for the first differing byte tells where a mismatch starts: an offset
            // below width * height lies in luma.
            size_t firstDiff = 0;
            while (firstDiff < pictureBytes && got[firstDiff] == want[firstDiff])
                ++firstDiff;
            ASSERT_EQ(firstDiff, pictureBytes) << "picture " << shown << " differs at byte " << firstDiff;
        }
    }
    // The loop checks only that the oracle isn't overrun; this checks that no picture of it is
    // left over.
    EXPECT_EQ(shown * pictureBytes, oracle.size());
}

// The height of 280 is 17.5 macroblock rows, so cif-crop also covers a display size smaller than
// the coded one.
INSTANTIATE_TEST_SUITE_P(Converted, Orv264Stream,
                         ::testing::Values(StreamCase{"cif", 352, 288, 2}, StreamCase{"cif-crop", 352, 280, 2},
                                           StreamCase{"4cif", 704, 576, 2}),
                         [](const ::testing::TestParamInfo<StreamCase>& i) {
                             std::string n = i.param.name;
                             // Test names may hold only letters, digits and underscores:
                             // "cif-crop" becomes "cif_crop".
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

}  // namespace

namespace {

// Without post-process 1 the B pictures stay unfiltered: the anchors still equal
// FFmpeg's pictures (B pictures are no references), the B pictures do not.
TEST(Orv264Stream, BPicturesFilteredOnlyWithTheOption)
{
    const auto conv = ConvertX264ToOrv264(Orv264ReadFile(Orv264FixturePath("cif.264")), 2);
    const auto oracle = Orv264ReadFile(Orv264FixturePath("cif.yuv"));
    ASSERT_TRUE(conv.ok) << conv.error;
    Orv264TestDecoder dec(352, 288);
    const size_t bytes = 352 * 288 * 3 / 2;
    size_t shown = 0, bSame = 0, bCount = 0;
    for (const Orv264TestFrame& f : conv.frames) {
        ORV264DEC_FRAME_INFO info{};
        ASSERT_EQ(dec.decode(f.data, f.frameType, &info), ORV264DEC_OK);
        for (int k = 0; k < info.pictureCount; ++k, ++shown) {
            ASSERT_LE((shown + 1) * bytes, oracle.size());
            const bool same = dec.picture(k) == std::vector<uint8_t>(oracle.begin() + long(shown * bytes),
                                                                      oracle.begin() + long((shown + 1) * bytes));
            // The anchor is the last picture in display order; a frame with one picture has
            // nothing but the anchor.
            if (k == info.pictureCount - 1) {
                EXPECT_TRUE(same) << "anchor " << shown;
            } else {
                ++bCount;
                bSame += same ? 1 : 0;
            }
        }
    }
    // Without B pictures the zero check below would hold for nothing.
    ASSERT_GT(bCount, 0u);
    EXPECT_EQ(bSame, 0u);
}

}  // namespace
