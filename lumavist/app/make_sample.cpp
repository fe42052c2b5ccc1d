// Writes the sample recording that ./run plays: an H.264 clip from x264 in
// the recorders' group stream, with absolute time and G.711 sound.
//   lumavist-make-sample <clip.264> <sound.ulaw> <output>
#include <cstdio>
#include <string>
#include <vector>

#include "GroupStreamWriter.h"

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
  o.width = 640;
  o.height = 360;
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
