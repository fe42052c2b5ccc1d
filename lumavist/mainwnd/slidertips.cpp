// Time tip over the progress slider.
#include "slidertips.h"

#include <QPainter>
#include <QVBoxLayout>

#include "languageparser.h"
#include "themedcontrols.h"

// Construction makes only an empty frameless window. Until Init has run there is no label, so
// SetText does nothing and Text returns an empty string.
SliderTips::SliderTips(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {}

SliderTips::~SliderTips() = default;

// SetupUI must come before ReTranslateUI, which skips a label that does not exist yet.
bool SliderTips::Init() {
  SetupUI();
  ReTranslateUI();
  setAttribute(Qt::WA_TranslucentBackground);
  m_pixBkg.load(QStringLiteral(":/Resources/tips_time.png"));
  // paintEvent draws the picture unscaled from the corner, so the window takes exactly its size.
  resize(m_pixBkg.size());
  setObjectName(QStringLiteral("SliderTips"));
  return true;
}

bool SliderTips::SetupUI() {
  if (!verticalLayout) {
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    // The uneven margins move the label's centre 5 pixels up, (13 - 3) / 2, and 1 pixel left, (5 -
    // 3) / 2.
    verticalLayout->setContentsMargins(3, 3, 5, 13);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  }
  if (!m_pLabelTime) {
    m_pLabelTime = new TextLabel(this);
    m_pLabelTime->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    verticalLayout->addWidget(m_pLabelTime);
  }
  return verticalLayout && m_pLabelTime;
}

void SliderTips::ReTranslateUI() {
  if (m_pLabelTime)
    m_pLabelTime->SetFontCfg(QColor(255, 255, 255, 255), CLanguageParser::CurrentLanguageTypeStr(), 12, false);
}

void SliderTips::SetText(QString text) {
  if (m_pLabelTime) m_pLabelTime->setText(text);
}

QString SliderTips::Text() const { return m_pLabelTime ? m_pLabelTime->text() : QString(); }

void SliderTips::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, m_pixBkg);
}
