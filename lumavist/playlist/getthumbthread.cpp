#include "getthumbthread.h"

#include <QDebug>
#include <QVector>
#include <cstring>
#include <new>

#include "downsample.h"

namespace {
constexpr int kThumbWidth = 96;
constexpr int kThumbHeight = 64;
}  // namespace

GetThumbThread::GetThumbThread(QObject* parent) : QThread(parent) {
  int port = -1;
  if (Vcx_GetPort(&port)) m_lPort = port;
}

GetThumbThread::~GetThumbThread() {
  StopAndWait();
  if (m_lPort >= 0) {
    Vcx_CloseFile(m_lPort);
    Vcx_FreePort(m_lPort);
    m_lPort = -1;
  }
  delete[] m_pBmpBuf;
  delete[] m_pPicBuf;
  m_pBmpBuf = m_pPicBuf = nullptr;
  m_nBmpBufSize = m_nPicBufSize = 0;
}

bool GetThumbThread::AppendFile(QString path, QString key) {
  if (path.isEmpty()) return false;
  QMutexLocker lock(&m_mutexFiles);
  for (int i = 0; i < m_listFiles.size(); ++i)
    if (m_listFiles[i].first == path) {
      m_listFiles.removeAt(i);
      break;
    }
  m_listFiles.append(qMakePair(path, key));
  return true;
}

bool GetThumbThread::PrependFile(QString path, QString key) {
  if (path.isEmpty()) return false;
  QMutexLocker lock(&m_mutexFiles);
  for (int i = 0; i < m_listFiles.size(); ++i)
    if (m_listFiles[i].first == path) {
      m_listFiles.removeAt(i);
      break;
    }
  m_listFiles.prepend(qMakePair(path, key));
  return true;
}

bool GetThumbThread::RemoveFile(QString path) {
  if (path.isEmpty()) return false;
  QMutexLocker lock(&m_mutexFiles);
  for (int i = 0; i < m_listFiles.size(); ++i)
    if (m_listFiles[i].first == path) {
      m_listFiles.removeAt(i);
      break;
    }
  return true;
}

bool GetThumbThread::ClearFiles() {
  QMutexLocker lock(&m_mutexFiles);
  m_listFiles.clear();
  return true;
}

bool GetThumbThread::TakeFirstFile(QPair<QString, QString>* file) {
  if (!file) return false;
  QMutexLocker lock(&m_mutexFiles);
  if (m_listFiles.isEmpty()) return false;
  *file = m_listFiles.takeFirst();
  return true;
}

QStringList GetThumbThread::QueuedFiles() {
  QMutexLocker lock(&m_mutexFiles);
  QStringList paths;
  for (const auto& f : m_listFiles) paths << f.first;
  return paths;
}

bool GetThumbThread::GetFileInfo(Item_FileInfo* out, QImage* image) {
  if (!out || !image) return false;
  QImage keep;
  keep.swap(out->imgThumbnail);
  *out = m_stResult;
  out->imgThumbnail = QImage();
  out->imgThumbnail.swap(keep);
  m_imgPicture.swap(*image);
  m_bReady.store(true, std::memory_order_release);
  return true;
}

void GetThumbThread::StopAndWait() {
  m_bStop.store(true, std::memory_order_release);
  wait();
}

void GetThumbThread::run() {
  if (m_lPort < 0) return;
  for (;;) {
    if (m_bStop.load(std::memory_order_acquire)) {
      qDebug("GetThumbThread break");
      break;
    }
    msleep(100);
    if (!m_bReady.load(std::memory_order_acquire)) continue;
    QPair<QString, QString> file;
    if (!TakeFirstFile(&file)) continue;
    ReadFile(file.first, file.second);
  }
  qDebug("GetThumbThread stop");
}

void GetThumbThread::ReadFile(const QString& path, const QString& key) {
  quint64 size = 0;
  unsigned duration = 0;
  FILE_INFO_SYNC range{};
  m_strCurPath = path;
  // The picture is made anew for every file.
  m_imgPicture = QImage();

  bool exists = false;
  CPlayHelper::IsFileExist(path, &exists);
  if (!exists) return Publish(path, key, true, size, duration, range);
  CPlayHelper::GetFileDiskSize(path, size);
  // A recording without absolute times still plays: its range stays all zero
  // (a time search passes it by) and the duration and thumbnail are still read.
  if (!CPlayHelper::GetFileGlobalTimeRange(path, &range)) range = FILE_INFO_SYNC{};

  Vcx_CloseFile(m_lPort);
  if (!Vcx_SetEncryptTypeCallBack(m_lPort, 1, &GetThumbThread::Callback_EncryptType, this)) {
    qDebug("GetThumbThread::run() Callback_EncryptType Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    return Publish(path, key, false, size, duration, range);
  }
  if (!Vcx_SetDecCallBackExMend(m_lPort, &GetThumbThread::DecCallback, nullptr, 0, this)) {
    qDebug("GetThumbThread::run() Vcx_SetDecCallBackExMend Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    return Publish(path, key, false, size, duration, range);
  }
  if (!Vcx_SetFileEndCallback(m_lPort, &GetThumbThread::FileEndCallback, this)) {
    qDebug("GetThumbThread::run() Vcx_SetFileEndCallback Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    return Publish(path, key, false, size, duration, range);
  }
  if (!key.isEmpty()) {
    // The same bytes the play window hands the engine for this key.
    char buffer[16] = {};
    const QByteArray bytes = CPlayHelper::StreamKeyBytes(key);
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(qMin(bytes.size(), 16)));
    Vcx_SetSecretKey(m_lPort, 1, buffer, 128);
  }
  QVector<unsigned short> wide(path.size() + 1, 0);
  std::memcpy(wide.data(), path.utf16(), static_cast<size_t>(path.size()) * sizeof(unsigned short));
  char local[1040];
  if (!CPlayHelper::UnicodeToAscii(wide.data(), local, sizeof(local)))
    return Publish(path, key, false, size, duration, range);
  if (!Vcx_OpenFile(m_lPort, local)) {
    qDebug("GetThumbThread::run() Vcx_OpenFile Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    return Publish(path, key, true, size, duration, range);
  }
  const int time = Vcx_GetFileTime(m_lPort);
  if (time >= 0) duration = static_cast<unsigned>(time);
  m_bEncrypted.store(false, std::memory_order_release);
  m_bFrameDone.store(false, std::memory_order_release);
  m_bFrameWanted.store(true, std::memory_order_release);
  if (!Vcx_Play(m_lPort, 0)) {
    qDebug("GetThumbThread::run() Vcx_Play Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    Vcx_CloseFile(m_lPort);
    return Publish(path, key, true, size, duration, range);
  }
  int rounds = 0;
  while (!m_bFrameDone.load(std::memory_order_acquire)) {
    if (++rounds > 80) {
      qDebug("GetThumbThread::run() wait DecCallback");
      break;
    }
    msleep(50);
  }
  Vcx_Stop(m_lPort);
  Vcx_CloseFile(m_lPort);
  // A picture still being made when the wait ended is not handed over.
  if (!m_bFrameDone.load(std::memory_order_acquire)) m_imgPicture = QImage();
  Publish(path, key, false, size, duration, range);
}

void GetThumbThread::Publish(const QString& path, const QString& key, bool failed, quint64 size,
                             unsigned duration, const FILE_INFO_SYNC& range) {
  m_stResult = Item_FileInfo();
  m_stResult.bOpenFailed = failed;
  m_stResult.nMediaType = failed ? 0 : 1;
  m_stResult.strFilePath = path;
  m_stResult.nSize = size;
  m_stResult.bEncrypted = m_bEncrypted.load(std::memory_order_acquire);
  m_stResult.stTimeRange = range;
  m_stResult.nDuration = duration;
  m_stResult.strDecryptKey = key;
  m_stResult.bInfoKnown = true;
  m_bEncrypted.store(false, std::memory_order_release);
  m_bReady.store(false, std::memory_order_release);
  emit Sig_FileInfoReady();
  m_strCurPath.clear();
}

void GetThumbThread::Callback_EncryptType(int, VCX_ENCRYPT_INFO* info, void* user, int) {
  if (!info || !user) return;
  auto* self = static_cast<GetThumbThread*>(user);
  self->m_bEncrypted.store(info->nVideoEncType != 0, std::memory_order_release);
  self->m_bFrameDone.store(true, std::memory_order_release);
}

void GetThumbThread::DecCallback(int, char* data, int size, VCX_FRAME_INFO* info, void* user, int) {
  if (!user || !info || info->nType != 3) return;
  static_cast<GetThumbThread*>(user)->SeveDecData(data, size, info);
}

void GetThumbThread::FileEndCallback(int, void* user) {
  if (!user) return;
  static_cast<GetThumbThread*>(user)->m_bFrameDone.store(true, std::memory_order_release);
}

bool GetThumbThread::SeveDecData(char* data, int, VCX_FRAME_INFO* info) {
  // One attempt per file.
  if (!m_bFrameWanted.exchange(false, std::memory_order_acq_rel)) return true;
  const int picSize = kThumbWidth * kThumbHeight * 2;
  if (m_nPicBufSize < picSize) {
    delete[] m_pPicBuf;
    m_pPicBuf = nullptr;
    m_nPicBufSize = 0;
  }
  if (!m_pPicBuf) {
    m_pPicBuf = new (std::nothrow) unsigned char[picSize];
    if (!m_pPicBuf) return false;
    m_nPicBufSize = picSize;
  }
  ORVDS_DOWNSMP_PARAM param{reinterpret_cast<unsigned char*>(data), info->nWidth, info->nHeight,
                            m_pPicBuf, kThumbWidth, kThumbHeight};
  if (ORVDS_DownSmpOneFrame(&param) != 1) {
    qDebug("GetThumbThread::SeveDecData() ORVDS_DownSmpOneFrame fail");
    return false;
  }
  const int bmpSize = kThumbWidth * kThumbHeight * 5;
  if (m_nBmpBufSize < bmpSize) {
    delete[] m_pBmpBuf;
    m_pBmpBuf = nullptr;
    m_nBmpBufSize = 0;
  }
  if (!m_pBmpBuf) {
    m_pBmpBuf = new (std::nothrow) unsigned char[bmpSize];
    if (!m_pBmpBuf) return false;
    m_nBmpBufSize = bmpSize;
  }
  int length = 0;
  if (!Vcx_ConvertToBmp(reinterpret_cast<char*>(m_pPicBuf), kThumbWidth * kThumbHeight * 3 / 2, kThumbWidth,
                        kThumbHeight, 3, reinterpret_cast<char*>(m_pBmpBuf), bmpSize, &length)) {
    qDebug("GetThumbThread::SeveDecData() ORVDS_DownSmpOneFrame fail");
    return false;
  }
  m_imgPicture.loadFromData(m_pBmpBuf, length, "BMP");
  m_bFrameDone.store(true, std::memory_order_release);
  return true;
}
