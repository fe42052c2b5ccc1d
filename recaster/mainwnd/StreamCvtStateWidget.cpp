/*
 * Switches one table cell between two views made from three labels: an icon with a text, or a
 * running time. Init builds the labels and must come first, since SetState and SetTime do nothing
 * without them. Both of these store the state that GetState returns. Icon, text and colour come
 * from a table, so a new state of that kind needs an entry there.
 */
#include "StreamCvtStateWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <new>

#include "LangText.h"

namespace {

struct StateLook {
  int state;
  const char* icon;
  const char* key;
  // Object name for the text label. The sheet below selects on it, so the two strings must agree.
  const char* name;
  const char* sheet;
};

// State 2 has no entry because SetTime draws it. LookOf gives null for it, and the icon and text
// labels then keep what they had.
const StateLook kLooks[] = {
    {0, ":/Recaster/Resources/bendi/list_notrun.png", "FMT_NoStart", "NONSTART_STATE",
     "#NONSTART_STATE{color:#4F3F3F;}"},
    {1, ":/Recaster/Resources/bendi/list_error.png", "FMT_ConvertError", "F_CONERROR_STATE",
     "#F_CONERROR_STATE{color:#D63030;}"},
    {3, ":/Recaster/Resources/realstream/list_off.png", "FMT_OffLine", "F_OFFLINE_STATE",
     "#F_OFFLINE_STATE{color:#4EA508;}"},
};

const StateLook* LookOf(int state) {
  for (const StateLook& look : kLooks)
    if (look.state == state) return &look;
  return nullptr;
}

}  // namespace

StreamCvtStateWidget::StreamCvtStateWidget(QWidget* parent) : QWidget(parent) {}

StreamCvtStateWidget::~StreamCvtStateWidget() = default;

bool StreamCvtStateWidget::Init() {
  // The labels and the layout have this widget as parent and are deleted with it.
  if (!m_pLabelIcon) m_pLabelIcon = new (std::nothrow) QLabel(this);
  if (!m_pLabelText) m_pLabelText = new (std::nothrow) QLabel(this);
  if (!m_pLabelTime) m_pLabelTime = new (std::nothrow) QLabel(this);
  if (!m_pLayout) m_pLayout = new (std::nothrow) QHBoxLayout(this);
  if (!m_pLabelIcon || !m_pLabelText || !m_pLabelTime || !m_pLayout) return false;
  m_pLabelTime->setObjectName(QStringLiteral("ProgressBar"));
  m_pLabelTime->setFixedSize(140, 17);
  m_pLabelTime->setStyleSheet(QStringLiteral(
      "#ProgressBar{background-image:url(:/Recaster/Resources/realstream/list_progress_bar_act.png);}"));
  m_pLabelTime->setText(QStringLiteral("00:00:00"));
  m_pLabelTime->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  m_pLayout->setContentsMargins(5, 5, 5, 5);
  m_pLayout->addStretch();
  m_pLayout->addWidget(m_pLabelIcon);
  m_pLayout->addWidget(m_pLabelText);
  m_pLayout->addWidget(m_pLabelTime);
  m_pLayout->addStretch();
  return true;
}

void StreamCvtStateWidget::SetState(int nState) {
  if (!m_pLabelIcon || !m_pLabelText || !m_pLabelTime) return;
  m_pLabelIcon->setVisible(true);
  m_pLabelText->setVisible(true);
  m_pLabelTime->setVisible(false);
  SetStateIcon(nState);
  SetStateText(nState);
  m_nState = nState;
}

void StreamCvtStateWidget::SetTime(int nHours, int nMinutes, int nSeconds) {
  if (!m_pLabelIcon || !m_pLabelText || !m_pLabelTime) return;
  m_pLabelIcon->setVisible(false);
  m_pLabelText->setVisible(false);
  m_pLabelTime->setVisible(true);
  m_pLabelTime->setText(QString::asprintf("%02d:%02d:%02d", nHours, nMinutes, nSeconds));
  m_nState = 2;
}

void StreamCvtStateWidget::SetStateIcon(int nState) {
  const StateLook* look = LookOf(nState);
  if (look && m_pLabelIcon) m_pLabelIcon->setPixmap(QPixmap(QString::fromLatin1(look->icon)));
}

void StreamCvtStateWidget::SetStateText(int nState) {
  const StateLook* look = LookOf(nState);
  if (!look || !m_pLabelText) return;
  m_pLabelText->setText(FindLangText(QString::fromLatin1(look->key)));
  // The name changes with the state, so it is set before the sheet that selects on it.
  m_pLabelText->setObjectName(QString::fromLatin1(look->name));
  m_pLabelText->setStyleSheet(QString::fromLatin1(look->sheet));
}
