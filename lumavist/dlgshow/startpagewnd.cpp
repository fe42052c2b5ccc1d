#include "startpagewnd.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>

#include "languageparser.h"

StartPageWnd::StartPageWnd(QWidget* parent) : QWidget(parent) {}

bool StartPageWnd::Init() {
  setObjectName(QStringLiteral("m_pStartPageWnd"));
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QHBoxLayout(this);
  layout->addStretch();
  m_pBtnOpenFiles = new QPushButton(this);
  m_pBtnOpenFiles->setObjectName(QStringLiteral("m_pBtnOpenFiles"));
  m_pBtnOpenFolder = new QPushButton(this);
  m_pBtnOpenFolder->setObjectName(QStringLiteral("m_pBtnOpenFolder"));
  m_pBtnOpenURL = new QPushButton(this);
  m_pBtnOpenURL->setObjectName(QStringLiteral("m_pBtnOpenURL"));
  for (QPushButton* b : {m_pBtnOpenFiles, m_pBtnOpenFolder, m_pBtnOpenURL}) layout->addWidget(b);
  layout->addStretch();
  connect(m_pBtnOpenFiles, &QPushButton::clicked, this, &StartPageWnd::Sig_OpenFiles);
  connect(m_pBtnOpenFolder, &QPushButton::clicked, this, &StartPageWnd::Sig_OpenFolder);
  connect(m_pBtnOpenURL, &QPushButton::clicked, this, &StartPageWnd::Sig_OpenURL);
  ReTranslateUI();
  return true;
}

void StartPageWnd::ReTranslateUI() {
  QString t;
  CLanguageParser::FindString("IDS_MainWnd_OpenFile", t, QStringLiteral("Open File"));
  if (m_pBtnOpenFiles) m_pBtnOpenFiles->setText(t);
  CLanguageParser::FindString("IDS_MainWnd_OpenFolder", t, QStringLiteral("Open Folder"));
  if (m_pBtnOpenFolder) m_pBtnOpenFolder->setText(t);
  CLanguageParser::FindString("IDS_MainWnd_OpenURL", t, QStringLiteral("Open URL"));
  if (m_pBtnOpenURL) m_pBtnOpenURL->setText(t);
}

void StartPageWnd::mousePressEvent(QMouseEvent* event) {
  emit Sig_MousePressEvent(event);
}
