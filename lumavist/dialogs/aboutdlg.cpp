/*
 * Builds the About window: a logo beside three stacked lines for the player, the engine and the
 * company. SetVersionInfo drives it, first setting up the base dialog, then having CreateWidgets
 * fill the client container, and writing the version texts last. The build date travels from
 * BuildDate through FormatBuildDate into the player line. RetranslateTexts renews fonts, title and
 * company line but not the two version lines, which keep what SetVersionInfo wrote.
 */
#include "aboutdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QVBoxLayout>
#include <new>

#include "dialoghost.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using lumavist::Text;

namespace {
const char* kCompanyFallback = "Lumavist media suite. All rights reserved.";
}  // namespace

AboutDlg::AboutDlg(QWidget* parent) : CustomDialog(parent) {}

AboutDlg::~AboutDlg() = default;

// __DATE__ pads a one-digit day with a second space, which is why FormatBuildDate also accepts
// four parts.
QString AboutDlg::BuildDate() { return QStringLiteral(__DATE__); }

// CreateWidgets must run before the later steps, which work on its labels. It may stop early, so
// each label is tested for null before its text is set.
bool AboutDlg::SetVersionInfo() {
  CustomDialog::SetupUI(this);
  CreateWidgets(m_pClientContainer);
  InitBkgs();
  ConnectSignals();
  RetranslateTexts();

  // A field width of 0 adds no padding, so the date keeps the exact spacing that FormatBuildDate
  // splits on.
  const QString date = tr("%1").arg(BuildDate(), 0, QLatin1Char(' '));
  if (m_pLabelPlayerVision)
    m_pLabelPlayerVision->setText(QStringLiteral("Lumavist, V7.2.0 Build") + FormatBuildDate(date));
  // The engine packs four version parts into one integer, highest byte first: 0x07020103 is shown
  // as V7.2.1.3.
  const unsigned int v = lumavist::EngineSdkVersion();
  if (m_pLabelVidcoreVision)
    m_pLabelVidcoreVision->setText(QString::asprintf("Vidcore.dll, V%d.%d.%d.%d",
                                                     static_cast<int>((v >> 24) & 0xFF),
                                                     static_cast<int>((v >> 16) & 0xFF),
                                                     static_cast<int>((v >> 8) & 0xFF),
                                                     static_cast<int>(v & 0xFF)));
  if (m_pLabelCompanyVision) {
    m_pLabelCompanyVision->setText(Text("IDS_MainWnd_CompanyInfo", kCompanyFallback));
    m_pLabelCompanyVision->setWordWrap(true);
  }
  if (m_pLabelPlayerIcon) {
    const QPixmap logo(QStringLiteral(":/Resources/Lumavist.png"));
    m_pLabelPlayerIcon->setPixmap(
        logo.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  }
  return true;
}

// Each control is made only while its member is null, so a repeated call adds no duplicates and a
// call after a failed allocation carries on where that one stopped. Qt parents own the controls,
// hence the defaulted destructor.
bool AboutDlg::CreateWidgets(QWidget* client) {
  if (!client) return false;
  if (!horizontalLayout) {
    horizontalLayout = new (std::nothrow) QHBoxLayout(client);
    if (!horizontalLayout) return false;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  }
  if (!m_pLabelPlayerIcon) {
    m_pLabelPlayerIcon = new (std::nothrow) QLabel(client);
    if (!m_pLabelPlayerIcon) return false;
    m_pLabelPlayerIcon->setObjectName(QStringLiteral("m_pLabelPlayerIcon"));
    m_pLabelPlayerIcon->setMinimumSize(64, 64);
    m_pLabelPlayerIcon->setMaximumSize(64, 64);
    m_pLabelPlayerIcon->setBaseSize(0, 0);
    horizontalLayout->addWidget(m_pLabelPlayerIcon);
  }
  if (!m_pInfoContainer) {
    m_pInfoContainer = new (std::nothrow) QWidget(client);
    if (!m_pInfoContainer) return false;
    m_pInfoContainer->setObjectName(QStringLiteral("m_pInfoContainer"));
  }
  if (!verticalLayout) {
    verticalLayout = new (std::nothrow) QVBoxLayout(m_pInfoContainer);
    if (!verticalLayout) return false;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  }
  // Pointers to the members let the loop store the new labels in them. The array order is also the
  // order of the lines from top to bottom.
  TextLabel** labels[3] = {&m_pLabelPlayerVision, &m_pLabelVidcoreVision, &m_pLabelCompanyVision};
  const char* names[3] = {"m_pLabelPlayerVision", "m_pLabelVidcoreVision",
                          "m_pLabelCompanyVision"};
  for (int i = 0; i < 3; ++i) {
    if (*labels[i]) continue;
    *labels[i] = new (std::nothrow) TextLabel(m_pInfoContainer);
    if (!*labels[i]) return false;
    (*labels[i])->setObjectName(QString::fromLatin1(names[i]));
    verticalLayout->addWidget(*labels[i]);
  }
  m_pLabelCompanyVision->setWordWrap(true);
  // The container joins the row only after its labels exist. The indexOf test stops a repeated
  // call from inserting it twice.
  if (horizontalLayout->indexOf(m_pInfoContainer) < 0) horizontalLayout->addWidget(m_pInfoContainer);
  return true;
}

bool AboutDlg::ConnectSignals() {
  CustomDialog::ConnectSignals();
  return true;
}

// The base runs first, then the visibility set here has the last word: of these five buttons only
// OK stays shown.
bool AboutDlg::InitBkgs() {
  CustomDialog::InitBkgs();
  if (m_pBtnMinimize) m_pBtnMinimize->setVisible(false);
  if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
  if (m_pBtnDlgCancel) m_pBtnDlgCancel->setVisible(false);
  if (m_pBtnDlgApply) m_pBtnDlgApply->setVisible(false);
  if (m_pBtnDlgOK) m_pBtnDlgOK->setVisible(true);
  return true;
}

void AboutDlg::RetranslateTexts() {
  CustomDialog::ReTranslateUI(this);
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QColor colour(152, 158, 160);
  for (TextLabel* label : {m_pLabelPlayerVision, m_pLabelVidcoreVision, m_pLabelCompanyVision})
    if (label) label->SetFontCfg(colour, family, 12, false);
  SetTitleText(Text("IDS_Global_About", "About"));
  if (m_pLabelCompanyVision)
    m_pLabelCompanyVision->setText(Text("IDS_MainWnd_CompanyInfo", kCompanyFallback));
}

QString AboutDlg::FormatBuildDate(const QString& date) {
  // Keeping empty parts makes "Mar  8 2016" four parts (Mar, empty, 8, 2016) and "Mar 18 2016"
  // three.
  const QStringList parts = date.split(QLatin1Char(' '), Qt::KeepEmptyParts);
  if (parts.size() != 3 && parts.size() != 4) return QString();
  static const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  QString month = parts.first();
  // Mar is found at index 2 and becomes "03". A name that matches no entry stays in the result as
  // it is.
  for (int i = 0; i < 12; ++i) {
    if (month == QLatin1String(months[i])) {
      month = QString::asprintf("%02d", i + 1);
      break;
    }
  }
  // Counting from the end finds the day in both forms, since the empty part lies before it.
  QString day = parts.at(parts.size() - 2);
  if (day.size() == 1) day.prepend(QLatin1Char('0'));
  return parts.last() + month + day;
}
