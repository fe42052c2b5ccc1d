// Side borders of the reference frames of x264 streams with the loop filter
// on: after every access unit, each row of every picture marked as reference
// repeats its first and last sample (luma) or sample pair (chroma) 32 bytes
// wide, whether the rows were padded as their macroblock rows completed or
// at the picture's end: slices in raster order, ending inside a row, coming
// out of raster order, a picture spread over two calls, a cropped height.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "H264StreamHarness.h"
#include "h264/H264DecContext.h"

namespace {

// The first row of a reference picture whose side border does not repeat
// its edge, or an empty string.
std::string BorderFault(const H264DEC_CONTEXT* c)
{
    const int W = c->padWidth, pitch = c->lumaPitch;
    for (int i = 0; i < c->refCount + 2; ++i) {
        const H264DEC_PICTURE& p = c->pictures[i];
        if (p.structure == 0 || p.refMark == 0)
            continue;
        // Even rows belong to the top field (mark bit 1), odd rows to the bottom one.
        auto marked = [&p](int y) { return (p.refMark & (1 << (y & 1))) != 0; };
        for (int y = 0; y < c->padHeight; ++y) {
            const uint8_t* row = H264LumaOrigin(c, p.luma) + y * pitch;
            if (!marked(y))
                continue;
            for (int k = 1; k <= 32; ++k)
                if (row[-k] != row[0] || row[W - 1 + k] != row[W - 1]) {
                    std::ostringstream s;
                    s << "picture " << i << " luma row " << y << " byte " << k << " beside its edge";
                    return s.str();
                }
        }
        for (int y = 0; y < c->padHeight / 2; ++y) {
            const uint8_t* row = H264ChromaOrigin(c, p.chroma) + y * pitch;
            if (!marked(y))
                continue;
            for (int k = 1; k <= 16; ++k)
                if (row[-2 * k] != row[0] || row[-2 * k + 1] != row[1] || row[W - 2 + 2 * k] != row[W - 2] ||
                    row[W - 1 + 2 * k] != row[W - 1]) {
                    std::ostringstream s;
                    s << "picture " << i << " chroma row " << y << " pair " << k << " beside its edge";
                    return s.str();
                }
        }
    }
    return {};
}

enum class Arrangement {
    AsCoded,
    SecondAndThirdSliceSwapped,  // each picture with three slices or more
    SplitAfterSecondSlice,       // the rest of each picture in a second call
};

struct Case {
    const char* stream;
    Arrangement arrangement;
};

// The access unit's NAL units with their start codes, slices marked.
struct Unit {
    std::vector<Bytes> nals;
    std::vector<size_t> slices;  // indices into nals
};

Unit SplitUnit(const Bytes& au)
{
    Unit u;
    for (const Nal& n : SplitNals(au)) {
        if (n.type == 1 || n.type == 5)
            u.slices.push_back(u.nals.size());
        u.nals.emplace_back(au.begin() + long(n.offset), au.begin() + long(n.offset + n.length));
    }
    return u;
}

Bytes Join(const std::vector<Bytes>& nals, size_t from, size_t to)
{
    Bytes out;
    for (size_t i = from; i < to; ++i)
        out.insert(out.end(), nals[i].begin(), nals[i].end());
    return out;
}

// The calls an access unit is given in.
std::vector<Bytes> Calls(const Bytes& au, Arrangement a)
{
    Unit u = SplitUnit(au);
    if (a == Arrangement::SecondAndThirdSliceSwapped && u.slices.size() >= 3)
        std::swap(u.nals[u.slices[1]], u.nals[u.slices[2]]);
    if (a == Arrangement::SplitAfterSecondSlice && u.slices.size() >= 3) {
        const size_t cut = u.slices[1] + 1;
        return {Join(u.nals, 0, cut), Join(u.nals, cut, u.nals.size())};
    }
    return {Join(u.nals, 0, u.nals.size())};
}

const char* const kArrangements[] = {"as_coded", "slices_swapped", "split_calls"};

void PrintTo(const Case& c, std::ostream* os) { *os << c.stream << " " << kArrangements[int(c.arrangement)]; }

class H264BorderStreams : public ::testing::TestWithParam<Case> {};

std::string CaseName(const ::testing::TestParamInfo<Case>& i)
{
    std::string n = std::string(i.param.stream) + "_" + kArrangements[int(i.param.arrangement)];
    for (char& ch : n)
        if (ch == '-')
            ch = '_';
    return n;
}

}  // namespace

TEST_P(H264BorderStreams, ReferenceRowsRepeatTheirEdges)
{
    const Case& tc = GetParam();
    const Bytes stream = ReadFile(H264FixtureDir("filtered") + tc.stream + ".264");
    ASSERT_FALSE(stream.empty()) << tc.stream;
    std::vector<Nal> nals = SplitNals(stream);
    ASSERT_EQ(nals[0].type, 7);
    const size_t header = stream[nals[0].offset + 2] == 1 ? 3 : 4;
    Bytes sps(stream.begin() + long(nals[0].offset + header), stream.begin() + long(nals[0].offset + nals[0].length));
    H264DEC_SEQ_DETAIL detail{};
    H264DEC_SEQ_INFO info{0, 0, &detail};
    ASSERT_EQ(H264DEC_ParseSequenceHeader(sps.data(), uint32_t(sps.size()), &info), H264DEC_OK);
    TestDecoder d;
    ASSERT_TRUE(d.Make(info.width, info.height - detail.cropTop - detail.cropBottom, detail.maxNumRefFrames));

    int pictures = 0, referenced = 0;
    for (const Bytes& au : AccessUnits(stream)) {
        for (const Bytes& call : Calls(au, tc.arrangement)) {
            const uint32_t r = d.Decode(call);
            ASSERT_NE(r, H264DEC_ERR_RESTART) << "picture " << pictures;
            const std::string fault = BorderFault(d.ctx);
            ASSERT_TRUE(fault.empty()) << "after picture " << pictures << ": " << fault;
        }
        ++pictures;
        for (int i = 0; i < d.ctx->refCount + 2; ++i)
            referenced += d.ctx->pictures[i].refMark != 0;
    }
    EXPECT_GT(referenced, 0) << "no reference picture to look at";
}

INSTANTIATE_TEST_SUITE_P(
    X264, H264BorderStreams,
    ::testing::Values(Case{"cavlc-default", Arrangement::AsCoded}, Case{"cavlc-slices", Arrangement::AsCoded},
                      Case{"cavlc-slices", Arrangement::SecondAndThirdSliceSwapped},
                      Case{"cavlc-slices", Arrangement::SplitAfterSecondSlice},
                      Case{"cabac-max-size", Arrangement::AsCoded},
                      Case{"cabac-max-size", Arrangement::SecondAndThirdSliceSwapped},
                      Case{"cabac-max-size", Arrangement::SplitAfterSecondSlice},
                      Case{"cabac-hd1080", Arrangement::AsCoded}),
    CaseName);
