/*
 * Shows the state of one conversion either as an icon with a caption or as a progress bar, never
 * both. Init builds the child widgets and must succeed first; before it, SetState and SetProgress
 * return without effect. The texts, icons and colours come from one table indexed by state number.
 */
#include "FileCvtStateWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <new>

#include "LangText.h"

namespace {

struct StateLook {
  const char* icon;
  // Key that FindLangText turns into the caption.
  const char* key;
  // Object name given to the caption label; the selector in sheet must use the same name or the
  // colour is not applied.
  const char* name;
  const char* sheet;
  QRgb row;
};

// The index is the state number. Row 6 is the running state, which shows the bar and so has a
// colour but no icon, key, name or sheet.
const StateLook kLooks[7] = {
    {":/Recaster/Resources/bendi/list_notrun.png", "FMT_NoStart", "NONSTART_STATE",
     "#NONSTART_STATE{color:#4F3F3F;}", qRgb(79, 63, 63)},
    {":/Recaster/Resources/bendi/list_waiting.png", "FMT_Waitting", "WAITTING_STATE",
     "#WAITTING_STATE{color:#8D8D8D;}", qRgb(141, 141, 141)},
    {":/Recaster/Resources/bendi/list_manual_stop.png", "FMT_ManualStop", "MANUSTOP_STATE",
     "#MANUSTOP_STATE{color:#FF8A00;}", qRgb(255, 138, 0)},
    {":/Recaster/Resources/bendi/list_done.png", "FMT_Finished", "FINISHED_STATE",
     "#FINISHED_STATE{color:#4EA508;}", qRgb(78, 165, 8)},
    {":/Recaster/Resources/bendi/list_error.png", "FMT_ConvertError", "F_CONERROR_STATE",
     "#F_CONERROR_STATE{color:#D63030;}", qRgb(214, 48, 48)},
    {":/Recaster/Resources/bendi/list_wrongsetting.png", "FMT_ParaError", "SETERROR_STATE",
     "#SETERROR_STATE{color:#8D40E4;}", qRgb(141, 64, 228)},
    {nullptr, nullptr, nullptr, nullptr, qRgb(33, 33, 33)},
};

}  // namespace

FileCvtStateWidget::FileCvtStateWidget(QWidget* parent) : QWidget(parent) {}

FileCvtStateWidget::~FileCvtStateWidget() = default;

bool FileCvtStateWidget::Init() {
  // Each child is made only if it is missing, so a call that failed for lack of memory can be
  // repeated. All are parented to this widget, and Qt deletes them with it.
  if (!m_pLabelIcon) m_pLabelIcon = new (std::nothrow) QLabel(this);
  if (!m_pLabelText) m_pLabelText = new (std::nothrow) QLabel(this);
  if (!m_pProgressBar) m_pProgressBar = new (std::nothrow) QProgressBar(this);
  if (!m_pLayout) m_pLayout = new (std::nothrow) QHBoxLayout(this);
  if (!m_pLabelIcon || !m_pLabelText || !m_pProgressBar || !m_pLayout) return false;
  m_pProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  m_pProgressBar->setRange(0, 100);
  m_pProgressBar->setValue(0);
  m_pProgressBar->setAlignment(Qt::AlignCenter);
  m_pProgressBar->setStyleSheet(QStringLiteral(
      "#ProgressBar{border:0px solid rgb(255,255,255);}"
      "#ProgressBar::chunk{background-image:url(:/Recaster/Resources/realstream/"
      "list_progress_bar_act.png);}"));
  m_pProgressBar->setVisible(false);
  m_pLayout->setContentsMargins(5, 5, 5, 5);
  // This stretch and the one at the end keep the visible children centred.
  m_pLayout->addStretch();
  m_pLayout->addWidget(m_pLabelIcon);
  m_pLayout->addWidget(m_pLabelText);
  m_pLayout->addWidget(m_pProgressBar);
  m_pLayout->addStretch();
  return true;
}

void FileCvtStateWidget::SetState(int nState) {
  // Stops at 5 because row 6 holds null strings; a state outside the range leaves the display as
  // it was.
  if (!m_pLabelIcon || nState < 0 || nState > 5) return;
  const StateLook& look = kLooks[nState];
  m_nState = nState;
  m_pProgressBar->setVisible(false);
  m_pLabelIcon->setPixmap(QPixmap(QString::fromLatin1(look.icon)));
  m_pLabelText->setText(FindLangText(QString::fromLatin1(look.key)));
  // The name is set before the sheet, whose selector looks for it.
  m_pLabelText->setObjectName(QString::fromLatin1(look.name));
  m_pLabelText->setStyleSheet(QString::fromLatin1(look.sheet));
  m_pLabelIcon->setVisible(true);
  m_pLabelText->setVisible(true);
}

void FileCvtStateWidget::SetProgress(int nProgress) {
  if (!m_pProgressBar) return;
  m_nProgress = nProgress;
  // Progress implies state 6; the next SetState hides the bar again.
  m_nState = 6;
  m_pLabelIcon->setVisible(false);
  m_pLabelText->setVisible(false);
  // QProgressBar ignores a value outside 0 to 100 and keeps its last one, while m_nProgress holds
  // the number as given.
  m_pProgressBar->setValue(nProgress);
  m_pProgressBar->setVisible(true);
}

QColor FileCvtStateWidget::StateColor(int nState) {
  // Unlike SetState this accepts 6, as only the colour is read. Other numbers give an invalid
  // QColor, which callers can test with isValid.
  if (nState < 0 || nState > 6) return QColor();
  return QColor(kLooks[nState].row);
}
