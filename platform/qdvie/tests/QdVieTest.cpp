// QD_VIE on small synthetic pictures: each module changes the picture the way
// its purpose says, measurably, and the parameter table holds its ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "QdVie.h"

namespace {
constexpr int W = 64, H = 48;

struct Vie {
    std::vector<uint8_t> a, b;
    void* inst = nullptr;
    QD_VIE_MEM_TAB tab[2];
    Vie()
    {
        QD_VIE_SIZE s{W, H, 255};
        EXPECT_EQ(QD_VIE_GetMemSize(&s, tab), 0u);
        a.resize(tab[0].nSize + 64);
        b.resize(tab[1].nSize + 64);
        tab[0].pBase = Align(a.data());
        tab[1].pBase = Align(b.data());
        EXPECT_EQ(QD_VIE_Create(&s, tab, &inst), 0u);
    }
    static void* Align(uint8_t* p) { return p + (64 - reinterpret_cast<uintptr_t>(p) % 64) % 64; }
    uint32_t Set(std::initializer_list<std::pair<int, int>> pairs)
    {
        QD_VIE_PARAM_LIST l{};
        for (auto& p : pairs) {
            l.pairs[l.nCount][0] = p.first;
            l.pairs[l.nCount][1] = p.second;
            ++l.nCount;
        }
        return QD_VIE_SetConfig(inst, 2, &l, sizeof l);
    }
    int Get(int id)
    {
        QD_VIE_PARAM_LIST l{};
        l.nCount = 1;
        l.pairs[0][0] = id;
        EXPECT_EQ(QD_VIE_GetConfig(inst, 2, &l, sizeof l), 0u);
        return l.pairs[0][1];
    }
    std::vector<uint8_t> Run(int bits, std::vector<uint8_t> pic)
    {
        std::vector<uint8_t> out(pic.size());
        QD_VIE_PICTURE in = Describe(pic.data()), o = Describe(out.data());
        EXPECT_EQ(QD_VIE_Process(inst, bits, &in, sizeof in, &o, sizeof o), 0u);
        return out;
    }
    static QD_VIE_PICTURE Describe(uint8_t* d)
    {
        return QD_VIE_PICTURE{2, W, H, {W, W / 2, W / 2}, {d, d + W * H, d + W * H * 5 / 4}, {0, 0}};
    }
};

// A dim gradient with a little noise, grey chroma tinted by `tint`.
std::vector<uint8_t> Dim(int tint = 0)
{
    std::vector<uint8_t> p(W * H * 3 / 2, uint8_t(128 + tint));
    std::srand(7);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p[y * W + x] = uint8_t(40 + x / 2 + (std::rand() % 5));
    return p;
}

double Mean(const std::vector<uint8_t>& p)
{
    double s = 0;
    for (int i = 0; i < W * H; ++i) s += p[i];
    return s / (W * H);
}
double Spread(const std::vector<uint8_t>& p)
{
    const double m = Mean(p);
    double s = 0;
    for (int i = 0; i < W * H; ++i) s += (p[i] - m) * (p[i] - m);
    return std::sqrt(s / (W * H));
}
// Mean absolute difference of horizontal neighbours: noise and edges.
double Roughness(const std::vector<uint8_t>& p)
{
    double s = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 1; x < W; ++x) s += std::abs(p[y * W + x] - p[y * W + x - 1]);
    return s / (H * (W - 1));
}
} // namespace

TEST(QdVie, DefaultsAndRangesOfTheParameterTable)
{
    Vie v;
    const int defaults[][2] = {{1, 0},    {2, 0},    {3, 0},   {257, 25}, {258, 0},  {259, 0},  {260, 0},
                               {513, 220}, {515, 26}, {514, 0}, {769, 60}, {1281, 80}, {1282, 2}, {1283, 5},
                               {1025, 50}, {1537, 0}, {1538, 0}};
    for (auto& d : defaults) EXPECT_EQ(v.Get(d[0]), d[1]) << d[0];
    EXPECT_EQ(v.Set({{1282, 0}}), uint32_t(QD_VIE_ERR_RANGE));
    EXPECT_EQ(v.Set({{1282, 16}}), uint32_t(QD_VIE_ERR_RANGE));
    EXPECT_EQ(v.Set({{1, -256}}), uint32_t(QD_VIE_ERR_RANGE));
    EXPECT_EQ(v.Set({{2, -256}, {257, 101}}), uint32_t(QD_VIE_ERR_RANGE));
    EXPECT_EQ(v.Get(2), 0);  // a bad list changes nothing
    EXPECT_EQ(v.Set({{999, 1}}), uint32_t(QD_VIE_ERR_ID));
    EXPECT_EQ(v.Set({{1282, 15}, {1, -255}}), 0u);
    EXPECT_EQ(v.Get(1282), 15);
}

TEST(QdVie, EachModuleChangesThePictureItsWay)
{
    Vie v;
    const std::vector<uint8_t> dim = Dim();
    ASSERT_EQ(v.Set({{2, 200}}), 0u);
    EXPECT_GT(Spread(v.Run(0x01, dim)), Spread(dim) * 1.6);      // contrast
    ASSERT_EQ(v.Set({{2, 0}, {1, 60}}), 0u);
    EXPECT_NEAR(Mean(v.Run(0x01, dim)), Mean(dim) + 60, 1.0);    // brightness
    EXPECT_GT(Spread(v.Run(0x04, dim)), Spread(dim) * 1.3);      // levels 26..220
    EXPECT_GT(Spread(v.Run(0x40, dim)), Spread(dim) * 2.0);      // automatic stretch
    EXPECT_GT(Mean(v.Run(0x20, dim)), Mean(dim) + 20);           // low light
    EXPECT_LT(Mean(v.Run(0x02, dim)), Mean(dim));                // defog takes the haze floor off
    EXPECT_LT(Roughness(v.Run(0x10, dim)), Roughness(dim) * 0.7);  // denoise
    EXPECT_GT(Roughness(v.Run(0x08, dim)), Roughness(dim) * 1.3);  // sharpen
    // Saturation and hue work on the chroma only.
    const std::vector<uint8_t> tinted = Dim(30);
    ASSERT_EQ(v.Set({{3, 128}, {1, 0}}), 0u);
    std::vector<uint8_t> out = v.Run(0x01, tinted);
    EXPECT_EQ(out[W * H], 128 + 45);
    ASSERT_EQ(v.Set({{1537, 255}}), 0u);  // nearly half a turn
    out = v.Run(0x80, tinted);
    EXPECT_EQ(out[W * H], 98);
    EXPECT_EQ(out[W * H * 5 / 4], 98);
    EXPECT_EQ(out[0], tinted[0]);
}

TEST(QdVie, BadCallsAreRefused)
{
    Vie v;
    std::vector<uint8_t> pic = Dim(), out(pic.size());
    QD_VIE_PICTURE in = Vie::Describe(pic.data()), o = Vie::Describe(out.data());
    EXPECT_NE(QD_VIE_Process(v.inst, 0, &in, sizeof in, &o, sizeof o), 0u);
    EXPECT_NE(QD_VIE_Process(v.inst, 1, &in, 44, &o, sizeof o), 0u);
    in.nWidth = W * 2;
    EXPECT_NE(QD_VIE_Process(v.inst, 1, &in, sizeof in, &o, sizeof o), 0u);
    QD_VIE_SIZE odd{W + 1, H, 255};
    QD_VIE_MEM_TAB tab[2];
    EXPECT_NE(QD_VIE_GetMemSize(&odd, tab), 0u);
    QD_VIE_PARAM_LIST l{};
    EXPECT_NE(QD_VIE_GetConfig(v.inst, 1, &l, sizeof l), 0u);
}
