// Play window: single snapshots and the feeding of continuous capture.
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "concapthread.h"
#include "languageparser.h"
#include "playhelper.h"
#include "playwnd.h"

namespace {

const int kMinRingBuffer = 10485760;

QString Text(const char* key, const char* def) {
  QString out;
  CLanguageParser::FindString(key, out, QString::fromUtf8(def));
  return out;
}

QString PictureName(const QDateTime& t, int saveType) {
  const QDate d = t.date();
  const QTime c = t.time();
  return QString::asprintf("picture%04d%02d%02d_%02d%02d%02d%03d", d.year(), d.month(), d.day(), c.hour(),
                           c.minute(), c.second(), c.msec()) +
         (saveType == 0 ? QStringLiteral(".bmp") : QStringLiteral(".jpeg"));
}

// Names of queued pictures: two in the same millisecond (one window or
// several) get "_1", "_2", ... so that no file overwrites another.
QString UniqueQueuedName(const QDateTime& t, int saveType) {
  static std::mutex lock;
  static QString last;
  static int repeats = 0;
  const QString name = PictureName(t, saveType);
  std::lock_guard<std::mutex> guard(lock);
  if (name == last) {
    ++repeats;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return name.left(dot) + QStringLiteral("_%1").arg(repeats) + name.mid(dot);
  }
  last = name;
  repeats = 0;
  return name;
}

// Free space of the disk the folder will be on: the folder may not exist yet,
// which the helper answers for its nearest existing folder.
bool FreeSpaceFor(QString folder, quint64& bytes) {
  return CPlayHelper::GetDiskFreeSpaceW(QDir::cleanPath(QDir::fromNativeSeparators(folder)), bytes);
}

// Creates the file exclusively; a name already taken gets "_1", "_2", ...
// before its extension, so that no snapshot is ever overwritten.
int CreateExclusive(const QString& path, QString* used) {
  const QFileInfo info(path);
  const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
  const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  for (int n = 0; n < 1000; ++n) {
    const QString candidate = n == 0 ? path : base + QStringLiteral("_%1").arg(n) + ext;
    const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      *used = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

quint64 CPlayWnd::SnapshotBufferSize(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // The engine doubles the lines of these two before encoding.
  const bool doubled = width == 704 && (height == 288 || height == 240);
  return static_cast<quint64>(width) * static_cast<quint64>(height) * (doubled ? 10u : 5u);
}

QString CPlayWnd::DefaultCaptureFolder() {
  const QString own = QCoreApplication::applicationDirPath() + QStringLiteral("/Screenshot/");
  if (QDir().mkpath(own) && QFileInfo(own).isWritable()) return QDir::toNativeSeparators(own);
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return QDir::toNativeSeparators(pictures.isEmpty() ? QDir::homePath() + QLatin1Char('/') : pictures + QLatin1Char('/'));
}

bool CPlayWnd::SetConCapThread(CConCapThread* worker) {
  m_pConCapThread = worker;
  return true;
}

int CPlayWnd::CapPic(int saveType, QString folder, QString* path) {
  int width = 0, height = 0;
  if (!GetImageSize(&width, &height)) {
    qDebug("GetImageSize fail 2");
    return 0;
  }
  m_nSnapWidth = width;
  m_nSnapHeight = height;
  if (width < 1 || height < 1) return 0;
  const quint64 size = SnapshotBufferSize(width, height);
  quint64 freeBytes = 0;
  if (!FreeSpaceFor(folder, freeBytes)) return 0;
  if (freeBytes <= size) return 2;
  if (m_pSnapBuf && m_nSnapBufCap < size) {
    std::free(m_pSnapBuf);
    m_pSnapBuf = nullptr;
    m_nSnapBufCap = 0;
  }
  if (!m_pSnapBuf) {
    m_pSnapBuf = static_cast<char*>(std::malloc(size));
    if (!m_pSnapBuf) return 0;
    m_nSnapBufCap = size;
  }
  folder = QDir::toNativeSeparators(folder);
  if (!QDir(folder).exists()) QDir().mkpath(folder);
  const QDateTime now = QDateTime::currentDateTime();
  unsigned length = 0;
  if (saveType != 0) {
    if (!Vcx_GetJPEG(m_lPort, m_pSnapBuf, static_cast<unsigned>(m_nSnapBufCap), &length)) {
      qDebug("CPlayWnd::CapPic() Vcx_GetJPEG() FAIL dwErr=%d", Vcx_GetLastError(m_lPort));
      return 0;
    }
  } else if (!Vcx_GetBMP(m_lPort, m_pSnapBuf, static_cast<unsigned>(m_nSnapBufCap), &length)) {
    qDebug("CPlayWnd::CapPic() Vcx_GetBMP() FAIL dwErr=%d", Vcx_GetLastError(m_lPort));
    return 0;
  }
  QString file;
  const int fd = CreateExclusive(CPlayHelper::LinkFolderAndFileName(folder, PictureName(now, saveType)), &file);
  if (fd < 0) return 3;
  const bool written = WriteAll(fd, m_pSnapBuf, length);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    // A truncated picture is no snapshot: it is removed, not reported done.
    qDebug("CPlayWnd::CapPic() short write of %u bytes", length);
    QFile::remove(file);
    return 0;
  }
  if (path) *path = file;
  return 1;
}

int CPlayWnd::ShowCapPicResult(int saveType, QString folder) {
  if (m_nPlayState != 1 && m_nPlayState != 2) return 0;
  QString path;
  const int code = CapPic(saveType, folder, &path);
  if (code == 1) {
    ShowOSDLink(Text("IDS_MainWnd_CaptureSuccess", "Capture succeeded.") + QStringLiteral(" : ") + path, path);
  } else if (code == 2) {
    ShowOSDText(Text("IDS_Global_DiskNotEnough", "No enough space."));
  } else if (code == 3) {
    ShowOSDText(Text("IDS_SnipperDlg_WriteFileFail", "Failed to write the file."));
  } else {
    ShowOSDText(Text("IDS_MainWnd_CaptureFail", "Capture failed."));
  }
  return code;
}

bool CPlayWnd::ConCapPic(bool start, int mode, int gap, int maxCount, QString folder, int saveType) {
  if ((mode != 0 && mode != 1) || (saveType != 0 && saveType != 1) || gap < 0 || maxCount <= 0 ||
      folder.isEmpty() || (m_nPlayState != 1 && m_nPlayState != 2))
    return false;
  if (start) {
    // The display thread stops posting before the buffer changes hands, and
    // no job of an earlier run may still point into it.
    m_bConCapturing = false;
    if (m_pConCapThread) m_pConCapThread->DropWndJobs(m_nSubWndIndex);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const long long f = static_cast<long long>(m_nPicWidth) * m_nPicHeight * 3 / 2 * 15;
      if (m_pConCapBuf && (m_nConCapBufCap <= 0 || m_nConCapBufCap < f)) {
        std::free(m_pConCapBuf);
        m_pConCapBuf = nullptr;
        m_nConCapBufCap = 0;
      }
      if (!m_pConCapBuf) {
        const long long want = qMax<long long>(kMinRingBuffer, f);
        if (want > 0x7fffffff) return false;
        m_pConCapBuf = static_cast<char*>(std::malloc(static_cast<size_t>(want)));
        if (!m_pConCapBuf) return false;
        m_nConCapBufCap = static_cast<int>(want);
      }
      m_nConCapOffset = 0;
      m_nConCapMode = mode;
      m_nConCapGap = gap;
      m_nConCapMax = maxCount;
      m_strConCapFolder = folder;
      m_nConCapSaveType = saveType;
      m_nConCapCount = 0;
      m_nConCapFrameCounter = -1;
      m_nConCapLastStamp = 0;
      m_bConCapturing = true;
    }
    ShowOSDText(Text("IDS_MainWnd_ConCapWarningDiskSpace", "Continuous capturing,please note the disk space!"));
  } else {
    m_bConCapturing = false;
    ShowOSDText(Text("IDS_MainWnd_ConCapCompleted", "Continuous shooting completed."));
  }
  return true;
}

// Engine display thread; the OSD text is set here and its timer started on
// the GUI thread.
void CPlayWnd::FinishConCap() {
  emit Sig_DelayDisplayInfoTimer(true);
  emit Sig_UpdateCtrlStatus();
}

bool CPlayWnd::PostConCapData(VCX_DISPLAY_INFO* info) {
  if (!m_pConCapThread || !info || !info->pBuf) return false;
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_bConCapturing || !m_pConCapBuf) return false;
  if (info->nBufLen <= 0 || info->nWidth <= 0 || info->nHeight <= 0 || info->nType != 3 ||
      info->nBufLen != info->nWidth * info->nHeight * 3 / 2)
    return false;
  if (m_nConCapCount >= m_nConCapMax) {
    m_bConCapturing = false;
    m_strOSDText = Text("IDS_MainWnd_ConCapCompleted", "Continuous shooting completed.");
    m_bOSDIsLink = false;
    m_strLinkPath.clear();
    lock.unlock();
    FinishConCap();
    return true;
  }
  quint64 freeBytes = 0;
  if (!FreeSpaceFor(m_strConCapFolder, freeBytes)) {
    qDebug("CPlayWnd::PostConCapData GetDiskFreeSpace fail");
    return false;
  }
  if (freeBytes <= static_cast<quint64>(info->nWidth) * static_cast<quint64>(info->nHeight) * 4) {
    m_bConCapturing = false;
    m_strOSDText = Text("IDS_Global_DiskNotEnough", "No enough space.");
    m_bOSDIsLink = false;
    m_strLinkPath.clear();
    lock.unlock();
    FinishConCap();
    return false;
  }
  if (m_nConCapMode == 0) {
    const long long diff = static_cast<long long>(info->nStamp) - m_nConCapLastStamp;
    if ((diff < 0 ? -diff : diff) < static_cast<long long>(m_nConCapGap) * 1000) return false;
  } else if (m_nConCapMode == 1) {
    if (m_nConCapFrameCounter != -1 && m_nConCapFrameCounter < m_nConCapGap) {
      ++m_nConCapFrameCounter;
      return false;
    }
  } else {
    return false;
  }
  const int length = info->nBufLen;
  if (m_nConCapOffset >= m_nConCapBufCap || m_nConCapOffset + length >= m_nConCapBufCap) return false;
  char* slot = m_pConCapBuf + m_nConCapOffset;
  if (m_pConCapThread->IsDataInUse(slot, length)) return false;
  std::memcpy(slot, info->pBuf, static_cast<size_t>(length));
  VCX_DISPLAY_INFO copy = *info;
  copy.pBuf = slot;
  const QString path = CPlayHelper::LinkFolderAndFileName(
      m_strConCapFolder, UniqueQueuedName(QDateTime::currentDateTime(), m_nConCapSaveType));
  if (!m_pConCapThread->AddConCapData(&copy, path, m_nConCapSaveType, m_nSubWndIndex)) return false;
  ++m_nConCapCount;
  m_nConCapFrameCounter = 1;
  m_nConCapLastStamp = info->nStamp;
  m_nConCapOffset += length;
  if (m_nConCapOffset >= m_nConCapBufCap || m_nConCapOffset + length >= m_nConCapBufCap) m_nConCapOffset = 0;
  return true;
}

bool CPlayWnd::ConCapPicFail() {
  if (!m_pConCapThread) return false;
  m_bConCapturing = false;
  m_pConCapThread->DelNodeByWndIndex(m_nSubWndIndex);
  ShowOSDText(Text("IDS_MainWnd_CaptureFail", "Capture failed."));
  emit Sig_UpdateCtrlStatus();
  return true;
}

void CPlayWnd::ReleaseCaptureBuffers() {
  m_bConCapturing = false;
  if (m_pConCapThread) m_pConCapThread->DropWndJobs(m_nSubWndIndex);
  std::lock_guard<std::mutex> lock(m_mutex);
  std::free(m_pConCapBuf);
  m_pConCapBuf = nullptr;
  m_nConCapBufCap = 0;
  std::free(m_pSnapBuf);
  m_pSnapBuf = nullptr;
  m_nSnapBufCap = 0;
}
