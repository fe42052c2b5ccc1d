// The helpers that look into recordings, through the playback engine's
// handle API: a plain handle opened on the file for the one question.
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "QdApi.h"
#include "port/PortTime.h"
#include "playhelper.h"

namespace {

constexpr int kEncryptionWaitMs = 2000;

// How far into the maker's group stream the encryption marks are looked for:
// the first video groups, within the first few MiB.
constexpr qint64 kMarkWindowBytes = 4 << 20;
constexpr int kMarkGroups = 8;

uint32_t LE32(const uchar* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The maker's group stream marks an encrypted video block with flag 0x100 in
// its 20-byte block header, behind the group's 48-byte header; the splitter
// decrypts such blocks but reports no encryption type for this format, so the
// marks of the first video groups are read from the file itself.
bool MakerStreamMarksEncryption(const QString& path, quint64 dataOffset) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(dataOffset))) return false;
  const QByteArray window = f.read(kMarkWindowBytes);
  const uchar* d = reinterpret_cast<const uchar*>(window.constData());
  const size_t n = size_t(window.size());
  int groups = 0;
  for (size_t at = 0; at + 48 <= n && groups < kMarkGroups; ++at) {
    const uint32_t count = LE32(d + at + 16) - 0x1000u, type = LE32(d + at + 24);
    if (LE32(d + at) != 1 || count == 0 || count > 64 || type < 0x1001 || type > 0x1005) continue;
    // A group only when every block header reads as one.
    size_t block = at + 48;
    bool whole = true, marked = false;
    for (uint32_t k = 0; k < count && whole; ++k) {
      if (block + 20 > n || d[block + 12] != 15 || d[block + 13] != 2 || LE32(d + block + 16) > 1024000) {
        whole = false;
        break;
      }
      marked = marked || (LE32(d + block + 8) & 0x100u) != 0;
      block += 20 + LE32(d + block + 16);
    }
    if (!whole || block > n) continue;
    if (marked) return true;
    ++groups;
    at = block - 1;
  }
  return false;
}

// One engine handle with a file open, closed and destroyed on every path.
class CRecording {
 public:
  explicit CRecording(const QString& path) {
    if (path.isEmpty() || QD_CreateHandle(&m_handle, QD_HANDLE_PLAIN, 0) != 0) m_handle = nullptr;
    m_path = path.toUtf8();
  }
  ~CRecording() {
    if (!m_handle) return;
    if (m_open) {
      QD_Stop(m_handle);
      QD_Close(m_handle);
    }
    QD_DestroyHandle(m_handle);
  }
  CRecording(const CRecording&) = delete;
  CRecording& operator=(const CRecording&) = delete;

  QD_HANDLE Handle() const { return m_handle; }
  bool Open() {
    m_open = m_handle && QD_OpenFile(m_handle, m_path.constData()) == 0;
    return m_open;
  }

 private:
  QD_HANDLE m_handle = nullptr;
  QByteArray m_path;
  bool m_open = false;
};

struct EncryptionWatch {
  std::mutex lock;
  std::condition_variable wake;
  bool reported = false;
  bool encrypted = false;
  bool pictures = false;

  static void OnType(void*, QD_ENCRYPT_INFO* info, void* user, int32_t) {
    EncryptionWatch* w = static_cast<EncryptionWatch*>(user);
    std::lock_guard<std::mutex> l(w->lock);
    w->reported = true;
    w->encrypted = info && info->nVideoType != 0;
    w->wake.notify_all();
  }
  static void OnPicture(void*, QD_FRAME_INFO*, void* user, int32_t) {
    EncryptionWatch* w = static_cast<EncryptionWatch*>(user);
    std::lock_guard<std::mutex> l(w->lock);
    w->pictures = true;
    w->wake.notify_all();
  }
};

}  // namespace

bool CPlayHelper::GetFileGlobalTimeRange(QString path, FILE_INFO_SYNC* range) {
  if (!range) return false;
  CRecording rec(path);
  if (!rec.Open()) return false;
  QD_MEDIA_INFO info{};
  if (QD_GetMediaInfo(rec.Handle(), &info) != 0 || info.nVideoCount == 0 || !info.pVideo[0]) return false;
  const STREAM_VIDEO_INFO& v = *info.pVideo[0];
  if (!v.pStartAbsTime || !v.pEndAbsTime) return false;
  range->stStart = PublicTime(*v.pStartAbsTime);
  range->stEnd = PublicTime(*v.pEndAbsTime);
  return IsSystemTimeValid(&range->stStart) && IsSystemTimeValid(&range->stEnd);
}

bool CPlayHelper::IsSynchronizeFiles(std::vector<QString>& paths, FILE_INFO_SYNC* firstRange,
                                     FILE_INFO_SYNC* lastRange, std::vector<FILE_INFO_SYNC>& ranges) {
  ranges.clear();
  if (!firstRange || !lastRange || paths.empty()) return false;
  for (const QString& p : paths) {
    FILE_INFO_SYNC r{};
    if (!GetFileGlobalTimeRange(p, &r)) return false;
    ranges.push_back(r);
  }
  size_t first = 0, last = 0;
  VCX_SYSTEM_TIME latestStart = ranges[0].stStart, earliestEnd = ranges[0].stEnd;
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (IsOneTimeEarly(&ranges[i].stStart, &ranges[first].stStart)) first = i;
    if (IsOneTimeEarly(&ranges[last].stEnd, &ranges[i].stEnd)) last = i;
    if (IsOneTimeEarly(&latestStart, &ranges[i].stStart)) latestStart = ranges[i].stStart;
    if (IsOneTimeEarly(&ranges[i].stEnd, &earliestEnd)) earliestEnd = ranges[i].stEnd;
  }
  *firstRange = ranges[first];
  *lastRange = ranges[last];
  // Common time: the latest start is not after the earliest end.
  return !IsOneTimeEarly(&earliestEnd, &latestStart);
}

bool CPlayHelper::IsEncryption(QString path, bool* encrypted) {
  if (!encrypted) return false;
  // Outlives the handle, whose threads call into it until they are stopped.
  EncryptionWatch watch;
  CRecording rec(path);
  if (!rec.Handle()) return false;
  QD_HANDLE h = rec.Handle();
  // Registered before the open, as the splitter takes it only then.
  QD_RegisterEncryptTypeCB(h, 0, &EncryptionWatch::OnType, &watch, 0);
  QD_RegisterDecodeCB(h, &EncryptionWatch::OnPicture, &watch, 0);
  if (!rec.Open()) return false;
  QD_MEDIA_INFO media{};
  if (QD_GetMediaInfo(h, &media) == 0 && media.nSystemFormat == 1 &&
      MakerStreamMarksEncryption(path, media.nDataOffset)) {
    *encrypted = true;
    return true;
  }
  QD_SetSkipType(h, QD_SKIP_AUDIO, 1);
  if (QD_SetVideoWindow(h, 0, 0, 0) != 0 || QD_Play(h) != 0) return false;
  // The splitter reports an encrypted stream before its first picture; a
  // picture without a report means a clear stream.
  {
    std::unique_lock<std::mutex> lock(watch.lock);
    watch.wake.wait_for(lock, std::chrono::milliseconds(kEncryptionWaitMs),
                        [&] { return watch.reported || watch.pictures; });
    *encrypted = watch.encrypted;
  }
  return true;
}

bool CPlayHelper::AnalyzeFileInfo(QString path, _FA_FILE_INFO_* info) {
  if (!info) return false;
  CRecording rec(path);
  if (!rec.Open()) return false;
  QD_MEDIA_INFO m{};
  if (QD_GetMediaInfo(rec.Handle(), &m) != 0) return false;
  info->nSystemFormat = int(m.nSystemFormat);
  info->nVideoCodec = m.nVideoCount && m.pVideo[0] ? int(m.pVideo[0]->nCodec) : 0;
  info->nAudioCodec = m.nAudioCount && m.pAudio[0] ? int(m.pAudio[0]->nCodec) : 0;
  return true;
}
