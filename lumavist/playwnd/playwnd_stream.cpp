// Play window: RTSP streams through the stream client into the engine.
#include <QDebug>
#include <QImage>
#include <QMetaMethod>
#include <cstring>
#include <memory>

#include "Streamtap.h"
#include "languageparser.h"
#include "messagebox.h"
#include "playwnd.h"

namespace {

const int kThumbW = 96, kThumbH = 64;
const unsigned kStreamBuffer = 6144000;

void StreamMessage(QWidget* parent, const char* key, const char* def) {
  QString title, text;
  CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
  CLanguageParser::FindString(key, text, QString::fromUtf8(def));
  NonModalMessageBox::MsgBox(parent, title, text);
}

// Down-scales a YV12 picture into a 96 x 64 one, keeping the aspect ratio
// with black bands; sizes must be multiples of 4 and the source no smaller.
bool DownScaleYV12(const unsigned char* src, int sw, int sh, unsigned char* dst, int dw, int dh) {
  if (!src || !dst || sw % 4 || sh % 4 || dw % 4 || dh % 4 || dw > sw || dh > sh) return false;
  // The largest box of the source's shape inside the destination.
  int bw = dw, bh = static_cast<int>(static_cast<long long>(dw) * sh / sw);
  if (bh > dh) {
    bh = dh;
    bw = static_cast<int>(static_cast<long long>(dh) * sw / sh);
  }
  bw &= ~1;
  bh &= ~1;
  const int ox = ((dw - bw) / 2) & ~1, oy = ((dh - bh) / 2) & ~1;
  unsigned char* y = dst;
  unsigned char* v = dst + dw * dh;
  unsigned char* u = v + (dw / 2) * (dh / 2);
  std::memset(y, 16, static_cast<size_t>(dw * dh));
  std::memset(v, 128, static_cast<size_t>(dw * dh / 2));
  const unsigned char* sy = src;
  const unsigned char* sv = src + sw * sh;
  const unsigned char* su = sv + (sw / 2) * (sh / 2);
  for (int j = 0; j < bh; ++j)
    for (int i = 0; i < bw; ++i)
      y[(oy + j) * dw + ox + i] = sy[(j * sh / bh) * sw + i * sw / bw];
  for (int j = 0; j < bh / 2; ++j)
    for (int i = 0; i < bw / 2; ++i) {
      const int at = (oy / 2 + j) * (dw / 2) + ox / 2 + i;
      const int from = (j * sh / bh) * (sw / 2) + i * sw / bw;
      v[at] = sv[from];
      u[at] = su[from];
    }
  return true;
}

}  // namespace

bool CPlayWnd::OpenStream(QString url, int transmitMode, int port) {
  if (m_lPort == -1) {
    int p = -1;
    if (!Vcx_GetPort(&p)) {
      if (m_pDlgShow) StreamMessage(parentWidget(), "IDS_PlayWnd_GetPortFail", "Get port fail!");
      return false;
    }
    m_lPort = p;
  }
  SetDisplayCallBack(true);
  RegisterDrawFun(true);
  SetCheckWatermarkCallBack(true);
  SetDecCallBack(true);
  SetEncTypeChangeCallBack(true);
  if (Vcx_SetStreamOpenMode(m_lPort, STREAME_REALTIME) != 1) {
    qDebug("Vcx_SetStreamOpenMode() STREAME_REALTIME Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    Vcx_CloseStream(m_lPort);
    return false;
  }
  if (m_stVieParam.nValues[0] != 0) {
    SetVIEModuConfig(m_stVieParam.nValues[0], true);
    SetVIEDynamicParam(&m_stVieParam);
  }
  Vcx_SkipErrorData(m_lPort, 0);
  if (!OpenNetStream(url, transmitMode, port)) return false;
  m_strFilePath = url;
  m_nTransmitMode = transmitMode;
  m_nStreamPort = port;
  m_bThumbTaken = false;
  m_nPlayState = 4;
  m_nOpenType = 2;
  return true;
}

bool CPlayWnd::OpenNetStream(QString url, int transmitMode, int port) {
  if (m_nStreamConn != -1) {
    STAP_Destroy(m_nStreamConn);
    m_nStreamConn = -1;
  }
  const QByteArray local = url.toLocal8Bit();
  const int conn = STAP_Create(local.constData(), 0);
  if (conn == -1) {
    if (m_pDlgShow) StreamMessage(parentWidget(), "IDS_NetStream_CreateConnectFail", "Create Conversation Fail!");
    return false;
  }
  m_nStreamConn = conn;
  m_bStreamOpened = false;
  STAP_SetTransmitMode(conn, transmitMode, port);
  STAP_SetMsgCallBack(conn, &CPlayWnd::NetStreamMsgCallBack, this);
  if (STAP_Open(conn, &CPlayWnd::NetStreamDataCallBack, this) < 0) {
    if (m_pDlgShow) StreamMessage(parentWidget(), "IDS_NetStream_OpenConnectFail", "Open Conversation Fail!");
    STAP_Close(conn);
    STAP_Destroy(conn);
    m_nStreamConn = -1;
    return false;
  }
  return true;
}

bool CPlayWnd::CloseNetStream() {
  if (m_nStreamConn != -1) {
    // When STAP_Close returns no callback of this connection runs any more.
    STAP_Close(m_nStreamConn);
    STAP_Destroy(m_nStreamConn);
    m_nStreamConn = -1;
  }
  StopTimer(m_nNoDataTimer);
  return true;
}

void CPlayWnd::NetStreamDataCallBack(int, int type, char* data, int size, void* user) {
  if (user) static_cast<CPlayWnd*>(user)->InputNetStreamData(type, data, size);
}

void CPlayWnd::NetStreamMsgCallBack(int, int type, const char* content, int, void* user) {
  if (user) static_cast<CPlayWnd*>(user)->OnNetStreamMsg(type, content);
}

void CPlayWnd::OnNetStreamMsg(int type, const char*) {
  if (type == STAP_MSG_CLOSED || type == STAP_MSG_LOST) emit Sig_NetStreamDisconnect();
}

bool CPlayWnd::InputNetStreamData(int type, char* data, int size) {
  if (type == STAP_DATA_SDP) {
    if (m_lPort < 0) return false;
    _VCX_SESSION_INFO_ info{};
    info.nType = 1;
    info.nLength = size;
    info.pData = reinterpret_cast<uint8_t*>(data);
    if (Vcx_OpenStreamAdvanced(m_lPort, 1, &info, kStreamBuffer) != 1) {
      qDebug("CPlayWnd::InputNetStreamData() Vcx_OpenStreamAdvanced Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
      return false;
    }
    if (m_stVieParam.nValues[0] != 0) {
      SetVIEModuConfig(m_stVieParam.nValues[0], true);
      SetVIEDynamicParam(&m_stVieParam);
    }
    Vcx_SkipErrorData(m_lPort, 0);
    m_bStreamOpened = true;
    // Playing binds the label's window, which the GUI thread owns: the
    // header is handed there (the stream client's thread waits for nothing).
    QMetaObject::invokeMethod(this, [this]() {
      if (m_nOpenType != 2 || m_nStreamConn == -1) return;
      PlayNotSync(true);
      emit Sig_NetStreamStartSound(m_nSubWndIndex);
      // The window plays now: the main window's header and controls follow.
      emit Sig_UpdateCtrlStatus();
    }, Qt::QueuedConnection);
    emit Sig_NoDataTimer(true);
    return true;
  }
  if (type == STAP_DATA_VIDEO || type == STAP_DATA_AUDIO) {
    if (m_lPort < 0) return false;
    if (Vcx_InputData(m_lPort, data, static_cast<unsigned>(size)) != 1) {
      if (type == STAP_DATA_VIDEO)
        qDebug("CPlayWnd::InputNetStreamData() Vcx_InputData videoData Fail GetLastError()=%d m_nSubWndIndex=%d",
               Vcx_GetLastError(m_lPort), m_nSubWndIndex);
      else
        qDebug("CPlayWnd::InputNetStreamData() Vcx_InputData audioData Fail GetLastError()=%d m_nSubWndIndex=%d",
               Vcx_GetLastError(m_lPort), m_nSubWndIndex);
      return false;
    }
    emit Sig_NoDataTimer(false);
    return true;
  }
  return true;
}

bool CPlayWnd::On_NoDataTimer(bool start) {
  if (start) {
    if (m_nOpenType == 2 && m_nStreamConn != -1) RestartTimer(m_nNoDataTimer, 5000);
  } else {
    StopTimer(m_nNoDataTimer);
  }
  return true;
}

void CPlayWnd::SeveDecData(char* data, int size, VCX_FRAME_INFO* info) {
  if (m_nOpenType != 2 || m_bThumbTaken || !data || !info) return;
  const int w = info->nWidth, h = info->nHeight;
  if (w <= 0 || h <= 0 || size < w * h * 3 / 2) return;
  if (m_thumbPicture.size() < kThumbW * kThumbH * 2) m_thumbPicture.resize(kThumbW * kThumbH * 2);
  if (!DownScaleYV12(reinterpret_cast<const unsigned char*>(data), w, h,
                     reinterpret_cast<unsigned char*>(m_thumbPicture.data()), kThumbW, kThumbH)) {
    qDebug("CPlayWnd::SeveDecData() down-scale fail %dx%d", w, h);
    return;
  }
  if (m_thumbBitmap.size() < kThumbW * kThumbH * 5) m_thumbBitmap.resize(kThumbW * kThumbH * 5);
  int length = 0;
  if (!Vcx_ConvertToBmp(m_thumbPicture.data(), kThumbW * kThumbH * 3 / 2, kThumbW, kThumbH, 3, m_thumbBitmap.data(),
                        m_thumbBitmap.size(), &length)) {
    qDebug("CPlayWnd::SeveDecData() Vcx_ConvertToBmp fail");
    return;
  }
  auto image = std::make_shared<QImage>();
  if (!image->loadFromData(reinterpret_cast<const uchar*>(m_thumbBitmap.constData()), length, "BMP")) {
    qDebug("CPlayWnd::SeveDecData() bitmap not readable");
    return;
  }
  m_bThumbTaken = true;
  // Handed over on the GUI thread: a window closed before that frees the
  // picture with the dropped call instead of leaking it.
  const QString path = m_strFilePath;
  QMetaObject::invokeMethod(this, [this, path, image]() {
    // The receiver takes the picture; with none it would be lost.
    if (!isSignalConnected(QMetaMethod::fromSignal(&CPlayWnd::Sig_UpdateThumbnail))) return;
    emit Sig_UpdateThumbnail(path, new QImage(std::move(*image)), nullptr);
  }, Qt::QueuedConnection);
}
