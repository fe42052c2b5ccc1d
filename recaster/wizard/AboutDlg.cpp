/*
 * Builds a small fixed-size information box on top of CustomDialog and closes it when its own
 * button is clicked. Init creates and lays out the parts, connects the button, then applies the
 * pictures and the title; the order matters because the later steps use pointers that InitUI
 * fills. The parts are held as raw member pointers that UnInit deletes and nulls, so it can run
 * after a failed Init and again from the destructor.
 */
#include "AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <new>

#include "LangText.h"
#include "skinbutton.h"

namespace {

// Fills an empty pointer only, so a part that already exists is kept. The nothrow new turns a
// failed allocation into null and so into false, which stops InitUI's chain at the first failure.
template <typename T, typename... Args>
bool Make(T*& part, Args&&... args) {
  if (!part) part = new (std::nothrow) T(std::forward<Args>(args)...);
  return part != nullptr;
}

template <typename T>
void Drop(T*& part) {
  delete part;
  part = nullptr;
}

}  // namespace

AboutDlg::AboutDlg(QWidget* parent) : CustomDialog(parent) {}

AboutDlg::~AboutDlg() { UnInit(); }

bool AboutDlg::Init() {
  if (!InitUI() || !InitConnect()) {
    UnInit();
    return false;
  }
  return InitBkgs();
}

// m_pLayoutTop owns m_pLayoutText once InitUI has added it, so the text column must go first; the
// other order would free it with the row and then delete it a second time.
void AboutDlg::UnInit() {
  Drop(m_pBtnAboutClose);
  Drop(m_pLabelCopyright);
  Drop(m_pLabelOrvIcon);
  Drop(m_pLayoutBottom);
  Drop(m_pLabelVersion);
  Drop(m_pLabelToolName);
  Drop(m_pLayoutText);
  Drop(m_pLabelImage);
  Drop(m_pLayoutTop);
}

bool AboutDlg::InitUI() {
  if (!CustomDialog::SetupUI(this)) return false;
  setFixedSize(360, 200);
  m_pClientLayout->setContentsMargins(10, 25, 9, 0);
  m_pClientLayout->setSpacing(15);
  m_pClientContainer->setVisible(false);

  if (!Make(m_pLayoutTop) || !Make(m_pLabelImage, this) || !Make(m_pLayoutText) ||
      !Make(m_pLabelToolName, this) || !Make(m_pLabelVersion, this) || !Make(m_pLayoutBottom) ||
      !Make(m_pLabelOrvIcon, this) || !Make(m_pLabelCopyright, this) ||
      !Make(m_pBtnAboutClose, this))
    return false;

  m_pLabelImage->setFixedSize(48, 48);
  m_pLayoutText->addWidget(m_pLabelToolName);
  m_pLayoutText->addWidget(m_pLabelVersion);
  m_pLayoutTop->addWidget(m_pLabelImage);
  m_pLayoutTop->addSpacing(20);
  m_pLayoutTop->addLayout(m_pLayoutText);
  m_pLayoutTop->addStretch();

  m_pLabelOrvIcon->setFixedSize(70, 9);
  m_pLabelCopyright->setFixedWidth(250);
  m_pLabelCopyright->setWordWrap(true);
  m_pLayoutBottom->setSpacing(15);
  m_pLayoutBottom->addWidget(m_pLabelOrvIcon);
  m_pLayoutBottom->addWidget(m_pLabelCopyright);
  m_pLayoutBottom->addStretch();

  // The two rows push the hidden container down: if it stands at index 0, the top row goes to 0,
  // the bottom row to 1 and the container ends at 2.
  const int at = m_pClientLayout->indexOf(m_pClientContainer);
  m_pClientLayout->insertLayout(at, m_pLayoutTop);
  m_pClientLayout->insertLayout(at + 1, m_pLayoutBottom);
  m_pClientLayout->addStretch();

  m_pBtnAboutClose->setFixedSize(79, 24);
  GetBottomHLayout()->addStretch();
  GetBottomHLayout()->addWidget(m_pBtnAboutClose);

  InitText();
  return true;
}

void AboutDlg::InitText() {
  m_pLabelToolName->setText(FindLangText(QStringLiteral("FMT_ToolName")));
  m_pLabelVersion->setText(QStringLiteral("V4.0.0 build") +
                           FormatBuildDate(QStringLiteral(__DATE__)));
  m_pLabelCopyright->setText(FindLangText(QStringLiteral("FMT_CompanyName")));
}

bool AboutDlg::InitConnect() {
  CustomDialog::ConnectSignals();
  // The slot is looked up by its text at run time, so a renamed slot still compiles but makes this
  // return false and Init fail.
  return connect(m_pBtnAboutClose, SIGNAL(clicked()), this, SLOT(OnBtnCloseClicked()));
}

bool AboutDlg::InitBkgs() {
  CustomDialog::InitBkgs();
  SetIcon(QSize(16, 16), QStringLiteral(":/Recaster/Resources/head_about.png"));
  SetTitleText(FindLangText(QStringLiteral("FMT_About")));
  if (!m_pLabelImage || !m_pLabelOrvIcon || !m_pBtnAboutClose) return false;
  m_pLabelImage->setObjectName(QStringLiteral("LabelImage"));
  m_pLabelImage->setStyleSheet(
      QStringLiteral("#LabelImage{image:url(:/Recaster/Resources/logo.png)}"));
  m_pLabelOrvIcon->setObjectName(QStringLiteral("LabelOrvIcon"));
  m_pLabelOrvIcon->setStyleSheet(
      QStringLiteral("#LabelOrvIcon{image:url(:/Recaster/Resources/orv_logo.png)}"));
  const QFont font(QString::fromUtf8("宋体"), 9);
  const QColor white(255, 255, 255, 255);
  m_pBtnAboutClose->SetBitmap(QStringLiteral(":/Recaster/Resources/realadd/btns_2.png"),
                                   false, false);
  m_pBtnAboutClose->SetCenterWndText(FindLangText(QStringLiteral("FMT_Close")), font, white,
                                          white, white, white);
  return true;
}

QString AboutDlg::FormatBuildDate(const QString& date) {
  // Keeping empty parts turns the double space before a one-digit day into a part of its own:
  // "Mar", "", "5" and the year make four. The day is therefore counted from the end, index 2 of
  // four or 1 of three.
  QStringList parts = date.split(QLatin1Char(' '), Qt::KeepEmptyParts);
  if (parts.size() != 3 && parts.size() != 4) return QString();
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  QString month = parts.first();
  for (int i = 0; i < 12; ++i) {
    if (month == QLatin1String(kMonths[i])) {
      // Width 2 with a zero fill: Mar is found at i = 2 and becomes 03. A month not in the table
      // stays as it came.
      month = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
      break;
    }
  }
  QString day = parts.at(parts.size() - 2);
  if (day.size() == 1) day.prepend(QLatin1Char('0'));
  return parts.last() + month + day;
}

void AboutDlg::OnBtnCloseClicked() { close(); }
