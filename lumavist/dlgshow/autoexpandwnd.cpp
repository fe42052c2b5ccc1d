#include "autoexpandwnd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>

#include "languageparser.h"
#include "themedcontrols.h"

AutoExpandWnd::AutoExpandWnd(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {}

AutoExpandWnd::~AutoExpandWnd() {
  if (m_pInnerLayout) {
    for (QWidget* w : {static_cast<QWidget*>(m_pLabelThumb), static_cast<QWidget*>(m_pLabelTextInfo1),
                       static_cast<QWidget*>(m_pLabelTextInfo2)})
      if (w) m_pInnerLayout->removeWidget(w);
  }
  delete m_pInnerLayout;
  delete m_pLabelThumb;
  delete m_pLabelTextInfo1;
  delete m_pLabelTextInfo2;
}

bool AutoExpandWnd::Init() {
  SetupUI();
  ReTranslateUI();
  setObjectName(QStringLiteral("m_pAutoExpandWnd"));
  ConnectSignals();
  return true;
}

bool AutoExpandWnd::SetupUI() {
  resize(494, 56);
  setMinimumSize(494, 56);
  setMaximumSize(494, 56);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  policy.setHorizontalStretch(0);
  policy.setVerticalStretch(0);
  policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
  setSizePolicy(policy);
  m_pOuterLayout = new QHBoxLayout(this);
  m_pOuterLayout->setContentsMargins(0, 0, 0, 0);
  m_pLabelBkg = new QLabel(this);
  m_pOuterLayout->addWidget(m_pLabelBkg);
  m_pInnerLayout = new QHBoxLayout(m_pLabelBkg);
  m_pInnerLayout->setObjectName(QStringLiteral("horizontalLayout"));
  m_pInnerLayout->setSpacing(10);
  m_pInnerLayout->setContentsMargins(80, -1, 30, -1);
  m_pLabelThumb = new QLabel(m_pLabelBkg);
  m_pLabelThumb->setObjectName(QStringLiteral("m_pLabelThumb"));
  m_pLabelThumb->setFixedSize(33, 33);
  m_pLabelTextInfo1 = new TextLabel(m_pLabelBkg);
  m_pLabelTextInfo1->setObjectName(QStringLiteral("m_pLabelTextInfo1"));
  m_pLabelTextInfo2 = new TextLabel(m_pLabelBkg);
  m_pLabelTextInfo2->setObjectName(QStringLiteral("m_pLabelTextInfo2"));
  m_pLabelTextInfo2->setMinimumSize(80, 0);
  m_pLabelTextInfo2->setMaximumSize(80, 16777215);
  m_pSpacer = new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  m_pInnerLayout->addWidget(m_pLabelThumb);
  m_pInnerLayout->addWidget(m_pLabelTextInfo1);
  m_pInnerLayout->addWidget(m_pLabelTextInfo2);
  m_pInnerLayout->addItem(m_pSpacer);
  return true;
}

void AutoExpandWnd::ReTranslateUI() {
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  QString info1;
  CLanguageParser::FindString("IDS_AutoExpandWnd_Info1", info1, QStringLiteral("Drag the file here, expand to"));
  m_pLabelTextInfo1->SetFontCfg(QColor(242, 242, 242, 255), family, 12, false);
  m_pLabelTextInfo1->setText(info1);
  QString info2 = info1;
  if (m_nExpandType == 4)
    CLanguageParser::FindString("IDS_PlayWnd_4PlayWnd", info2, QStringLiteral("4-window"));
  else if (m_nExpandType == 9)
    CLanguageParser::FindString("IDS_PlayWnd_9PlayWnd", info2, QStringLiteral("9-window"));
  else if (m_nExpandType == 16)
    CLanguageParser::FindString("IDS_PlayWnd_16PlayWnd", info2, QStringLiteral("16-window"));
  m_pLabelTextInfo2->SetFontCfg(QColor(237, 209, 24, 255), family, 14, false);
  m_pLabelTextInfo2->setText(info2);
}

bool AutoExpandWnd::SetExpandType(int type, bool highlighted) {
  QString thumb;
  if (type == 4)
    thumb = QStringLiteral(":/Resources/tuozhaipingmu_bg_icon_4.png");
  else if (type == 9)
    thumb = QStringLiteral(":/Resources/tuozhaipingmu_bg_icon_9.png");
  else if (type == 16)
    thumb = QStringLiteral(":/Resources/tuozhaipingmu_bg_icon_16.png");
  else
    return false;
  m_pLabelThumb->setPixmap(QPixmap(thumb));
  m_nExpandType = type;
  m_pLabelBkg->setPixmap(QPixmap(highlighted ? QStringLiteral(":/Resources/tuozhaipingmu_bg_f.png")
                                             : QStringLiteral(":/Resources/tuozhaipingmu_bg_n.png")));
  setAttribute(Qt::WA_TranslucentBackground);
  ReTranslateUI();
  return true;
}
