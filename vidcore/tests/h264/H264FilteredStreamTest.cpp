// x264 streams with the loop filter on, CAVLC and CABAC, decoded access unit
// by access unit through the whole decoder (post-process 1 on, so every B
// slice is filtered as FFmpeg filters it); every frame must equal FFmpeg's
// decode sample for sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "H264StreamHarness.h"
#include "h264/H264Dec.h"
#include "h264/H264Dsp.h"
#include "h264/H264Transform.h"

namespace {

// Entry i is the decoding position of the i-th displayed frame: "0 2 1" means the second frame
// shown was decoded third. Reading stops at the first thing that is not a number, and a file that
// cannot be opened gives an empty list, which Load rejects.
std::vector<int> ReadOrder(const std::string& path)
{
    std::ifstream f(path);
    std::vector<int> order;
    for (int v; f >> v;)
        order.push_back(v);
    return order;
}

// The coded width includes the cropped columns; width and height are what remains after cropping
// and give the frame size in the reference file.
struct Fixture {
    Bytes stream, ref;
    std::vector<int> order;
    int codedWidth = 0, width = 0, height = 0, refs = 0;
};

// A failed assertion here returns from this function only, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void Load(const std::string& name, Fixture* f)
{
    const std::string base = H264FixtureDir("filtered") + name;
    f->stream = ReadFile(base + ".264");
    f->ref = ReadFile(base + ".yuv");
    f->order = ReadOrder(base + ".order");
    ASSERT_FALSE(f->stream.empty()) << base;
    ASSERT_FALSE(f->order.empty()) << base;
    std::vector<Nal> nals = SplitNals(f->stream);
    size_t first = 0;
    // Type 7 is the sequence parameter set, which need not be the first unit of the stream.
    while (first < nals.size() && nals[first].type != 7)
        ++first;
    ASSERT_LT(first, nals.size());
    const Nal& n = nals[first];
    // The start code is 00 00 01 or 00 00 00 01; a third byte of 1 tells the short form. The
    // parser is given the unit without it.
    const size_t header = f->stream[n.offset + 2] == 1 ? 3 : 4;
    Bytes sps(f->stream.begin() + long(n.offset + header), f->stream.begin() + long(n.offset + n.length));
    H264DEC_SEQ_DETAIL detail{};
    H264DEC_SEQ_INFO info{0, 0, &detail};
    ASSERT_EQ(H264DEC_ParseSequenceHeader(sps.data(), uint32_t(sps.size()), &info), H264DEC_OK);
    f->codedWidth = info.width;
    // Cropping is subtracted in luma samples: 1088 coded rows with 8 cropped at the bottom leave
    // 1080.
    f->width = info.width - detail.cropLeft - detail.cropRight;
    f->height = info.height - detail.cropTop - detail.cropBottom;
    f->refs = detail.maxNumRefFrames;
}

// Post-process 1 is set on the handle, so Make has to succeed first.
bool MakeDecoder(TestDecoder& d, const Fixture& f)
{
    if (!d.Make(f.codedWidth, f.height, f.refs))
        return false;
    return H264DEC_SetPostProcess1(d.handle, 1) == H264DEC_OK;
}

// Pictures are collected in decoding order and compared in display order. The decoder may have
// been used before, as in the damage test, because the stream starts again from its IDR picture.
void DecodeAndCompare(TestDecoder& d, const Fixture& f, const std::string& what)
{
    const size_t frameSize = size_t(f.width) * size_t(f.height) * 3 / 2;
    ASSERT_EQ(f.ref.size(), frameSize * f.order.size()) << what;
    std::vector<Bytes> ours;
    for (const Bytes& au : AccessUnits(f.stream)) {
        uint32_t r = d.Decode(au);
        // Such units add nothing to the list, so its index counts decoded pictures and not access
        // units.
        if (r == H264DEC_NO_OUTPUT)
            continue;
        ASSERT_EQ(r, H264DEC_OK) << what << " decoded frame " << ours.size();
        ours.push_back(OurPicture(d));
    }
    ASSERT_EQ(ours.size(), f.order.size()) << what;
    for (size_t shown = 0; shown < f.order.size(); ++shown) {
        const size_t coded = size_t(f.order[shown]);
        ASSERT_LT(coded, ours.size());
        Bytes want(f.ref.begin() + long(frameSize * shown), f.ref.begin() + long(frameSize * (shown + 1)));
        // Comparing inside EXPECT_TRUE keeps whole frames out of the failure text; FirstDifference
        // describes the mismatch instead. The check is not fatal, so later frames are still
        // compared.
        EXPECT_TRUE(ours[coded] == want) << what << " decoded frame " << coded << " (shown " << shown << "), "
                                         << FirstDifference(ours[coded], want, f.width, f.height);
    }
}

class H264FilteredStreams : public ::testing::TestWithParam<const char*> {};

// GoogleTest rejects a dash in a parameter name, so "cabac-8x8dct" becomes "cabac_8x8dct".
std::string TestName(const ::testing::TestParamInfo<const char*>& i)
{
    std::string n = i.param;
    for (char& ch : n)
        if (ch == '-')
            ch = '_';
    return n;
}

}  // namespace

TEST_P(H264FilteredStreams, EveryFrameMatchesFfmpeg)
{
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(Load(GetParam(), &f));
    TestDecoder d;
    ASSERT_TRUE(MakeDecoder(d, f));
    DecodeAndCompare(d, f, GetParam());
}

// With post-process 1 at its default (off) the B slices of non-reference
// pictures stay unfiltered while I, P and reference B pictures are filtered:
// FFmpeg's decode that skips the filter on non-reference pictures is then
// matched exactly.
TEST(H264FilteredDefault, NonReferenceBPicturesStayUnfiltered)
{
    for (const char* name : {"b-rd-clip", "cabac-pyramid-normal"}) {
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(Load(name, &f));
        // The normal reference is kept only to show that the two decodes differ; if they were
        // equal, this test could not tell the default from post-process 1.
        const Bytes filtered = f.ref;
        f.ref = ReadFile(H264FixtureDir("filtered") + name + ".nonref.yuv");
        ASSERT_EQ(f.ref.size(), filtered.size()) << name;
        ASSERT_FALSE(f.ref == filtered) << name << ": the stream has no filtered edge in a non-reference picture";
        TestDecoder d;
        // Made directly and not through MakeDecoder, which would turn post-process 1 on.
        ASSERT_TRUE(d.Make(f.codedWidth, f.height, f.refs));
        DecodeAndCompare(d, f, std::string(name) + " unfiltered B");
    }
}

// The same streams with every slot in its plain form.
TEST_P(H264FilteredStreams, PlainFormsMatchFfmpeg)
{
    // The word is forced before the decoder below is created, since creation fills the slots. The
    // destructor also runs when an assertion returns early, and refills the table so that later
    // tests do not inherit the plain forms.
    struct Plain {
        Plain() { H264DSP_ForceCpuFlags(0); }
        ~Plain()
        {
            H264DSP_ForceCpuFlags(-1);
            H264DSP_Init();
        }
    } plain;
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(Load(GetParam(), &f));
    TestDecoder d;
    ASSERT_TRUE(MakeDecoder(d, f));
    // Confirms that creation installed the plain forms; without this the test could silently
    // repeat the one above.
    ASSERT_EQ(H264_SLOT(Residual8x8QuadAdd), &H264DSP_Residual8x8QuadAdd_C);
    DecodeAndCompare(d, f, GetParam());
}

// Each name runs both parameterised tests, with the installed forms and with the plain ones.
INSTANTIATE_TEST_SUITE_P(Cavlc, H264FilteredStreams,
                         ::testing::Values("cavlc-default", "cavlc-offsets", "cavlc-offsets-up", "cavlc-slices",
                                           "cavlc-max-size", "cavlc-8x8dct", "cavlc-intra"),
                         TestName);

INSTANTIATE_TEST_SUITE_P(Cabac, H264FilteredStreams,
                         ::testing::Values("cabac-superfast-high", "cabac-veryfast-high", "cabac-faster-high",
                                           "cabac-fast-high", "cabac-medium-high", "cabac-slow-high",
                                           "cabac-slower-high", "cabac-veryslow-high", "cabac-ultrafast-cabac",
                                           "cabac-fast-main", "cabac-medium-main", "cabac-pyramid",
                                           "cabac-pyramid-normal", "cabac-weightp", "cabac-weightb",
                                           "cabac-weightp-fade", "cabac-8x8dct", "cabac-no8x8dct", "cabac-cqm",
                                           "cabac-offsets", "cabac-slices", "cabac-max-size", "cabac-nodeblock",
                                           "cabac-idc", "cabac-lowqp", "cabac-intra", "cabac-constrained",
                                           "cabac-hd720", "cabac-hd1080"),
                         TestName);

// B pictures of rate-distortion decisions: partitions, references, direct
// and bi-predicted blocks side by side on the filtered edges.
INSTANTIATE_TEST_SUITE_P(BPictures, H264FilteredStreams,
                         ::testing::Values("b-rd-cabac", "b-rd-cavlc", "b-rd-clip", "b-rd-pyramid", "b-rd-weightb",
                                           "b-rd-cavlc-pyramid"),
                         TestName);

// Mutated access units (flipped bits, overwritten bytes, cut-off units) of
// CABAC and filtered CAVLC streams: every call ends with a defined result and
// the sanitizers see no access outside the buffers; the intact stream then
// decodes exactly from its IDR picture.
TEST(H264FilteredDamage, MutatedAccessUnitsFailCleanly)
{
    for (const char* name : {"cabac-medium-high", "cabac-pyramid-normal", "cabac-slices", "cabac-weightp",
                             "cabac-cqm", "cabac-intra", "cavlc-offsets"}) {
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(Load(name, &f));
        TestDecoder d;
        ASSERT_TRUE(MakeDecoder(d, f));
        std::vector<Bytes> units = AccessUnits(f.stream);
        // The seed is fixed and restarts for each stream, so a failure comes back with the same
        // mutations.
        uint32_t seed = 4242;
        auto next = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            // The lowest bits of such a generator repeat after very few steps (the last one just
            // alternates), so they are dropped.
            return seed >> 8;
        };
        // All rounds go through one decoder without a reset, so each unit also meets the state
        // left by earlier damage.
        for (int round = 0; round < 4; ++round)
            for (size_t u = 0; u < units.size(); ++u) {
                Bytes au = units[u];
                // The first unit stays intact. A size above 16 keeps the modulus below at 5 or
                // more, never zero.
                if (u > 0 && au.size() > 16) {
                    switch (next() % 3) {
                    case 0:
                        // The limit is drawn again on each pass; the first pass always runs and at
                        // most four do.
                        for (int k = 0; k < 1 + int(next() % 4); ++k) {
                            const size_t at = 12 + next() % (au.size() - 12);
                            au[at] = uint8_t(au[at] ^ (1u << (next() % 8)));
                        }
                        break;
                    case 1:
                        for (int k = 0; k < 2; ++k)
                            au[12 + next() % (au.size() - 12)] = uint8_t(next());
                        break;
                    default:
                        // The new length is between 12 and one byte less than before, so the unit
                        // always gets shorter.
                        au.resize(12 + next() % (au.size() - 12));
                        break;
                    }
                }
                const uint32_t r = d.Decode(au);
                EXPECT_TRUE(r == H264DEC_OK || r == H264DEC_NO_OUTPUT || r == H264DEC_ERR_BROKEN) << name << " " << r;
            }
        DecodeAndCompare(d, f, std::string(name) + " after damage");
    }
}
