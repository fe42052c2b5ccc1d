/*
 * Builds two frameless window bases by hand: a title bar above a client container, with mouse
 * handlers that move the window because it has no system frame. The two start differently.
 * CustomDialog's constructor makes no parts, so SetupUI has to run before the text, signal and
 * background steps have anything to work on; CustomWidget's constructor runs its own set-up, text
 * and signal steps at once. Qt parents own the parts, and button clicks arrive in the On_ slots. A
 * drag lives in m_bDragging and m_ptDragOffset from press to release.
 */
#include "customdialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <new>

#include "fontsubst.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "skinpaths.h"

#ifdef WIDGETRY_RECASTER_BUILD
// The converter's own text lookup, which these sources use when built into it.
QString FindLangText(QString key);
#endif

namespace {

// Fills a part pointer once: an existing part is kept and the arguments are ignored. The nothrow
// form turns a failed allocation of the part itself into false instead of an exception. A parent
// among the arguments becomes the owner, so nothing here deletes the part.
template <typename T, typename... Args>
bool Make(T*& part, Args&&... args) {
  if (!part) part = new (std::nothrow) T(std::forward<Args>(args)...);
  return part != nullptr;
}

// Qt shows children together with their parent unless they were hidden explicitly, so the button
// stays out of sight until someone makes it visible.
CSkinButton* MakeBottomButton(QWidget* parent) {
  CSkinButton* b = new (std::nothrow) CSkinButton(parent);
  if (b) b->setVisible(false);
  return b;
}

QString Text(const char* key, const char* fallback) {
#ifdef WIDGETRY_RECASTER_BUILD
  // The converter's tables know OK and Cancel; Apply keeps its own word.
  if (qstrcmp(key, "IDS_Global_OK") == 0) return FindLangText(QStringLiteral("FMT_OK"));
  if (qstrcmp(key, "IDS_Global_Cancel") == 0) return FindLangText(QStringLiteral("FMT_Cancel"));
  return QString::fromUtf8(fallback);
#else
  QString text;
  CLanguageParser::FindString(key, text, QString::fromUtf8(fallback));
  return text;
#endif
}

QString CaptionFamily() {
#ifdef WIDGETRY_RECASTER_BUILD
  // EnsureFontSubstitutes lists substitutes for this family, so it resolves to another font where
  // the named one is missing.
  return QString::fromUtf8("宋体");
#else
  return CLanguageParser::CurrentLanguageTypeStr();
#endif
}

}  // namespace

// --------------------------------------------------------------- CustomDialog

CustomDialog::CustomDialog(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
  // Done before any part exists, so the first caption font already finds the substitutes.
  widgetry::EnsureFontSubstitutes();
}

CustomDialog::~CustomDialog() = default;

// Builds from the outside in, since each part needs its parent and layout first. A block runs only
// while its pointer is null, so a call on a finished dialog changes nothing and returns true. A
// null dialog or a failed allocation gives false, and the parts made so far stay with their
// parents.
bool CustomDialog::SetupUI(QDialog* dialog) {
  if (!dialog) return false;
  if (!m_pDialogLayout) {
    // A layout given a parent widget installs itself there at once.
    if (!Make(m_pDialogLayout, dialog)) return false;
    m_pDialogLayout->setContentsMargins(1, 1, 1, 1);
  }
  if (!m_pFrame) {
    if (!Make(m_pFrame, dialog)) return false;
    m_pDialogLayout->addWidget(m_pFrame);
  }
  if (!m_pFrameLayout) {
    if (!Make(m_pFrameLayout, m_pFrame)) return false;
    // Keeps the children off the outermost pixel of the frame, where InitBkgs draws its border.
    m_pFrameLayout->setContentsMargins(1, 1, 1, 1);
    m_pFrameLayout->setSpacing(0);
  }
  if (!m_pTitleBar) {
    if (!Make(m_pTitleBar, m_pFrame)) return false;
    // The frame layout stacks its parts in the order they are added. With fixed heights here and
    // in the bottom strip, the client area gets the rest: a dialog 400 high loses 2 to each
    // layout's margins, 30 here and 38 below, which leaves 328 while the sub frame is hidden.
    m_pTitleBar->setFixedHeight(30);
    m_pFrameLayout->addWidget(m_pTitleBar);
  }
  if (!m_pClientLayout) {
    // Made without a parent because the frame already has its layout and a widget takes only one.
    // The addLayout call then hands ownership to the frame layout.
    if (!Make(m_pClientLayout)) return false;
    m_pFrameLayout->addLayout(m_pClientLayout);
  }
  if (!m_pClientContainer) {
    if (!Make(m_pClientContainer, m_pFrame)) return false;
    m_pClientLayout->addWidget(m_pClientContainer);
  }
  if (!m_pSubFrame) {
    if (!Make(m_pSubFrame, m_pFrame)) return false;
    m_pSubFrame->setObjectName(QStringLiteral("DialogSubFrame"));
    // A hidden widget takes no room in the layout, so the client area meets the bottom strip until
    // this is shown.
    m_pSubFrame->setVisible(false);
    m_pFrameLayout->addWidget(m_pSubFrame);
  }
  if (!m_pBottomContainer) {
    if (!Make(m_pBottomContainer, m_pFrame)) return false;
    m_pBottomContainer->setFixedHeight(38);
    m_pFrameLayout->addWidget(m_pBottomContainer);
  }
  if (!m_pBottomLayout) {
    if (!Make(m_pBottomLayout, m_pBottomContainer)) return false;
  }
  // The right side of && runs only while the pointer is null, so an existing button is kept and a
  // new one is stored before it is tested.
  if (!m_pBtnDlgOK && !(m_pBtnDlgOK = MakeBottomButton(m_pBottomContainer))) return false;
  if (!m_pBtnDlgCancel && !(m_pBtnDlgCancel = MakeBottomButton(m_pBottomContainer))) return false;
  if (!m_pBtnDlgApply && !(m_pBtnDlgApply = MakeBottomButton(m_pBottomContainer))) return false;
  // The OK button stands for all three, which are added together; without this test a repeated
  // call would add them again.
  if (m_pBottomLayout->indexOf(m_pBtnDlgOK) < 0) {
    m_pBottomLayout->addWidget(m_pBtnDlgOK);
    m_pBottomLayout->addWidget(m_pBtnDlgCancel);
    m_pBottomLayout->addWidget(m_pBtnDlgApply);
  }

  if (!m_pTitleLayout) {
    if (!Make(m_pTitleLayout, m_pTitleBar)) return false;
    if (!Make(m_pLabelIcon, m_pTitleBar)) return false;
    if (!Make(m_pLabelTitle, m_pTitleBar)) return false;
    if (!Make(m_pBtnMinimize, m_pTitleBar)) return false;
    if (!Make(m_pBtnMaximize, m_pTitleBar)) return false;
    if (!Make(m_pBtnClose, m_pTitleBar)) return false;
    m_pTitleLayout->addWidget(m_pLabelIcon);
    m_pTitleLayout->addWidget(m_pLabelTitle);
    // Takes the spare width, which keeps the title at the left and the buttons at the right edge.
    m_pTitleLayout->addStretch();
    m_pTitleLayout->addWidget(m_pBtnMinimize);
    m_pTitleLayout->addWidget(m_pBtnMaximize);
    m_pTitleLayout->addWidget(m_pBtnClose);
    // Top and bottom margins of 3 in a bar 30 high leave 24, exactly the height of the buttons.
    // Change these numbers together.
    m_pTitleLayout->setContentsMargins(15, 3, 1, 3);
    m_pBtnMinimize->setFixedSize(24, 24);
    m_pBtnMaximize->setFixedSize(24, 24);
    m_pBtnClose->setFixedSize(24, 24);
    m_pBtnMinimize->setVisible(false);
    m_pBtnMaximize->setVisible(false);
  }
  return true;
}

// Looks the captions up anew on each call. Buttons not made yet are passed over, so a call before
// SetupUI does nothing to them.
void CustomDialog::ReTranslateUI(QDialog*) {
  const QFont font(CaptionFamily(), 9);
  const QColor white(255, 255, 255);
  if (m_pBtnDlgOK)
    m_pBtnDlgOK->SetCenterWndText(Text("IDS_Global_OK", "OK"), font, white, white, white, white);
  if (m_pBtnDlgCancel)
    m_pBtnDlgCancel->SetCenterWndText(Text("IDS_Global_Cancel", "Cancel"), font, white, white,
                                      white, white);
  if (m_pBtnDlgApply)
    m_pBtnDlgApply->SetCenterWndText(Text("IDS_Global_Apply", "Apply"), font, white, white, white,
                                     white);
}

// Needs SetupUI first, because a missing close button ends it with false before anything is
// connected. Call it once per dialog: Qt keeps repeated connections, so a second call would run
// each slot twice per click.
bool CustomDialog::ConnectSignals() {
  if (!m_pBtnClose) return false;
  bool ok = static_cast<bool>(connect(m_pBtnClose, SIGNAL(clicked()), this, SLOT(On_Exit())));
  // The connect stands left of && on purpose. With ok first, one failed connection would
  // short-circuit all later ones. The SIGNAL and SLOT strings are matched at run time, so the
  // result is the only sign of a mismatch.
  if (m_pBtnMinimize)
    ok = connect(m_pBtnMinimize, SIGNAL(clicked()), this, SLOT(On_ShowMinimized())) && ok;
  if (m_pBtnMaximize)
    ok = connect(m_pBtnMaximize, SIGNAL(clicked()), this, SLOT(On_ShowMaximized())) && ok;
  if (m_pBtnDlgOK) ok = connect(m_pBtnDlgOK, SIGNAL(clicked()), this, SLOT(On_OK())) && ok;
  if (m_pBtnDlgCancel)
    ok = connect(m_pBtnDlgCancel, SIGNAL(clicked()), this, SLOT(On_Cancel())) && ok;
  if (m_pBtnDlgApply)
    ok = connect(m_pBtnDlgApply, SIGNAL(clicked()), this, SLOT(On_Apply())) && ok;
  return ok;
}

// Title bar and close button are required, the other parts optional. A false result leaves the
// styling done up to that point in place.
bool CustomDialog::InitBkgs() {
  if (m_pFrame) {
    // The object name has to match the selector below. Selecting by name keeps the border on this
    // widget; a bare rule would be inherited by the widgets inside it.
    m_pFrame->setObjectName(QStringLiteral("DialogSubContainer"));
    m_pFrame->setStyleSheet(
        QStringLiteral("#DialogSubContainer{border: 1px solid rgb(33,58,68);}"));
  }
  if (!m_pTitleBar) return false;
  m_pTitleBar->setObjectName(QStringLiteral("TitleBar"));
  m_pTitleBar->setStyleSheet(QStringLiteral(
      "#TitleBar{background-color: rgb(0,45,62);border-bottom:1px solid rgb(33,58,68)}"));
  if (!m_pBtnClose) return false;
  m_pBtnClose->SetBitmap(widgetry::CloseButtonImage(), true, false);
  if (m_pBtnMinimize) m_pBtnMinimize->SetBitmap(widgetry::MinimizeButtonImage(), true, false);
  if (m_pBtnMaximize) m_pBtnMaximize->SetBitmap(widgetry::MaximizeButtonImage(), true, false);
  if (m_pBtnDlgOK) m_pBtnDlgOK->SetBitmap(widgetry::OkButtonImage(), false, false);
  if (m_pBtnDlgCancel) m_pBtnDlgCancel->SetBitmap(widgetry::CancelButtonImage(), false, false);
  if (m_pBtnDlgApply) m_pBtnDlgApply->SetBitmap(widgetry::CancelButtonImage(), false, false);
  if (m_pBottomContainer) {
    m_pBottomContainer->setObjectName(QStringLiteral("ModalBtnsContainer"));
    m_pBottomContainer->setStyleSheet(QStringLiteral(
        "#ModalBtnsContainer{background: rgb(237,237,237);border-top: 1px solid "
        "rgb(196,196,196)}"));
  }
  return true;
}

bool CustomDialog::On_Exit() {
  // Closing a visible QDialog goes through reject(), so a modal caller sees the same result as for
  // Cancel.
  close();
  return true;
}

bool CustomDialog::On_OK() {
  // 1 is QDialog::Accepted and the 0 in On_Cancel is QDialog::Rejected; exec() returns this value
  // to the caller.
  done(1);
  return true;
}

bool CustomDialog::On_Cancel() {
  done(0);
  return true;
}

// Leaves the dialog open. The slot is virtual, so the click connected in ConnectSignals reaches a
// subclass's override.
bool CustomDialog::On_Apply() { return true; }

bool CustomDialog::On_ShowMinimized() {
  showMinimized();
  return true;
}

bool CustomDialog::On_ShowMaximized() { return true; }

bool CustomDialog::SetIcon(QSize size, QString imagePath) {
  if (!m_pLabelIcon) return false;
  // The picture is a style sheet background, which adds nothing to the label's size hint, so the
  // size has to be set by hand.
  m_pLabelIcon->setFixedSize(size);
  m_pLabelIcon->setObjectName(QStringLiteral("Icon"));
  m_pLabelIcon->setStyleSheet(QStringLiteral("#Icon{background-image: url(") + imagePath +
                              QStringLiteral(");}"));
  return true;
}

// Returns false before SetupUI has made the label. The text goes to the painted title bar only;
// the window title is not changed.
bool CustomDialog::SetTitleText(const QString& text) {
  if (!m_pLabelTitle) return false;
  m_pLabelTitle->setText(text);
  m_pLabelTitle->setObjectName(QStringLiteral("LabelTitle"));
  m_pLabelTitle->setStyleSheet(QStringLiteral("#LabelTitle{color: rgb(255,255,255);}"));
  return true;
}

bool CustomDialog::SetAllowEscClose(bool allow) {
  m_bAllowEscClose = allow;
  return true;
}

// Starts a drag only for a left press inside the title bar. The comparison uses global
// coordinates, so it holds whichever child passed the event up.
void CustomDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (m_bDragging || !m_pTitleBar) return;
  const QRect bar(m_pTitleBar->mapToGlobal(QPoint(0, 0)), m_pTitleBar->size());
  if (!bar.contains(event->globalPos())) return;
  // Remembers where in the window it was grabbed. With the window at (400, 300) and a press at
  // (500, 310) the offset is (100, 10), and a move to (520, 330) then puts the window at (420,
  // 320).
  m_ptDragOffset = event->globalPos() - normalGeometry().topLeft();
  m_bDragging = true;
}

void CustomDialog::mouseMoveEvent(QMouseEvent* event) {
  // Both tests are needed: the flag rules out presses that began outside the title bar, the button
  // test rules out moves after the button went up unnoticed.
  if ((event->buttons() & Qt::LeftButton) && m_bDragging) move(event->globalPos() - m_ptDragOffset);
}

void CustomDialog::mouseReleaseEvent(QMouseEvent*) {
  if (!m_bDragging) return;
  m_bDragging = false;
  const QRect g = normalGeometry();
  // The title bar is the only handle for dragging, so a window dropped with its top above the
  // screen is brought back: a top of -12 becomes 1, while 0 stays.
  if (g.top() < 0) move(g.left(), 1);
}

void CustomDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog's own handler turns Escape into reject(), so returning before it is what keeps the
  // dialog open. Other keys still get there.
  if (event->key() == Qt::Key_Escape && !m_bAllowEscClose) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --------------------------------------------------------------- CustomWidget

CustomWidget::CustomWidget(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint) {
  widgetry::EnsureFontSubstitutes();
  // Our own versions on purpose: a subclass does not exist yet.
  CustomWidget::SetupUI(this);
  // Runs even if SetupUI failed, which is harmless because this step and the next check the parts
  // for null.
  CustomWidget::ReTranslateUI(this);
  CustomWidget::ConnectSignals();
}

CustomWidget::~CustomWidget() = default;

// Makes the parts for the constructor. Any failed allocation returns false at once, and because
// the two containers join the vertical layout last, an early failure leaves that layout empty.
bool CustomWidget::SetupUI(QWidget* window) {
  if (!window) return false;
  // A name the caller has already set is kept.
  if (window->objectName().isEmpty()) window->setObjectName(QStringLiteral("pThis"));
  window->resize(614, 460);
  if (!Make(m_pVerticalLayout, window)) return false;
  m_pVerticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  m_pVerticalLayout->setSpacing(0);
  m_pVerticalLayout->setContentsMargins(0, 0, 0, 0);
  if (!Make(m_pTitleBarContainer, window)) return false;
  m_pTitleBarContainer->setObjectName(QStringLiteral("m_pTitleBarContainer"));
  m_pTitleBarContainer->setMinimumSize(0, 30);
  // 16777215 is Qt's largest widget size, so the width is unlimited, while equal minimum and
  // maximum heights fix the bar at 30.
  m_pTitleBarContainer->setMaximumSize(16777215, 30);
  if (!Make(m_pHorizontalLayout, m_pTitleBarContainer)) return false;
  m_pHorizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  m_pHorizontalLayout->setSpacing(1);
  m_pHorizontalLayout->setContentsMargins(0, 0, 0, 0);
  if (!Make(m_pLabelTitle, m_pTitleBarContainer)) return false;
  m_pLabelTitle->setObjectName(QStringLiteral("m_pLabelTitle"));
  m_pHorizontalLayout->addWidget(m_pLabelTitle);
  // The expanding spacer pushes the buttons to the right edge. It has no parent; the layout owns
  // it.
  m_pHorizontalLayout->addItem(
      new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  // Holds addresses of the members, so Make stores each new button straight into its field. The
  // order here is the order from left to right and must match names.
  QPushButton** buttons[3] = {&m_pBtnMinimize, &m_pBtnMaximize, &m_pBtnExit};
  const char* names[3] = {"m_pBtnMinimize", "m_pBtnMaximize", "m_pBtnExit"};
  for (int i = 0; i < 3; ++i) {
    if (!Make(*buttons[i], m_pTitleBarContainer)) return false;
    (*buttons[i])->setObjectName(QString::fromLatin1(names[i]));
    (*buttons[i])->setFixedSize(30, 30);
    (*buttons[i])->setFocusPolicy(Qt::NoFocus);
    m_pHorizontalLayout->addWidget(*buttons[i]);
  }
  m_pBtnMinimize->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  if (!Make(m_pClientContainer, window)) return false;
  m_pClientContainer->setObjectName(QStringLiteral("m_pClientContainer"));
  // Order of adding is order on screen: title bar on top, client area below with all remaining
  // height.
  m_pVerticalLayout->addWidget(m_pTitleBarContainer);
  m_pVerticalLayout->addWidget(m_pClientContainer);
  return true;
}

// Without an installed translation for the "pThis" context, translate returns the source text, so
// these literals are then what the user sees.
void CustomWidget::ReTranslateUI(QWidget* window) {
  if (!window) return;
  window->setWindowTitle(QApplication::translate("pThis", "Form"));
  if (m_pLabelTitle) m_pLabelTitle->setText(QApplication::translate("pThis", "标题栏"));
  if (m_pBtnMinimize) m_pBtnMinimize->setText(QApplication::translate("pThis", "小"));
  if (m_pBtnMaximize) m_pBtnMaximize->setText(QApplication::translate("pThis", "大"));
  if (m_pBtnExit) m_pBtnExit->setText(QApplication::translate("pThis", "X"));
}

bool CustomWidget::ConnectSignals() {
  // Checked before the first connect, so a missing button means no connections at all.
  if (!m_pBtnMinimize || !m_pBtnMaximize || !m_pBtnExit) return false;
  connect(m_pBtnMinimize, SIGNAL(clicked()), this, SLOT(On_ShowMinimized()));
  connect(m_pBtnMaximize, SIGNAL(clicked()), this, SLOT(On_ShowMaximized()));
  connect(m_pBtnExit, SIGNAL(clicked()), this, SLOT(On_Exit()));
  return true;
}

bool CustomWidget::On_ShowMinimized() {
  showMinimized();
  return true;
}

bool CustomWidget::On_ShowMaximized() {
  // The same button enlarges and restores, depending on the current state.
  if (isMaximized())
    showNormal();
  else
    showMaximized();
  return true;
}

bool CustomWidget::On_Exit() {
  close();
  return true;
}

// Works as in CustomDialog, with the title container as the handle. A press on an enabled button
// is taken by that button and starts no drag.
void CustomWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (m_bDragging || !m_pTitleBarContainer) return;
  const QRect bar(m_pTitleBarContainer->mapToGlobal(QPoint(0, 0)), m_pTitleBarContainer->size());
  if (!bar.contains(event->globalPos())) return;
  m_ptDragOffset = event->globalPos() - normalGeometry().topLeft();
  m_bDragging = true;
}

void CustomWidget::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && m_bDragging) move(event->globalPos() - m_ptDragOffset);
}

void CustomWidget::mouseReleaseEvent(QMouseEvent*) {
  if (!m_bDragging) return;
  m_bDragging = false;
  const QRect g = normalGeometry();
  // Same rule as in CustomDialog: the title bar must not end up above the screen.
  if (g.top() < 0) move(g.left(), 1);
}
