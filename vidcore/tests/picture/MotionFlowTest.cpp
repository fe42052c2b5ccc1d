// The motion-flow engine: argument and size checks, the memory size and the
// bad-block limit, identical and unrelated pictures, a synthetic pan against
// plain averaging, giving up on noise, the margins of a picture whose height
// is not a multiple of 16, repeatability with a fixed seed, and the SSE2
// routines against the plain ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "imagehelp/CpuFeatures.h"
#include "render/picture/MotionFlow.h"
#include "render/picture/MotionFlowDsp.h"
#include "render/picture/MotionFlowEngine.h"

namespace {

// One allocation holds the luma followed by two quarter-size chroma planes, and planes points into
// it. The copy constructor binds again, because a memberwise copy would leave the new picture's
// planes pointing into the old one's buffer. Declaring it also removes the implicit move, so a
// vector that grows copies and rebinds too.
struct Picture {
    int w, h;
    std::vector<uint8_t> data;
    MFLOW_PLANES planes;
    Picture(int width, int height, uint8_t fill = 0)
        : w(width), h(height), data(size_t(width) * height * 3 / 2, fill)
    {
        Bind();
    }
    Picture(const Picture& o) : w(o.w), h(o.h), data(o.data) { Bind(); }
    Picture& operator=(const Picture&) = delete;
    void Bind()
    {
        const size_t luma = size_t(w) * h;
        // At 704x576 the luma takes 405504 bytes, so the chroma planes start at 405504 and 506880.
        planes = MFLOW_PLANES{data.data(), data.data() + luma, data.data() + luma * 5 / 4};
    }
    uint8_t& Y(int x, int y) { return data[size_t(y) * w + x]; }
};

// A smooth random texture with some fine detail, large enough to cut shifted
// views from.
struct Canvas {
    // Cutting several views from one canvas gives pictures related by an exactly known shift,
    // which is what the pan tests measure against.
    int w, h;
    std::vector<uint8_t> luma, cb, cr;
    Canvas(int width, int height, uint32_t seed) : w(width), h(height)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> dist(0, 255);
        // Two more grid nodes than whole cells keep the right and lower neighbours in range: at
        // width 800 the last pixel has gx = 66 and reads node 67 of 68.
        const int g = 12, gw = width / g + 2, gh = height / g + 2;
        std::vector<int> grid(size_t(gw) * gh);
        for (int& v : grid)
            v = dist(rng);
        luma.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int gx = x / g, gy = y / g;
                const double fx = double(x % g) / g, fy = double(y % g) / g;
                const double a = grid[size_t(gy) * gw + gx], b = grid[size_t(gy) * gw + gx + 1];
                const double c = grid[size_t(gy + 1) * gw + gx], d = grid[size_t(gy + 1) * gw + gx + 1];
                // Bilinear blend of the four surrounding nodes, weighted by the pixel's place in
                // its 12-pixel cell.
                double v = (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
                // Scaling to 0.8 leaves room for the ripple: the extremes are 0 + 25 - 25 = 0 and
                // 204 + 25 + 25 = 254, so the clamp below hardly ever acts. The ripple is the fine
                // detail that plain averaging of shifted pictures blurs.
                v = 0.8 * v + 25.0 * std::sin(x * 0.9) * std::cos(y * 0.7) + 25;
                luma[size_t(y) * w + x] = uint8_t(std::max(0.0, std::min(255.0, v)));
            }
        cb.resize(size_t(w / 2) * (h / 2));
        cr.resize(cb.size());
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                // Chroma is derived from the luma, so it carries texture that moves with the same
                // pan instead of being flat.
                cb[size_t(y) * (w / 2) + x] = luma[size_t(2 * y) * w + 2 * x] / 2 + 64;
                cr[size_t(y) * (w / 2) + x] = 255 - luma[size_t(2 * y + 1) * w + 2 * x + 1];
            }
    }
    // The view of size pw x ph whose top-left corner is (ox, oy); even offsets
    // keep the chroma aligned.
    Picture View(int pw, int ph, int ox, int oy) const
    {
        // The rows are copied with no bounds check, so the view must lie wholly inside the canvas.
        // The widest pan below reaches 60 + 704 = 764 of 800 columns.
        Picture p(pw, ph);
        for (int y = 0; y < ph; ++y)
            std::memcpy(&p.data[size_t(y) * pw], &luma[size_t(y + oy) * w + ox], size_t(pw));
        for (int y = 0; y < ph / 2; ++y) {
            std::memcpy(p.planes.pV + size_t(y) * (pw / 2), &cr[size_t(y + oy / 2) * (w / 2) + ox / 2], size_t(pw / 2));
            std::memcpy(p.planes.pU + size_t(y) * (pw / 2), &cb[size_t(y + oy / 2) * (w / 2) + ox / 2], size_t(pw / 2));
        }
        return p;
    }
};

// Equal inputs would divide by zero, so they score a fixed 99 dB. A mean squared error of 1 scores
// about 48.1 dB.
double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

// Takes the engine through its required order: size query, allocation, creation, reset, seed,
// choice of routines. The engine lives inside memory_, so the handle is valid only as long as this
// object, and a copy of the wrapper would still point at the original's block.
class Engine {
public:
    Engine(int w, int h, int plain = 0)
    {
        param_ = MFLOW_PARAM{w, h, 2, 1, nullptr, nullptr, {nullptr, nullptr}, nullptr};
        MFLOW_MEM m{nullptr, 0};
        ok_ = MFLOW_GetMemSize(&m, &param_, 0) == MFLOW_OK;
        // The 16 extra bytes are both allocated here and added to nSize below, so the size Create
        // is told matches the storage it is given.
        memory_.assign(m.nSize + 16, 0);
        m.pMemory = memory_.data();
        m.nSize += 16;
        // The chain stops at the first failure, so no call receives a handle that was not created.
        // The fixed seed makes separate engines repeat each other's results.
        ok_ = ok_ && MFLOW_Create(&m, &param_, 0, &engine_) == MFLOW_OK && MFLOW_Reset(engine_) == MFLOW_OK &&
              MFLOW_SetSeed(engine_, 12345) == MFLOW_OK && MFLOW_UsePlainRoutines(engine_, plain) == MFLOW_OK;
    }
    bool Ok() const { return ok_; }
    void* Handle() const { return engine_; }
    // The handle is the engine record itself, which lets tests read internal results such as
    // giveUp, gx and badLimit that the public calls do not return.
    mflow::Engine* Record() const { return static_cast<mflow::Engine*>(engine_); }
    // The stored parameters keep pointing at the last call's pictures, so all three pointers are
    // set anew each time.
    uint32_t Process(Picture& prev, Picture& next, Picture& out)
    {
        param_.pPrev = &prev.planes;
        param_.pNext = &next.planes;
        param_.pOut = &out.planes;
        return MFLOW_Process(engine_, &param_);
    }

private:
    MFLOW_PARAM param_{};
    std::vector<uint8_t> memory_;
    void* engine_ = nullptr;
    bool ok_ = false;
};

// Rounds halves up, 3 and 4 giving 4, unlike the truncating average expected in the margins test.
// Both pictures must have the same size, as only the first one's is looked at.
Picture Average(const Picture& a, const Picture& b)
{
    Picture o(a.w, a.h);
    for (size_t i = 0; i < a.data.size(); ++i)
        o.data[i] = uint8_t((a.data[i] + b.data[i] + 1) >> 1);
    return o;
}

// PSNR of the inner part of the luminance (away from the uncovered borders).
double InnerPsnr(const Picture& a, const Picture& b, int margin)
{
    // The inner rows are gathered into contiguous arrays because Psnr takes a single run of bytes.
    // A margin of 32 leaves 640x512 of a 704x576 picture.
    std::vector<uint8_t> x, y;
    for (int r = margin; r < a.h - margin; ++r) {
        x.insert(x.end(), a.data.begin() + size_t(r) * a.w + margin, a.data.begin() + size_t(r + 1) * a.w - margin);
        y.insert(y.end(), b.data.begin() + size_t(r) * b.w + margin, b.data.begin() + size_t(r + 1) * b.w - margin);
    }
    return Psnr(x.data(), y.data(), x.size());
}

}  // namespace

TEST(MotionFlow, RefusesBadArgumentsSizesModesAndProcessors)
{
    MFLOW_PARAM p{704, 576, 2, 1, nullptr, nullptr, {nullptr, nullptr}, nullptr};
    MFLOW_MEM m{nullptr, 0};
    EXPECT_EQ(MFLOW_GetMemSize(nullptr, &p, 0), MFLOW_ERR_NULL);
    EXPECT_EQ(MFLOW_GetMemSize(&m, nullptr, 0), MFLOW_ERR_NULL);
    EXPECT_EQ(MFLOW_GetMemSize(&m, &p, 1), MFLOW_ERR_MODE);
    MFLOW_PARAM odd = p;
    // 700 is 43 * 16 + 12. The widths accepted in these tests are multiples of 16, while heights
    // such as 360 and 1080 need not be.
    odd.nWidth = 700;
    EXPECT_EQ(MFLOW_GetMemSize(&m, &odd, 0), MFLOW_ERR_SIZE);
    MFLOW_PARAM huge = p;
    // 8192 * 4096 is 2^25 pixels. At 255 each they add up to about 8.6 billion, twice what 32 bits
    // hold.
    huge.nWidth = 8192;
    huge.nHeight = 4096;
    EXPECT_EQ(MFLOW_GetMemSize(&m, &huge, 0), MFLOW_ERR_SIZE) << "sums beyond 32 bits";
    ASSERT_EQ(MFLOW_GetMemSize(&m, &p, 0), MFLOW_OK);
    std::vector<uint8_t> block(m.nSize + 16);
    // Moves the start up to a 16-byte boundary: an address ending in 5 gains 11, and the outer
    // remainder turns 16 into 0 when it is already aligned. The 16 spare bytes cover the shift, so
    // nSize can stay exactly the size asked for.
    m.pMemory = block.data() + (16 - reinterpret_cast<uintptr_t>(block.data()) % 16) % 16;
    void* e = nullptr;
    EXPECT_EQ(MFLOW_Create(&m, &p, 0, nullptr), MFLOW_ERR_NULL);
    EXPECT_EQ(MFLOW_Create(&m, &p, 1, &e), MFLOW_ERR_MODE);
    // Each pair changes one field of the accepted 2 and 1, first the format, then the layout. Both
    // are reported as size errors, not mode errors.
    for (auto fields : {std::make_pair(1, 1), std::make_pair(2, 2)}) {
        MFLOW_PARAM q = p;
        q.nFormat = fields.first;
        q.nLayout = fields.second;
        EXPECT_EQ(MFLOW_Create(&m, &q, 0, &e), MFLOW_ERR_SIZE);
    }
    MFLOW_MEM small{m.pMemory, m.nSize - 1};
    EXPECT_EQ(MFLOW_Create(&small, &p, 0, &e), MFLOW_ERR_SIZE) << "a block too small for the layout";
    // The forced set lacks SSE2, so creation must be refused. It has to be cleared before the
    // successful Create below, which would otherwise meet the same refusal.
    CPU_ForceFeatures(CPU_FEATURE_MMX | CPU_FEATURE_SSE);
    EXPECT_EQ(MFLOW_Create(&m, &p, 0, &e), MFLOW_ERR_CPU);
    CPU_ClearForcedFeatures();
    ASSERT_EQ(MFLOW_Create(&m, &p, 0, &e), MFLOW_OK);
    EXPECT_EQ(e, m.pMemory) << "the engine is the block itself";
    EXPECT_EQ(MFLOW_Process(nullptr, &p), MFLOW_ERR_NULL);
    EXPECT_EQ(MFLOW_Process(e, &p), MFLOW_ERR_NULL) << "no planes";
    EXPECT_EQ(MFLOW_Reset(nullptr), MFLOW_ERR_NULL);
    EXPECT_EQ(MFLOW_Reset(e), MFLOW_OK);
}

TEST(MotionFlow, MemorySizeAndBadBlockLimit)
{
    auto align16 = [](uint64_t n) { return (n + 15) / 16 * 16; };
    struct Case {
        int w, h, limit;
    };
    for (const Case& c : {Case{704, 576, 75}, Case{1920, 1080, 303}, Case{720, 480, 63}}) {
        SCOPED_TRACE(c.w);
        MFLOW_PARAM p{c.w, c.h, 2, 1, nullptr, nullptr, {nullptr, nullptr}, nullptr};
        MFLOW_MEM m{nullptr, 0};
        ASSERT_EQ(MFLOW_GetMemSize(&m, &p, 0), MFLOW_OK);
        // q is the byte count of a picture reduced to a quarter in both directions; the layout
        // holds two of them.
        const uint64_t blocks = uint64_t(c.w / 16) * (c.h / 16), q = uint64_t(c.h / 4) * (c.w / 4);
        // For 704x576 there are 1584 blocks: 15932 rounds up to 15936, adding 8 * 705 * 577 gives
        // 3270216, rounded to 3270224, and the two areas of 25344 bring it to 3320912. The last
        // area is not rounded up.
        const uint64_t size =
            align16(align16(align16(10 * blocks + 92) + 8ull * (c.w + 1) * (c.h + 1)) + q) + q;
        EXPECT_EQ(m.nSize, size);
        Engine e(c.w, c.h);
        ASSERT_TRUE(e.Ok());
        EXPECT_EQ(e.Record()->badLimit, c.limit);
        // Only whole rows of 16 lines are worked on: 1080 becomes 67 * 16 = 1072.
        EXPECT_EQ(e.Record()->workedHeight, c.h / 16 * 16);
    }
}

TEST(MotionFlow, IdenticalPicturesComeOutUnchanged)
{
    const Canvas canvas(800, 700, 1);
    // The second size is not a multiple of 16 high, so the margin lines are covered too; averaging
    // a sample with itself also gives it back. The 0xEE fill makes bytes left unwritten stand out.
    for (auto size : {std::make_pair(704, 576), std::make_pair(480, 360)}) {
        SCOPED_TRACE(size.first);
        Picture a = canvas.View(size.first, size.second, 10, 20), b = a, out(size.first, size.second, 0xEE);
        Engine e(size.first, size.second);
        ASSERT_TRUE(e.Ok());
        ASSERT_EQ(e.Process(a, b, out), MFLOW_OK);
        EXPECT_TRUE(out.data == a.data);
    }
}

TEST(MotionFlow, SceneCutGivesACopyOfThePreviousPicture)
{
    const Canvas canvas(800, 700, 2);
    Picture a = canvas.View(704, 576, 0, 0), out(704, 576, 0xEE);
    // The offset goes on all three planes, with samples above 215 stopping at 255. The result must
    // be the earlier picture exactly, not a blend and not the later one.
    Picture b(704, 576);
    // The same texture, far brighter: a mean difference well above 6.
    for (size_t i = 0; i < b.data.size(); ++i)
        b.data[i] = uint8_t(std::min(255, a.data[i] + 40));
    Engine e(704, 576);
    ASSERT_TRUE(e.Ok());
    ASSERT_EQ(e.Process(a, b, out), MFLOW_OK);
    EXPECT_TRUE(out.data == a.data);
}

TEST(MotionFlow, GivesUpOnUnrelatedNoiseWithACopy)
{
    std::mt19937 rng(7);
    Picture a(704, 576), b(704, 576), out(704, 576, 0xEE);
    // Independent noise gives no vector a real match anywhere. The flag is checked along with the
    // copy, since the copy alone would not show that the engine gave up.
    for (auto* p : {&a, &b})
        for (uint8_t& v : p->data)
            v = uint8_t(rng() & 0xFF);
    Engine e(704, 576);
    ASSERT_TRUE(e.Ok());
    ASSERT_EQ(e.Process(a, b, out), MFLOW_OK);
    EXPECT_EQ(e.Record()->giveUp, 1);
    EXPECT_TRUE(out.data == a.data);
}

// A pan by 2v between the two pictures: the interpolation lands nearer the
// true middle view than averaging does.
TEST(MotionFlow, PanInterpolatesCloserToTheMiddleThanAveraging)
{
    const Canvas canvas(800, 700, 3);
    struct Case {
        int vx, vy;
    };
    // All components are even, so the middle view, shifted by only half the pan, still starts at
    // even offsets and keeps its chroma aligned.
    for (const Case& c : {Case{2, 0}, Case{-4, 2}, Case{6, -4}, Case{0, 6}, Case{10, 4}}) {
        SCOPED_TRACE(::testing::Message() << c.vx << "," << c.vy);
        const int ox = 40, oy = 40;
        Picture prev = canvas.View(704, 576, ox, oy);
        Picture next = canvas.View(704, 576, ox + 2 * c.vx, oy + 2 * c.vy);
        Picture middle = canvas.View(704, 576, ox + c.vx, oy + c.vy);
        Picture out(704, 576);
        Engine e(704, 576);
        ASSERT_TRUE(e.Ok());
        ASSERT_EQ(e.Process(prev, next, out), MFLOW_OK);
        EXPECT_EQ(e.Record()->giveUp, 0);
        // The margin of 32 is wider than the largest total shift of 20, so strips visible in only
        // one picture do not count.
        const double flow = InnerPsnr(out, middle, 32), plain = InnerPsnr(Average(prev, next), middle, 32);
        // 6 dB more means about a quarter of the mean squared error.
        EXPECT_GT(flow, plain + 6.0) << "motion flow " << flow << " dB, averaging " << plain << " dB";
        EXPECT_GT(flow, 35.0);
        // The global vector follows the pan.
        EXPECT_EQ(e.Record()->gx, c.vx);
        EXPECT_EQ(e.Record()->gy, c.vy);
    }
}

TEST(MotionFlow, MarginsOfAnUnevenHeightAreTruncatedAverages)
{
    const Canvas canvas(800, 700, 4);
    // 360 is 22 * 16 + 8, so 352 lines are worked on and the 8 left over are split into 4 above
    // and 4 below. The rows tested are the first and last of each margin: 0, 3, 356 and 359.
    const int w = 480, h = 360, worked = 352, top = 4;
    Picture prev = canvas.View(w, h, 50, 50), next = canvas.View(w, h, 54, 50), out(w, h, 0xEE);
    Engine e(w, h);
    ASSERT_TRUE(e.Ok());
    ASSERT_EQ(e.Process(prev, next, out), MFLOW_OK);
    for (int y : {0, top - 1, top + worked, h - 1})
        for (int x = 0; x < w; x += 7)
            ASSERT_EQ(out.Y(x, y), (prev.Y(x, y) + next.Y(x, y)) >> 1) << x << "," << y;
}

// A moving sequence twice through two engines with the same seed, and once
// with the plain routines: the same pictures come out every time.
TEST(MotionFlow, SameInputsGiveTheSameOutputsAndPlainEqualsSse2)
{
    const Canvas canvas(800, 700, 5);
    std::vector<Picture> in;
    for (int k = 0; k < 5; ++k)
        in.push_back(canvas.View(704, 576, 20 + 6 * k, 30 + 2 * k));
    auto run = [&](int plain) {
        Engine e(704, 576, plain);
        std::vector<std::vector<uint8_t>> outs;
        // One engine handles all four pairs in turn, so state carried from one call to the next
        // must repeat as well, not just a single result.
        for (size_t k = 0; k + 1 < in.size(); ++k) {
            Picture out(704, 576);
            EXPECT_EQ(e.Process(in[k], in[k + 1], out), MFLOW_OK);
            outs.push_back(out.data);
        }
        return outs;
    };
    const auto first = run(0);
    EXPECT_TRUE(run(0) == first);
    EXPECT_TRUE(run(1) == first);
}

TEST(MotionFlowDsp, Sse2RoutinesEqualThePlainOnesOnRandomInput)
{
#ifdef MFLOW_HAVE_SSE2
    std::mt19937 rng(11);
    std::vector<uint8_t> a(64 * 64), b(64 * 64), o1(64), o2(64);
    for (int round = 0; round < 500; ++round) {
        for (uint8_t& v : a)
            v = uint8_t(rng());
        // Every third round pits values of 252 to 255 against zeros, so a sum that overflowed or
        // saturated in the SSE2 form would differ from the plain one.
        for (uint8_t& v : b)
            v = uint8_t(round % 3 == 0 ? 255 - (rng() & 3) : rng());
        if (round % 3 == 0)
            std::fill(a.begin(), a.end(), 0);  // the largest sums
        // The offset of 0 to 7 makes the SSE2 forms start at unaligned addresses. The line count
        // is always even, from 2 to 24, and even the widest stride stays well inside the 4096-byte
        // arrays.
        const int stride = 32 + int(rng() % 32), lines = 2 + 2 * int(rng() % 12), off = int(rng() % 8);
        ASSERT_EQ(mflow_dsp::SadWindowSse2(&a[off], &b[off], stride, lines),
                  mflow_dsp::SadWindowPlain(&a[off], &b[off], stride, lines));
        // Widths are multiples of 8 from 8 to 48, which fit the 64-byte outputs; only that many
        // bytes are compared.
        const int width = 8 * (1 + int(rng() % 6));
        mflow_dsp::AverageRowPlain(&a[off], &b[off], o1.data(), width);
        mflow_dsp::AverageRowSse2(&a[off], &b[off], o2.data(), width);
        ASSERT_TRUE(std::equal(o1.begin(), o1.begin() + width, o2.begin()));
    }
#else
    GTEST_SKIP() << "no SSE2 forms on this processor family";
#endif
}
