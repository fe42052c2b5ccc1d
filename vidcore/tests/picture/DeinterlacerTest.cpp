// The deinterlacer: sizes and limits, argument checks, flat pictures, the
// intra-frame and motion-adaptive line formulas at chosen pixels, both field
// layouts, and the two chroma rules.
#include <gtest/gtest.h>

#include <vector>

#include "render/picture/Deinterlacer.h"

namespace {

constexpr int W = 704, H = 480;

// One interlaced YV12 picture with its fields interleaved line by line.
struct Picture {
    std::vector<uint8_t> y = std::vector<uint8_t>(size_t(W) * H);
    std::vector<uint8_t> a = std::vector<uint8_t>(size_t(W / 2) * (H / 2));
    std::vector<uint8_t> b = std::vector<uint8_t>(size_t(W / 2) * (H / 2));
    // Line k of field 1 or 2 (f = 0 or 1).
    uint8_t* Luma(int f, int k) { return &y[size_t(2 * k + f) * W]; }
    uint8_t* ChromaA(int f, int j) { return &a[size_t(2 * j + f) * (W / 2)]; }
};

struct Output {
    std::vector<uint8_t> y = std::vector<uint8_t>(size_t(W) * H, 0xEE);
    std::vector<uint8_t> a = std::vector<uint8_t>(size_t(W / 2) * (H / 2), 0xEE);
    std::vector<uint8_t> b = std::vector<uint8_t>(size_t(W / 2) * (H / 2), 0xEE);
    uint8_t Y(int line, int x) const { return y[size_t(line) * W + x]; }
    uint8_t A(int line, int x) const { return a[size_t(line) * (W / 2) + x]; }
};

DEINTERLACE_FRAME Interleaved(Picture& p, Output& o, int mode, int level) {
    return DEINTERLACE_FRAME{{p.y.data(), p.a.data(), p.b.data()},
                             {p.y.data() + W, p.a.data() + W / 2, p.b.data() + W / 2},
                             {o.y.data(), o.a.data(), o.b.data()},
                             2 * W,
                             W,
                             W,
                             W / 2,
                             mode,
                             level};
}

class Deinterlacer : public ::testing::Test {
protected:
    void SetUp() override {
        DEINTERLACE_PARAM p{W, H, nullptr, 0};
        ASSERT_EQ(DEINTERLACE_GetMemSize(&p), DEINTERLACE_OK);
        memory.resize(p.nWorkSize);
        p.pWork = memory.data();
        ASSERT_EQ(DEINTERLACE_Create(&p, &instance), DEINTERLACE_OK);
    }
    std::vector<uint8_t> memory;
    void* instance = nullptr;
};

}  // namespace

TEST(DeinterlacerSetup, MemorySizeAndPictureLimits) {
    DEINTERLACE_PARAM p{704, 576, nullptr, 0};
    ASSERT_EQ(DEINTERLACE_GetMemSize(&p), DEINTERLACE_OK);
    EXPECT_EQ(p.nWorkSize, 406572u);
    EXPECT_EQ(DEINTERLACE_GetMemSize(nullptr), DEINTERLACE_ERR_NULL);
    const struct {
        int w, h;
        uint32_t result;
    } cases[] = {{704, 480, DEINTERLACE_OK},       {720, 576, DEINTERLACE_OK},       {700, 576, DEINTERLACE_ERR_SIZE},
                 {716, 576, DEINTERLACE_ERR_SIZE}, {704, 288, DEINTERLACE_ERR_SIZE}, {1920, 1080, DEINTERLACE_OK}};
    for (const auto& c : cases) {
        DEINTERLACE_PARAM q{c.w, c.h, nullptr, 0};
        DEINTERLACE_GetMemSize(&q);
        std::vector<uint8_t> mem(q.nWorkSize);
        q.pWork = mem.data();
        void* in = nullptr;
        EXPECT_EQ(DEINTERLACE_Create(&q, &in), c.result) << c.w << "x" << c.h;
    }
    void* in = nullptr;
    DEINTERLACE_PARAM none{704, 576, nullptr, 406572};
    EXPECT_EQ(DEINTERLACE_Create(&none, &in), DEINTERLACE_ERR_NULL);
}

TEST_F(Deinterlacer, RefusesBadArgumentsAndLeavesTheOutput) {
    Picture p;
    Output o;
    DEINTERLACE_FRAME f = Interleaved(p, o, 0, 7);
    EXPECT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_ERR_PARAM);
    EXPECT_EQ(o.Y(10, 10), 0xEE);
    f.nLevel = 1;
    EXPECT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_ERR_PARAM);
    f = Interleaved(p, o, 2, 3);
    EXPECT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_ERR_MODE);
    f = Interleaved(p, o, 0, 3);
    f.nSrcLumaStride = 2 * W + 1;
    EXPECT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_ERR_PARAM);
    f = Interleaved(p, o, 0, 3);
    f.pField2[2] = nullptr;
    EXPECT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_ERR_NULL);
    EXPECT_EQ(DEINTERLACE_Process(nullptr, &f), DEINTERLACE_ERR_NULL);
    EXPECT_EQ(DEINTERLACE_Process(instance, nullptr), DEINTERLACE_ERR_NULL);
    EXPECT_EQ(o.Y(10, 10), 0xEE);
}

TEST_F(Deinterlacer, FlatPicturePassesUnchangedInBothModes) {
    Picture p;
    std::fill(p.y.begin(), p.y.end(), 77);
    std::fill(p.a.begin(), p.a.end(), 140);
    std::fill(p.b.begin(), p.b.end(), 30);
    for (int mode : {0, 0, 1}) {
        Output o;
        DEINTERLACE_FRAME f = Interleaved(p, o, mode, 3);
        ASSERT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_OK);
        EXPECT_EQ(o.y, p.y);
        EXPECT_EQ(o.a, p.a);
        EXPECT_EQ(o.b, p.b);
    }
}

TEST_F(Deinterlacer, IntraFilterInterpolatesAndClamps) {
    Picture p;
    std::fill(p.y.begin(), p.y.end(), 100);
    const int k = 50;
    // Column 3: an in-range value. Column 4: clamped high. Column 5: clamped low.
    p.Luma(0, k + 1)[3] = 120;
    p.Luma(1, k - 1)[3] = 50;
    p.Luma(1, k)[3] = 200;
    p.Luma(1, k + 1)[3] = 60;
    p.Luma(0, k)[4] = p.Luma(0, k + 1)[4] = 255;
    p.Luma(1, k)[4] = 255;
    p.Luma(1, k - 1)[4] = p.Luma(1, k + 1)[4] = 0;
    p.Luma(0, k)[5] = p.Luma(0, k + 1)[5] = 0;
    p.Luma(1, k)[5] = 0;
    p.Luma(1, k - 1)[5] = p.Luma(1, k + 1)[5] = 255;
    Output o;
    DEINTERLACE_FRAME f = Interleaved(p, o, 1, 3);
    ASSERT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_OK);
    EXPECT_EQ(o.Y(2 * k + 1, 3), (8 * (100 + 120) + 10 * 200 - 5 * (50 + 60)) >> 4);
    EXPECT_EQ(o.Y(2 * k + 1, 4), 255);
    EXPECT_EQ(o.Y(2 * k + 1, 5), 0);
    EXPECT_EQ(o.Y(2 * k, 3), 100);
    // The first and last lines of each field stay as they are.
    p.Luma(1, 0)[9] = 33;
    p.Luma(1, H / 2 - 1)[9] = 44;
    ASSERT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_OK);
    EXPECT_EQ(o.Y(1, 9), 33);
    EXPECT_EQ(o.Y(H - 1, 9), 44);
}

TEST_F(Deinterlacer, MotionDecidesBetweenWeavingAndInterpolating) {
    const int k = 20;
    Picture first;
    std::fill(first.y.begin(), first.y.end(), 100);
    for (int x : {0, 1}) first.Luma(1, k)[x] = 180;
    first.Luma(1, k - 1)[1] = first.Luma(1, k)[1] = first.Luma(1, k + 1)[1] = 0;
    Output o;
    DEINTERLACE_FRAME f = Interleaved(first, o, 0, 3);
    ASSERT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_OK);  // first frame: intra

    Picture second = first;
    second.Luma(1, k)[1] = 180;
    second.Luma(1, k - 1)[1] = second.Luma(1, k + 1)[1] = 100;
    f = Interleaved(second, o, 0, 3);
    ASSERT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_OK);
    // Column 0 did not move: the second field's own line is kept.
    EXPECT_EQ(o.Y(2 * k + 1, 0), 180);
    // Column 1 moved a lot: the line is taken from the first field around it.
    EXPECT_EQ(o.Y(2 * k + 1, 1), 100);
    EXPECT_EQ(o.Y(2 * k, 1), 100);
}

TEST_F(Deinterlacer, BothFieldLayoutsGiveTheSamePicture) {
    Picture p;
    for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = uint8_t((i * 31 + i / W * 7) & 0xFF);
    for (size_t i = 0; i < p.a.size(); ++i) p.a[i] = uint8_t(i * 13), p.b[i] = uint8_t(i * 5 + 1);
    // The same fields, one after the other.
    std::vector<uint8_t> y2(p.y.size()), a2(p.a.size()), b2(p.b.size());
    for (int k = 0; k < H / 2; ++k)
        for (int f = 0; f < 2; ++f)
            std::copy_n(p.Luma(f, k), W, &y2[size_t(f) * (H / 2) * W + size_t(k) * W]);
    const int cw = W / 2, ch = H / 4;
    for (int j = 0; j < ch; ++j)
        for (int f = 0; f < 2; ++f) {
            std::copy_n(&p.a[size_t(2 * j + f) * cw], cw, &a2[size_t(f) * ch * cw + size_t(j) * cw]);
            std::copy_n(&p.b[size_t(2 * j + f) * cw], cw, &b2[size_t(f) * ch * cw + size_t(j) * cw]);
        }
    std::vector<uint8_t> mem2(memory.size());
    DEINTERLACE_PARAM q{W, H, mem2.data(), uint32_t(mem2.size())};
    void* other = nullptr;
    ASSERT_EQ(DEINTERLACE_Create(&q, &other), DEINTERLACE_OK);
    for (int round = 0; round < 2; ++round) {
        Output o1, o2;
        DEINTERLACE_FRAME f1 = Interleaved(p, o1, 0, 4);
        DEINTERLACE_FRAME f2{{y2.data(), a2.data(), b2.data()},
                             {y2.data() + size_t(H / 2) * W, a2.data() + size_t(ch) * cw, b2.data() + size_t(ch) * cw},
                             {o2.y.data(), o2.a.data(), o2.b.data()},
                             W,
                             cw,
                             W,
                             cw,
                             0,
                             4};
        ASSERT_EQ(DEINTERLACE_Process(instance, &f1), DEINTERLACE_OK);
        ASSERT_EQ(DEINTERLACE_Process(other, &f2), DEINTERLACE_OK);
        EXPECT_EQ(o1.y, o2.y) << round;
        EXPECT_EQ(o1.a, o2.a) << round;
        EXPECT_EQ(o1.b, o2.b) << round;
        for (auto& v : p.y) v = uint8_t(v + 3);
        for (auto& v : y2) v = uint8_t(v + 3);
    }
}

TEST_F(Deinterlacer, ChromaAveragesInMotionModeAndWeavesInIntraMode) {
    Picture p;
    p.ChromaA(0, 7)[2] = 10;
    p.ChromaA(1, 7)[2] = 21;
    for (int mode : {0, 1}) {
        Output o;
        DEINTERLACE_FRAME f = Interleaved(p, o, mode, 3);
        ASSERT_EQ(DEINTERLACE_Process(instance, &f), DEINTERLACE_OK);
        EXPECT_EQ(o.A(14, 2), 10);
        EXPECT_EQ(o.A(15, 2), mode == 0 ? 16 : 21);
    }
}
