#include "unplayablereason.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>

namespace {

const UnplayableReason kMissing{"IDS_MainWnd_UnplayableMissing", "the file does not exist."};
const UnplayableReason kFolder{"IDS_MainWnd_UnplayableFolder", "it is a folder, not a recording."};
const UnplayableReason kEmpty{"IDS_MainWnd_UnplayableEmpty", "the file is empty."};
const UnplayableReason kUnreadable{"IDS_MainWnd_UnplayableUnreadable", "the file cannot be read."};
const UnplayableReason kNoMap{"IDS_MainWnd_UnplayableNoMap",
                              "it is a program stream without a stream map, which says what its streams hold."};
const UnplayableReason kCodec{"IDS_MainWnd_UnplayableCodec", "its video is coded in a way the player does not know."};
const UnplayableReason kNotRecording{"IDS_MainWnd_UnplayableNotRecording",
                                     "it is not a recording the player can read."};

// What the first megabyte decides.
constexpr qint64 kLook = 1 << 20;

bool KnownVideoType(uint8_t t) { return t == 0x02 || t == 0x10 || t == 0x1B || t == 0xB0 || t == 0xB1; }

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// A transport stream: 0 not one; 1 one whose program map names a video
// stream of a known type, or none seen; 2 a map without such a stream.
int TransportStreamVideo(const uint8_t* d, size_t n) {
  size_t at = 0;
  while (at < 188 && at < n && d[at] != 0x47) ++at;
  if (at + 188 >= n || d[at + 188] != 0x47) return 0;
  int pmtPid = -1;
  bool mapSeen = false;
  for (; at + 188 <= n; at += 188) {
    const uint8_t* p = d + at;
    if (p[0] != 0x47) break;
    const int pid = int((p[1] & 0x1F) << 8 | p[2]);
    if (!(p[1] & 0x40) || !(p[3] & 0x10)) continue;
    size_t o = 4 + ((p[3] & 0x20) ? 1 + size_t(p[4]) : 0);
    if (o >= 188) continue;
    o += 1 + size_t(p[o]);  // pointer field
    if (o + 12 > 188) continue;
    const uint8_t* t = p + o;
    const size_t end = std::min<size_t>(188 - o, 3 + (Be16(t + 1) & 0x0FFF));
    if (pid == 0 && t[0] == 0x00 && end >= 12) {
      for (size_t e = 8; e + 4 <= end - 4; e += 4)
        if (Be16(t + e) != 0) pmtPid = int(Be16(t + e + 2) & 0x1FFF);
    } else if (pid == pmtPid && t[0] == 0x02) {
      mapSeen = true;
      for (size_t e = 12 + (Be16(t + 10) & 0x0FFF); e + 5 <= end - 4; e += 5 + (Be16(t + e + 3) & 0x0FFF))
        if (KnownVideoType(t[e])) return 1;
    }
  }
  return mapSeen ? 2 : 1;
}

// A program stream: 0 not one; 1 with a map naming a known video type; 2 a
// map without one; 3 no map.
int ProgramStreamVideo(const uint8_t* d, size_t n) {
  if (n < 14 || d[0] != 0 || d[1] != 0 || d[2] != 1 || d[3] != 0xBA) return 0;
  for (size_t i = 0; i + 16 <= n; ++i) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1 || d[i + 3] != 0xBC) continue;
    const size_t len = 6 + Be16(d + i + 4);
    if (i + len > n) return 1;
    const uint8_t* m = d + i;
    size_t e = 10 + Be16(m + 8);
    if (e + 2 > len) return 1;
    const size_t end = std::min(len - 4, e + 2 + Be16(m + e));
    for (e += 2; e + 4 <= end; e += 4 + Be16(m + e + 2))
      if (KnownVideoType(m[e])) return 1;
    return 2;
  }
  return 3;
}

// The maker's media header in front of the file: 0 none; 1 a known video
// codec or none; 2 another one.
int HeaderVideo(const uint8_t* d, size_t n) {
  if (n < 40 || d[0] != 'Z' || d[1] != 'Q' || d[2] != 'W' || d[3] != 'B') return 0;
  const uint32_t codec = uint32_t(d[10]) | uint32_t(d[11]) << 8;
  return codec == 0 || (codec >= 1 && codec <= 4) || codec == 0x100 ? 1 : 2;
}

}  // namespace

UnplayableReason FindUnplayableReason(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return kMissing;
  if (info.isDir()) return kFolder;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return kUnreadable;
  if (f.size() == 0) return kEmpty;
  const QByteArray head = f.read(kLook);
  if (head.isEmpty()) return kUnreadable;
  const uint8_t* d = reinterpret_cast<const uint8_t*>(head.constData());
  const size_t n = size_t(head.size());
  if (HeaderVideo(d, n) == 2) return kCodec;
  const int ps = ProgramStreamVideo(d, n);
  if (ps == 3) return kNoMap;
  if (ps == 2 || TransportStreamVideo(d, n) == 2) return kCodec;
  return kNotRecording;
}
