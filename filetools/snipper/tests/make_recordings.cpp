// Writes the recordings Snipper's tests open and clip, into the folder given:
// program streams of the maker of 0, 1, 2 and 10 s from the 192 x 128
// stream, one of 20 minutes from the 96 x 64 one, and a recording of the
// maker's stream that holds sound only.
#include <cstdio>
#include <string>

#include "PsRecordingWriter.h"
#include "RecordingFiles.h"

namespace {

gs::Bytes Ps(const std::vector<gs::AccessUnit>& all, size_t frames, const gs::Bytes& audio, uint16_t w, uint16_t h,
             size_t repeats = 1) {
  std::vector<gs::AccessUnit> units;
  for (size_t r = 0; r < repeats; ++r)
    for (size_t i = 0; i < frames && i < all.size(); ++i) units.push_back(all[i]);
  gs::PsRecordingOptions opt;
  opt.width = w;
  opt.height = h;
  opt.startMs = 36000000;
  return gs::BuildPsRecording(units, audio.size() >= 288 * 10 && repeats == 1 ? &audio : nullptr, opt);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::vector<gs::AccessUnit> pic = gs::SplitAccessUnits(gs::ReadFile(dir + "/pic.264"));
  const std::vector<gs::AccessUnit> small = gs::SplitAccessUnits(gs::ReadFile(dir + "/small.264"));
  const gs::Bytes audio = gs::ReadFile(dir + "/pic.mp2");
  if (pic.size() < 250 || small.size() < 250) {
    std::fprintf(stderr, "the x264 fixtures are missing or short\n");
    return 1;
  }
  gs::Recording audioOnly(gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000));
  for (uint32_t i = 0; i < 50; ++i) audioOnly.AddAudioGroup(gs::kRecorderClock + i * 5, 36000000 + i * 80, 1, 640);
  // 20, 40 and 60 pictures at 25 a second last 0.76, 1.56 and 2.36 s, which
  // the engine tells in whole seconds as 0, 1 and 2.
  const bool ok = gs::WriteFileBytes(dir + "/len0.mpg", Ps(pic, 20, audio, 192, 128)) &&
                  gs::WriteFileBytes(dir + "/len1.mpg", Ps(pic, 40, audio, 192, 128)) &&
                  gs::WriteFileBytes(dir + "/len2.mpg", Ps(pic, 60, audio, 192, 128)) &&
                  gs::WriteFileBytes(dir + "/ten.mpg", Ps(pic, 250, audio, 192, 128)) &&
                  gs::WriteFileBytes(dir + "/long.mpg", Ps(small, 250, audio, 96, 64, 120)) &&
                  gs::WriteFileBytes(dir + "/audio-only.mp4", audioOnly.bytes());
  if (!ok) std::fprintf(stderr, "cannot write the recordings into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
