// A recording that carries analysis records beside its pictures plays through
// the real modules into an X window: the rules, targets, alarm and direction
// arrow appear over the picture in their colours where the records put them,
// and an on-screen text record is burnt into the pictures (and snapshots).
#include "GroupStreamWriter.h"
#include "../support/IvsRecordWriter.h"
#include "decoder/OrvIntelDec.h"
#include "graph/Decoder.h"
#include "graph/ErrorCodes.h"
#include "graph/Renderer.h"
#include "graph/Source.h"
#include "graph/Splitter.h"
#include "port/VcxApi.h"
#include "render/VideoDisplay.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {

constexpr int W = 176, H = 144;

std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/videodisplay/" + name; }

std::vector<gs::Bytes> SplitVops(const gs::Bytes& s)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == 0xB6)
            at.push_back(i);
    std::vector<gs::Bytes> out;
    for (size_t k = 0; k < at.size(); ++k) {
        const size_t from = k == 0 ? 0 : at[k];
        const size_t to = k + 1 < at.size() ? at[k + 1] : s.size();
        out.emplace_back(s.begin() + long(from), s.begin() + long(to));
    }
    return out;
}

void Append(gs::Bytes& stream, const gs::Group& g)
{
    const gs::Bytes b = gs::WriteGroup(g);
    stream.insert(stream.end(), b.begin(), b.end());
}

// The analysis of every picture: rule 1 (a square) and target 8 in alarm, rule
// 2 (a line) and target 7 quiet, and an arrow pointing right.
void AppendAnalysis(gs::Bytes& stream, uint32_t frameNum, uint32_t clock)
{
    const ivsw::Rule square{1, 1, {{0.1, 0.1}, {0.4, 0.1}, {0.4, 0.4}, {0.1, 0.4}}};
    const ivsw::Rule line{2, 1, {{0.55, 0.9}, {0.95, 0.9}}};
    Append(stream, gs::MakePrivateGroup(3, frameNum, clock,
                                        {{3, ivsw::RulesRecord({square, line})},
                                         {1, ivsw::TargetsRecord({{7, 0.55, 0.1, 0.3, 0.3}, {8, 0.55, 0.5, 0.2, 0.2}})},
                                         {2, ivsw::AlertRecord(1, 8)}}));
    Append(stream, gs::MakePrivateGroup(4, frameNum, clock, {{2, ivsw::ArrowRecord(0.1, 0.8, 0.4, 0.8)}}));
}

// MPEG-4 pictures at 25 per second; the analysis of each picture comes ahead
// of it, so that its block is complete when the picture arrives.
gs::Bytes BuildStream(const std::vector<gs::Bytes>& pictures)
{
    gs::Bytes stream = gs::MakeZqwbHeader(1, 3);
    gs::DateTime start;
    std::vector<uint32_t> clocks;
    for (size_t i = 0; i <= pictures.size(); ++i) {
        uint32_t clock = 0, sub = 0;
        gs::MsToClock(64 * 1000, static_cast<uint32_t>(i) * 40, &clock, &sub);
        clocks.push_back(clock);
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        gs::Group g;
        g.frameNum = 100 + static_cast<uint32_t>(i);
        g.clock = clocks[i];
        const gs::DateTime at = gs::AddMs(start, static_cast<uint32_t>(i) * 40);
        g.msWord = static_cast<uint16_t>(at.ms);
        g.absTime = gs::PackAbsTime(at);
        g.sizeCode = W | (H << 16);
        g.groupType = i == 0 ? 0x1001 : 0x1003;
        gs::Block b;
        b.type = i == 0 ? 0x1003 : 0x1004;
        b.data = pictures[i];
        g.blocks.push_back(b);
        Append(stream, g);
        if (i == 0)
            AppendAnalysis(stream, g.frameNum, clocks[0]);
        AppendAnalysis(stream, g.frameNum + 1, clocks[i + 1]);
    }
    return stream;
}

class Owner : public IModuleOwner {
public:
    Owner() { OS_InitLock(&m_lock); }
    ~Owner() override { OS_DeleteLock(&m_lock); }
    void* GetEngineHandle() override { return this; }
    uint32_t SetFrameInterval(uint32_t, uint32_t) override { return 0; }
    OS_CRITICAL_SECTION* GetGraphLock() override { return &m_lock; }

private:
    OS_CRITICAL_SECTION m_lock;
};

void OnDisplay(void*, QD_FRAME_INFO* info, void* user, int32_t, int32_t)
{
    static_cast<std::vector<int32_t>*>(user)->push_back(info->nFrameNum);
}

struct Probe {
    const char* what;
    int x, y;
    char colour;
};

bool Is(const uint8_t* bgr, char colour)
{
    const int b = bgr[0], g = bgr[1], r = bgr[2];
    switch (colour) {
    case 'r': return r > 200 && g < 60 && b < 60;
    case 'g': return g > 200 && r < 60 && b < 60;
    case 'b': return b > 200 && r < 60 && g < 60;
    default: return false;
    }
}

// The colour within two pixels of a place (strokes are 2 pixels wide).
bool Near(const uint8_t* px, int x, int y, char colour)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx >= 0 && yy >= 0 && xx < W && yy < H && Is(px + (yy * W + xx) * 4, colour))
                return true;
        }
    return false;
}

// A plain-form text record: one text at (x, y) over a 176 x 144 reference.
gs::Bytes TextRecord(uint32_t x, uint32_t y, const std::string& text)
{
    gs::Bytes b(48 + text.size(), 0);
    auto put16 = [&](size_t at, uint32_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    put16(0, 1);
    put16(2, 1);
    put16(4, 1);
    put32(20, W);
    put32(24, H);
    put32(28, static_cast<uint32_t>(b.size()));
    put32(32, x);
    put32(36, y);
    put16(40, 16 + static_cast<uint32_t>(text.size()));
    std::memcpy(&b[48], text.data(), text.size());
    return b;
}

// The text's cells: 16 x 32 pixels each on a picture of the reference size.
constexpr int kTextX = 8, kTextY = 60;
const std::string kText = "AB";

std::string ArtefactDir()
{
    const std::string dir = std::string(SUITE_TEST_BIN_DIR) + "/artefacts";
    std::system(("mkdir -p '" + dir + "'").c_str());
    return dir;
}

} // namespace

TEST(IvsOverlayX11, RecordingWithAnalysisDataShowsRulesAndTargets)
{
    const std::vector<gs::Bytes> pictures = SplitVops(gs::ReadFile(Fixture("clip.m4v")));
    ASSERT_EQ(pictures.size(), 5u);
    const gs::Bytes bgra = gs::ReadFile(Fixture("clip.bgra"));
    ASSERT_EQ(bgra.size(), static_cast<size_t>(W) * H * 4 * pictures.size());
    const gs::Bytes stream = BuildStream(pictures);

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen->root_depth != 24)
        GTEST_SKIP() << "reads 32-bit pixels";
    const uint32_t win = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, W, H, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, win);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    Owner owner;
    CSource src(&owner, 0);
    CSplitter spl(&owner, 0);
    CDecoder dec(&owner, 0);
    CRenderer ren(&owner, 0);
    src.SetNextModule(&spl);
    spl.SetNextModule(&dec);
    dec.SetNextModule(&ren);

    std::vector<int32_t> frames;
    ASSERT_EQ(ren.SetVideoWindow(win, 0, 0), QD_OK);
    ren.EnableRegion(0, 1, 0);
    ASSERT_EQ(ren.RegisterDisplayCB(reinterpret_cast<QD_CALLBACK>(&OnDisplay), &frames, 0, 0), QD_OK);
    ASSERT_EQ(ren.RenderPrivateData(VCX_RENDER_ADD_POS, 1), QD_OK);  // burnt-in text on
    bool textSent = false;

    uint32_t streams = 0;
    gs::Bytes header(stream.begin(), stream.begin() + 40);
    QD_STREAM_DATA h{0, 40, header.data()};
    ASSERT_EQ(src.OpenStream(&h, &streams), QD_OK);
    QD_STREAM_DATA body{1, static_cast<int32_t>(stream.size() - 40), const_cast<uint8_t*>(stream.data() + 40)};
    ASSERT_EQ(src.InputData(&body, 0), QD_OK);
    QD_STREAM_DATA end{1, -1, nullptr};
    src.InputData(&end, 0);
    uint64_t ticks = 0;
    for (int round = 0; round < 400 && frames.size() < pictures.size(); ++round) {
        const uint32_t r = src.ReadData(0);
        for (int k = 0; k < 50 && spl.ProcessStream() != QD_OK; ++k) {
        }
        while (ren.HasFrame()) {
            ASSERT_NE(ren.CheckRenderTime(0, &ticks, 40, 1), 0);
            ASSERT_EQ(ren.RenderData(0, 0), QD_OK);
            ++ticks;
        }
        if (!textSent && !frames.empty()) {
            // On-screen text through the private-data pin's decoder, as a splitter would send it.
            IDecoder* priv = dec.GetDecoder(CODEC_PRIVATE_DATA, 2);
            ASSERT_NE(priv, nullptr);
            gs::Bytes rec = TextRecord(kTextX, kTextY, kText);
            PRIVATE_PARA para{7, 1, -1, 40};
            ASSERT_EQ(priv->InputData(rec.data(), static_cast<uint32_t>(rec.size()), &para), QD_OK);
            textSent = true;
        }
        if (r == QD_ERR_STREAM_END && !ren.HasFrame())
            break;
    }
    ASSERT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    ASSERT_TRUE(textSent);

    xcb_get_image_reply_t* img =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, 0, 0, W, H, ~0u), nullptr);
    ASSERT_NE(img, nullptr);
    const uint8_t* px = xcb_get_image_data(img);
    const uint8_t* picture = bgra.data() + static_cast<size_t>(W) * H * 4 * (pictures.size() - 1);
    const Probe probes[] = {
        {"rule 1 in alarm, top edge", 44, 14, 'r'},     {"rule 1 in alarm, left edge", 17, 36, 'r'},
        {"rule 2, a line", 130, 129, 'b'},              {"target 7, top edge", 120, 14, 'g'},
        {"target 7, left edge", 96, 30, 'g'},           {"target 8 in alarm, top edge", 110, 72, 'r'},
        {"target 8 in alarm, right edge", 131, 85, 'r'}, {"the arrow's shaft", 40, 115, 'r'},
    };
    for (const Probe& p : probes) {
        EXPECT_FALSE(Near(picture, p.x, p.y, p.colour)) << p.what << ": the picture alone has that colour there";
        EXPECT_TRUE(Near(px, p.x, p.y, p.colour)) << p.what;
    }
    // Away from every stroke and the text the picture shows as it is.
    int worst = 0;
    for (int y = 95; y < 108; ++y)
        for (int x = 20; x < 60; ++x)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(px[(y * W + x) * 4 + k] - picture[(y * W + x) * 4 + k]));
    EXPECT_LE(worst, 4);
    std::free(img);

    // The snapshot has the text burnt in (and no strokes): inside the text's
    // cells pixels turned white or black, elsewhere the picture is unchanged.
    std::vector<uint8_t> bmp(54 + W * H * 4);
    uint32_t size = static_cast<uint32_t>(bmp.size());
    PICTURE_OUTPUT req{0, 80, bmp.data(), &size};
    ASSERT_EQ(ren.GetPictureData(&req, 0, 0), QD_OK);
    ASSERT_EQ(size, bmp.size());
    const std::string dir = ArtefactDir();
    {
        FILE* f = std::fopen((dir + "/ivs_burnt_text.bmp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + dir + "/ivs_burnt_text.bmp' '" + dir +
                           "/ivs_burnt_text.png'").c_str()),
              0);
    const int textRight = kTextX + 16 * static_cast<int>(kText.size()), textBottom = kTextY + 32;
    int inked = 0, outsideWorst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* s = &bmp[54 + (y * W + x) * 4];
            const uint8_t* e = picture + (y * W + x) * 4;
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d = std::max(d, std::abs(s[k] - e[k]));
            if (x >= kTextX && x < textRight && y >= kTextY && y < textBottom)
                inked += d > 40;
            else
                outsideWorst = std::max(outsideWorst, d);
        }
    EXPECT_GT(inked, 40) << "the text is visible in the snapshot";
    EXPECT_LE(outsideWorst, 4);

    ren.ReleaseRenderers();
    xcb_destroy_window(c, win);
    xcb_disconnect(c);
}
