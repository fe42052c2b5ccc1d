// Intra-only CAVLC streams of x264 decoded access unit by access unit through
// the whole decoder and compared, every frame and every sample, with FFmpeg's
// decode of the same stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "H264TestUtil.h"
#include "h264/H264Bitstream.h"

namespace {

std::string FixtureDir()
{
    const char* env = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(env ? env : SUITE_FIXTURE_DIR) + "/h264/intra/";
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Nal {
    size_t offset, length;  // start code included
    int type;
    bool firstMb0;          // a slice with first_mb_in_slice 0
};

std::vector<Nal> SplitNals(const Bytes& s)
{
    std::vector<Nal> out;
    uint32_t off = 0;
    for (;;) {
        uint32_t start = 0;
        int type = 0;
        uint32_t len = H264DEC_FindNalUnit(s.data() + off, uint32_t(s.size() - off), &start, &type);
        if (!len)
            break;
        const uint8_t* nal = s.data() + off + start;
        size_t header = nal[2] == 1 ? 3 : 4;
        bool first = (type == 1 || type == 5) && header + 1 < len && (nal[header + 1] & 0x80);
        out.push_back({off + start, len, type, first});
        off += start + len;
    }
    return out;
}

// Access units: everything up to the NAL before the next picture's first slice.
std::vector<Bytes> AccessUnits(const Bytes& s)
{
    std::vector<Bytes> units;
    Bytes cur;
    bool hasSlice = false;
    for (const Nal& n : SplitNals(s)) {
        bool slice = n.type == 1 || n.type == 5;
        if ((n.firstMb0 || (!slice && n.type != 0)) && hasSlice) {
            units.push_back(cur);
            cur.clear();
            hasSlice = false;
        }
        cur.insert(cur.end(), s.begin() + long(n.offset), s.begin() + long(n.offset + n.length));
        hasSlice |= slice;
    }
    if (!cur.empty())
        units.push_back(cur);
    return units;
}

Bytes OurPicture(const TestDecoder& d)
{
    const int w = d.io.outWidth, h = d.io.outHeight;
    Bytes out(d.io.y, d.io.y + size_t(w) * size_t(h));
    out.insert(out.end(), d.io.cb, d.io.cb + size_t(w / 2) * size_t(h / 2));
    out.insert(out.end(), d.io.cr, d.io.cr + size_t(w / 2) * size_t(h / 2));
    return out;
}

// First differing sample of a picture, for the failure message.
std::string FirstDifference(const Bytes& ours, const Bytes& ref, int w, int h)
{
    for (size_t i = 0; i < ours.size() && i < ref.size(); ++i) {
        if (ours[i] == ref[i])
            continue;
        size_t luma = size_t(w) * size_t(h);
        std::string plane = "Y";
        size_t at = i, pw = size_t(w);
        if (i >= luma) {
            at = (i - luma) % (luma / 4);
            plane = i - luma < luma / 4 ? "Cb" : "Cr";
            pw = size_t(w / 2);
        }
        return plane + " x " + std::to_string(at % pw) + " y " + std::to_string(at / pw) + ": " +
               std::to_string(ours[i]) + " instead of " + std::to_string(ref[i]);
    }
    return "sizes differ";
}

struct Case {
    const char* name;
    int frames;
};

class H264IntraStreams : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(H264IntraStreams, EveryFrameMatchesFfmpeg)
{
    const Case& c = GetParam();
    const std::string base = FixtureDir() + c.name;
    Bytes stream = ReadFile(base + ".264");
    Bytes ref = ReadFile(base + ".yuv");
    ASSERT_FALSE(stream.empty()) << base;

    // The instance's size from the sequence set, as the adapter makes it.
    std::vector<Nal> nals = SplitNals(stream);
    ASSERT_FALSE(nals.empty());
    ASSERT_EQ(nals[0].type, 7);
    size_t header = stream[nals[0].offset + 2] == 1 ? 3 : 4;
    Bytes sps(stream.begin() + long(nals[0].offset + header), stream.begin() + long(nals[0].offset + nals[0].length));
    H264DEC_SEQ_DETAIL detail{};
    H264DEC_SEQ_INFO info{0, 0, &detail};
    ASSERT_EQ(H264DEC_ParseSequenceHeader(sps.data(), uint32_t(sps.size()), &info), H264DEC_OK);
    const int width = info.width - detail.cropLeft - detail.cropRight;
    const int height = info.height - detail.cropTop - detail.cropBottom;
    TestDecoder d;
    ASSERT_TRUE(d.Make(info.width, height, detail.maxNumRefFrames));

    const size_t frameSize = size_t(width) * size_t(height) * 3 / 2;
    ASSERT_EQ(ref.size(), frameSize * size_t(c.frames));
    int frame = 0;
    for (const Bytes& au : AccessUnits(stream)) {
        uint32_t r = d.Decode(au);
        if (r == H264DEC_NO_OUTPUT)
            continue;
        ASSERT_EQ(r, H264DEC_OK) << "frame " << frame;
        ASSERT_LT(frame, c.frames);
        ASSERT_EQ(d.io.outWidth, width);
        ASSERT_EQ(d.io.outHeight, height);
        Bytes ours = OurPicture(d);
        Bytes want(ref.begin() + long(frameSize * size_t(frame)), ref.begin() + long(frameSize * size_t(frame + 1)));
        ASSERT_TRUE(ours == want) << "frame " << frame << ", " << FirstDifference(ours, want, width, height);
        ++frame;
    }
    EXPECT_EQ(frame, c.frames);
}

INSTANTIATE_TEST_SUITE_P(X264, H264IntraStreams,
                         ::testing::Values(Case{"i4x4", 3}, Case{"i8x8", 3}, Case{"q0", 3}, Case{"q0-4x4", 3},
                                           Case{"q12", 3}, Case{"q51", 3}, Case{"jvt", 3}, Case{"jvt4x4", 3},
                                           Case{"cqm", 3}, Case{"cqm-q40", 3}, Case{"slices4", 3},
                                           Case{"hd720", 2}, Case{"hd1080", 2}, Case{"odd", 3}, Case{"w16", 3}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

// Damaged slice data: flipped bits in every access unit never make the
// decoder read or write outside its memory (ASan watches), every call ends
// with a defined result, and the instance decodes the intact stream after.
TEST(H264IntraDamage, FlippedBitsFailCleanly)
{
    for (const char* name : {"i4x4", "q0", "cqm", "slices4"}) {
        Bytes stream = ReadFile(FixtureDir() + name + ".264");
        ASSERT_FALSE(stream.empty()) << name;
        std::vector<Bytes> units = AccessUnits(stream);
        TestDecoder d;
        ASSERT_TRUE(d.Make(352, 288, 1));
        ASSERT_NE(d.Decode(units[0]), H264DEC_ERR_RESTART);  // parameter sets and the first picture
        uint32_t seed = 12345;
        auto next = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int round = 0; round < 48; ++round) {
            Bytes au = units[size_t(round) % units.size()];
            for (int k = 0; k < 1 + round % 4; ++k) {
                size_t at = 40 + next() % (au.size() - 40);
                au[at] = uint8_t(au[at] ^ (1u << (next() % 8)));
            }
            uint32_t r = d.Decode(au);
            EXPECT_TRUE(r == H264DEC_OK || r == H264DEC_NO_OUTPUT || r == H264DEC_ERR_BROKEN) << name << " " << r;
        }
        Bytes ref = ReadFile(FixtureDir() + name + ".yuv");
        ASSERT_EQ(d.Decode(units[1]), H264DEC_OK) << name;
        Bytes ours = OurPicture(d);
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin() + long(ours.size()))) << name;
    }
}

// What is not decoded yet (inter pictures, CABAC slices, the loop filter)
// fails its call; whatever a call reports as decoded is exact.
TEST(H264IntraDamage, UndecodedFeaturesNeverPassAsPictures)
{
    for (const char* name : {"pframes", "cabac", "deblock"}) {
        Bytes stream = ReadFile(FixtureDir() + name + ".264");
        Bytes ref = ReadFile(FixtureDir() + name + ".yuv");
        ASSERT_FALSE(stream.empty()) << name;
        const size_t frameSize = 352 * 288 * 3 / 2;
        TestDecoder d;
        ASSERT_TRUE(d.Make(352, 288, 1));
        size_t frame = 0;
        int decoded = 0;
        for (const Bytes& au : AccessUnits(stream)) {
            uint32_t r = d.Decode(au);
            if (r == H264DEC_NO_OUTPUT)
                continue;
            ASSERT_TRUE(r == H264DEC_OK || r == H264DEC_ERR_BROKEN) << name << " " << r;
            if (r == H264DEC_OK) {
                ASSERT_LE(frameSize * (frame + 1), ref.size());
                Bytes ours = OurPicture(d);
                EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin() + long(frameSize * frame)))
                    << name << " frame " << frame;
                ++decoded;
            }
            ++frame;
        }
        EXPECT_EQ(frame, 3u) << name;
        if (std::string(name) == "pframes") {
            EXPECT_GE(decoded, 1);  // the I picture
        }
    }
}
