// The analysis overlays as strokes: block contents from the analysis decoder
// (records built from their grammar) or written in place, drawn through a
// recording stroke function.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../support/IvsRecordWriter.h"
#include "decoder/OrvIntelDec.h"
#include "render/IvsOverlay.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Line {
    float x1, y1, x2, y2;
    char colour;  // 'r', 'g', 'b'
};

char Name(const GLZ_COLOR& c)
{
    EXPECT_EQ(c.alpha, 1.0f);
    if (c.red == 1 && c.green == 0 && c.blue == 0)
        return 'r';
    if (c.red == 0 && c.green == 1 && c.blue == 0)
        return 'g';
    if (c.red == 0 && c.green == 0 && c.blue == 1)
        return 'b';
    return '?';
}

void Record(void* user, const GLZ_POINT& a, const GLZ_POINT& b, const GLZ_COLOR& c)
{
    static_cast<std::vector<Line>*>(user)->push_back({a.x, a.y, b.x, b.y, Name(c)});
}

// A block made by the decoder from records of one time stamp.
class BlockMaker {
public:
    BlockMaker() : m_dec(nullptr, 2) {}
    BlockMaker& Add(int kind, int sub, const Bytes& rec)
    {
        Bytes copy = rec;
        PRIVATE_PARA p{kind, sub, -1, m_time};
        DECODE_INPUT in{copy.data(), static_cast<uint32_t>(copy.size()), &p};
        EXPECT_EQ(m_dec.ParsePrivateData(&in), 0u) << kind << "/" << sub;
        return *this;
    }
    // Starts the next time stamp's block.
    BlockMaker& Next()
    {
        m_time += 40;
        return *this;
    }
    Bytes Block()
    {
        PRIVATE_OUTPUT out{};
        m_dec.GetPrivateData(&out);
        return Bytes(out.pBlock, out.pBlock + out.nSize);
    }

private:
    COrvIntelDec m_dec;
    uint32_t m_time = 0;
};

const IVS_VIEW kView = {400, 400, 400, 400, 0, 0, 400, 400};

std::vector<Line> Draw(CIvsOverlay& o, const Bytes* block, uint32_t t, const IVS_VIEW& v = kView, bool grid = false)
{
    std::vector<Line> lines;
    o.Draw(block ? block->data() : nullptr, block ? block->size() : 0, t, v, true, grid, &Record, &lines);
    return lines;
}

size_t Count(const std::vector<Line>& l, char c)
{
    size_t n = 0;
    for (const Line& x : l)
        n += x.colour == c;
    return n;
}

const ivsw::Rule kSquare{1, 1, {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}};
const ivsw::Rule kLine{2, 1, {{0.1, 0.9}, {0.9, 0.9}}};

} // namespace

TEST(IvsOverlay, RuleInAlarmIsRedForThreeSecondsOfPictureTime)
{
    BlockMaker m;
    const Bytes rules = ivsw::RulesRecord({kSquare, kLine});
    const Bytes plain = m.Add(3, 3, rules).Block();
    const Bytes alarm = BlockMaker().Add(3, 3, rules).Add(3, 2, ivsw::AlertRecord(1, 99)).Block();
    CIvsOverlay o;
    std::vector<Line> l = Draw(o, &plain, 9960);
    EXPECT_EQ(Count(l, 'b'), 5u) << "a square of four strokes and one line";
    l = Draw(o, &alarm, 10000);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(Count(l, 'r'), 4u);
    EXPECT_EQ(l.back().colour, 'r') << "alarms are drawn on top";
    // The square's first stroke, in client pixels.
    EXPECT_EQ(l[1].x1, 100);
    EXPECT_EQ(l[1].y1, 100);
    EXPECT_EQ(l[1].x2, 299) << "0.75 in 15 bits is a little less";
    EXPECT_EQ(l[1].y2, 100);
    for (uint32_t t : {10040u, 12000u, 13000u})
        EXPECT_EQ(Count(Draw(o, &plain, t), 'r'), 4u) << t;
    EXPECT_EQ(Count(Draw(o, &plain, 13001), 'r'), 0u);
    // Without a block, the remembered rules are drawn.
    EXPECT_EQ(Count(Draw(o, nullptr, 13040), 'b'), 5u);
}

TEST(IvsOverlay, TargetsGreenAndRedWhileInAlarm)
{
    const Bytes targets = ivsw::TargetsRecord({{7, 0.25, 0.25, 0.25, 0.25}, {8, 0.5, 0.5, 0.125, 0.125}});
    const Bytes plain = BlockMaker().Add(3, 1, targets).Block();
    const Bytes alarm = BlockMaker().Add(3, 1, targets).Add(3, 2, ivsw::AlertRecord(9, 8)).Block();
    CIvsOverlay o;
    std::vector<Line> l = Draw(o, &plain, 0);
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(Count(l, 'g'), 8u);
    // Top, right, bottom, left of the first box.
    EXPECT_EQ(l[0].x1, 100);
    EXPECT_EQ(l[0].y1, 100);
    EXPECT_EQ(l[0].x2, 200);
    EXPECT_EQ(l[1].y2, 200);
    EXPECT_EQ(l[3].x2, 100);
    EXPECT_EQ(l[3].y2, 100);
    l = Draw(o, &alarm, 1000);
    ASSERT_EQ(l.size(), 12u) << "the target in alarm is drawn again";
    EXPECT_EQ(Count(l, 'r'), 4u);
    EXPECT_EQ(l[8].x1, 200);
    EXPECT_EQ(Count(Draw(o, &plain, 4000), 'r'), 4u) << "the alarm is remembered";
    EXPECT_EQ(Count(Draw(o, &plain, 4001), 'r'), 0u);
    // A picture without targets forgets them.
    const Bytes none = BlockMaker().Add(3, 3, ivsw::RulesRecord({})).Block();
    Draw(o, &none, 4040);
    EXPECT_EQ(Count(Draw(o, &alarm, 4080), 'r'), 4u);
}

TEST(IvsOverlay, AtMostEightRules)
{
    Bytes block(IVS_BLOCK_SIZE, 0);
    const uint32_t bits = IVS_HAS_RULES, count = 12;
    std::memcpy(block.data(), &bits, 4);
    std::memcpy(&block[IVS_AREA_RULES], &count, 4);
    for (int i = 0; i < 8; ++i) {
        uint8_t* r = &block[IVS_AREA_RULES + 4 + 184 * i];
        r[0] = uint8_t(i + 1);
        const uint32_t n = 2;
        const float pts[4] = {0.1f, 0.1f * i, 0.9f, 0.1f * i};
        std::memcpy(r + 100, &n, 4);
        std::memcpy(r + 104, pts, sizeof pts);
    }
    CIvsOverlay o;
    EXPECT_EQ(Draw(o, &block, 0).size(), 8u);
}

TEST(IvsOverlay, ArrowIsKeptForTwentyPictures)
{
    const Bytes arrow = BlockMaker().Add(4, 2, ivsw::ArrowRecord(0.25, 0.125, 0.25, 0.5)).Block();
    const Bytes without = BlockMaker().Add(3, 3, ivsw::RulesRecord({})).Block();
    CIvsOverlay o;
    std::vector<Line> l = Draw(o, &arrow, 0);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(Count(l, 'r'), 3u);
    // A vertical arrow from (100, 50) to (100, 200): the head from (104, 184) and (96, 184).
    EXPECT_EQ(l[0].x1, 100);
    EXPECT_EQ(l[0].y1, 50);
    EXPECT_EQ(l[0].x2, 100);
    EXPECT_EQ(l[0].y2, 200);
    EXPECT_EQ(l[1].x1, 104);
    EXPECT_EQ(l[1].y1, 184);
    EXPECT_EQ(l[2].x1, 96);
    EXPECT_EQ(l[2].y1, 184);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(l[1 + i].x2, 100);
        EXPECT_EQ(l[1 + i].y2, 200);
    }
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(Draw(o, &without, 40u * i).size(), 3u) << i;
    EXPECT_EQ(Draw(o, &without, 840).size(), 0u);
    EXPECT_EQ(Draw(o, &without, 880).size(), 0u);

    // A slanted one, left to right at 45 degrees: the head's strokes come from behind.
    const Bytes slant = BlockMaker().Add(4, 2, ivsw::ArrowRecord(0.25, 0.25, 0.5, 0.5)).Block();
    l = Draw(o, &slant, 1000);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].x2, 200);
    // a = 45: 8 cos 75 = 2.07, 8 sin 75 = 7.72; 8 cos 15 = 7.72, 8 sin 15 = 2.07.
    EXPECT_EQ(l[1].x1, 198);
    EXPECT_EQ(l[1].y1, 193);
    EXPECT_EQ(l[2].x1, 193);
    EXPECT_EQ(l[2].y1, 198);
}

TEST(IvsOverlay, RegionInUseMovesAndScalesTheStrokes)
{
    const Bytes targets = BlockMaker().Add(3, 1, ivsw::TargetsRecord({{7, 0.5, 0.5, 0.25, 0.25}})).Block();
    CIvsOverlay o;
    // The lower right quarter of a 400 x 400 picture fills the window.
    const IVS_VIEW zoom = {400, 400, 400, 400, 200, 200, 200, 200};
    const std::vector<Line> l = Draw(o, &targets, 0, zoom);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].x1, 0);
    EXPECT_EQ(l[0].y1, 0);
    EXPECT_EQ(l[0].x2, 200);
    EXPECT_EQ(l[1].y2, 200);
}

namespace {

// A motion grid of 22 x 18 cells of 16 pixels over 352 x 288 with two cells
// set side by side at row 2, columns 3 and 4.
Bytes GridBlock()
{
    Bytes g(16 + 18 * 4, 0);
    const uint32_t first = 16;
    std::memcpy(g.data(), &first, 4);
    const uint16_t h[6] = {352, 288, 16, 16, 22, 18};
    std::memcpy(&g[4], h, sizeof h);
    g[16 + 2 * 4] = 0x18;  // columns 3 and 4
    PRIVATE_PARA p{8, 0, -1, 0};
    COrvIntelDec d(nullptr, 2);
    DECODE_INPUT in{g.data(), static_cast<uint32_t>(g.size()), &p};
    EXPECT_EQ(d.ParsePrivateData(&in), 0u);
    PRIVATE_OUTPUT out{};
    d.GetPrivateData(&out);
    return Bytes(out.pBlock, out.pBlock + out.nSize);
}

} // namespace

TEST(IvsOverlay, MotionGridIsFittedToThePicture)
{
    const Bytes block = GridBlock();
    ASSERT_TRUE(block[0] & IVS_HAS_MOTION);
    CIvsOverlay o;
    std::vector<Line> l;
    o.Draw(block.data(), block.size(), 0, IVS_VIEW{352, 288, 352, 288, 0, 0, 352, 288}, false, true, &Record, &l);
    // Unscaled: vertical lines at x 48, 64, 80 over row 2; horizontal ones at y 32 and 48.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(Count(l, 'g'), 5u);
    EXPECT_EQ(l[0].x1, 48);
    EXPECT_EQ(l[0].y1, 32);
    EXPECT_EQ(l[0].y2, 48);
    EXPECT_EQ(l[2].x1, 80);
    EXPECT_EQ(l[3].x1, 48);
    EXPECT_EQ(l[3].x2, 80);
    EXPECT_EQ(l[3].y1, 32);
    EXPECT_EQ(l[4].y1, 48);

    // On a 704 x 576 picture each cell covers two by two cells of the fitted grid.
    l.clear();
    o.Draw(block.data(), block.size(), 0, IVS_VIEW{704, 576, 704, 576, 0, 0, 704, 576}, false, true, &Record, &l);
    // Vertical lines x = 96 .. 160 (five), horizontal y = 64 .. 96 (three).
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0].x1, 96);
    EXPECT_EQ(l[0].y1, 64);
    EXPECT_EQ(l[0].y2, 96);
    EXPECT_EQ(l[4].x1, 160);
    EXPECT_EQ(l[5].x1, 96);
    EXPECT_EQ(l[5].x2, 160);
    EXPECT_EQ(l[7].y1, 96);

    // A grid switched off, or one with a zero cell size, is not drawn.
    l.clear();
    o.Draw(block.data(), block.size(), 0, kView, true, false, &Record, &l);
    EXPECT_TRUE(l.empty());
    Bytes zero = block;
    std::memset(&zero[IVS_AREA_MOTION + 8], 0, 4);
    o.Draw(zero.data(), zero.size(), 0, kView, false, true, &Record, &l);
    EXPECT_TRUE(l.empty());
    o.Release();
}
