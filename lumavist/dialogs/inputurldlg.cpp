#include "inputurldlg.h"

#include <QFont>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>
#include <new>

#include "Streamtap.h"
#include "dialoghost.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using lumavist::Text;

namespace {
const unsigned int kErrProtocol = 0x80000002u;
const unsigned int kErrTimeout = 0x80000004u;
const unsigned int kErrAuth = 0x80000006u;
const unsigned int kErrPlugin = 0x80000010u;
}  // namespace

InputURLDlg::InputURLDlg(QWidget* parent) : CustomDialog(parent) {}

InputURLDlg::~InputURLDlg() {
  if (gridLayout) {
    while (QLayoutItem* item = gridLayout->takeAt(0)) delete item;
  }
  if (verticalLayout) {
    while (QLayoutItem* item = verticalLayout->takeAt(0)) delete item;
  }
  delete m_pLabelURL;
  delete m_pEditURL;
  delete m_pLabelTransmitMode;
  delete m_pComboTransmitMode;
  delete m_pLabelPort;
  delete m_pEditPort;
  delete gridLayout;
  delete m_pClientWnd;
  delete verticalLayout;
  delete m_pPortValidator;
}

bool InputURLDlg::Init() {
  CustomDialog::SetupUI(this);
  CreateWidgets(m_pClientContainer);
  InitBkgs();
  ConnectSignals();
  RetranslateTexts();
  if (m_pComboTransmitMode) {
    m_pComboTransmitMode->addItem(QStringLiteral("TCP"));
    m_pComboTransmitMode->addItem(QStringLiteral("UDP"));
    m_pComboTransmitMode->addItem(QStringLiteral("HTTP"));
    // Only now: filling the combo must not act as a user's choice.
    connect(m_pComboTransmitMode, SIGNAL(currentIndexChanged(int)), this,
            SLOT(On_TransmitModeChanged(int)));
  }
  if (m_pLabelPort) m_pLabelPort->setVisible(false);
  if (m_pEditPort) {
    m_pEditPort->setVisible(false);
    m_pEditPort->setContextMenuPolicy(Qt::NoContextMenu);
  }
  if (m_pEditURL) m_pEditURL->setContextMenuPolicy(Qt::NoContextMenu);
  return true;
}

bool InputURLDlg::CreateWidgets(QWidget* client) {
  if (!client) return false;
  if (!verticalLayout) {
    verticalLayout = new (std::nothrow) QVBoxLayout(client);
    if (!verticalLayout) return false;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
  }
  if (!m_pClientWnd) {
    m_pClientWnd = new (std::nothrow) QWidget(client);
    if (!m_pClientWnd) return false;
    m_pClientWnd->setObjectName(QStringLiteral("m_pClientWnd"));
    verticalLayout->addWidget(m_pClientWnd, 0);
  }
  if (!gridLayout) {
    gridLayout = new (std::nothrow) QGridLayout(m_pClientWnd);
    if (!gridLayout) return false;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(10);
    gridLayout->setVerticalSpacing(5);
    gridLayout->setContentsMargins(-1, 15, 30, 15);
  }
  if (!m_pLabelURL) {
    m_pLabelURL = new (std::nothrow) TextLabel(m_pClientWnd);
    if (!m_pLabelURL) return false;
    m_pLabelURL->setMinimumSize(80, 0);
    m_pLabelURL->setMaximumSize(80, 16777215);
    m_pLabelURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gridLayout->addWidget(m_pLabelURL, 0, 0, 1, 1);
  }
  if (!m_pEditURL) {
    m_pEditURL = new (std::nothrow) QLineEditEx(m_pClientWnd);
    if (!m_pEditURL) return false;
    m_pEditURL->setMinimumWidth(180);
    m_pEditURL->setContextMenuPolicy(Qt::NoContextMenu);
    gridLayout->addWidget(m_pEditURL, 0, 1, 1, 1);
  }
  if (!m_pLabelTransmitMode) {
    m_pLabelTransmitMode = new (std::nothrow) TextLabel(m_pClientWnd);
    if (!m_pLabelTransmitMode) return false;
    m_pLabelTransmitMode->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gridLayout->addWidget(m_pLabelTransmitMode, 1, 0, 1, 1);
  }
  if (!m_pComboTransmitMode) {
    m_pComboTransmitMode = new (std::nothrow) QComboBoxEx(m_pClientWnd);
    if (!m_pComboTransmitMode) return false;
    m_pComboTransmitMode->setMinimumSize(16777215, 24);
    m_pComboTransmitMode->setMaximumSize(16777215, 24);
    gridLayout->addWidget(m_pComboTransmitMode, 1, 1, 1, 1);
  }
  if (!m_pLabelPort) {
    m_pLabelPort = new (std::nothrow) TextLabel(m_pClientWnd);
    if (!m_pLabelPort) return false;
    m_pLabelPort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gridLayout->addWidget(m_pLabelPort, 2, 0, 1, 1);
  }
  if (!m_pEditPort) {
    m_pEditPort = new (std::nothrow) QLineEditEx(m_pClientWnd);
    if (!m_pEditPort) return false;
    m_pPortValidator = new (std::nothrow) QIntValidator(0, 65535, nullptr);
    if (m_pPortValidator) m_pEditPort->setValidator(m_pPortValidator);
    m_pEditPort->setContextMenuPolicy(Qt::NoContextMenu);
    gridLayout->addWidget(m_pEditPort, 2, 1, 1, 1);
  }
  m_pEditURL->setFocus();
  return true;
}

bool InputURLDlg::ConnectSignals() {
  CustomDialog::ConnectSignals();
  return true;
}

bool InputURLDlg::InitBkgs() {
  CustomDialog::InitBkgs();
  if (m_pBtnMinimize) m_pBtnMinimize->setVisible(false);
  if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
  if (m_pBtnDlgApply) m_pBtnDlgApply->setVisible(false);
  if (m_pBtnDlgOK) m_pBtnDlgOK->setVisible(true);
  if (m_pBtnDlgCancel) m_pBtnDlgCancel->setVisible(true);
  return true;
}

void InputURLDlg::RetranslateTexts() {
  CustomDialog::ReTranslateUI(this);
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QColor colour(152, 158, 160);
  SetTitleText(Text("IDS_Global_OpenURL", "Open URL"));
  if (m_pEditURL) m_pEditURL->setFont(QFont(family, 10, QFont::Normal));
  if (m_pEditPort) m_pEditPort->setFont(QFont(family, 10, QFont::Normal));
  if (m_pComboTransmitMode) m_pComboTransmitMode->setFont(QFont(family, 9, QFont::Normal));
  const QString colon = QStringLiteral(":");
  if (m_pLabelURL) {
    m_pLabelURL->SetFontCfg(colour, family, 12, false);
    m_pLabelURL->setText(Text("IDS_Global_URL", "URL") + colon);
  }
  if (m_pLabelTransmitMode) {
    m_pLabelTransmitMode->SetFontCfg(colour, family, 12, false);
    m_pLabelTransmitMode->setText(Text("IDS_Global_TransmitMode", "Transmit Mode") + colon);
  }
  if (m_pLabelPort) {
    m_pLabelPort->SetFontCfg(colour, family, 12, false);
    m_pLabelPort->setText(Text("IDS_Global_Port", "Port") + colon);
  }
}

bool InputURLDlg::On_TransmitModeChanged(int nMode) {
  if (!m_pLabelPort || !m_pEditPort || !m_pEditURL) return false;
  const bool http = nMode == 2;
  m_pLabelPort->setVisible(http);
  m_pEditPort->setVisible(http);
  if (http) m_pEditPort->setText(QStringLiteral("80"));
  m_pEditURL->setFocus();
  return true;
}

bool InputURLDlg::GetURLInfo(QString& url, int& mode, int& port) {
  if (!m_pEditURL || !m_pComboTransmitMode || !m_pEditPort) return false;
  url = m_pEditURL->text();
  mode = m_pComboTransmitMode->currentIndex();
  bool ok = false;
  int value = m_pEditPort->text().toInt(&ok, 10);
  if (!ok) value = 0;
  port = mode == 2 ? value : 0;
  return true;
}

bool InputURLDlg::On_OK() {
  QString url;
  int mode = 0;
  int port = 0;
  GetURLInfo(url, mode, port);
  if (url.isEmpty()) {
    lumavist::ShowRefusal(Text("IDS_NetStream_URLIsEmpty", "URL is empty!"));
    return false;
  }
  int result;
  // A port the field's own range refuses (say 65536, pasted) is not tried.
  if (mode == 2 && m_pEditPort && !m_pEditPort->text().isEmpty() &&
      !m_pEditPort->hasAcceptableInput())
    result = -1;
  else
    result = ProbeURL(url, mode, port);
  if (result != 0) {
    QString message;
    switch (static_cast<unsigned int>(result)) {
      case kErrProtocol:
        message = Text("IDS_NetStream_ProtocolTypeUnSupport", "Protocol Type UnSupport");
        break;
      case kErrTimeout:
        message = Text("IDS_NetStream_ConnectTimeOut", "Connect Time Out");
        break;
      case kErrAuth:
        message = Text("IDS_NetStream_AuthInfoError", "Auth Info Error");
        break;
      case kErrPlugin:
        message = Text("IDS_NetStream_PlugInLoadFail", "Plug-in Load Fail");
        break;
      default:
        message = Text("IDS_NetStream_ConnectFail", "Connect Fail");
        break;
    }
    lumavist::ShowRefusal(message);
    return false;
  }
  return CustomDialog::On_OK();
}

int InputURLDlg::ProbeURL(QString url, int mode, int port) {
  if (url.isEmpty() || mode < 0 || mode > 2 || port < 0) return -1;
  // Local 8-bit text is UTF-8 on this platform; the play window converts the
  // same way when it opens the stream.
  const QByteArray bytes = url.toUtf8();
  const int handle = STAP_Create(bytes.constData(), 0);
  if (handle == -1) return -1;
  STAP_SetTimeout(handle, 5000);
  if (STAP_SetTransmitMode(handle, mode, port) == -1) {
    STAP_Close(handle);
    STAP_Destroy(handle);
    return -1;
  }
  const int result = STAP_Open(handle, &InputURLDlg::OnProbeData, this);
  STAP_Close(handle);
  STAP_Destroy(handle);
  return result;
}

void InputURLDlg::OnProbeData(int, int, char*, int, void*) {}
