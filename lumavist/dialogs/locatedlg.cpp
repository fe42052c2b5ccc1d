#include "locatedlg.h"

#include <QFont>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QVBoxLayout>
#include <new>

#include "dialoghost.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using lumavist::Text;

CLocateDlg::CLocateDlg(QWidget* parent) : CustomDialog(parent) {}

CLocateDlg::~CLocateDlg() = default;

bool CLocateDlg::Init() {
  CustomDialog::SetupUI(this);
  CreateWidgets(m_pClientContainer);
  InitBkgs();
  ConnectSignals();
  RetranslateTexts();
  if (m_pEditValue) m_pEditValue->setContextMenuPolicy(Qt::NoContextMenu);
  return true;
}

bool CLocateDlg::CreateWidgets(QWidget* client) {
  if (!client) return false;
  if (!verticalLayout) {
    verticalLayout = new (std::nothrow) QVBoxLayout(client);
    if (!verticalLayout) return false;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
  }
  if (!m_pEditContainer) {
    m_pEditContainer = new (std::nothrow) QWidget(client);
    if (!m_pEditContainer) return false;
    m_pEditContainer->setObjectName(QStringLiteral("m_pEditContainer"));
    verticalLayout->addWidget(m_pEditContainer, 0);
  }
  if (!horizontalLayout_2) {
    horizontalLayout_2 = new (std::nothrow) QHBoxLayout(m_pEditContainer);
    if (!horizontalLayout_2) return false;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  }
  if (!m_pLabelPrompt) {
    m_pLabelPrompt = new (std::nothrow) TextLabel(m_pEditContainer);
    if (!m_pLabelPrompt) return false;
    horizontalLayout_2->addWidget(m_pLabelPrompt, 0);
  }
  if (!m_pEditValue) {
    m_pEditValue = new (std::nothrow) QLineEditEx(m_pEditContainer);
    if (!m_pEditValue) return false;
    m_pEditValue->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalLayout_2->addWidget(m_pEditValue, 0);
  }
  if (!m_pLabelUnit) {
    m_pLabelUnit = new (std::nothrow) TextLabel(m_pEditContainer);
    if (!m_pLabelUnit) return false;
    horizontalLayout_2->addWidget(m_pLabelUnit, 0);
  }
  return true;
}

bool CLocateDlg::ConnectSignals() {
  CustomDialog::ConnectSignals();
  return true;
}

bool CLocateDlg::InitBkgs() {
  CustomDialog::InitBkgs();
  if (m_pBtnMinimize) m_pBtnMinimize->setVisible(false);
  if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
  if (m_pBtnDlgApply) m_pBtnDlgApply->setVisible(false);
  // The title bar's icon: these dialogs show none.
  if (m_pLabelIcon) m_pLabelIcon->setVisible(false);
  if (m_pBtnDlgOK) m_pBtnDlgOK->setVisible(true);
  if (m_pBtnDlgCancel) m_pBtnDlgCancel->setVisible(true);
  return true;
}

void CLocateDlg::RetranslateTexts() {
  CustomDialog::ReTranslateUI(this);
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QColor colour(152, 158, 160);
  const bool seconds = m_nLocateType == 0;
  SetTitleText(seconds ? Text("IDS_PlaySetDlg_TimeStampLocate", "Locate Time Stamp")
                       : Text("IDS_PlaySetDlg_FrameLocate", "Locate Frame"));
  if (m_pEditValue) m_pEditValue->setFont(QFont(family, 10, QFont::Normal));
  if (m_pLabelPrompt) {
    m_pLabelPrompt->SetFontCfg(colour, family, 12, false);
    m_pLabelPrompt->setText(
        seconds ? Text("IDS_PlaySetDlg_Warn_InputTime", "Please set input time:")
                : Text("IDS_PlaySetDlg_Warn_InputFrameIndex", "Please enter a frame number:"));
  }
  if (m_pLabelUnit) {
    m_pLabelUnit->SetFontCfg(colour, family, 12, false);
    const QString unit = seconds ? Text("IDS_MainWnd_Locate_UnitSecond", "Unit:Second")
                                 : Text("IDS_MainWnd_Locate_UnitFrameIndex", "Unit:Frame index");
    m_pLabelUnit->setText(QStringLiteral("(") + unit + QStringLiteral(" ") +
                          QString::asprintf("0~%d", m_nMaxValue - 1) + QStringLiteral(")"));
  }
}

bool CLocateDlg::SetLocateType(int nType, int nMax) {
  m_nLocateType = nType;
  m_nMaxValue = nMax;
  RetranslateTexts();
  QIntValidator* validator = new (std::nothrow) QIntValidator(0, nMax - 1, this);
  if (!validator) return false;
  if (m_pEditValue) m_pEditValue->setValidator(validator);
  delete m_pValidator;
  m_pValidator = validator;
  return true;
}

bool CLocateDlg::On_OK() {
  if (!m_pEditValue) return false;
  const QString text = m_pEditValue->text();
  // Text set or pasted past the validator's range is refused like an empty
  // field, so no out-of-range position reaches the seek.
  if (text.isEmpty() || !m_pEditValue->hasAcceptableInput()) {
    lumavist::ShowRefusal(m_nLocateType == 0
                              ? Text("IDS_PlaySetDlg_Warn_InputTime", "Please set the time.")
                              : Text("IDS_PlaySetDlg_Warn_InputFrameIndex",
                                     "Please enter a frame number!"));
    return false;
  }
  bool ok = false;
  int value = text.toInt(&ok, 10);
  if (!ok) value = 0;
  emit Sig_PlayLocate(m_nLocateType, value);
  return CustomDialog::On_OK();
}
