#include "playlistsearchbar.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QVBoxLayout>

#include "languageparser.h"
#include "messagebox.h"
#include "skinbutton.h"

PlayListSearchBar::PlayListSearchBar(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint) {}

PlayListSearchBar::~PlayListSearchBar() = default;

bool PlayListSearchBar::Init() {
  if (!SetupUI(this) || !InitBkgs() || !ReTranslateUI() || !ConnectSignals() || !SwitchSearchMode(0) ||
      !m_pEditSearchName)
    return false;
  m_pEditSearchName->setValidator(
      new QRegExpValidator(QRegExp(QStringLiteral("[^\\\\/:\"<>|]*"), Qt::CaseSensitive, QRegExp::RegExp),
                           m_pEditSearchName));
  m_pBtnSearchName->setShortcut(QKeySequence(Qt::Key_Return));
  m_pBtnSearchTime->setShortcut(QKeySequence(Qt::Key_Return));
  m_pEditSearchName->setContextMenuPolicy(Qt::NoContextMenu);
  m_pSearchTimeEdit->setContextMenuPolicy(Qt::NoContextMenu);
  return true;
}

bool PlayListSearchBar::SetupUI(QWidget* bar) {
  if (!bar) return false;
  bar->setMinimumHeight(71);
  bar->setMaximumHeight(71);
  m_pVerticalLayout = new QVBoxLayout(bar);
  m_pVerticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  m_pVerticalLayout->setSpacing(0);
  m_pVerticalLayout->setContentsMargins(0, 0, 0, 0);

  m_pSearchTitleBar = new QWidget(bar);
  m_pSearchTitleBar->setObjectName(QStringLiteral("m_pSearchTitleBar"));
  m_pSearchTitleBar->setFixedHeight(33);
  m_pSearchTitleBar->setFocusPolicy(Qt::NoFocus);
  m_pHorizontalLayout = new QHBoxLayout(m_pSearchTitleBar);
  m_pHorizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  m_pHorizontalLayout->setContentsMargins(20, 9, 20, 0);
  m_pBtnShowNameBar = new CSkinButton(m_pSearchTitleBar);
  m_pBtnShowNameBar->setObjectName(QStringLiteral("m_pBtnShowNameBar"));
  m_pBtnShowNameBar->setFocusPolicy(Qt::NoFocus);
  m_pBtnShowTimeBar = new CSkinButton(m_pSearchTitleBar);
  m_pBtnShowTimeBar->setObjectName(QStringLiteral("m_pBtnShowTimeBar"));
  m_pBtnShowTimeBar->setFocusPolicy(Qt::NoFocus);
  m_pHorizontalLayout->addWidget(m_pBtnShowNameBar);
  m_pHorizontalLayout->addWidget(m_pBtnShowTimeBar);

  m_pSearchNameBar = new QWidget(bar);
  m_pSearchNameBar->setObjectName(QStringLiteral("m_pSearchNameBar"));
  m_pSearchNameBar->setFocusPolicy(Qt::NoFocus);
  m_pHorizontalLayout2 = new QHBoxLayout(m_pSearchNameBar);
  m_pHorizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
  m_pHorizontalLayout2->setSpacing(0);
  m_pHorizontalLayout2->setContentsMargins(3, 7, 3, 4);
  m_pEditSearchName = new QLineEdit(m_pSearchNameBar);
  m_pEditSearchName->setObjectName(QStringLiteral("m_pEditSearchName"));
  m_pEditSearchName->setFixedHeight(24);
  m_pEditSearchName->setFocusPolicy(Qt::ClickFocus);
  m_pBtnSearchName = new CSkinButton(m_pSearchNameBar);
  m_pBtnSearchName->setObjectName(QStringLiteral("m_pBtnSearchName"));
  m_pBtnSearchName->setFocusPolicy(Qt::NoFocus);
  m_pHorizontalLayout2->addWidget(m_pEditSearchName);
  m_pHorizontalLayout2->addWidget(m_pBtnSearchName);

  m_pSearchTimeBar = new QWidget(bar);
  m_pSearchTimeBar->setObjectName(QStringLiteral("m_pSearchTimeBar"));
  m_pSearchTimeBar->setFocusPolicy(Qt::NoFocus);
  m_pHorizontalLayout3 = new QHBoxLayout(m_pSearchTimeBar);
  m_pHorizontalLayout3->setObjectName(QStringLiteral("horizontalLayout_3"));
  m_pHorizontalLayout3->setSpacing(0);
  m_pHorizontalLayout3->setContentsMargins(3, 7, 3, 4);
  m_pSearchTimeEdit = new QDateTimeEdit(m_pSearchTimeBar);
  m_pSearchTimeEdit->setObjectName(QStringLiteral("m_pSearchTimeEdit"));
  m_pSearchTimeEdit->setFixedHeight(24);
  m_pSearchTimeEdit->setFocusPolicy(Qt::ClickFocus);
  m_pSearchTimeEdit->setCalendarPopup(true);
  m_pSearchTimeEdit->setDisplayFormat(QStringLiteral("yyyy/M/d HH:mm:ss"));
  m_pBtnSearchTime = new CSkinButton(m_pSearchTimeBar);
  m_pBtnSearchTime->setObjectName(QStringLiteral("m_pBtnSearchTime"));
  m_pBtnSearchTime->setFocusPolicy(Qt::NoFocus);
  m_pHorizontalLayout3->addWidget(m_pSearchTimeEdit);
  m_pHorizontalLayout3->addWidget(m_pBtnSearchTime);

  m_pLabelBottomShadows = new QLabel(bar);
  m_pLabelBottomShadows->setObjectName(QStringLiteral("m_pLabelBottomShadows"));
  m_pLabelBottomShadows->setFixedHeight(3);

  m_pVerticalLayout->addWidget(m_pSearchTitleBar);
  m_pVerticalLayout->addWidget(m_pSearchNameBar);
  m_pVerticalLayout->addWidget(m_pSearchTimeBar);
  m_pVerticalLayout->addWidget(m_pLabelBottomShadows);
  return true;
}

bool PlayListSearchBar::InitBkgs() {
  if (!m_pLabelBottomShadows || !m_pBtnShowNameBar || !m_pBtnShowTimeBar || !m_pBtnSearchName ||
      !m_pBtnSearchTime || !m_pEditSearchName || !m_pSearchTimeEdit)
    return false;
  setObjectName(QStringLiteral("PlayListSearchBar"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral(
      "#PlayListSearchBar{background: rgb(82, 99, 107); border-left: 1px solid rgb(19,22,24);}"
      "#m_pLabelBottomShadows{background: rgb(28,36,40); border-top: 1px solid rgb(19,22,24);"
      " border-bottom: 1px solid rgb(35,44,49);}"
      "#m_pEditSearchName{color: black; border-image: url(:/Resources/filter_input_n.png) 4 4 4 4;}"
      "#m_pEditSearchName:hover{border-image: url(:/Resources/filter_input_h.png) 4 4 4 4;}"
      "#m_pEditSearchName:focus{border-image: url(:/Resources/filter_input_p.png) 4 4 4 4;}"
      "#m_pSearchTimeEdit{color: black; border-image: url(:/Resources/filter_input_n.png) 4 4 4 4;}"
      "#m_pSearchTimeEdit:hover{border-image: url(:/Resources/filter_input_h.png) 4 4 4 4;}"
      "#m_pSearchTimeEdit::drop-down{width: 20px; border: none;}"
      "#m_pSearchTimeEdit::down-arrow{image: url(:/Resources/search_dropdown_n.png);}"
      "#m_pSearchTimeEdit::down-arrow:hover{image: url(:/Resources/search_dropdown_h.png);}"
      "#m_pSearchTimeEdit::down-arrow:pressed{image: url(:/Resources/search_dropdown_p.png);}"));
  m_pBtnShowNameBar->SetBitmap(QStringLiteral(":/Resources/filter_selected.png"), true, true);
  m_pBtnShowTimeBar->SetBitmap(QStringLiteral(":/Resources/filter_selected.png"), true, true);
  m_pBtnSearchName->SetBitmap(QStringLiteral(":/Resources/filter_search.png"), false, false);
  m_pBtnSearchTime->SetBitmap(QStringLiteral(":/Resources/filter_search.png"), false, false);
  return true;
}

bool PlayListSearchBar::ReTranslateUI() {
  if (!m_pBtnShowNameBar || !m_pBtnShowTimeBar || !m_pBtnSearchName || !m_pBtnSearchTime) return false;
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  QFont field(family, 10, QFont::Normal);
  if (m_pEditSearchName) m_pEditSearchName->setFont(field);
  if (m_pSearchTimeEdit) m_pSearchTimeEdit->setFont(field);
  const QFont caption(family, 9);
  const QColor n(227, 229, 230), p(255, 255, 255);
  QString text;
  CLanguageParser::FindString("IDS_FileInfoDlg_FileName", text, QStringLiteral("File Name"));
  m_pBtnShowNameBar->SetCenterWndText(text, caption, n, n, p, n);
  CLanguageParser::FindString("IDS_Global_GlobalTime", text, QStringLiteral("Global Time"));
  m_pBtnShowTimeBar->SetCenterWndText(text, caption, n, n, p, n);
  CLanguageParser::FindString("IDS_Global_Search", text, QStringLiteral("Search"));
  m_pBtnSearchName->SetToolTipText(text);
  m_pBtnSearchTime->SetToolTipText(text);
  return true;
}

bool PlayListSearchBar::ConnectSignals() {
  if (!m_pBtnShowNameBar || !m_pBtnShowTimeBar || !m_pBtnSearchName || !m_pBtnSearchTime) return false;
  return connect(m_pBtnShowNameBar, &QPushButton::clicked, this, &PlayListSearchBar::On_ShowSearchNameBar) &&
         connect(m_pBtnShowTimeBar, &QPushButton::clicked, this, &PlayListSearchBar::On_ShowSearchTimeBar) &&
         connect(m_pBtnSearchName, &QPushButton::clicked, this, &PlayListSearchBar::On_SearchByFileName) &&
         connect(m_pBtnSearchTime, &QPushButton::clicked, this, &PlayListSearchBar::On_SearchByGlobalTime);
}

bool PlayListSearchBar::SwitchSearchMode(int mode) {
  if (!m_pSearchNameBar || !m_pSearchTimeBar || !m_pBtnShowNameBar || !m_pBtnShowTimeBar || !m_pEditSearchName ||
      !m_pSearchTimeEdit)
    return false;
  if (mode == m_nSearchMode) return true;
  if (mode == 0) {
    m_pSearchNameBar->show();
    m_pSearchTimeBar->hide();
    m_pBtnShowNameBar->SetSelected(true);
    m_pBtnShowTimeBar->SetSelected(false);
    m_pEditSearchName->clear();
  } else if (mode == 1) {
    m_pSearchNameBar->hide();
    m_pSearchTimeBar->show();
    m_pBtnShowTimeBar->SetSelected(true);
    m_pBtnShowNameBar->SetSelected(false);
    m_pSearchTimeEdit->setDateTime(QDateTime::currentDateTime());
  } else {
    return false;
  }
  emit Sig_SearchShowAllFiles();
  m_nSearchMode = mode;
  return true;
}

bool PlayListSearchBar::On_ShowSearchNameBar() { return SwitchSearchMode(0); }

bool PlayListSearchBar::On_ShowSearchTimeBar() { return SwitchSearchMode(1); }

bool PlayListSearchBar::On_SearchByFileName() {
  if (!m_pEditSearchName) return false;
  const QString text = m_pEditSearchName->text();
  if (text.isEmpty()) {
    QString title, message;
    CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
    CLanguageParser::FindString("IDS_MainWnd_PleaseEnterSearchKeywords", message,
                                QStringLiteral("Please enter search keywords!"));
    NonModalMessageBox::MsgBox(window(), title, message);
    return false;
  }
  emit Sig_SearchByFileName(text);
  return true;
}

bool PlayListSearchBar::On_SearchByGlobalTime() {
  if (!m_pSearchTimeEdit) return false;
  const QDateTime t = m_pSearchTimeEdit->dateTime();
  VCX_SYSTEM_TIME st{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                     t.time().second(), 0};
  emit Sig_SearchByGlobalTime(&st);
  return true;
}
