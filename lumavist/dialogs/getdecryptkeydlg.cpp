#include "getdecryptkeydlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <new>

#include "dialoghost.h"
#include "languageparser.h"
#include "playhelper.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using lumavist::Text;

namespace {

const QColor kNameColour(122, 130, 136);

QString ScrollBarStyle() {
  QString style;
  const char* dirs[4] = {"up", "down", "left", "right"};
  const char* subs[4] = {"sub-line:vertical", "add-line:vertical", "sub-line:horizontal",
                         "add-line:horizontal"};
  const char* arrows[4] = {"up-arrow:vertical", "down-arrow:vertical", "left-arrow:horizontal",
                           "right-arrow:horizontal"};
  style += QStringLiteral(
      "QScrollBar:vertical{width:14px;background:rgb(13,34,42);border:2px solid rgb(13,34,42);"
      "margin:13px 0 13px 0;}"
      "QScrollBar:horizontal{height:14px;background:rgb(13,34,42);border:2px solid rgb(13,34,42);"
      "margin:0 13px 0 13px;}"
      "QScrollBar::handle:vertical{background:rgb(53,72,80);min-height:20px;}"
      "QScrollBar::handle:horizontal{background:rgb(53,72,80);min-width:20px;}"
      "QScrollBar::add-page,QScrollBar::sub-page{background:none;}");
  for (int i = 0; i < 4; ++i) {
    const QString base = QStringLiteral(":/Resources/tongbubofang_scroll_") + QLatin1String(dirs[i]);
    const bool vertical = i < 2;
    style += QStringLiteral("QScrollBar::") + QLatin1String(subs[i]) + QStringLiteral("{") +
             (vertical ? QStringLiteral("height:13px;") : QStringLiteral("width:13px;")) +
             QStringLiteral("subcontrol-origin:margin;background:rgb(13,34,42);subcontrol-position:") +
             (i == 0 ? QStringLiteral("top") : i == 1 ? QStringLiteral("bottom")
                                       : i == 2 ? QStringLiteral("left")
                                                : QStringLiteral("right")) +
             QStringLiteral(";}");
    style += QStringLiteral("QScrollBar::") + QLatin1String(arrows[i]) +
             QStringLiteral("{border-image:url(") + base + QStringLiteral("_n.png);}");
    style += QStringLiteral("QScrollBar::") + QLatin1String(arrows[i]) +
             QStringLiteral(":hover{border-image:url(") + base + QStringLiteral("_h.png);}");
    style += QStringLiteral("QScrollBar::") + QLatin1String(arrows[i]) +
             QStringLiteral(":pressed{border-image:url(") + base + QStringLiteral("_p.png);}");
  }
  return style;
}

}  // namespace

CGetDecryptKeyDlg::CGetDecryptKeyDlg(QWidget* parent) : CustomDialog(parent) {}

CGetDecryptKeyDlg::~CGetDecryptKeyDlg() {
  if (m_pWarningLayout) {
    while (QLayoutItem* item = m_pWarningLayout->takeAt(0)) delete item;
  }
  if (m_pMainLayout) {
    while (QLayoutItem* item = m_pMainLayout->takeAt(0)) delete item;
  }
  delete m_pMainLayout;
  // The rows are the container's children and go with it.
  delete m_pItemsContainer;
  delete m_pScrollArea;
  delete m_pBtnGroupApplyAll;
  delete m_pWarningLayout;
  delete m_pLabelLock;
  delete m_pLabelWarning;
  delete m_pWarningContainer;
}

QSize CGetDecryptKeyDlg::DialogSizeFor(int nFiles) {
  return QSize(400, nFiles <= 6 ? 30 * nFiles + 185 : 375);
}

bool CGetDecryptKeyDlg::Init() {
  CustomDialog::SetupUI(this);
  CreateWidgets(m_pClientContainer);
  InitBkgs();
  ConnectSignals();
  CustomDialog::ReTranslateUI(this);
  RetranslateTexts();
  if (m_pBtnDlgApply) m_pBtnDlgApply->setVisible(false);
  BuildKeyRows();
  return true;
}

bool CGetDecryptKeyDlg::CreateWidgets(QWidget* client) {
  if (!client) return false;
  if (!m_pMainLayout) {
    m_pMainLayout = new (std::nothrow) QVBoxLayout(client);
    if (!m_pMainLayout) return false;
    m_pMainLayout->setContentsMargins(0, 0, 0, 0);
  }
  if (!m_pScrollArea) {
    m_pScrollArea = new (std::nothrow) QScrollArea(client);
    if (!m_pScrollArea) return false;
    m_pScrollArea->setObjectName(QStringLiteral("m_pScrollArea"));
    m_pScrollArea->setStyleSheet(
        QStringLiteral("#m_pScrollArea{background-color:rgb(0,28,39);border:none;}") +
        ScrollBarStyle());
    m_pMainLayout->addWidget(m_pScrollArea);
  }
  if (!m_pItemsContainer) {
    m_pItemsContainer = new (std::nothrow) QWidget(m_pScrollArea);
    if (!m_pItemsContainer) return false;
    m_pItemsContainer->setObjectName(QStringLiteral("m_pItemsContainer"));
    m_pItemsContainer->setStyleSheet(
        QStringLiteral("#m_pItemsContainer{background-color:rgb(0,28,39);border:none;}"));
    m_pScrollArea->setWidget(m_pItemsContainer);
  }
  if (!m_pBtnGroupApplyAll) {
    m_pBtnGroupApplyAll = new (std::nothrow) QButtonGroup(nullptr);
    if (!m_pBtnGroupApplyAll) return false;
  }
  if (!m_pWarningContainer) {
    m_pWarningContainer = new (std::nothrow) QWidget(client);
    if (!m_pWarningContainer) return false;
    m_pWarningContainer->setObjectName(QStringLiteral("m_pWarningContainer"));
    m_pWarningContainer->setStyleSheet(
        QStringLiteral("#m_pWarningContainer{background-color:rgb(0,28,39);border:none;}"));
    m_pWarningContainer->setFixedHeight(55);
  }
  if (!m_pWarningLayout) {
    m_pWarningLayout = new (std::nothrow) QHBoxLayout(m_pWarningContainer);
    if (!m_pWarningLayout) return false;
    m_pWarningLayout->setContentsMargins(20, 3, 20, 3);
    m_pWarningLayout->setSpacing(20);
  }
  if (!m_pLabelLock) {
    m_pLabelLock = new (std::nothrow) QLabel(m_pWarningContainer);
    if (!m_pLabelLock) return false;
    const QPixmap lock(QStringLiteral(":/Resources/playlist_clip_lock_3.png"));
    m_pLabelLock->setPixmap(lock);
    m_pLabelLock->setFixedSize(lock.width(), lock.height());
    m_pWarningLayout->addWidget(m_pLabelLock);
  }
  if (!m_pLabelWarning) {
    m_pLabelWarning = new (std::nothrow) TextLabel(m_pWarningContainer);
    if (!m_pLabelWarning) return false;
    m_pWarningLayout->addWidget(m_pLabelWarning);
  }
  if (m_pMainLayout->indexOf(m_pWarningContainer) < 0) m_pMainLayout->addWidget(m_pWarningContainer);
  return true;
}

void CGetDecryptKeyDlg::RetranslateTexts() {
  CustomDialog::ReTranslateUI(this);
  SetTitleText(Text("IDS_MainWnd_SetSecret", "Set Secret"));
  BuildKeyRows();
}

void CGetDecryptKeyDlg::SetFileKeyMap(const QMap<QString, QString>& map) {
  m_mapFileKey = map;
  BuildKeyRows();
}

void CGetDecryptKeyDlg::GetFileKeyMap(QMap<QString, QString>& map) {
  map.clear();
  map = m_mapFileKey;
}

void CGetDecryptKeyDlg::BuildKeyRows() {
  if (!m_pItemsContainer || !m_pBtnGroupApplyAll || m_mapFileKey.isEmpty()) return;
  // The rows are made once; a later call only refreshes their texts.
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  if (m_vecKeyRows.isEmpty()) {
    for (auto it = m_mapFileKey.constBegin(); it != m_mapFileKey.constEnd(); ++it) {
      DecryptKeyRow row;
      row.pLabelFileName = new (std::nothrow) TextLabel(m_pItemsContainer);
      row.pEditKey = new (std::nothrow) QLineEditEx(m_pItemsContainer);
      row.pBtnApplyAll = new (std::nothrow) CSkinButton(m_pItemsContainer);
      if (!row.pLabelFileName || !row.pEditKey || !row.pBtnApplyAll) {
        delete row.pLabelFileName;
        delete row.pEditKey;
        delete row.pBtnApplyAll;
        continue;
      }
      row.pLabelFileName->SetFontCfg(kNameColour, family, 12, false);
      row.pEditKey->setEchoMode(QLineEdit::Password);
      row.pEditKey->setFont(QFont(family, 12, 50, false));
      row.pEditKey->setContextMenuPolicy(Qt::NoContextMenu);
      row.pBtnApplyAll->SetBitmap(QStringLiteral(":/Resources/btns_2.png"), false, false);
      m_pBtnGroupApplyAll->addButton(row.pBtnApplyAll);
      row.strFilePath = it.key();
      m_vecKeyRows.append(row);
    }
  }
  const QString applyAll = Text("IDS_MainWnd_ApplyToAll", "Apply to all");
  const int n = m_vecKeyRows.size();
  m_pItemsContainer->resize(370, 30 * n + 40);
  const QColor buttonText(192, 196, 200);
  for (int i = 0; i < n; ++i) {
    DecryptKeyRow& row = m_vecKeyRows[i];
    const QString name = CPlayHelper::GetFileNameFormPath(row.strFilePath);
    row.pLabelFileName->setText(name);
    row.pLabelFileName->setToolTip(name);
    row.pLabelFileName->setGeometry(20, 30 * i + 25, 140, 22);
    row.pEditKey->setFocusPolicy(Qt::StrongFocus);
    row.pEditKey->setContextMenuPolicy(Qt::NoContextMenu);
    row.pEditKey->setGeometry(165, 30 * i + 25, 130, 22);
    row.pBtnApplyAll->setFocusPolicy(Qt::NoFocus);
    row.pBtnApplyAll->SetCenterWndText(applyAll, QFont(family, 8), buttonText, buttonText,
                                       buttonText, buttonText);
    row.pBtnApplyAll->move(305, 30 * i + 25);
  }
  if (n == 1) {
    m_vecKeyRows[0].pBtnApplyAll->setVisible(false);
    m_vecKeyRows[0].pEditKey->resize(200, 22);
  }
  if (n > 0) m_vecKeyRows[0].pEditKey->setFocus();
  if (m_pLabelWarning) {
    m_pLabelWarning->SetFontCfg(kNameColour, family, 12, false);
    m_pLabelWarning->setWordWrap(true);
    m_pLabelWarning->setText(Text("IDS_MainWnd_GetDecryptKeyWarning",
                                  "Please enter the correct key of the file. If the file failed "
                                  "to play, contact the provider of the video to get the correct "
                                  "key and try again."));
  }
}

bool CGetDecryptKeyDlg::ConnectSignals() {
  CustomDialog::ConnectSignals();
  if (m_pBtnGroupApplyAll)
    connect(m_pBtnGroupApplyAll, SIGNAL(buttonClicked(QAbstractButton*)), this,
            SLOT(On_BtnApplyAllPressed(QAbstractButton*)));
  return true;
}

bool CGetDecryptKeyDlg::InitBkgs() {
  CustomDialog::InitBkgs();
  if (m_pBtnMinimize) m_pBtnMinimize->setVisible(false);
  if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
  if (m_pBtnDlgOK) m_pBtnDlgOK->setVisible(true);
  if (m_pBtnDlgCancel) m_pBtnDlgCancel->setVisible(true);
  return true;
}

bool CGetDecryptKeyDlg::On_BtnApplyAllPressed(QAbstractButton* pBtn) {
  QString text;
  for (const DecryptKeyRow& row : m_vecKeyRows) {
    if (row.pBtnApplyAll == pBtn) {
      text = row.pEditKey->text();
      break;
    }
  }
  for (DecryptKeyRow& row : m_vecKeyRows) row.pEditKey->setText(text);
  return true;
}

bool CGetDecryptKeyDlg::On_OK() {
  QMap<QString, QString> keys;
  for (const DecryptKeyRow& row : m_vecKeyRows) {
    const QString key = row.pEditKey->text();
    if (key.isEmpty()) {
      lumavist::ShowRefusal(Text("IDS_MainWnd_KeyCannotBlank", "The key cannot be empty!"));
      return false;
    }
    if (key.length() > kMaxKeyLength) {
      lumavist::ShowRefusal(Text("IDS_MainWnd_KeyTooLong", "The key length exceeds the limit!"));
      return false;
    }
    keys.insert(row.strFilePath, key);
  }
  m_mapFileKey = keys;
  return CustomDialog::On_OK();
}

bool CGetDecryptKeyDlg::On_Cancel() { return CustomDialog::On_Cancel(); }
