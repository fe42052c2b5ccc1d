// GoogleTest entry for widget tests: one QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// libxkbcommon-x11, which the X platform loads, hands strndup a bounded
// buffer that strict string checking reads past; the check stays on for
// everything else and only the X platform run drops it.
void RelaxStrictStringChecksForX11(char** argv) {
  const char* opts = std::getenv("ASAN_OPTIONS");
  if (!opts || !std::strstr(opts, "strict_string_checks=1")) return;
  std::string relaxed = opts;
  const size_t at = relaxed.find("strict_string_checks=1");
  relaxed.replace(at, std::strlen("strict_string_checks=1"), "strict_string_checks=0");
  setenv("ASAN_OPTIONS", relaxed.c_str(), 1);
  execv("/proc/self/exe", argv);
}

}  // namespace

int main(int argc, char** argv) {
  // The X platform only where a display exists; offscreen otherwise.
  std::string platform = WIDGETRY_TEST_PLATFORM;
  if (platform == "xcb" && !std::getenv("DISPLAY")) platform = "offscreen";
  if (platform == "xcb") RelaxStrictStringChecksForX11(argv);
  qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
