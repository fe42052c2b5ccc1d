#include "toolsmenu.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace {
QString Text(const char* key, const char* def) {
  QString out;
  CLanguageParser::FindString(key, out, QString::fromUtf8(def));
  return out;
}
}  // namespace

CToolsMenu::CToolsMenu(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {}

bool CToolsMenu::Init() {
  SetupUI();
  InitBkgs();
  ConnectSignals();
  ReTranslateUI();
  resize(270, 142);
  return true;
}

bool CToolsMenu::SetupUI() {
  m_pMainVLayout = new QVBoxLayout(this);
  m_pMainVLayout->setObjectName(QStringLiteral("m_pMainVLayout"));
  m_pMainVLayout->setSpacing(0);
  m_pMainVLayout->setContentsMargins(1, 1, 1, 1);
  m_pClientContainer = new QWidget(this);
  m_pClientContainer->setObjectName(QStringLiteral("m_pClientContainer"));
  m_pMainVLayout->addWidget(m_pClientContainer);
  m_pClientVLayout = new QVBoxLayout(m_pClientContainer);
  m_pClientVLayout->setObjectName(QStringLiteral("m_pClientVLayout"));
  m_pClientVLayout->setSpacing(0);
  m_pClientVLayout->setContentsMargins(1, 1, 1, 1);

  m_pTitleContainer = new QWidget(m_pClientContainer);
  m_pTitleContainer->setObjectName(QStringLiteral("m_pTitleContainer"));
  m_pTitleContainer->setMinimumSize(0, 30);
  m_pTitleContainer->setMaximumSize(16777215, 30);
  m_pTitleContainerHLayout = new QHBoxLayout(m_pTitleContainer);
  m_pTitleContainerHLayout->setObjectName(QStringLiteral("m_pTitleContainerHLayout"));
  m_pTitleContainerHLayout->setSpacing(0);
  m_pTitleContainerHLayout->setContentsMargins(0, 0, 0, 0);
  m_pLabelTitle = new TextLabel(m_pTitleContainer);
  m_pLabelTitle->setObjectName(QStringLiteral("m_pLabelTitle"));
  m_pLabelTitle->setAlignment(Qt::AlignCenter);
  m_pTitleContainerHLayout->addWidget(m_pLabelTitle);
  m_pClientVLayout->addWidget(m_pTitleContainer);

  m_pBtnsContainer = new QWidget(m_pClientContainer);
  m_pBtnsContainer->setObjectName(QStringLiteral("m_pBtnsContainer"));
  m_pBtnsContainerHLayout = new QHBoxLayout(m_pBtnsContainer);
  m_pBtnsContainerHLayout->setObjectName(QStringLiteral("m_pBtnsContainerHLayout"));
  m_pBtnsContainerHLayout->setSpacing(1);
  m_pBtnsContainerHLayout->setContentsMargins(12, 20, 12, 16);
  m_pBtnCut = new CSkinButton(m_pBtnsContainer);
  m_pBtnCut->setObjectName(QStringLiteral("m_pBtnCut"));
  m_pBtnConvert = new CSkinButton(m_pBtnsContainer);
  m_pBtnConvert->setObjectName(QStringLiteral("m_pBtnConvert"));
  m_pBtnMerge = new CSkinButton(m_pBtnsContainer);
  m_pBtnMerge->setObjectName(QStringLiteral("m_pBtnMerge"));
  m_pBtnShub = new CSkinButton(m_pBtnsContainer);
  m_pBtnShub->setObjectName(QStringLiteral("m_pBtnShub"));
  for (CSkinButton* b : {m_pBtnCut, m_pBtnConvert, m_pBtnMerge, m_pBtnShub}) {
    b->setFocusPolicy(Qt::NoFocus);
    m_pBtnsContainerHLayout->addWidget(b);
  }
  m_pClientVLayout->addWidget(m_pBtnsContainer);
  setFocusPolicy(Qt::ClickFocus);
  return true;
}

bool CToolsMenu::InitBkgs() {
  setObjectName(QStringLiteral("CToolsMenu"));
  setStyleSheet(QStringLiteral("#CToolsMenu {border: 1px solid rgb(0, 0, 0);}"));
  m_pClientContainer->setStyleSheet(QStringLiteral("#m_pClientContainer {border: 1px solid rgb(33, 58, 68);}"));
  m_pTitleContainer->setStyleSheet(QStringLiteral(
      "#m_pTitleContainer{\nbackground-color: rgb(0, 45, 62);\nborder-bottom: 1px solid rgb(19, 22, 24); \n}"));
  m_pBtnsContainer->setStyleSheet(QStringLiteral("#m_pBtnsContainer{\nbackground-color: rgb(255, 255, 255);\n}"));
  m_pBtnConvert->SetBitmap(QStringLiteral(":/Resources/tools_transcoding.png"), true, false);
  m_pBtnMerge->SetBitmap(QStringLiteral(":/Resources/tools_combine.png"), true, false);
  m_pBtnCut->SetBitmap(QStringLiteral(":/Resources/tools_clip.png"), true, false);
  m_pBtnShub->SetBitmap(QStringLiteral(":/Resources/tools_Shub.png"), true, false);
  return true;
}

bool CToolsMenu::ConnectSignals() {
  connect(m_pBtnConvert, &QPushButton::clicked, this, &CToolsMenu::On_ShowFileConvertDlg);
  connect(m_pBtnMerge, &QPushButton::clicked, this, &CToolsMenu::On_ShowStitcherDlg);
  connect(m_pBtnCut, &QPushButton::clicked, this, &CToolsMenu::On_ShowSnipperDlg);
  connect(m_pBtnShub, &QPushButton::clicked, this, &CToolsMenu::On_ShowShubDlg);
  return true;
}

bool CToolsMenu::ReTranslateUI() {
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  if (m_pLabelTitle) {
    m_pLabelTitle->SetFontCfg(QColor(255, 254, 254), family, 12, true);
    m_pLabelTitle->setText(Text("IDS_Global_ToolBox", "Toolbox"));
  }
  const QColor grey(97, 111, 116);
  struct Entry {
    CSkinButton* button;
    const char* key;
    const char* def;
  } entries[] = {{m_pBtnConvert, "IDS_Global_Convert", "Convert"},
                 {m_pBtnMerge, "IDS_Global_Merge", "Merge"},
                 {m_pBtnShub, "IDS_GLOBE_SHUB", "Streaming"},
                 {m_pBtnCut, "IDS_Global_Cut", "Clip"}};
  for (const Entry& e : entries) {
    if (!e.button) continue;
    const QString text = Text(e.key, e.def);
    e.button->SetToolTipText(text);
    QRect r = e.button->rect();
    r.setTop(49);
    e.button->SetBottomWndText(text, r, QFont(family, 10), grey, grey, grey, grey, Qt::AlignCenter);
  }
  return true;
}

bool CToolsMenu::On_ShowFileConvertDlg() {
  emit Sig_ShowFileConvertDlg(false);
  return true;
}

bool CToolsMenu::On_ShowStitcherDlg() {
  emit Sig_ShowStitcherDlg(false);
  return true;
}

bool CToolsMenu::On_ShowSnipperDlg() {
  emit Sig_ShowSnipperDlg(false);
  return true;
}

bool CToolsMenu::On_ShowShubDlg() {
  emit Sig_ShowShubDlg(false);
  return true;
}

void CToolsMenu::focusOutEvent(QFocusEvent*) {
  setVisible(false);
}

void CToolsMenu::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
