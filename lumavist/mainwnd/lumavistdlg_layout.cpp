// Main window layout: the whole widget tree, built in code.
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "customplayerslider.h"
#include "customslider.h"
#include "dlgshow.h"
#include "lumavistdlg.h"
#include "playlist.h"
#include "playlistsearchbar.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace {
// Builds the main window's widgets and layouts from the outside in: a title bar on top, and below
// it a row with the play-list panel on the left and a column of status bar, m_pDlgShow and control
// bar on the right. Small helpers create a widget while its member is still null, set its size and
// add it to a layout, so the order of the calls is the order on screen. The results go into class
// members that the other methods rely on, which means InitLook and ConnectSignals can only succeed
// after SetupMainWndUI has run.
const int kMax = 16777215;

// Expands sideways and so takes the free width of a row, pushing whatever is added after it to the
// right. The layout that receives it through addItem becomes its owner.
QSpacerItem* Spacer() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

// The member is taken by reference so that the new widget lands in the class itself, and one that
// already exists is reused. A null name leaves the object name unset, which matters because the
// style sheets select widgets by that name.
template <typename W>
W* Make(W*& member, QWidget* parent, const char* name) {
  if (!member) member = new W(parent);
  if (name) member->setObjectName(QLatin1String(name));
  return member;
}

// Pins the height and leaves the width free, so a bar stretches with the window sideways only.
// Without focus, a click on a bar does not take the keyboard away from the window.
void FixHeight(QWidget* w, int h) {
  w->setMinimumSize(0, h);
  w->setMaximumSize(kMax, h);
  w->setFocusPolicy(Qt::NoFocus);
}

// Equal minimum and maximum sizes stop the layout from stretching the button. The parent may be
// null, since a layout installed on a widget reparents what is added to it.
CSkinButton* Button(CSkinButton*& member, QWidget* parent, const char* name, int w, int h, QBoxLayout* into) {
  Make(member, parent, name);
  member->setMinimumSize(w, h);
  member->setMaximumSize(w, h);
  member->setFocusPolicy(Qt::NoFocus);
  into->addWidget(member);
  return member;
}

// A negative spacing is skipped, which keeps the spacing of the widget style; 0 is a real value
// and packs the items without a gap.
void Margins(QLayout* l, const char* name, int spacing, int left, int top, int right, int bottom) {
  l->setObjectName(QLatin1String(name));
  if (spacing >= 0) l->setSpacing(spacing);
  l->setContentsMargins(left, top, right, bottom);
}
}  // namespace

// The widgets become children of dialog while the pointers are stored in this object, so both must
// outlive any use of the members. A null dialog returns false before anything is created.
bool CLumavistDlg::SetupMainWndUI(QDialog* dialog) {
  if (!dialog) return false;
  // At this size the client row gets 565 - 35 - 1 = 529 pixels of height, and with the play-list
  // panel shown the main column gets 914 - 250 - 1 = 663 of width, unless a child's minimum size
  // asks for more.
  dialog->resize(914, 565);

  if (!verticalLayout_4) verticalLayout_4 = new QVBoxLayout(dialog);
  Margins(verticalLayout_4, "verticalLayout_4", 1, 0, 0, 0, 0);

  // ---- title bar
  Make(m_pTitleBarContainer, dialog, "m_pTitleBarContainer");
  FixHeight(m_pTitleBarContainer, 35);
  if (!horizontalLayout) horizontalLayout = new QHBoxLayout(m_pTitleBarContainer);
  Margins(horizontalLayout, "horizontalLayout", 1, 10, 1, 1, 1);
  Make(m_pLabelTitle, m_pTitleBarContainer, nullptr);
  m_pLabelTitle->setFocusPolicy(Qt::NoFocus);
  horizontalLayout->addWidget(m_pLabelTitle);
  // Keeps the title at the left edge and the five window buttons together at the right.
  if (!m_pTitleSpacer) m_pTitleSpacer = Spacer();
  horizontalLayout->addItem(m_pTitleSpacer);
  Button(m_pBtnLanguage, m_pTitleBarContainer, "m_pBtnLanguage", 30, 30, horizontalLayout);
  Button(m_pBtnMainMenu, m_pTitleBarContainer, "m_pBtnMainMenu", 30, 30, horizontalLayout);
  Button(m_pBtnMin, m_pTitleBarContainer, "m_pBtnMin", 30, 30, horizontalLayout);
  Button(m_pBtnMax, m_pTitleBarContainer, "m_pBtnMax", 30, 30, horizontalLayout);
  Button(m_pBtnExit, m_pTitleBarContainer, "m_pBtnExit", 30, 30, horizontalLayout);
  verticalLayout_4->addWidget(m_pTitleBarContainer);

  // Created without a parent because it is nested in verticalLayout_4 at the end, which then takes
  // ownership of it.
  if (!m_pHLayoutMainClient) m_pHLayoutMainClient = new QHBoxLayout();
  Margins(m_pHLayoutMainClient, "m_pHLayoutMainClient", 1, 0, 0, 0, 0);

  // ---- play-list panel
  Make(m_pPlaylistCtrlContainer, dialog, "m_pPlaylistCtrlContainer");
  // A fixed width of 250 means that widening the window benefits the main column alone.
  m_pPlaylistCtrlContainer->setMinimumSize(250, 0);
  m_pPlaylistCtrlContainer->setMaximumSize(250, kMax);
  m_pPlaylistCtrlContainer->setFocusPolicy(Qt::NoFocus);
  if (!verticalLayout) verticalLayout = new QVBoxLayout(m_pPlaylistCtrlContainer);
  Margins(verticalLayout, "verticalLayout", 0, 0, 0, 0, 0);

  Make(m_pListToolBarContainer, m_pPlaylistCtrlContainer, "m_pListToolBarContainer");
  FixHeight(m_pListToolBarContainer, 36);
  if (!horizontalLayout_8) horizontalLayout_8 = new QHBoxLayout(m_pListToolBarContainer);
  Margins(horizontalLayout_8, "horizontalLayout_8", 1, 10, 0, 0, 0);
  Make(m_pLabelPlaylist, m_pListToolBarContainer, nullptr);
  m_pLabelPlaylist->setFocusPolicy(Qt::NoFocus);
  horizontalLayout_8->addWidget(m_pLabelPlaylist);
  if (!m_pListSpacer) m_pListSpacer = Spacer();
  horizontalLayout_8->addItem(m_pListSpacer);
  Button(m_pBtnListAdd, m_pListToolBarContainer, "m_pBtnListAdd", 30, 30, horizontalLayout_8);
  Button(m_pBtnListDelete, m_pListToolBarContainer, "m_pBtnListDelete", 30, 30, horizontalLayout_8);
  Button(m_pBtnPlayMode, m_pListToolBarContainer, "m_pBtnPlayMode", 30, 30, horizontalLayout_8);
  Button(m_pBtnSearch, m_pListToolBarContainer, "m_pBtnSearch", 30, 30, horizontalLayout_8);
  // Drops the minimum height that Button has just set, so this button may be squeezed vertically
  // while its width stays at 30.
  m_pBtnSearch->setMinimumSize(30, 0);
  verticalLayout->addWidget(m_pListToolBarContainer);

  // One pixel high line under the list tool bar. On_ShowSearchBar later draws a pixmap on it to
  // mark the search button, so it has to remain a label.
  Make(m_pLabelListBottomBorder, m_pPlaylistCtrlContainer, "m_pLabelListBottomBorder");
  m_pLabelListBottomBorder->setMinimumSize(0, 1);
  m_pLabelListBottomBorder->setMaximumSize(kMax, 1);
  // The selector works through the object name given above; under another name the colour would
  // not apply.
  m_pLabelListBottomBorder->setStyleSheet(
      QStringLiteral("#m_pLabelListBottomBorder{background-color: rgb(0, 7, 16);}"));
  verticalLayout->addWidget(m_pLabelListBottomBorder);

  Make(m_pPlayListSearchBar, m_pPlaylistCtrlContainer, "m_pPlayListSearchBar");
  verticalLayout->addWidget(m_pPlayListSearchBar);
  Make(m_pPlaylist, m_pPlaylistCtrlContainer, nullptr);
  m_pPlaylist->setFocusPolicy(Qt::NoFocus);
  verticalLayout->addWidget(m_pPlaylist);
  m_pHLayoutMainClient->addWidget(m_pPlaylistCtrlContainer);

  // ---- main column
  Make(m_pMainWndContainer, dialog, nullptr);
  m_pMainWndContainer->setFocusPolicy(Qt::NoFocus);
  if (!verticalLayout_3) verticalLayout_3 = new QVBoxLayout(m_pMainWndContainer);
  Margins(verticalLayout_3, "verticalLayout_3", 1, 0, 0, 0, 0);

  Make(m_pStatusBarContainer, m_pMainWndContainer, "m_pStatusBarContainer");
  FixHeight(m_pStatusBarContainer, 35);
  if (!horizontalLayout_2) horizontalLayout_2 = new QHBoxLayout(m_pStatusBarContainer);
  Margins(horizontalLayout_2, "horizontalLayout_2", 5, 10, 1, 1, 1);
  Make(m_pLabelPlayState, m_pStatusBarContainer, nullptr);
  m_pLabelPlayState->setFocusPolicy(Qt::NoFocus);
  horizontalLayout_2->addWidget(m_pLabelPlayState);
  Make(m_pLabelFileName, m_pStatusBarContainer, nullptr);
  horizontalLayout_2->addWidget(m_pLabelFileName);
  Make(m_pLabelFrameNum, m_pStatusBarContainer, nullptr);
  horizontalLayout_2->addWidget(m_pLabelFrameNum);
  if (!m_pStatusSpacer) m_pStatusSpacer = Spacer();
  horizontalLayout_2->addItem(m_pStatusSpacer);
  // Made without a parent; adding it to the layout gives it the status bar.
  Button(m_pBtnPanoPlayer, nullptr, "m_pBtnPanoPlayer", 16, 16, horizontalLayout_2);
  Button(m_pBtnPartZoom, m_pStatusBarContainer, "m_pBtnPartZoom", 30, 30, horizontalLayout_2);
  Button(m_pBtnCapPic, m_pStatusBarContainer, "m_pBtnCapPic", 30, 30, horizontalLayout_2);
  Button(m_pBtnConCapPic, m_pStatusBarContainer, "m_pBtnConCapPic", 30, 30, horizontalLayout_2);
  Button(m_pBtnTopMode, m_pStatusBarContainer, "m_pBtnTopMode", 30, 30, horizontalLayout_2);
  Button(m_pBtnFullScreen, m_pStatusBarContainer, "m_pBtnFullScreen", 30, 30, horizontalLayout_2);
  verticalLayout_3->addWidget(m_pStatusBarContainer);

  Make(m_pDlgShow, m_pMainWndContainer, nullptr);
  // Passes this and not dialog, because the members and slots of the main window live in this
  // object.
  m_pDlgShow->SetMainWnd(this);
  m_pDlgShow->setFocusPolicy(Qt::NoFocus);
  // The bars above and below have fixed heights of 35 and 75, so height gained by the window can
  // only go to this widget.
  verticalLayout_3->addWidget(m_pDlgShow);

  Make(m_pCtrlBarContainer, m_pMainWndContainer, "m_pCtrlBarContainer");
  FixHeight(m_pCtrlBarContainer, 75);
  if (!verticalLayout_2) verticalLayout_2 = new QVBoxLayout(m_pCtrlBarContainer);
  Margins(verticalLayout_2, "verticalLayout_2", 0, 0, 0, 0, 0);

  Make(m_pProgressBarContainer, m_pCtrlBarContainer, "m_pProgressBarContainer");
  FixHeight(m_pProgressBarContainer, 24);
  if (!horizontalLayout_3) horizontalLayout_3 = new QHBoxLayout(m_pProgressBarContainer);
  // The spacing of -1 leaves the style's default gap between the time labels and the slider.
  Margins(horizontalLayout_3, "horizontalLayout_3", -1, 5, 0, 5, 0);
  // Goes through the addresses of the members so that Make can fill them. The labels are only
  // prepared here and added further down, because the slider has to sit between them. Their fixed
  // width of 50 keeps the slider from shifting as the times change.
  for (TextLabel** label : {&m_pLabelCurTime, &m_pLabelTotalTime}) {
    Make(*label, m_pProgressBarContainer, nullptr);
    (*label)->setMinimumSize(50, 0);
    (*label)->setMaximumSize(50, kMax);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    (*label)->setSizePolicy(policy);
    (*label)->setFocusPolicy(Qt::NoFocus);
    (*label)->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
  }
  horizontalLayout_3->addWidget(m_pLabelCurTime);
  Make(m_pProgressSlider, m_pProgressBarContainer, nullptr);
  // As high as its container, whose layout has no top or bottom margin, so the slider fills the
  // full 24 pixels.
  m_pProgressSlider->setMinimumSize(0, 24);
  m_pProgressSlider->setMaximumSize(kMax, 24);
  horizontalLayout_3->addWidget(m_pProgressSlider);
  horizontalLayout_3->addWidget(m_pLabelTotalTime);
  verticalLayout_2->addWidget(m_pProgressBarContainer);

  Make(m_pCtrlBtnsContainer, m_pCtrlBarContainer, "m_pCtrlBtnsContainer");
  FixHeight(m_pCtrlBtnsContainer, 50);
  if (!horizontalLayout_4) horizontalLayout_4 = new QHBoxLayout(m_pCtrlBtnsContainer);
  Margins(horizontalLayout_4, "horizontalLayout_4", 5, 15, 0, 15, 0);
  QWidget* row = m_pCtrlBtnsContainer;
  Button(m_pBtnPlaylist, row, "m_pBtnPlaylist", 35, 35, horizontalLayout_4);
  Button(m_pBtnOpenFiles, row, "m_pBtnOpenFiles", 35, 35, horizontalLayout_4);
  Button(m_pBtnTools, row, "m_pBtnTools", 35, 35, horizontalLayout_4);
  // This spacer and m_pCtrlSpacerRight share the free width equally, which centres the playback
  // buttons between the side groups, not in the row. The left group takes 3 * 35 + 2 * 5 = 115
  // pixels and the right one 35 + 70 + 35 + 2 * 5 = 150, so the middle group sits about 17 pixels
  // left of centre.
  if (!m_pCtrlSpacerLeft) m_pCtrlSpacerLeft = Spacer();
  horizontalLayout_4->addItem(m_pCtrlSpacerLeft);
  Button(m_pBtnReversePlay, row, "m_pBtnReversePlay", 35, 35, horizontalLayout_4);
  Button(m_pBtnSlow, row, "m_pBtnSlow", 35, 35, horizontalLayout_4);
  Button(m_pBtnLastFrame, row, "m_pBtnLastFrame", 35, 35, horizontalLayout_4);
  Button(m_pBtnPlayOrPause, row, "m_pBtnPlayOrPause", 35, 35, horizontalLayout_4);
  Button(m_pBtnStop, row, "m_pBtnStop", 35, 35, horizontalLayout_4);
  Button(m_pBtnNextFrame, row, "m_pBtnNextFrame", 35, 35, horizontalLayout_4);
  Button(m_pBtnFast, row, "m_pBtnFast", 35, 35, horizontalLayout_4);
  Button(m_pBtnSyncPlay, row, "m_pBtnSyncPlay", 35, 35, horizontalLayout_4);
  if (!m_pCtrlSpacerRight) m_pCtrlSpacerRight = Spacer();
  horizontalLayout_4->addItem(m_pCtrlSpacerRight);
  Button(m_pBtnMute, row, "m_pBtnMute", 35, 35, horizontalLayout_4);
  Make(m_pSliderSound, row, "m_pSliderSound");
  m_pSliderSound->setMinimumSize(70, 18);
  m_pSliderSound->setMaximumSize(70, 18);
  m_pSliderSound->setOrientation(Qt::Horizontal);
  m_pSliderSound->setRange(0, 100);
  // ConnectSignals can hook up the slider only once it exists, so on the first build this starting
  // value does not reach On_SliderSetVolume.
  m_pSliderSound->setValue(50);
  m_pSliderSound->setFocusPolicy(Qt::NoFocus);
  horizontalLayout_4->addWidget(m_pSliderSound);
  Button(m_pBtnLayout, row, "m_pBtnLayout", 35, 35, horizontalLayout_4);
  verticalLayout_2->addWidget(m_pCtrlBtnsContainer);
  verticalLayout_3->addWidget(m_pCtrlBarContainer);

  m_pHLayoutMainClient->addWidget(m_pMainWndContainer);
  // Comes after the title bar and so lands below it; a stretch of 0 is enough because the title
  // bar cannot grow.
  verticalLayout_4->addLayout(m_pHLayoutMainClient, 0);
  return true;
}
