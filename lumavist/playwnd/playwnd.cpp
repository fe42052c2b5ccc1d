// Play window: its port, the file source, the engine callbacks and the basic
// play states.
#include "playwnd.h"

#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <cstring>

#include "concapthread.h"
#include "languageparser.h"
#include "messagebox.h"
#include "openinfo.h"
#include "partzoomwnd.h"
#include "playhelper.h"

namespace {

const int32_t kVieDefaults[18] = {0, 0, 0, 0, 25, 0, 0, 0, 220, 26, 0, 60, 80, 2, 5, 50, 0, 0};

enum { kMsgFileEnd = 102, kMsgSizeChange = 103 };

// Only a URL of the stream client's scheme is a stream; a file name may hold
// "rtsp:" anywhere else.
bool IsStreamPath(const QString& path) {
  return path.startsWith(QLatin1String("rtsp://"), Qt::CaseInsensitive);
}

}  // namespace

CPlayWnd::CPlayWnd(int index, QWidget* parent) : QWidget(parent), m_nSubWndIndex(index) {
  std::memcpy(m_stVieParam.nValues, kVieDefaults, sizeof(kVieDefaults));
  // The display area is the parent that makes the windows.
  m_pDlgShow = parent && parent->inherits("CDlgShow") ? parent : nullptr;
  InitDisplayWnd();
  setAcceptDrops(false);
  setMouseTracking(true);
}

CPlayWnd::~CPlayWnd() {
  FreePort();
}

void CPlayWnd::FreePort() {
  Close();
  ReleaseCaptureBuffers();
  if (m_lPort >= 0) Vcx_FreePort(m_lPort);
  m_lPort = -1;
  if (m_pRepeatABTimer) {
    m_pRepeatABTimer->stop();
    delete m_pRepeatABTimer;
    m_pRepeatABTimer = nullptr;
  }
  delete m_pPartZoomWnd;
  m_pPartZoomWnd = nullptr;
}

void CPlayWnd::InitDisplayWnd() {
  m_pDisplayWnd = new QLabel(this, Qt::FramelessWindowHint);
  // The engine draws into the label's own X window.
  m_pDisplayWnd->setAttribute(Qt::WA_NativeWindow);
  m_pDisplayWnd->setAttribute(Qt::WA_NoSystemBackground);
  m_pDisplayWnd->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_pDisplayWnd->setObjectName(QStringLiteral("m_pDisplayWnd"));
  m_pDisplayWnd->setStyleSheet(QStringLiteral("#m_pDisplayWnd{background-color: rgb(15, 15, 15);}"));
  m_pDisplayWnd->show();
  ConnectSignals();
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPlayWnd::ConnectSignals() {
  connect(this, &CPlayWnd::Sig_WidthHeightChange, this, &CPlayWnd::On_WidthHeightChange);
  connect(this, &CPlayWnd::Sig_NetStreamDisconnect, this, &CPlayWnd::On_NetStreamDisconnect);
  connect(this, &CPlayWnd::Sig_DelayDisplayInfoTimer, this, &CPlayWnd::On_DelayDisplayInfoTimer);
  connect(this, &CPlayWnd::Sig_FileDecLowFrameRate, this, &CPlayWnd::On_FileDecLowFrameRate);
  connect(this, &CPlayWnd::Sig_NoDataTimer, this, &CPlayWnd::On_NoDataTimer);
}

HWND CPlayWnd::DisplayWndId() const {
  return m_pDisplayWnd ? static_cast<HWND>(m_pDisplayWnd->winId()) : HWND(0);
}

// ---------------------------------------------------------------- sources

bool CPlayWnd::Open(OpenInfo* info) {
  if (!info) return false;
  Close();
  if (info->nMediaType == 1) return OpenFile(info->strPath, info->strDecryptKey);
  if (info->nMediaType == 2 || (info->nMediaType != 1 && IsStreamPath(info->strPath)))
    return OpenStream(info->strPath, info->nTransmitMode, info->nPort);
  return OpenFile(info->strPath, info->strDecryptKey);
}

bool CPlayWnd::OpenFile(QString path, QString key) {
  if (m_lPort == -1) {
    int port = -1;
    if (!Vcx_GetPort(&port)) {
      if (m_pDlgShow) {
        QString title, text;
        CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
        CLanguageParser::FindString("IDS_PlayWnd_GetPortFail", text, QStringLiteral("Get port fail!"));
        NonModalMessageBox::MsgBox(parentWidget(), title, text);
      }
      return false;
    }
    m_lPort = port;
  }
  SetDisplayCallBack(true);
  RegisterDrawFun(true);
  SetFileRefCallBack(true);
  SetCheckWatermarkCallBack(true);
  SetDecCallBack(true);
  SetFileEndCallback(true);
  SetEncTypeChangeCallBack(true);

  m_strFilePath = QDir::toNativeSeparators(path);
  if (!key.isEmpty()) SetSecretKey(key);

  if (Vcx_SetStreamOpenMode(m_lPort, STREAME_FILE) != 1) {
    qDebug("Vcx_SetStreamOpenMode() STREAME_FILE Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  QVector<unsigned short> wide(m_strFilePath.size() + 1, 0);
  std::memcpy(wide.data(), m_strFilePath.utf16(), sizeof(unsigned short) * m_strFilePath.size());
  char local[1040];
  if (!CPlayHelper::UnicodeToAscii(wide.data(), local, sizeof(local))) return false;
  if (!Vcx_OpenFile(m_lPort, local)) {
    qDebug("Vcx_OpenFile() Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    Vcx_CloseFile(m_lPort);
    return false;
  }
  if (m_stVieParam.nValues[0] != 0) {
    SetVIEModuConfig(m_stVieParam.nValues[0], true);
    SetVIEDynamicParam(&m_stVieParam);
  }
  Vcx_SkipErrorData(m_lPort, 0);
  m_nPlayState = 4;
  m_nOpenType = 1;
  return true;
}

bool CPlayWnd::SetSecretKey(QString key) {
  if (m_lPort < 0) return false;
  if (key.size() > 16) return false;
  m_bEncrypted = true;
  m_strSecretKey = key;
  char buffer[16] = {};
  const QByteArray bytes = CPlayHelper::StreamKeyBytes(key);
  std::memcpy(buffer, bytes.constData(), static_cast<size_t>(qMin(bytes.size(), 16)));
  Vcx_SetSecretKey(m_lPort, 1, buffer, 128);
  return true;
}

bool CPlayWnd::On_NetStreamDisconnect() {
  if (m_nOpenType != 2) return false;
  Close();
  emit Sig_UpdateCtrlStatus();
  if (m_pDlgShow) {
    QString title, text;
    CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
    CLanguageParser::FindString("IDS_NetStream_NetStreamDisconnect", text, QStringLiteral("Net Stream Disconnect!"));
    NonModalMessageBox::MsgBox(parentWidget(), title, text);
  }
  return true;
}

bool CPlayWnd::Close() {
  if (m_lPort < 0) return false;
  Stop();
  m_bFileRefCreated = false;
  if (m_nOpenType == 1 && !Vcx_CloseFile(m_lPort))
    qDebug("Vcx_CloseFile() Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
  if (m_nOpenType == 2 && !Vcx_CloseStream(m_lPort))
    qDebug("Vcx_CloseStream() Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
  m_strFilePath.clear();
  m_strSecretKey.clear();
  m_bEncrypted = false;
  m_bInSyncGroup = false;
  if (!Vcx_FreePort(m_lPort)) {
    qDebug("Vcx_FreePort() Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  m_lPort = -1;
  m_nBoundWnd = 0;
  int port = -1;
  if (!Vcx_GetPort(&port)) {
    qDebug("Vcx_GetPort() Fail m_nSubWndIndex=%d", m_nSubWndIndex);
    return false;
  }
  m_lPort = port;
  m_nPlayState = 0;
  m_nOpenType = 0;
  return true;
}

// ---------------------------------------------------------------- basic play

bool CPlayWnd::PlayNotSync(bool force) {
  if ((m_nPlayState == 1 && !force) || m_lPort < 0) return false;
  if (m_nOpenType == 2 && m_nStreamConn == -1 && m_nPlayState == 3 &&
      !OpenNetStream(m_strFilePath, m_nTransmitMode, m_nStreamPort))
    return false;
  // Before its header a stream has nothing to play yet; the header starts it.
  if (m_nOpenType == 2 && !m_bStreamOpened) return true;
  // The engine forgets the key with the stop; a key kept for the file is
  // given again so that the replay decrypts.
  if (m_nPlayState == 3 && m_bEncrypted && !m_strSecretKey.isEmpty()) SetSecretKey(m_strSecretKey);
  if (!m_bReverse) {
    const HWND wnd = DisplayWndId();
    if (!Vcx_Play(m_lPort, wnd)) {
      qDebug("CPlayWnd::PlayNotSync() Vcx_Play Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
             Vcx_GetLastError(m_lPort));
      return false;
    }
    m_nBoundWnd = static_cast<WId>(wnd);
  } else if (!Vcx_ReversePlay(m_lPort)) {
    qDebug("CPlayWnd::PlayNotSync() Vcx_ReversePlay Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
           Vcx_GetLastError(m_lPort));
    return false;
  }
  if (m_nPlayState == 2 && m_nOpenType == 1) {
    const int total = Vcx_GetFileTotalFrames(m_lPort);
    const int cur = Vcx_GetCurrentFrameNum(m_lPort);
    if (total > 0 && cur + 1 == total) {
      m_nPlayState = 1;
      HandlePlayMsg(kMsgFileEnd);
      return true;
    }
  }
  if (m_nSpeed < 0) {
    SetThrowBFrameNum(0);
    for (int i = 0; i < -m_nSpeed; ++i) Vcx_Slow(m_lPort);
  } else if (m_nSpeed > 0) {
    SetThrowBFrameNum(2);
    for (int i = 0; i < m_nSpeed; ++i) Vcx_Fast(m_lPort);
  }
  RestartTimer(m_nRefreshTimer, 100);
  m_nPlayState = 1;
  return true;
}

bool CPlayWnd::Pause() {
  if (m_nPlayState != 1 || m_lPort < 0) return false;
  if (!Vcx_Pause(m_lPort, 1))
    qDebug("CPlayWnd::Pause() Vcx_Pause Fail m_lPort=%d, dwErrorCode=%d", m_lPort, Vcx_GetLastError(m_lPort));
  m_nPlayState = 2;
  return true;
}

bool CPlayWnd::Stop() {
  if (m_nPlayState == 0 || m_nPlayState == 3) return true;
  const bool ready = m_bFileRefCreated;
  ResetPlayState();
  if (ready) m_bFileRefCreated = true;
  if (m_lPort < 0) return false;
  CloseNetStream();
  if (!Vcx_Stop(m_lPort)) qDebug("Vcx_Stop() Fail deError=%d", Vcx_GetLastError(m_lPort));
  update();
  m_nPlayState = 3;
  return true;
}

void CPlayWnd::ResetPlayState() {
  m_nSpeed = 0;
  m_bConCapturing = false;
  m_bFileRefCreated = false;
  // The stream key stays with the open file (and the encrypted flag with it),
  // so that playing the file again decrypts; Close forgets both.
  SetPartZoom(false);
  m_bReverse = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strOSDText.clear();
    m_bOSDIsLink = false;
    m_strLinkPath.clear();
    m_nLinkHeight = 0;
    m_bOverLink = false;
    std::memset(m_szWatermark, 0, sizeof(m_szWatermark));
  }
  m_nSoundState = -1;
  m_nDecFrameRate = 0;
  m_nPicWidth = 0;
  m_nPicHeight = 0;
  m_nRenderFlags = 7;
  m_nThrowBFrame = 0;
  m_nMotionFlow = 0;
  m_nRotation = -1;
  ClearRepeatAB();
  On_FileDecLowFrameRate(false);
}

// ---------------------------------------------------------------- queries

bool CPlayWnd::GetPlayInfo(PlayWndFileInfo* info) {
  if (!info) return false;
  info->strFilePath = m_strFilePath;
  info->nFrameRate = m_nDecFrameRate;
  info->nWidth = m_nPicWidth;
  info->nHeight = m_nPicHeight;
  return true;
}

bool CPlayWnd::GetWatermarkInfo(void* out) {
  if (!out) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  std::memcpy(out, m_szWatermark, sizeof(m_szWatermark));
  return true;
}

// ---------------------------------------------------------------- callbacks

bool CPlayWnd::SetDisplayCallBack(bool on) {
  if (m_lPort < 0) return false;
  return Vcx_SetDisplayCallBackEx(m_lPort, on ? &CPlayWnd::DisplayCallBack : nullptr, on ? this : nullptr);
}

bool CPlayWnd::RegisterDrawFun(bool on) {
  if (m_lPort < 0) return false;
  if (!Vcx_RegisterDrawFunEx(m_lPort, 0, on ? &CPlayWnd::DrawFunCallBack : nullptr, on ? this : nullptr))
    return false;
  return Vcx_RegisterDrawFunEx(m_lPort, 1, on ? &CPlayWnd::PartZoomDrawFunCallBack : nullptr,
                               on ? this : nullptr);
}

bool CPlayWnd::SetFileRefCallBack(bool on) {
  if (m_lPort < 0) return false;
  return Vcx_SetFileRefCallBack(m_lPort, on ? &CPlayWnd::FileRefCallBack : nullptr, on ? this : nullptr);
}

bool CPlayWnd::SetCheckWatermarkCallBack(bool on) {
  if (m_lPort < 0) return false;
  return Vcx_SetCheckWatermarkCallBack(m_lPort, on ? &CPlayWnd::CheckWatermarkCallBack : nullptr,
                                       on ? this : nullptr);
}

bool CPlayWnd::SetDecCallBack(bool on) {
  if (m_lPort < 0) return false;
  return Vcx_SetDecCallBackExMend(m_lPort, on ? &CPlayWnd::DecCallBack : nullptr, nullptr, 0,
                                  on ? this : nullptr);
}

bool CPlayWnd::SetFileEndCallback(bool on) {
  if (m_lPort < 0) return false;
  return Vcx_SetFileEndCallback(m_lPort, on ? &CPlayWnd::FileEndCallBack : nullptr, on ? this : nullptr);
}

bool CPlayWnd::SetEncTypeChangeCallBack(bool on) {
  if (m_lPort < 0) return false;
  return Vcx_SetEncTypeChangeCallBack(m_lPort, on ? &CPlayWnd::EncTypeChangeCallBack : nullptr,
                                      on ? this : nullptr);
}

void CPlayWnd::HandlePlayMsg(int msg) {
  if (msg == kMsgFileEnd) {
    if (!(m_bASet && m_bBSet)) emit Sig_FileEnd(m_nSubWndIndex);
  } else if (msg == kMsgSizeChange) {
    emit Sig_WidthHeightChange();
  }
}

void CPlayWnd::DisplayCallBack(VCX_DISPLAY_INFO* info) {
  if (!info || !info->nUser) return;
  CPlayWnd* self = static_cast<CPlayWnd*>(info->nUser);
  if (info->nWidth != self->m_nPicWidth || info->nHeight != self->m_nPicHeight) {
    self->m_nPicWidth = info->nWidth;
    self->m_nPicHeight = info->nHeight;
    self->HandlePlayMsg(kMsgSizeChange);
  }
  if (self->m_bConCapturing) self->PostConCapData(info);
}

void CPlayWnd::SetFileRefCreated(bool ready) {
  m_bFileRefCreated = ready;
  if (ready) emit Sig_FileRefCreated(m_nSubWndIndex);
}

void CPlayWnd::FileRefCallBack(int, void* user) {
  if (user) static_cast<CPlayWnd*>(user)->SetFileRefCreated(true);
}

bool CPlayWnd::SetWatermarkInfo(VCX_WATERMARK_INFO* info) {
  // Packed time (4), number (4), MAC (6), three numbers (3): 17 bytes; a
  // shorter block is not read at all.
  if (!info || !info->pData || info->nLength < 17) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  std::memcpy(m_szWatermark, info->pData, 17);
  return true;
}

void CPlayWnd::CheckWatermarkCallBack(int, VCX_WATERMARK_INFO* info, void* user) {
  if (user) static_cast<CPlayWnd*>(user)->SetWatermarkInfo(info);
}

void CPlayWnd::DecCallBack(int, char* data, int size, VCX_FRAME_INFO* info, void* user, int) {
  if (!info || !user) return;
  if (info->nType == 3) static_cast<CPlayWnd*>(user)->SeveDecData(data, size, info);
  if (info->nType != 1 && info->nType != 3 && info->nType != 7) return;
  CPlayWnd* self = static_cast<CPlayWnd*>(user);
  if (info->nFrameRate != self->m_nDecFrameRate) {
    self->m_nDecFrameRate = info->nFrameRate;
    emit self->Sig_FileDecLowFrameRate(info->nFrameRate < 2);
  }
}

void CPlayWnd::FileEndCallBack(int, void* user) {
  if (!user) return;
  CPlayWnd* self = static_cast<CPlayWnd*>(user);
  if (self->m_nPlayState == 1) self->HandlePlayMsg(kMsgFileEnd);
}

void CPlayWnd::EncTypeChangeCallBack(int, void*) {}

// ---------------------------------------------------------------- timers

void CPlayWnd::RestartTimer(int& id, int ms) {
  StopTimer(id);
  id = startTimer(ms);
}

void CPlayWnd::StopTimer(int& id) {
  if (id) killTimer(id);
  id = 0;
}

bool CPlayWnd::InSyncPlay() const {
  return m_pDlgShow && m_pDlgShow->property("syncPlay").toBool();
}

bool CPlayWnd::IsSelectedWnd() const {
  return m_pDlgShow && m_pDlgShow->property("selWndIndex").toInt() == m_nSubWndIndex;
}
