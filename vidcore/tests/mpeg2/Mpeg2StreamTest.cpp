// Whole streams made by FFmpeg's and mjpegtools' MPEG-2 encoders, decoded
// picture by picture and compared with FFmpeg's own decode.
#include "Mpeg2TestUtil.h"
#include "codecs/mpeg2/Mpeg2Dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

using namespace mpeg2test;

namespace {

// Reorders using the coding type of each delivered picture.
std::vector<std::vector<uint8_t>> DisplayOrder(const std::vector<uint8_t>& es, int w, int h, size_t perCall,
                                               int* failures)
{
    Decoder dec(w, h);
    EXPECT_EQ(dec.created, MPEG2DEC_OK);
    Reorder order;
    *failures = 0;
    const std::vector<std::vector<uint8_t>> units = SplitPictures(es);
    for (size_t i = 0; i < units.size(); i += perCall) {
        std::vector<uint8_t> input;
        for (size_t k = i; k < i + perCall && k < units.size(); ++k)
            input.insert(input.end(), units[k].begin(), units[k].end());
        int32_t type = -1;
        if (MPEG2DEC_ParseHeader(input.data(), int32_t(input.size()), &type) != MPEG2DEC_OK) {
            EXPECT_EQ(dec.Decode(input), MPEG2DEC_E_STREAM) << "no picture in unit " << i;
            continue;
        }
        const int32_t res = dec.Decode(input);
        if (PictureStructure(units[i]) != 3 && perCall == 1 && (i % 2) == 0) {
            EXPECT_EQ(res, MPEG2DEC_E_STREAM) << "a first field alone gives no frame, unit " << i;
            continue;
        }
        if (res != MPEG2DEC_OK) {
            ++*failures;
            continue;
        }
        order.Add(dec.Picture(), type != 2);
    }
    order.Flush();
    return order.shown;
}

struct Diff {
    int maxAbs = 0;
    double meanAbs = 0;
    size_t firstAt = SIZE_MAX;
};

Diff Compare(const std::vector<uint8_t>& a, const uint8_t* b, size_t n)
{
    Diff d;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int e = std::abs(int(a[i]) - int(b[i]));
        if (e && d.firstAt == SIZE_MAX)
            d.firstAt = i;
        d.maxAbs = std::max(d.maxAbs, e);
        sum += e;
    }
    d.meanAbs = sum / double(n);
    return d;
}

void ExpectMatchesReference(const std::string& name, size_t perCall = 1)
{
    const std::vector<uint8_t> es = ReadFile(FixturePath(name + ".m2v"));
    const std::vector<uint8_t> ref = ReadFile(FixturePath(name + ".yuv"));
    ASSERT_FALSE(es.empty()) << name;
    int w = 0, h = 0;
    ASSERT_TRUE(SequenceSize(es, &w, &h));
    int failures = 0;
    const auto shown = DisplayOrder(es, w, h, perCall, &failures);
    EXPECT_EQ(failures, 0) << name;
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    ASSERT_EQ(ref.size() % frameBytes, 0u);
    ASSERT_EQ(shown.size(), ref.size() / frameBytes) << name;
    for (size_t f = 0; f < shown.size(); ++f) {
        const Diff d = Compare(shown[f], ref.data() + f * frameBytes, frameBytes);
        EXPECT_EQ(d.maxAbs, 0) << name << " frame " << f << " first difference at byte " << d.firstAt
                               << " (luma is " << size_t(w) * h << " bytes), mean " << d.meanAbs;
    }
}

class Mpeg2Stream : public ::testing::TestWithParam<const char*> {};

TEST_P(Mpeg2Stream, BitExactWithFfmpeg)
{
    ExpectMatchesReference(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Encoders, Mpeg2Stream,
                         ::testing::Values("progressive", "interlaced", "alternate", "nonlinear", "dc9", "dc10",
                                           "dc11", "fine", "matrices", "dualprime", "mjinterlaced", "fields_tff", "fields_bff",
                                           "fields_dualprime"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The plain (reference) transform is what a processor without MMX runs; it
// is not FFmpeg's transform, so its pictures stay within a stated distance
// of FFmpeg's: per frame, no sample more than 8 off, mean error below 0.25
// and above 50 dB PSNR (measured: at most 3, 0.08 and 58 dB over 12 frames).
TEST(Mpeg2ReferenceTransform, WithinToleranceOfFfmpeg)
{
    Mpeg2ForceCpuFeatures(0);
    for (const char* name : {"progressive", "interlaced", "fine", "fields_tff"}) {
        const std::vector<uint8_t> es = ReadFile(FixturePath(std::string(name) + ".m2v"));
        const std::vector<uint8_t> ref = ReadFile(FixturePath(std::string(name) + ".yuv"));
        int w = 0, h = 0;
        ASSERT_TRUE(SequenceSize(es, &w, &h));
        int failures = 0;
        const auto shown = DisplayOrder(es, w, h, 1, &failures);
        EXPECT_EQ(failures, 0);
        const size_t frameBytes = size_t(w) * h * 3 / 2;
        ASSERT_EQ(shown.size(), ref.size() / frameBytes);
        bool anyDifference = false;
        for (size_t f = 0; f < shown.size(); ++f) {
            double se = 0;
            for (size_t i = 0; i < frameBytes; ++i) {
                const double e = double(shown[f][i]) - double(ref[f * frameBytes + i]);
                se += e * e;
            }
            const Diff d = Compare(shown[f], ref.data() + f * frameBytes, frameBytes);
            anyDifference |= d.maxAbs > 0;
            const double psnr = se > 0 ? 10 * std::log10(255.0 * 255.0 * double(frameBytes) / se) : 99;
            EXPECT_LE(d.maxAbs, 8) << name << " frame " << f;
            EXPECT_LT(d.meanAbs, 0.25) << name << " frame " << f;
            EXPECT_GT(psnr, 50.0) << name << " frame " << f;
        }
        EXPECT_TRUE(anyDifference) << "the plain transform did not run";
    }
    Mpeg2ForceCpuFeatures(-1);
    Mpeg2SelectRoutines();
}

// A second picture in the same input is dispatched with its own picture
// header: a P and a B picture in one call give the B picture.
TEST(Mpeg2Dispatch, SecondPictureInOneInputHasItsOwnHeader)
{
    const std::vector<uint8_t> es = ReadFile(FixturePath("progressive.m2v"));
    const auto units = SplitPictures(es);
    ASSERT_GE(units.size(), 3u);
    int32_t types[3];
    for (int i = 0; i < 3; ++i)
        MPEG2DEC_ParseHeader(units[i].data(), int32_t(units[i].size()), &types[i]);
    ASSERT_EQ(types[1], 1);  // P
    ASSERT_EQ(types[2], 2);  // B
    Decoder one(176, 144), two(176, 144);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(one.Decode(units[i]), MPEG2DEC_OK);
    ASSERT_EQ(two.Decode(units[0]), MPEG2DEC_OK);
    std::vector<uint8_t> both = units[1];
    both.insert(both.end(), units[2].begin(), units[2].end());
    ASSERT_EQ(two.Decode(both), MPEG2DEC_OK);
    EXPECT_EQ(two.Picture(), one.Picture());
    // and the references are the same afterwards: the next P picture agrees
    ASSERT_EQ(one.Decode(units[3]), MPEG2DEC_OK);
    ASSERT_EQ(two.Decode(units[3]), MPEG2DEC_OK);
    EXPECT_EQ(two.Picture(), one.Picture());
    // a system start code behind the pictures ends the input without
    // undoing the frame
    std::vector<uint8_t> tail = units[4];
    tail.insert(tail.end(), {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x00});
    EXPECT_EQ(two.Decode(tail), MPEG2DEC_OK);
}

// The video adapter's output buffer: YV12 at the rounded width, luma, then Cr
// at w*h and Cb at 5/4*w*h, which for 176x142 is 8 bytes off a 16-byte line.
TEST(Mpeg2Output, AdapterLayoutWithUnalignedChroma)
{
    const std::vector<uint8_t> es = ReadFile(FixturePath("odd142.m2v"));
    const std::vector<uint8_t> ref = ReadFile(FixturePath("odd142.yuv"));
    const int w = 176, h = 142;
    Decoder dec(w, h);
    ASSERT_EQ(dec.created, MPEG2DEC_OK);
    std::vector<uint8_t> buffer(size_t(w) * h * 3 / 2 + 16);
    uint8_t* base = buffer.data() + ((16 - (reinterpret_cast<uintptr_t>(buffer.data()) & 15)) & 15);
    uint8_t* cr = base + w * h;
    uint8_t* cb = base + w * h * 5 / 4;
    ASSERT_NE(reinterpret_cast<uintptr_t>(cb) % 16, 0u);
    Reorder order;
    for (const auto& u : SplitPictures(es)) {
        int32_t type = -1;
        if (MPEG2DEC_ParseHeader(u.data(), int32_t(u.size()), &type) != MPEG2DEC_OK)
            continue;
        MPEG2DEC_FRAME f{};
        f.luma0 = base;
        f.cb0 = cb;
        f.cr0 = cr;
        f.input = u.data();
        f.inputLength = int32_t(u.size());
        ASSERT_EQ(MPEG2DEC_Decode(dec.handle, &f), MPEG2DEC_OK);
        EXPECT_EQ(f.widthOut, w);
        EXPECT_EQ(f.heightOut, h);
        // back to the reference's planar Y, Cb, Cr order
        std::vector<uint8_t> pic(base, base + w * h);
        pic.insert(pic.end(), cb, cb + w * h / 4);
        pic.insert(pic.end(), cr, cr + w * h / 4);
        order.Add(std::move(pic), type != 2);
    }
    order.Flush();
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    ASSERT_EQ(order.shown.size(), ref.size() / frameBytes);
    for (size_t i = 0; i < order.shown.size(); ++i)
        EXPECT_EQ(0, std::memcmp(order.shown[i].data(), ref.data() + i * frameBytes, frameBytes)) << i;
}

// Damaged pictures (flipped bits, cut short, garbage vectors) decode to
// something or fail, but never read or write outside the instance's memory:
// the sanitizers watch every call.
TEST(Mpeg2Robustness, DamagedPicturesStayInsideTheirMemory)
{
    for (const char* name : {"interlaced", "fields_bff", "fields_dualprime", "dualprime", "fine"}) {
        const std::vector<uint8_t> es = ReadFile(FixturePath(std::string(name) + ".m2v"));
        int w = 0, h = 0;
        ASSERT_TRUE(SequenceSize(es, &w, &h));
        const auto units = SplitPictures(es);
        std::mt19937 rng(11);
        for (int round = 0; round < 10; ++round) {
            Decoder dec(w, h);
            for (size_t i = 0; i < units.size(); ++i) {
                std::vector<uint8_t> u = units[i];
                if (i > 0 && u.size() > 16) {  // the first unit keeps the sequence header intact
                    const int flips = 1 + int(rng() % 40);
                    for (int k = 0; k < flips; ++k)
                        u[12 + rng() % (u.size() - 12)] ^= uint8_t(1u << (rng() % 8));
                    if (rng() % 4 == 0)
                        u.resize(4 + rng() % (u.size() - 4));
                }
                const int32_t r = dec.Decode(u);
                EXPECT_TRUE(r == MPEG2DEC_OK || r == MPEG2DEC_E_STREAM || r == MPEG2DEC_E_UNSUPPORTED) << r;
            }
        }
    }
}

// The two other entry points: one picture per call, and units into slots.
TEST(Mpeg2Interface, DecodePictureAndUnits)
{
    const std::vector<uint8_t> es = ReadFile(FixturePath("fields_tff.m2v"));
    const auto units = SplitPictures(es);
    const int w = 176, h = 128;
    Decoder ref(w, h), dec(w, h);
    std::vector<uint8_t> planes(size_t(w) * h * 3 / 2);
    MPEG2DEC_PLANES triple{planes.data(), planes.data() + w * h, planes.data() + w * h * 5 / 4};
    for (size_t i = 0; i < 4; ++i) {
        const int32_t expectRef = i % 2 ? MPEG2DEC_OK : MPEG2DEC_E_STREAM;
        ASSERT_EQ(ref.Decode(units[i]), expectRef);
        MPEG2DEC_PICTURE p{};
        p.input = units[i].data();
        p.inputLength = int32_t(units[i].size());
        p.planes = &triple;
        p.cleared = 99;
        int32_t type = -1;
        MPEG2DEC_ParseHeader(units[i].data(), int32_t(units[i].size()), &type);
        EXPECT_EQ(MPEG2DEC_DecodePicture(dec.handle, &p), i % 2 ? 3 : 2) << i;
        EXPECT_EQ(p.codingType, type + 1);
        EXPECT_EQ(p.cleared, 0);
        if (i % 2) {
            EXPECT_EQ(planes, ref.Picture()) << i;
        }
    }
    MPEG2DEC_PICTURE empty{};
    empty.input = units[0].data();
    empty.planes = &triple;
    EXPECT_EQ(MPEG2DEC_DecodePicture(dec.handle, &empty), MPEG2DEC_E_RANGE);
    const uint8_t end[] = {0, 0, 1, 0xB7, 0, 0, 0, 0};
    MPEG2DEC_PICTURE ending{end, sizeof end, 0, &triple, 0, 0};
    EXPECT_EQ(MPEG2DEC_DecodePicture(dec.handle, &ending), MPEG2DEC_E_STREAM);

    // Units: selection 0 puts every completed frame in slot 0 with status 1;
    // a first (top) field leaves status 0.
    Decoder byUnits(w, h), byCall(w, h);
    std::vector<MPEG2DEC_UNIT> list;
    const std::vector<uint8_t> all = ReadFile(FixturePath("progressive.m2v"));
    const auto pics = SplitPictures(all);
    std::vector<std::vector<uint8_t>> pieces;  // one start code per unit
    const auto at = StartCodes(pics[0]);
    for (size_t k = 0; k < at.size(); ++k) {
        const uint8_t code = pics[0][at[k] + 3];
        const size_t stop = (code >= 1 && code <= 0xAF) ? pics[0].size() : at[k + 1];
        pieces.emplace_back(pics[0].begin() + long(at[k]), pics[0].begin() + long(stop));
        if (stop == pics[0].size())
            break;
    }
    for (const auto& piece : pieces)
        list.push_back(MPEG2DEC_UNIT{piece.data(), int32_t(piece.size())});
    Decoder pu(176, 144), pc(176, 144);
    std::vector<uint8_t> slots(3 * (176 * 144 * 3 / 2 + 16) + 16);
    uint8_t* base = slots.data() + ((16 - (reinterpret_cast<uintptr_t>(slots.data()) & 15)) & 15);
    MPEG2DEC_FRAME f{};
    uint8_t** ptrs[9] = {&f.luma0, &f.cb0, &f.cr0, &f.luma1, &f.cb1, &f.cr1, &f.luma2, &f.cb2, &f.cr2};
    const size_t pictureBytes = 176 * 144 * 3 / 2 + 16;
    for (int k = 0; k < 3; ++k) {
        *ptrs[3 * k] = base + k * pictureBytes;
        *ptrs[3 * k + 1] = base + k * pictureBytes + 176 * 144;
        *ptrs[3 * k + 2] = base + k * pictureBytes + 176 * 144 + 176 * 144 / 4;
    }
    EXPECT_EQ(MPEG2DEC_DecodeUnits(pu.handle, list.data(), int32_t(list.size()), 0, &f), 1);
    ASSERT_EQ(pc.Decode(pics[0]), MPEG2DEC_OK);
    EXPECT_EQ(0, std::memcmp(f.luma0, pc.Luma(), 176 * 144 * 3 / 2));
    EXPECT_EQ(MPEG2DEC_DecodeUnits(pu.handle, list.data(), int32_t(list.size()), 3, &f), MPEG2DEC_E_RANGE);
    EXPECT_EQ(MPEG2DEC_DecodeUnits(pu.handle, list.data(), -1, 0, &f), MPEG2DEC_E_RANGE);
    f.cb2 += 1;
    EXPECT_EQ(MPEG2DEC_DecodeUnits(pu.handle, list.data(), int32_t(list.size()), 0, &f), MPEG2DEC_E_ARGUMENT);
    EXPECT_EQ(MPEG2DEC_DecodeUnits(nullptr, list.data(), 1, 0, &f), MPEG2DEC_E_ARGUMENT);
}

// Both fields of a frame in one input: the second is decoded with its own
// picture header.
TEST(Mpeg2Fields, BothFieldsInOneCall)
{
    for (const char* name : {"fields_tff", "fields_bff"})
        ExpectMatchesReference(name, 2);
}

}  // namespace
