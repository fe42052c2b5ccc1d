// The display-order queue over coding orders of real encoders: what comes
// out, and when, for B pictures after their anchor, B pyramids, open groups,
// the maker's announced groups, a time line that starts again, and the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/DisplayOrderQueue.h"

namespace {

struct Frame {
    char kind;       // 'I', 'P' or 'B'
    uint32_t shown;  // display place; time stamp = 40 ms each
};

// Feeds the frames in coding order (frame numbers counted in that order) and
// gives, after each frame, the display places that came out, and at the end
// those the drain gave; each entry "place/number".
std::vector<std::string> Feed(const std::vector<Frame>& frames, int32_t announced, bool drain = true) {
    CDisplayOrderQueue q;
    std::vector<std::string> out;
    uint8_t pixel = 0;
    uint32_t number = 100;
    auto take = [&] {
        std::string s;
        while (q.HasReady()) {
            const VIDEO_PARA& p = q.Front().para;
            s += (s.empty() ? "" : " ") + std::to_string(p.nTimeStamp / 40) + "/" + std::to_string(p.nFrameNum);
            q.PopFront();
        }
        out.push_back(s);
    };
    for (const Frame& f : frames) {
        // The maker's key groups announce no B pictures.
        q.Arrive(f.kind == 'B', f.shown * 40, f.kind == 'I' && announced >= 0 ? 0 : announced);
        VIDEO_PARA para{};
        para.nTimeStamp = f.shown * 40;
        para.nFrameNum = number++;
        q.Add(&pixel, 1, para, 40, 0);
        take();
    }
    if (drain) {
        q.ReleaseAll();
        take();
    }
    return out;
}

}  // namespace

TEST(DisplayOrderQueue, DecodingOrdersComeOutInDisplayOrder) {
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::vector<std::string> want;
    } cases[] = {
        {"no B pictures: one anchor behind",
         {{'I', 0}, {'P', 1}, {'P', 2}},
         {"", "0/100", "1/101", "2/102"}},
        {"two B pictures",
         {{'I', 0}, {'P', 3}, {'B', 1}, {'B', 2}, {'P', 6}, {'B', 4}, {'B', 5}},
         {"", "0/100", "", "", "1/101 2/102 3/103", "", "", "4/104 5/105 6/106"}},
        {"a B pyramid: the middle B is coded first",
         {{'I', 0}, {'P', 4}, {'B', 2}, {'B', 1}, {'B', 3}, {'P', 8}, {'B', 6}, {'B', 5}, {'B', 7}},
         {"", "0/100", "", "", "", "1/101 2/102 3/103 4/104", "", "", "", "5/105 6/106 7/107 8/108"}},
        {"an open group: B pictures after the I that show before it",
         {{'I', 0}, {'P', 3}, {'B', 1}, {'B', 2}, {'I', 6}, {'B', 4}, {'B', 5}, {'P', 9}},
         {"", "0/100", "", "", "1/101 2/102 3/103", "", "", "4/104 5/105 6/106", "9/107"}},
        {"time stamps start again: what was held goes first",
         {{'I', 0}, {'P', 2}, {'B', 1}, {'I', 0}, {'P', 1}},
         {"", "0/100", "", "1/101 2/102", "0/103", "1/104"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Feed(c.frames, -1), c.want) << c.what;
}

TEST(DisplayOrderQueue, AnAnnouncedGroupIsFinalWithItsLastB) {
    // The maker's groups: each block stamped with its display time; frame
    // numbers already follow the display.
    EXPECT_EQ(Feed({{'I', 0}, {'P', 3}, {'B', 1}, {'B', 2}, {'P', 6}, {'B', 4}, {'B', 5}}, 2, false),
              (std::vector<std::string>{"0/100", "", "", "1/101 2/102 3/103", "", "", "4/104 5/105 6/106"}));
    // A group cut short by the next one ends at once.
    EXPECT_EQ(Feed({{'P', 2}, {'B', 0}, {'P', 5}, {'B', 3}, {'B', 4}}, 2, false),
              (std::vector<std::string>{"", "", "0/100 2/101", "", "3/102 4/103 5/104"}));
    // After a seek into a group: its last B is shown at once.
    EXPECT_EQ(Feed({{'B', 2}, {'P', 5}, {'B', 3}, {'B', 4}}, 2, false),
              (std::vector<std::string>{"2/100", "", "", "3/101 4/102 5/103"}));
}
