// The sample's maker announces in every video group the picture size of the
// clip it is given, read from the clip's sequence parameter set.
#include "GroupStreamWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

uint32_t LE32(const gs::Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The size words of the video groups of a recording: a group starts with the
// word 1, then the frame number, clock, standard, block count (0x1000 + n),
// size, group type (0x1001 to 0x1003 for video).
std::set<uint32_t> VideoGroupSizes(const gs::Bytes& rec) {
  std::set<uint32_t> sizes;
  for (size_t at = 0; at + 48 <= rec.size(); ++at) {
    if (LE32(rec, at) != 1 || (LE32(rec, at + 16) & ~0xFFFu) != 0x1000u) continue;
    const uint32_t type = LE32(rec, at + 24);
    if (type >= 0x1001 && type <= 0x1003 && (LE32(rec, at + 4) & ~0xFFFFFu) == 0) sizes.insert(LE32(rec, at + 20));
  }
  return sizes;
}

int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

}  // namespace

TEST(MakeSample, GroupHeadersCarryTheClipsSize) {
  char tmpl[] = "/tmp/make-sample-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=8000:duration=1' -ac 1 -ar 8000 "
                "-f mulaw '" + dir + "/sound.ulaw'"), 0);
  // 320 x 180 and 1920 x 1080 are coded a macroblock row taller and cropped.
  struct Case { int w, h; } cases[] = {{176, 144}, {320, 180}, {1920, 1080}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + size + ":rate=25' -frames:v 3 "
                  "-pix_fmt yuv420p -f yuv4mpegpipe '" + dir + "/in.y4m' && x264 --quiet --preset ultrafast "
                  "--bframes 0 --threads 1 -o '" + dir + "/clip.264' '" + dir + "/in.y4m' 2>/dev/null"), 0) << size;
    ASSERT_EQ(Shell(std::string("'") + MAKE_SAMPLE_PROGRAM + "' '" + dir + "/clip.264' '" + dir + "/sound.ulaw' '" +
                  dir + "/out.rec'"), 0) << size;
    const std::set<uint32_t> sizes = VideoGroupSizes(gs::ReadFile(dir + "/out.rec"));
    EXPECT_EQ(sizes, std::set<uint32_t>{uint32_t(c.w) | uint32_t(c.h) << 16}) << size;
  }
  // A clip without a sequence parameter set is refused, not written with a made-up size.
  ASSERT_EQ(Shell("printf '\\0\\0\\0\\1\\x41\\x9a\\0\\0' > '" + dir + "/bad.264'"), 0);
  EXPECT_NE(Shell(std::string("'") + MAKE_SAMPLE_PROGRAM + "' '" + dir + "/bad.264' '" + dir + "/sound.ulaw' '" +
                dir + "/bad.rec' 2>/dev/null"), 0);
  Shell("rm -rf '" + dir + "'");
}
