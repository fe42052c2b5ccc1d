#include "startpagewnd.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "languageparser.h"
#include "skinbutton.h"

namespace {
QString Text(const char* key, const char* def) {
  QString out;
  CLanguageParser::FindString(key, out, QString::fromUtf8(def));
  return out;
}
}  // namespace

StartPageWnd::StartPageWnd(QWidget* parent) : QWidget(parent) {}

StartPageWnd::~StartPageWnd() {
  if (m_pOpenMenuVLayout) {
    if (m_pBtnOpenFolder) m_pOpenMenuVLayout->removeWidget(m_pBtnOpenFolder);
    if (m_pBtnOpenURL) m_pOpenMenuVLayout->removeWidget(m_pBtnOpenURL);
  }
  delete m_pOpenMenuVLayout;
  m_pOpenMenuVLayout = nullptr;
  delete m_pBtnOpenFolder;
  m_pBtnOpenFolder = nullptr;
  delete m_pBtnOpenURL;
  m_pBtnOpenURL = nullptr;
  delete m_pOpenMenu;
  m_pOpenMenu = nullptr;
  delete m_pBtnOpenFile;
  m_pBtnOpenFile = nullptr;
  delete m_pBtnOpenMenu;
  m_pBtnOpenMenu = nullptr;
  delete m_pCenterWnd;
  m_pCenterWnd = nullptr;
  delete m_pLabelTopLeft;
  m_pLabelTopLeft = nullptr;
  delete m_pLabelTopRight;
  m_pLabelTopRight = nullptr;
}

bool StartPageWnd::Init() {
  SetupUI();
  ReTranslateUI();
  if (m_pBtnOpenFile) connect(m_pBtnOpenFile, &QPushButton::clicked, this, &StartPageWnd::Sig_OpenFiles);
  if (m_pBtnOpenMenu) connect(m_pBtnOpenMenu, &QPushButton::clicked, this, &StartPageWnd::On_ShowOpenMenu);
  if (m_pBtnOpenFolder) connect(m_pBtnOpenFolder, &QPushButton::clicked, this, &StartPageWnd::On_OpenFolder);
  if (m_pBtnOpenURL) connect(m_pBtnOpenURL, &QPushButton::clicked, this, &StartPageWnd::On_OpenURL);
  return true;
}

bool StartPageWnd::SetupUI() {
  QPalette page = palette();
  page.setBrush(QPalette::Window, QBrush(QColor(0, 12, 17)));
  setPalette(page);
  setAutoFillBackground(true);

  m_pLabelTopLeft = new QLabel(this);
  const QPixmap topLeft(QStringLiteral(":/Resources/chushihuamian_bg_3.png"));
  m_pLabelTopLeft->setPixmap(topLeft);
  m_pLabelTopLeft->setFixedSize(topLeft.size());
  m_pLabelTopRight = new QLabel(this);
  const QPixmap topRight(QStringLiteral(":/Resources/chushihuamian_bg_2.png"));
  m_pLabelTopRight->setPixmap(topRight);
  m_pLabelTopRight->setFixedSize(topRight.size());

  m_pCenterWnd = new QWidget(this);
  const QPixmap centre(QStringLiteral(":/Resources/chushihuamian_bg_1.png"));
  QPalette panel = m_pCenterWnd->palette();
  panel.setBrush(QPalette::Window, QBrush(centre));
  m_pCenterWnd->setPalette(panel);
  m_pCenterWnd->setAutoFillBackground(true);
  m_pCenterWnd->setFixedSize(centre.size());

  m_pBtnOpenFile = new CSkinButton(m_pCenterWnd);
  m_pBtnOpenFile->setObjectName(QStringLiteral("m_pBtnOpenFile"));
  m_pBtnOpenFile->SetBitmap(QStringLiteral(":/Resources/chushihuamian_btn_open_2.png"), true, false);
  m_pBtnOpenFile->move(171, 268);
  m_pBtnOpenMenu = new CSkinButton(m_pCenterWnd);
  m_pBtnOpenMenu->setObjectName(QStringLiteral("m_pBtnOpenMenu"));
  m_pBtnOpenMenu->setGeometry(270, 270, 31, 23);
  m_pBtnOpenMenu->SetBitmap(QStringLiteral(":/Resources/chushihuamian_btn_open_2_2.png"), true, false);
  m_pBtnOpenMenu->move(342, 268);

  m_pOpenMenu = new QWidget(this);
  m_pOpenMenu->setObjectName(QStringLiteral("m_pOpenMenu"));
  m_pOpenMenu->resize(204, 64);
  m_pOpenMenuVLayout = new QVBoxLayout(m_pOpenMenu);
  m_pOpenMenuVLayout->setContentsMargins(0, 0, 0, 0);
  m_pOpenMenuVLayout->setSpacing(0);
  m_pBtnOpenFolder = new CSkinButton(m_pOpenMenu);
  m_pBtnOpenFolder->setObjectName(QStringLiteral("m_pBtnOpenFolder"));
  m_pBtnOpenFolder->SetBitmap(QStringLiteral(":/Resources/chushihuamian_btn_open_2_3_pop_1.png"), true, false);
  m_pBtnOpenURL = new CSkinButton(m_pOpenMenu);
  m_pBtnOpenURL->setObjectName(QStringLiteral("m_pBtnOpenURL"));
  m_pBtnOpenURL->SetBitmap(QStringLiteral(":/Resources/chushihuamian_btn_open_2_3_pop_2.png"), true, false);
  m_pOpenMenuVLayout->addWidget(m_pBtnOpenFolder);
  m_pOpenMenuVLayout->addWidget(m_pBtnOpenURL);
  m_pOpenMenu->hide();
  return true;
}

bool StartPageWnd::ReTranslateUI() {
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QColor white(255, 255, 255);
  if (m_pBtnOpenFile)
    m_pBtnOpenFile->SetCenterWndText(Text("IDS_Global_OpenFile", "Open File"), QFont(family, 12), white, white,
                                     white, white);
  if (m_pBtnOpenFolder) {
    QRect r = m_pBtnOpenFolder->rect();
    r.setLeft(15);
    const QColor grey(166, 169, 171);
    const Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    m_pBtnOpenFolder->SetBottomWndText(Text("IDS_Global_OpenFolder", "Open Folder"), r, QFont(family, 10), grey,
                                       grey, grey, grey, align);
    if (m_pBtnOpenURL)
      m_pBtnOpenURL->SetBottomWndText(Text("IDS_Global_OpenURL", "Open URL"), r, QFont(family, 10), grey, grey,
                                      grey, grey, align);
  }
  return true;
}

bool StartPageWnd::ShowOpenMenu(bool show) {
  ReTranslateUI();
  if (show) {
    if (!m_pBtnOpenFile) return false;
    if (m_pOpenMenu) {
      m_pOpenMenu->move(m_pBtnOpenFile->mapTo(this, QPoint(0, m_pBtnOpenFile->height() + 1)));
      m_pOpenMenu->show();
      m_pOpenMenu->raise();
    }
  } else if (m_pOpenMenu) {
    m_pOpenMenu->hide();
  }
  return true;
}

bool StartPageWnd::LayoutChildren() {
  if (!m_pLabelTopLeft || !m_pLabelTopRight || !m_pCenterWnd) return false;
  m_pLabelTopLeft->move(0, 0);
  m_pLabelTopRight->move(width() - m_pLabelTopRight->width() - 1, 0);
  m_pCenterWnd->move((width() - m_pCenterWnd->width()) / 2, (height() - m_pCenterWnd->height()) / 2);
  return true;
}

bool StartPageWnd::On_ShowOpenMenu() {
  if (!m_pBtnOpenFile) return false;
  return ShowOpenMenu(true);
}

bool StartPageWnd::On_OpenFiles() {
  ShowOpenMenu(false);
  emit Sig_OpenFiles();
  return true;
}

bool StartPageWnd::On_OpenFolder() {
  ShowOpenMenu(false);
  emit Sig_OpenFolder();
  return true;
}

bool StartPageWnd::On_OpenURL() {
  ShowOpenMenu(false);
  emit Sig_OpenURL();
  return true;
}

void StartPageWnd::mousePressEvent(QMouseEvent* event) {
  ShowOpenMenu(false);
  emit Sig_MousePressEvent(event);
}

void StartPageWnd::leaveEvent(QEvent*) {
  ShowOpenMenu(false);
}

void StartPageWnd::resizeEvent(QResizeEvent*) {
  LayoutChildren();
  ShowOpenMenu(false);
}
