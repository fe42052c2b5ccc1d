// Writes the panorama tests' recordings from the main window's clip: a plain
// one (8 s, with sound) and one whose video is encrypted with the key
// "密钥ab", given here as its GB18030 bytes so that the player's own
// conversion of the row's key is put to the test.
//   lumavist_pano_make_recordings   (reads and writes under $SUITE_FIXTURE_DIR)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GroupStreamWriter.h"

namespace {

bool Newer(const std::string& path, const std::string& than) {
  struct stat a {}, b {};
  return stat(path.c_str(), &a) == 0 && stat(than.c_str(), &b) == 0 && a.st_mtime > b.st_mtime;
}

bool Write(const std::vector<gs::AccessUnit>& one, const std::string& path, const uint8_t* key) {
  std::vector<gs::AccessUnit> all;
  for (int i = 0; i < 4; ++i) all.insert(all.end(), one.begin(), one.end());
  gs::BuildOptions o;
  o.width = 320;
  o.height = 180;
  o.startFrameNum = 1;
  o.startClock = 64 * 1000;
  o.start.hour = 10;
  o.key = key;
  gs::Recording rec(key ? gs::MakeZqwbHeader(1, 0x100) : gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000));
  if (!key) rec.AddAudioGroup(o.startClock, 0, 2);
  rec.AddStream(gs::BuildH264GroupStream(all, o));
  return gs::WriteRecordingFile(path + ".tmp", {&rec}) && std::rename((path + ".tmp").c_str(), path.c_str()) == 0;
}

}  // namespace

int main() {
  const char* root = std::getenv("SUITE_FIXTURE_DIR");
  if (!root) {
    std::fprintf(stderr, "SUITE_FIXTURE_DIR is not set\n");
    return 2;
  }
  const std::string clip = std::string(root) + "/mainwnd/clip.264";
  const std::string out = std::string(root) + "/mainwnd_pano";
  const std::string plain = out + "/plain.rec", locked = out + "/locked.rec";
  if (Newer(plain, clip) && Newer(locked, clip)) return 0;
  mkdir(out.c_str(), 0755);
  const std::vector<gs::AccessUnit> one = gs::SplitAccessUnits(gs::ReadFile(clip));
  if (one.empty()) {
    std::fprintf(stderr, "no pictures in %s\n", clip.c_str());
    return 1;
  }
  // GB18030: 密 C3 DC, 钥 D4 BF; then "ab", zero-padded to 16 bytes.
  static const uint8_t key[16] = {0xC3, 0xDC, 0xD4, 0xBF, 'a', 'b'};
  return Write(one, plain, nullptr) && Write(one, locked, key) ? 0 : 1;
}
