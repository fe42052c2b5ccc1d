// Writes the sample recording that ./run plays: an H.264 clip from x264 in
// the recorders' group stream, with absolute time and G.711 sound.
//   lumavist-make-sample <clip.264> <sound.ulaw> <output>
#include <cstdio>
#include <string>
#include <vector>

#include "GroupStreamWriter.h"
#include "h264/H264Dec.h"

namespace {

// The picture size of the clip's first sequence parameter set, less its
// cropping window: what the group headers announce and the decoder expects.
bool SequenceSize(const std::vector<gs::AccessUnit>& units, int* width, int* height) {
  for (const gs::AccessUnit& unit : units) {
    const gs::Bytes& b = unit.bytes;
    for (size_t i = 0; i + 3 < b.size(); ++i) {
      if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || (b[i + 3] & 0x1F) != 7) continue;
      size_t end = i + 3;
      while (end + 2 < b.size() && !(b[end] == 0 && b[end + 1] == 0 && (b[end + 2] == 1 || b[end + 2] == 0))) ++end;
      if (end + 2 >= b.size()) end = b.size();
      gs::Bytes sps(b.begin() + static_cast<long>(i + 3), b.begin() + static_cast<long>(end));
      H264DEC_SEQ_DETAIL detail{};
      H264DEC_SEQ_INFO seq{0, 0, &detail};
      if (H264DEC_ParseSequenceHeader(sps.data(), static_cast<uint32_t>(sps.size()), &seq) != H264DEC_OK)
        return false;
      *width = seq.width - detail.cropLeft - detail.cropRight;
      *height = seq.height - detail.cropTop - detail.cropBottom;
      return *width > 0 && *height > 0;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <clip.264> <sound.ulaw> <output>\n", argv[0]);
    return 2;
  }
  const std::vector<gs::AccessUnit> units = gs::SplitAccessUnits(gs::ReadFile(argv[1]));
  const gs::Bytes sound = gs::ReadFile(argv[2]);
  if (units.empty()) {
    std::fprintf(stderr, "no H.264 pictures in %s\n", argv[1]);
    return 1;
  }
  gs::BuildOptions o;
  int width = 0, height = 0;
  if (!SequenceSize(units, &width, &height)) {
    std::fprintf(stderr, "no readable sequence parameter set in %s\n", argv[1]);
    return 1;
  }
  o.width = static_cast<uint32_t>(width);
  o.height = static_cast<uint32_t>(height);
  o.startFrameNum = 1;
  o.startClock = 64 * 1000;
  o.periodMs = 40;
  o.frameRate = 25;
  o.start.year = 2026;
  o.start.month = 12;
  o.start.day = 15;
  o.start.hour = 9;
  o.start.minute = 30;
  o.start.second = 0;
  const gs::BuiltStream video = gs::BuildH264GroupStream(units, o);
  if (video.stream.empty()) {
    std::fprintf(stderr, "the clip's picture order does not fit the group stream\n");
    return 1;
  }

  // G.711 mu-law, 8000 Hz mono: 640-byte blocks of 80 ms each, one audio
  // group ahead of the video group it belongs with.
  gs::Recording rec(gs::MakeZqwbHeader(1, 0x100, 0x7110, 1, 16, 8000, 64000));
  const size_t kBlock = 640;
  size_t soundAt = 0;
  for (size_t g = 0; g < video.groups.size(); ++g) {
    const gs::GroupMeta& meta = video.groups[g];
    const uint32_t ms = meta.Ms() - o.startClock * 1000 / 64;
    while (soundAt + kBlock <= sound.size() && soundAt / 8 <= ms) {
      gs::Group a;
      a.standardWord = 0x1001;
      a.groupType = 0x1006;
      a.clock = o.startClock + static_cast<uint32_t>(soundAt / 8 * 64 / 1000);
      a.absTime = gs::PackAbsTime(gs::AddMs(o.start, static_cast<uint32_t>(soundAt / 8)));
      a.frameRate = 0;
      gs::Block b;
      b.type = 0x1001;
      b.data.assign(sound.begin() + static_cast<long>(soundAt), sound.begin() + static_cast<long>(soundAt + kBlock));
      a.blocks.push_back(b);
      rec.AddGroup(a);
      soundAt += kBlock;
    }
    const size_t begin = video.groupOffsets[g];
    const size_t end = g + 1 < video.groupOffsets.size() ? video.groupOffsets[g + 1] : video.stream.size();
    rec.AddBytes(gs::Bytes(video.stream.begin() + static_cast<long>(begin), video.stream.begin() + static_cast<long>(end)));
  }
  if (!gs::WriteRecordingFile(argv[3], {&rec})) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
