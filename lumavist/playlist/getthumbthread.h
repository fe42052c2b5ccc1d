// The play list's background worker: reads each queued local file's size,
// time range, encryption, duration and first picture on an engine port of
// its own, without a window, one file at a time.
#pragma once
#include <QImage>
#include <QMutex>
#include <QPair>
#include <QList>
#include <QString>
#include <QThread>
#include <atomic>

#include "playlistitem.h"
#include "VcxApi.h"

class GetThumbThread : public QThread {
  Q_OBJECT
 public:
  explicit GetThumbThread(QObject* parent = nullptr);
  ~GetThumbThread() override;

  bool AppendFile(QString path, QString key);
  bool PrependFile(QString path, QString key);
  bool RemoveFile(QString path);
  bool ClearFiles();
  bool TakeFirstFile(QPair<QString, QString>* file);
  // Paths waiting, front first.
  QStringList QueuedFiles();

  // Hands over the finished record and picture and lets the worker go on.
  bool GetFileInfo(Item_FileInfo* out, QImage* image);
  void StopAndWait();
  int GetPort() const { return m_lPort; }

  static void Callback_EncryptType(int port, VCX_ENCRYPT_INFO* info, void* user, int reserved);
  static void DecCallback(int port, char* data, int size, VCX_FRAME_INFO* info, void* user, int reserved);
  static void FileEndCallback(int port, void* user);

 signals:
  void Sig_FileInfoReady();

 protected:
  void run() override;

 private:
  void ReadFile(const QString& path, const QString& key);
  void Publish(const QString& path, const QString& key, bool failed, quint64 size, unsigned duration,
               const FILE_INFO_SYNC& range);
  bool SeveDecData(char* data, int size, VCX_FRAME_INFO* info);

  int m_lPort = -1;
  std::atomic<bool> m_bFrameDone{false};
  std::atomic<bool> m_bFrameWanted{false};
  std::atomic<bool> m_bEncrypted{false};
  QString m_strCurPath;
  unsigned char* m_pBmpBuf = nullptr;
  int m_nBmpBufSize = 0;
  unsigned char* m_pPicBuf = nullptr;
  int m_nPicBufSize = 0;
  QImage m_imgPicture;
  Item_FileInfo m_stResult;
  std::atomic<bool> m_bReady{true};
  std::atomic<bool> m_bStop{false};
  QList<QPair<QString, QString>> m_listFiles;
  QMutex m_mutexFiles;
};
