#include "watermarkdlg.h"

#include <QGridLayout>
#include <QTimer>
#include <new>

#include "dialoghost.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using lumavist::Text;

namespace {
// Fixed literals, the same in every language.
const char* kCaptions[6] = {"MAC", "DeviceSN", "Chan", "GTime", "DeviceInfo", "DeviceType"};
}  // namespace

CWatermarkDlg::CWatermarkDlg(QWidget* parent) : CustomDialog(parent) {}

CWatermarkDlg::~CWatermarkDlg() = default;

bool CWatermarkDlg::Init() {
  CustomDialog::SetupUI(this);
  SetupWidgets(m_pClientContainer);
  InitBkgs();
  ConnectSignals();
  InitCtrls(m_pClientContainer);
  if (!m_pTimer) {
    m_pTimer = new (std::nothrow) QTimer(this);
    if (!m_pTimer) return false;
    if (!connect(m_pTimer, SIGNAL(timeout()), this, SLOT(On_WatermarkTimer()))) {
      delete m_pTimer;
      m_pTimer = nullptr;
      return false;
    }
  }
  m_pTimer->start(kRefreshMs);
  return true;
}

bool CWatermarkDlg::SetupWidgets(QWidget* client) {
  if (!client) return false;
  if (!gridLayout) {
    gridLayout = new (std::nothrow) QGridLayout(client);
    if (!gridLayout) return false;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(30, 25, 30, 25);
  }
  for (int i = 0; i < 12; ++i) {
    if (m_pLabels[i]) continue;
    m_pLabels[i] = new (std::nothrow) TextLabel(client);
    if (!m_pLabels[i]) return false;
    gridLayout->addWidget(m_pLabels[i], i / 2, i % 2, 1, 1);
  }
  m_pLabels[0]->setMinimumWidth(120);
  m_pLabels[0]->setMaximumWidth(120);
  m_pLabels[0]->setLineWidth(1);
  return true;
}

bool CWatermarkDlg::InitBkgs() {
  CustomDialog::InitBkgs();
  if (m_pBtnMinimize) m_pBtnMinimize->setVisible(false);
  if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
  if (m_pSubFrame) m_pSubFrame->setVisible(false);
  if (m_pBottomContainer) m_pBottomContainer->setVisible(false);
  return true;
}

bool CWatermarkDlg::ConnectSignals() { return CustomDialog::ConnectSignals(); }

bool CWatermarkDlg::InitCtrls(QWidget*) {
  CustomDialog::ReTranslateUI(this);
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  SetTitleText(Text("IDS_Global_Watermark", "Watermark"));
  for (int i = 0; i < 12; ++i) {
    if (!m_pLabels[i]) continue;
    m_pLabels[i]->SetFontCfg(QColor(152, 158, 160, 255), family, 12, false);
    if (i % 2 == 0) m_pLabels[i]->setText(QString::fromLatin1(kCaptions[i / 2]));
  }
  return true;
}

CWatermarkDlg::Texts CWatermarkDlg::Format(const WndWatermarkInfo& info) {
  const uint8_t* b = info.bytes;
  const uint32_t stamp = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                         uint32_t(b[3]) << 24;
  Texts t;
  if (stamp == 0) return t;
  const int year = int(stamp >> 26) + 2000;
  const int month = int(stamp >> 22) & 0x0F;
  const int day = int(stamp >> 17) & 0x1F;
  const int hour = int(stamp >> 12) & 0x1F;
  const int minute = int(stamp >> 6) & 0x3F;
  const int second = int(stamp) & 0x3F;
  const int32_t serial = int32_t(uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 |
                                 uint32_t(b[7]) << 24);
  t.mac = QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", b[8], b[9], b[10], b[11], b[12],
                            b[13]);
  t.serial = QString::asprintf("%d", serial);
  t.channel = QString::asprintf("%d", b[16]);
  t.time = QString::asprintf("%04d-%02d-%-2d %02d:%02d:%02d", year, month, day, hour, minute,
                             second);
  t.deviceInfo = QString::asprintf("%d", b[15]);
  t.deviceType = QString::asprintf("%d", b[14]);
  return t;
}

bool CWatermarkDlg::UpdateWatermarkInfo(const WndWatermarkInfo* info) {
  if (!info) return false;
  const Texts t = Format(*info);
  const QString* values[6] = {&t.mac, &t.serial, &t.channel, &t.time, &t.deviceInfo,
                              &t.deviceType};
  for (int row = 0; row < 6; ++row)
    if (m_pLabels[row * 2 + 1]) m_pLabels[row * 2 + 1]->setText(*values[row]);
  return true;
}

bool CWatermarkDlg::On_WatermarkTimer() {
  if (isVisible()) emit Sig_WatermarkTimer();
  return true;
}
