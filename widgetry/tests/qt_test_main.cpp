// GoogleTest entry for widget tests: one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  // The X platform only where a display exists; offscreen otherwise.
  const char* platform = WIDGETRY_TEST_PLATFORM;
  if (std::string(platform) == "xcb" && !std::getenv("DISPLAY")) platform = "offscreen";
  qputenv("QT_QPA_PLATFORM", platform);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
