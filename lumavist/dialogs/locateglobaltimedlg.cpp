#include "locateglobaltimedlg.h"

#include <QDate>
#include <QDateTimeEdit>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QTime>
#include <new>

#include "dialoghost.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using lumavist::Text;

namespace {

QString RangeText(const QString& word, const VCX_SYSTEM_TIME& t) {
  return QString::asprintf("%s: %04d/%02d/%02d %02d:%02d:%02d", word.toUtf8().constData(), t.dwYear,
                           t.dwMonth, t.dwDay, t.dwHour, t.dwMin, t.dwSec);
}

const char* kEditStyle =
    "#m_pDateTimeEdit{color:rgb(0,0,0);border-image:url(:/Resources/filter_input_n.png);}"
    "#m_pDateTimeEdit:hover{border-image:url(:/Resources/filter_input_h.png);}"
    "#m_pDateTimeEdit::drop-down{width:20px;border:none;}"
    "#m_pDateTimeEdit::down-arrow{image:url(:/Resources/search_dropdown_n.png);}"
    "#m_pDateTimeEdit::down-arrow:hover{image:url(:/Resources/search_dropdown_h.png);}"
    "#m_pDateTimeEdit::down-arrow:pressed{image:url(:/Resources/search_dropdown_p.png);}";

}  // namespace

LocateGlobalTimeDlg::LocateGlobalTimeDlg(QWidget* parent) : CustomDialog(parent) {}

LocateGlobalTimeDlg::~LocateGlobalTimeDlg() = default;

bool LocateGlobalTimeDlg::Init() {
  if (!CustomDialog::SetupUI(this)) return false;
  if (!CreateWidgets(m_pClientContainer)) return false;
  if (!InitBkgs()) return false;
  if (!ConnectSignals()) return false;
  return RetranslateTexts();
}

bool LocateGlobalTimeDlg::CreateWidgets(QWidget* client) {
  if (!client) return false;
  if (!m_pClientGLayout) {
    m_pClientGLayout = new (std::nothrow) QGridLayout(client);
    if (!m_pClientGLayout) return false;
    m_pClientGLayout->setObjectName(QStringLiteral("m_pClientGLayout"));
    m_pClientGLayout->setContentsMargins(10, 15, 10, 15);
  }
  if (!m_pLabelPleaseInput) {
    m_pLabelPleaseInput = new (std::nothrow) TextLabel(client);
    if (!m_pLabelPleaseInput) return false;
    m_pClientGLayout->addWidget(m_pLabelPleaseInput, 0, 0, 2, 1);
  }
  if (!m_pDateTimeEdit) {
    m_pDateTimeEdit = new (std::nothrow) QDateTimeEdit(client);
    if (!m_pDateTimeEdit) return false;
    m_pDateTimeEdit->setCalendarPopup(true);
    m_pClientGLayout->addWidget(m_pDateTimeEdit, 0, 1, 2, 1);
  }
  if (!m_pLabelRangeBegin) {
    m_pLabelRangeBegin = new (std::nothrow) TextLabel(client);
    if (!m_pLabelRangeBegin) return false;
    m_pLabelRangeBegin->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    m_pClientGLayout->addWidget(m_pLabelRangeBegin, 0, 3, 1, 1);
  }
  if (!m_pLabelRangeEnd) {
    m_pLabelRangeEnd = new (std::nothrow) TextLabel(client);
    if (!m_pLabelRangeEnd) return false;
    m_pLabelRangeEnd->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_pClientGLayout->addWidget(m_pLabelRangeEnd, 1, 3, 1, 1);
  }
  return true;
}

bool LocateGlobalTimeDlg::ConnectSignals() { return CustomDialog::ConnectSignals(); }

bool LocateGlobalTimeDlg::InitBkgs() {
  if (!m_pBtnMinimize || !m_pBtnMaximize || !m_pBtnDlgApply || !m_pLabelIcon || !m_pDateTimeEdit)
    return false;
  const bool ok = CustomDialog::InitBkgs();
  if (ok) {
    m_pBtnMinimize->setVisible(false);
    m_pBtnMaximize->setVisible(false);
    m_pBtnDlgApply->setVisible(false);
    m_pLabelIcon->setVisible(false);
    if (m_pBtnDlgOK) m_pBtnDlgOK->setVisible(true);
    if (m_pBtnDlgCancel) m_pBtnDlgCancel->setVisible(true);
    m_pDateTimeEdit->setDisplayFormat(QStringLiteral("yyyy/M/d HH:mm:ss"));
    m_pDateTimeEdit->setObjectName(QStringLiteral("m_pDateTimeEdit"));
    m_pDateTimeEdit->setStyleSheet(QString::fromLatin1(kEditStyle));
  }
  return ok;
}

bool LocateGlobalTimeDlg::RetranslateTexts() {
  if (!m_pLabelRangeBegin || !m_pLabelRangeEnd || !m_pDateTimeEdit || !m_pLabelPleaseInput ||
      !m_pLabelTitle)
    return false;
  CustomDialog::ReTranslateUI(this);
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QColor colour(152, 158, 160);
  m_pDateTimeEdit->setFont(QFont(family, 10, 50, false));
  m_pLabelPleaseInput->SetFontCfg(colour, family, 12, false);
  m_pLabelRangeBegin->SetFontCfg(colour, family, 11, false);
  m_pLabelRangeEnd->SetFontCfg(colour, family, 11, false);
  SetTitleText(Text("IDS_PlaySetDlg_GlobalTimeLocate", "Locate Global Time"));
  m_pLabelPleaseInput->setText(Text("IDS_PlaySetDlg_Warn_InputTime", "Please set input time:"));
  m_pLabelRangeBegin->setText(RangeText(Text("IDS_Global_Begin", "Begin"), m_stRangeBegin));
  m_pLabelRangeEnd->setText(RangeText(Text("IDS_Global_End", "End"), m_stRangeEnd));
  return true;
}

bool LocateGlobalTimeDlg::SetTimeRange(VCX_SYSTEM_TIME* pstBegin, VCX_SYSTEM_TIME* pstEnd) {
  if (!pstBegin || !pstEnd || !m_pDateTimeEdit) return false;
  m_stRangeBegin = *pstBegin;
  m_stRangeEnd = *pstEnd;
  m_pDateTimeEdit->setDate(QDate(pstBegin->dwYear, pstBegin->dwMonth, pstBegin->dwDay));
  m_pDateTimeEdit->setTime(QTime(pstBegin->dwHour, pstBegin->dwMin, pstBegin->dwSec, 0));
  RetranslateTexts();
  return true;
}

bool LocateGlobalTimeDlg::On_OK() {
  if (!m_pDateTimeEdit) return false;
  VCX_SYSTEM_TIME t{};
  const QDate date = m_pDateTimeEdit->date();
  const QTime time = m_pDateTimeEdit->time();
  t.dwYear = date.year();
  t.dwMonth = date.month();
  t.dwDay = date.day();
  t.dwHour = time.hour();
  t.dwMin = time.minute();
  t.dwSec = time.second();
  t.dwMilliSec = 0;
  // The editor holds whole seconds: a begin with milliseconds must not make
  // the very time the editor opened at fall outside the range.
  VCX_SYSTEM_TIME begin = m_stRangeBegin;
  begin.dwMilliSec = 0;
  if (CPlayHelper::IsOneTimeEarly(&t, &begin) ||
      CPlayHelper::IsOneTimeEarly(&m_stRangeEnd, &t)) {
    lumavist::ShowRefusal(Text("IDS_PlaySetDlg_Warn_InputValidTime",
                               "Please enter the time during the valid range."));
    return false;
  }
  emit Sig_PlayLocateByGlobalTime(&t);
  return CustomDialog::On_OK();
}
