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
#include "VcxApi.h"
#include "render/VideoDisplay.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <thread>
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

namespace {

// The analysis strokes of AppendAnalysis that the window shows: how many of
// the probes find their colour.
int StrokesShown(const uint8_t* px)
{
    const Probe probes[] = {
        {"rule 1 in alarm, top edge", 44, 14, 'r'},     {"rule 1 in alarm, left edge", 17, 36, 'r'},
        {"rule 2, a line", 130, 129, 'b'},              {"target 7, top edge", 120, 14, 'g'},
        {"target 7, left edge", 96, 30, 'g'},           {"target 8 in alarm, top edge", 110, 72, 'r'},
        {"target 8 in alarm, right edge", 131, 85, 'r'}, {"the arrow's shaft", 40, 115, 'r'},
    };
    int n = 0;
    for (const Probe& p : probes)
        n += Near(px, p.x, p.y, p.colour);
    return n;
}

// Pixels of the text's cells that match none of the clip's pictures: the
// burnt-in text.
int TextInk(const uint8_t* px, const gs::Bytes& bgra, size_t pictures)
{
    const int textRight = kTextX + 16 * static_cast<int>(kText.size()), textBottom = kTextY + 32;
    int inked = 0;
    for (int y = kTextY; y < textBottom; ++y)
        for (int x = kTextX; x < textRight; ++x) {
            int nearest = 255;
            for (size_t k = 0; k < pictures; ++k) {
                const uint8_t* e = bgra.data() + (static_cast<size_t>(W) * H * k + y * W + x) * 4;
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(px[(y * W + x) * 4 + c] - e[c]));
                nearest = std::min(nearest, d);
            }
            inked += nearest > 40;
        }
    return inked;
}

} // namespace

// Through the port API, while a recording with rules, targets and an alarm
// plays into a window: kind 1 of Vcx_RenderPrivateData takes them away and
// brings them back, kinds 2 and 4 leave them. (The group stream carries no
// motion grid or on-screen text; the test above switches those.)
TEST(IvsOverlayX11, EachPortSwitchActsOnItsOwnOverlay)
{
    const std::vector<gs::Bytes> clip = SplitVops(gs::ReadFile(Fixture("clip.m4v")));
    ASSERT_EQ(clip.size(), 5u);
    const gs::Bytes bgra = gs::ReadFile(Fixture("clip.bgra"));
    // Twelve seconds of the clip, each round from its key picture.
    std::vector<gs::Bytes> pictures;
    for (int round = 0; round < 60; ++round)
        pictures.insert(pictures.end(), clip.begin(), clip.end());
    gs::Bytes stream = gs::MakeZqwbHeader(1, 3);
    {
        gs::DateTime start;
        for (size_t i = 0; i < pictures.size(); ++i) {
            uint32_t clock = 0, sub = 0, next = 0;
            gs::MsToClock(64 * 1000, static_cast<uint32_t>(i) * 40, &clock, &sub);
            gs::MsToClock(64 * 1000, static_cast<uint32_t>(i + 1) * 40, &next, &sub);
            gs::Group g;
            g.frameNum = 100 + static_cast<uint32_t>(i);
            g.clock = clock;
            const gs::DateTime at = gs::AddMs(start, static_cast<uint32_t>(i) * 40);
            g.msWord = static_cast<uint16_t>(at.ms);
            g.absTime = gs::PackAbsTime(at);
            g.sizeCode = W | (H << 16);
            const bool key = i % clip.size() == 0;
            g.groupType = key ? 0x1001 : 0x1003;
            gs::Block b;
            b.type = key ? 0x1003 : 0x1004;
            b.data = pictures[i];
            g.blocks.push_back(b);
            Append(stream, g);
            if (i == 0)
                AppendAnalysis(stream, g.frameNum, clock);
            AppendAnalysis(stream, g.frameNum + 1, next);
        }
    }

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

    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_SetStreamOpenMode(port, STREAME_FILE), 1);
    ASSERT_EQ(Vcx_OpenStream(port, reinterpret_cast<const char*>(stream.data()), 40, 4 << 20), 1)
        << Vcx_GetLastError(port);
    ASSERT_EQ(Vcx_Play(port, static_cast<HWND>(win)), 1) << Vcx_GetLastError(port);
    ASSERT_EQ(Vcx_InputData(port, reinterpret_cast<const char*>(stream.data() + 40),
                            static_cast<unsigned>(stream.size() - 40)),
              1);

    // The strokes shown once a few pictures have come since the last change.
    auto look = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        xcb_get_image_reply_t* img =
            xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, 0, 0, W, H, ~0u), nullptr);
        int n = -1;
        if (img) {
            n = StrokesShown(xcb_get_image_data(img));
            std::free(img);
        }
        return n;
    };
    EXPECT_GE(look(), 7) << "rules and targets drawn";
    for (const int kind : {VCX_RENDER_ANA_INTEL_DATA, VCX_RENDER_MD, VCX_RENDER_ADD_POS}) {
        ASSERT_EQ(Vcx_RenderPrivateData(port, kind, 0), 1);
        if (kind == VCX_RENDER_ANA_INTEL_DATA)
            EXPECT_LE(look(), 1) << "kind 1 off left the rules and targets";
        else
            EXPECT_GE(look(), 7) << "kind " << kind << " off took the rules and targets";
        ASSERT_EQ(Vcx_RenderPrivateData(port, kind, 1), 1);
        EXPECT_GE(look(), 7) << "kind " << kind << " back on";
    }
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseStream(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
    xcb_destroy_window(c, win);
    xcb_disconnect(c);
}

namespace {

// A motion grid over the 176 x 144 picture in 16-pixel cells: column 10,
// rows 2 to 5, away from every stroke and the text.
gs::Bytes GridRecord()
{
    gs::Bytes g(16 + 9 * 4, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        g[at] = uint8_t(v);
        g[at + 1] = uint8_t(v >> 8);
    };
    put16(0, 16);
    const uint32_t header[6] = {W, H, 16, 16, 11, 9};
    for (int i = 0; i < 6; ++i)
        put16(4 + 2 * i, header[i]);
    for (int row = 2; row <= 5; ++row)
        g[16 + row * 4 + 1] = 0x20;  // column 10: bit 5 of the row's second byte
    return g;
}

int GridShown(const uint8_t* px)
{
    int n = 0;
    for (int y = 30; y < 100; ++y)
        for (int x = 156; x < W; ++x)
            n += Is(px + (y * W + x) * 4, 'g');
    return n;
}

} // namespace

// The same recording through the modules, with a motion grid for every
// picture and an on-screen text: each kind of RenderPrivateData hides and
// shows its own overlay on the next picture, the other two stay as they were.
TEST(IvsOverlayX11, EachKindSwitchesItsOwnOverlay)
{
    const std::vector<gs::Bytes> clip = SplitVops(gs::ReadFile(Fixture("clip.m4v")));
    ASSERT_EQ(clip.size(), 5u);
    const gs::Bytes bgra = gs::ReadFile(Fixture("clip.bgra"));
    std::vector<gs::Bytes> pictures;
    for (int round = 0; round < 4; ++round)
        pictures.insert(pictures.end(), clip.begin(), clip.end());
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
    ASSERT_EQ(ren.RenderPrivateData(VCX_RENDER_ADD_POS, 1), QD_OK);

    uint32_t streams = 0;
    gs::Bytes header(stream.begin(), stream.begin() + 40);
    QD_STREAM_DATA h{0, 40, header.data()};
    ASSERT_EQ(src.OpenStream(&h, &streams), QD_OK);
    QD_STREAM_DATA body{1, static_cast<int32_t>(stream.size() - 40), const_cast<uint8_t*>(stream.data() + 40)};
    ASSERT_EQ(src.InputData(&body, 0), QD_OK);
    QD_STREAM_DATA end{1, -1, nullptr};
    src.InputData(&end, 0);
    IDecoder* priv = dec.GetDecoder(CODEC_PRIVATE_DATA, 2);
    ASSERT_NE(priv, nullptr);
    const gs::Bytes grid = GridRecord();
    auto input = [&](int kind, const gs::Bytes& rec, uint32_t t) {
        gs::Bytes copy = rec;
        PRIVATE_PARA para{kind, 1, -1, t};
        return priv->InputData(copy.data(), static_cast<uint32_t>(copy.size()), &para);
    };
    uint64_t ticks = 0;
    // Shows the next picture, its motion grid attached first (a grid goes out
    // when the next one comes); false at the end.
    auto next = [&]() -> bool {
        for (int round = 0; round < 100 && !ren.HasFrame(); ++round) {
            const uint32_t r = src.ReadData(0);
            for (int k = 0; k < 50 && spl.ProcessStream() != QD_OK; ++k) {
            }
            if (r == QD_ERR_STREAM_END && !ren.HasFrame())
                return false;
        }
        if (!ren.HasFrame())
            return false;
        const uint32_t t = static_cast<uint32_t>(frames.size()) * 40;
        EXPECT_EQ(input(8, grid, t), QD_OK);
        EXPECT_EQ(input(8, grid, t + 1), QD_OK);
        EXPECT_NE(ren.CheckRenderTime(0, &ticks, 40, 1), 0);
        EXPECT_EQ(ren.RenderData(0, 0), QD_OK);
        ++ticks;
        return true;
    };
    ASSERT_TRUE(next());
    ASSERT_EQ(input(7, TextRecord(kTextX, kTextY, kText), 40), QD_OK);
    ASSERT_TRUE(next());
    struct Seen {
        int strokes, grid, ink;
    };
    auto look = [&] {
        xcb_get_image_reply_t* img =
            xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, 0, 0, W, H, ~0u), nullptr);
        Seen s{-1, -1, -1};
        if (img) {
            const uint8_t* px = xcb_get_image_data(img);
            s = {StrokesShown(px), GridShown(px), TextInk(px, bgra, clip.size())};
            std::free(img);
        }
        return s;
    };
    auto expect = [&](const Seen& s, bool strokes, bool gridOn, bool text, const std::string& when) {
        if (strokes)
            EXPECT_GE(s.strokes, 7) << when << ": rules and targets";
        else
            EXPECT_LE(s.strokes, 1) << when << ": rules and targets";
        if (gridOn)
            EXPECT_GT(s.grid, 40) << when << ": motion grid";
        else
            EXPECT_EQ(s.grid, 0) << when << ": motion grid";
        if (text)
            EXPECT_GT(s.ink, 40) << when << ": text";
        else
            EXPECT_LT(s.ink, 10) << when << ": text";
    };
    ASSERT_TRUE(next());
    expect(look(), true, true, true, "all on");
    for (const int kind : {VCX_RENDER_ANA_INTEL_DATA, VCX_RENDER_MD, VCX_RENDER_ADD_POS}) {
        const std::string name = "kind " + std::to_string(kind);
        ASSERT_EQ(ren.RenderPrivateData(kind, 0), QD_OK);
        ASSERT_TRUE(next());
        expect(look(), kind != VCX_RENDER_ANA_INTEL_DATA, kind != VCX_RENDER_MD, kind != VCX_RENDER_ADD_POS,
               name + " off");
        ASSERT_EQ(ren.RenderPrivateData(kind, 1), QD_OK);
        ASSERT_TRUE(next());
        expect(look(), true, true, true, name + " on again");
    }
    ren.ReleaseRenderers();
    xcb_destroy_window(c, win);
    xcb_disconnect(c);
}
