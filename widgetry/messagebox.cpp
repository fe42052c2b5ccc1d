#include "messagebox.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <new>

#include "languageparser.h"
#include "skinbutton.h"
#include "skinpaths.h"

#ifdef WIDGETRY_RECASTER_BUILD
// The converter's own text lookup, which these sources use when built into it.
QString FindLangText(QString key);
#endif

namespace {

QString OkCaption() {
#ifdef WIDGETRY_RECASTER_BUILD
  return FindLangText(QStringLiteral("FMT_OK"));
#else
  QString text;
  CLanguageParser::FindString("IDS_Global_OK", text, QStringLiteral("OK"));
  return text;
#endif
}

QString CancelCaption() {
#ifdef WIDGETRY_RECASTER_BUILD
  return FindLangText(QStringLiteral("FMT_Cancel"));
#else
  QString text;
  CLanguageParser::FindString("IDS_Global_Cancel", text, QStringLiteral("Cancel"));
  return text;
#endif
}

}  // namespace

CustomMessageBox::CustomMessageBox(QString title, QString message, QWidget* parent, int type)
    : CustomDialog(parent), m_strTitle(title), m_strMessage(message), m_nType(type) {
  Init();
}

CustomMessageBox::~CustomMessageBox() { UnInit(); }

bool CustomMessageBox::Init() {
  if (!CustomDialog::SetupUI(this)) return false;

  if (!m_pContentLayout) m_pContentLayout = new (std::nothrow) QHBoxLayout();
  if (!m_pLabelPromptIcon) m_pLabelPromptIcon = new (std::nothrow) QLabel(this);
  if (!m_pLabelContent) m_pLabelContent = new (std::nothrow) QLabel(this);
  if (!m_pContentLayout || !m_pLabelPromptIcon || !m_pLabelContent) return false;

  m_pLabelPromptIcon->setFixedSize(34, 34);
  m_pLabelPromptIcon->setObjectName(QStringLiteral("LabelPromptIcon"));
  m_pLabelPromptIcon->setStyleSheet(QStringLiteral("#LabelPromptIcon{background-image: url(") +
                                    widgetry::PromptIconImage() + QStringLiteral(");}"));

  m_pContentLayout->setContentsMargins(20, 0, 20, 0);
  m_pContentLayout->addWidget(m_pLabelPromptIcon);
  m_pContentLayout->addSpacing(10);
  m_pContentLayout->addWidget(m_pLabelContent);
  m_pClientLayout->addLayout(m_pContentLayout);

  m_pLabelContent->setObjectName(QStringLiteral("LabelContent"));
  m_pLabelContent->setStyleSheet(QStringLiteral("#LabelContent{color: rgb(73, 73, 73);}"));
  m_pLabelContent->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  m_pLabelContent->setWordWrap(true);

  const QFont captionFont(QString::fromUtf8("宋体"), 9);
  const QColor white(255, 255, 255);
  if (!m_pBtnOK) m_pBtnOK = new (std::nothrow) CSkinButton(m_pBottomContainer);
  if (!m_pBtnOK) return false;
  connect(m_pBtnOK, SIGNAL(clicked()), this, SLOT(OnBtnOKClicked()));
  m_pBtnOK->SetBitmap(widgetry::OkButtonImage(), false, false);
  m_pBtnOK->SetCenterWndText(OkCaption(), captionFont, white, white, white, white);
  m_pBottomLayout->addStretch();
  m_pBottomLayout->addWidget(m_pBtnOK);

  if (m_nType == 2) {
    if (!m_pBtnCancel) m_pBtnCancel = new (std::nothrow) CSkinButton(m_pBottomContainer);
    if (!m_pBtnCancel) return false;
    connect(m_pBtnCancel, SIGNAL(clicked()), this, SLOT(OnBtnCancelClicked()));
    m_pBtnCancel->SetBitmap(widgetry::CancelButtonImage(), false, false);
    m_pBtnCancel->SetCenterWndText(CancelCaption(), captionFont, white, white, white, white);
    m_pBottomLayout->addWidget(m_pBtnCancel);
  }

  InitBkgs();
  CustomDialog::ConnectSignals();

  SetTitleText(m_strTitle);
  m_pLabelContent->setText(m_strMessage);
  resize(300, 150);
  // A wrapped message may need more height than the box's usual size.
  if (m_pDialogLayout && m_pDialogLayout->hasHeightForWidth()) {
    const int needed = m_pDialogLayout->totalHeightForWidth(300);
    if (needed > 150) resize(300, needed);
  }
  return true;
}

bool CustomMessageBox::UnInit() { return true; }

bool CustomMessageBox::InitBkgs() {
  CustomDialog::InitBkgs();
  // The message sits in its own row; the empty client container would only
  // take space from it.
  if (m_pClientContainer) m_pClientContainer->setVisible(false);
  return true;
}

void CustomMessageBox::OnBtnOKClicked() { accept(); }

void CustomMessageBox::OnBtnCancelClicked() { close(); }

int CustomMessageBox::MsgBox(QWidget* parent, QString title, QString message, int type) {
  CustomMessageBox box(title, message, parent, type);
  return box.exec();
}

NonModalMessageBox::NonModalMessageBox(QString title, QString message, QWidget* parent)
    : CustomMessageBox(title, message, parent, 2) {
  setWindowModality(Qt::NonModal);
}

NonModalMessageBox::~NonModalMessageBox() = default;

int NonModalMessageBox::MsgBox(QWidget* parent, QString title, QString message) {
  QPointer<NonModalMessageBox> box = new NonModalMessageBox(title, message, parent);
  int result = 0;
  QEventLoop loop;
  connect(box.data(), &QDialog::finished, &loop, [&](int r) {
    result = r;
    loop.quit();
  });
  // A parent that goes away takes the box with it; the wait ends then too.
  connect(box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
  box->show();
  loop.exec();
  if (box) box->deleteLater();
  return result;
}
