// Burnt-in text: cell sizes, contrast against the picture, the right edge,
// the 32-text limit, the handle table, and the recorders' code page.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GlyphCell.h"
#include "render/TextOverlay.h"

// fontconfig keeps its configuration for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

TEXT_OVERLAY_PARAM Texts(uint32_t refW, uint32_t refH) {
    TEXT_OVERLAY_PARAM p{};
    p.value1 = p.value2 = 1;
    p.refWidth = refW;
    p.refHeight = refH;
    return p;
}

void Add(TEXT_OVERLAY_PARAM& p, uint32_t x, uint32_t y, const char* text) {
    TEXT_OVERLAY_ENTRY& e = p.entries[p.count++];
    e.x = x;
    e.y = y;
    std::strncpy(e.text, text, sizeof e.text - 1);
}

// Changed pixels inside and outside a rectangle of the plane.
struct Changes {
    int inside = 0, outside = 0;
};
Changes Diff(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int w, int x0, int y0, int x1,
             int y1) {
    Changes c;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        int x = int(i % size_t(w)), y = int(i / size_t(w));
        (x >= x0 && x < x1 && y >= y0 && y < y1 ? c.inside : c.outside)++;
    }
    return c;
}

struct Overlay {
    void* h = TextOverlay_Create();
    ~Overlay() { TextOverlay_Destroy(h); }
};

}  // namespace

TEST(TextOverlay, CellSizesFollowThePictureAndStayEven) {
    const struct {
        int w, h, cw, ch;
        uint32_t refW;
    } cases[] = {{704, 576, 16, 32, 704}, {352, 288, 8, 16, 704}, {1920, 1080, 42, 60, 731}};
    for (const auto& c : cases) {
        TEXT_OVERLAY_PARAM p = Texts(704, 576);
        int cw = 0, ch = 0;
        ASSERT_TRUE(TextOverlay_CellSize(c.w, c.h, &p, &cw, &ch));
        EXPECT_EQ(cw, c.cw) << c.w;
        EXPECT_EQ(ch, c.ch) << c.w;
        EXPECT_EQ(p.refWidth, c.refW) << c.w;
    }
    // A reference size of one unit would ask for cells far larger than the picture.
    TEXT_OVERLAY_PARAM tiny = Texts(1, 1);
    int cw = 0, ch = 0;
    EXPECT_FALSE(TextOverlay_CellSize(3840, 2160, &tiny, &cw, &ch));
    Overlay o;
    std::vector<uint8_t> y(3840 * 2160, 40);
    Add(tiny, 0, 0, "A");
    EXPECT_EQ(TextOverlay_Render(o.h, y.data(), 3840, 2160, &tiny), 1);
}

TEST(TextOverlay, CharactersContrastWithThePictureUnderThem) {
    for (uint8_t grey : {16, 235}) {
        Overlay o;
        std::vector<uint8_t> y(352 * 288, grey);
        const auto before = y;
        TEXT_OVERLAY_PARAM p = Texts(704, 576);
        Add(p, 100, 200, "H");
        ASSERT_EQ(TextOverlay_Render(o.h, y.data(), 352, 288, &p), 1);
        // Cell 8 x 16 at (50, 100).
        Changes c = Diff(before, y, 352, 50, 100, 58, 116);
        EXPECT_GT(c.inside, 5);
        EXPECT_EQ(c.outside, 0);
        for (size_t i = 0; i < y.size(); ++i) {
            if (y[i] == grey) continue;
            ASSERT_EQ(y[i], grey < 128 ? 255 : 0);
        }
    }
}

TEST(TextOverlay, RightEdgeSkipsWhatDoesNotFitButKeepsDrawing) {
    Overlay o;
    // Cells of 16 x 32; the picture is 40 wide: "A" at 0, the wide character
    // would need 16..48 and is skipped, the next "A" goes to 16..32.
    std::vector<uint8_t> y(40 * 64, 20);
    const auto before = y;
    TEXT_OVERLAY_PARAM p = Texts(40, 64);
    Add(p, 0, 0, "A\xD6\xD0" "A" "A");
    ASSERT_EQ(TextOverlay_Render(o.h, y.data(), 40, 64, &p), 1);
    EXPECT_GT(Diff(before, y, 40, 0, 0, 16, 32).inside, 5);
    EXPECT_GT(Diff(before, y, 40, 16, 0, 32, 32).inside, 5);
    EXPECT_EQ(Diff(before, y, 40, 0, 0, 32, 32).outside, 0);
}

TEST(TextOverlay, OnlyTheFirstThirtyTwoTextsAreDrawn) {
    Overlay o;
    const int w = 704, h = 40 * 32;
    std::vector<uint8_t> y(size_t(w) * h, 20);
    const auto before = y;
    TEXT_OVERLAY_PARAM p = Texts(704, uint32_t(h));
    for (int i = 0; i < 32; ++i) Add(p, 0, uint32_t(32 * i), "X");
    p.count = 40;  // eight more entries beyond the table
    ASSERT_EQ(TextOverlay_Render(o.h, y.data(), w, h, &p), 1);
    EXPECT_GT(Diff(before, y, w, 0, 31 * 32, 16, 32 * 32).inside, 5);
    EXPECT_EQ(Diff(before, y, w, 0, 0, 16, 32 * 32).outside, 0);
}

TEST(TextOverlay, HandlesAreCheckedAgainstTheTable) {
    std::vector<uint8_t> y(352 * 288, 20);
    const auto before = y;
    TEXT_OVERLAY_PARAM p = Texts(704, 576);
    Add(p, 0, 0, "A");
    void* h = TextOverlay_Create();
    ASSERT_NE(h, nullptr);
    TextOverlay_Destroy(h);
    EXPECT_EQ(TextOverlay_Render(h, y.data(), 352, 288, &p), 0);
    int local = 0;
    EXPECT_EQ(TextOverlay_Render(&local, y.data(), 352, 288, &p), 0);
    EXPECT_EQ(TextOverlay_Render(nullptr, y.data(), 352, 288, &p), 0);
    EXPECT_EQ(y, before);
    TextOverlay_Destroy(&local);  // ignored

    std::vector<void*> all;
    for (int i = 0; i < TEXT_OVERLAY_SLOTS; ++i) {
        all.push_back(TextOverlay_Create());
        ASSERT_NE(all.back(), nullptr) << i;
    }
    EXPECT_EQ(TextOverlay_Create(), nullptr);
    TextOverlay_Destroy(all[123]);
    void* again = TextOverlay_Create();
    EXPECT_NE(again, nullptr);
    all[123] = again;
    for (void* o : all) TextOverlay_Destroy(o);
}

TEST(TextOverlay, RecordTextIsInTheRecordersCodePage) {
    EXPECT_EQ(DecodeRecordText("\xD6\xD0" "A", 128), std::u32string(U"\u4E2DA"));
    EXPECT_EQ(DecodeRecordText("abc", 2), std::u32string(U"ab"));
    EXPECT_EQ(DecodeRecordText("\xFF", 8).size(), 1u);
    EXPECT_TRUE(DecodeRecordText(nullptr, 8).empty());
}
