// Every image the dialogs' style sheets and buttons name is in the resources,
// at the size the dialogs are laid out for.
#include <gtest/gtest.h>

#include <QPixmap>

// Collects resource paths in one table and loads each as a pixmap. Fixed rows demand an exact
// size; names put together from parts get -1 and need only load.
TEST(DialogSkinImages, PresentAtTheirSizes) {
  struct Case {
    const char* path;
    int w, h;
  };
  std::vector<Case> cases = {
      {":/Resources/btns_2.png", 60, 96},  // the library's, four states of 60 x 24
      {":/Resources/playlist_clip_lock_3.png", 12, 24},
      {":/Resources/filter_input_n.png", 20, 24},
      {":/Resources/filter_input_h.png", 20, 24},
      {":/Resources/color_adjustment_line_1.png", 212, 6},
      {":/Resources/color_adjustment_line_2.png", 212, 6},
      {":/Resources/color_adjustment_line_3.png", 212, 6},
      {":/Resources/color_adjustment_line_4.png", 212, 6},
      {":/Resources/color_adjustment_poine_n.png", 13, 26},
      {":/Resources/color_adjustment_poine_p.png", 13, 26},
      {":/Resources/BtnTransBkg_3.png", 130, 90},
      {":/Resources/Lumavist.png", 128, 128},
  };
  std::vector<std::string> named;
  for (const char* dir : {"up", "down", "left", "right"})
    for (const char* s : {"_n", "_h", "_p"})
      named.push_back(std::string(":/Resources/tongbubofang_scroll_") + dir + s + ".png");
  for (const char* s : {"_n", "_h", "_p"})
    named.push_back(std::string(":/Resources/search_dropdown") + s + ".png");
  // The rows hold bare c_str() pointers into named, so it must be complete before this loop and
  // stay unchanged until the checks end.
  for (const std::string& p : named) cases.push_back({p.c_str(), -1, -1});
  for (const Case& c : cases) {
    const QPixmap pixmap(QString::fromUtf8(c.path));
    // A missing image ends the test here, as a null pixmap has no size to compare; a wrong size
    // lets the loop go on.
    ASSERT_FALSE(pixmap.isNull()) << c.path;
    if (c.w > 0) {
      EXPECT_EQ(pixmap.size(), QSize(c.w, c.h)) << c.path;
    }
  }
}
