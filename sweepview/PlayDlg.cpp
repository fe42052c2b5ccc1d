/*
 * Rearranges one fixed set of cells in a single grid: a mode change hides and removes them all,
 * then places those the mode needs. Enlarging a view uses the same grid but leaves m_nDisplayMode
 * alone, so the next double-click can rebuild the earlier layout from it. User requests leave as
 * signals; the widget asks for full screen with SignalSetFullScreen, and the switch happens when
 * SwitchFullScreen is called.
 */
#include "PlayDlg.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <new>

#include "SubWnd.h"
#include "ViewLabel.h"

CPlayDlg::CPlayDlg(QWidget* parent) : QWidget(parent) {
  m_pGrid = new (std::nothrow) QGridLayout(this);
  if (!m_pGrid) return;
  m_pGrid->setContentsMargins(0, 0, 0, 0);
  m_pGrid->setSpacing(0);
  setFocusPolicy(Qt::StrongFocus);
  for (int i = 0; i < VIEWS; ++i) {
    m_pSubWnd[i] = new (std::nothrow) CSubWnd(i, this);
    // Stopping here leaves this and the later entries null, which the other methods check for;
    // ClearGrid then reports false, so no mode can be laid out.
    if (!m_pSubWnd[i]) return;
    m_pSubWnd[i]->hide();
    connect(m_pSubWnd[i], &CSubWnd::SignalSetEnlargedView, this, &CPlayDlg::SlotSetEnlargedView);
  }
}

CPlayDlg::~CPlayDlg() {
  // The cells are also Qt children of this widget. Deleting a child takes it off its parent's
  // list, so the base destructor does not delete it again.
  for (CSubWnd*& w : m_pSubWnd) {
    delete w;
    w = nullptr;
  }
  delete m_pGrid;
  m_pGrid = nullptr;
}

// removeWidget takes a cell out of the layout without hiding it, hence the separate hide. The loop
// ends at the first missing cell, with the earlier ones already removed.
bool CPlayDlg::ClearGrid() {
  for (CSubWnd* w : m_pSubWnd) {
    if (!w) return false;
    w->hide();
    m_pGrid->removeWidget(w);
  }
  return true;
}

void CPlayDlg::Place(int view, int row, int column, int rowSpan, int columnSpan) {
  m_pGrid->addWidget(m_pSubWnd[view], row, column, rowSpan, columnSpan);
  m_pSubWnd[view]->show();
}

bool CPlayDlg::SetDisplayMode(int mode) {
  if (!m_pGrid) return false;
  for (CSubWnd* w : m_pSubWnd)
    if (w) w->SetSelected(false);
  if (!ClearGrid()) return false;
  // The eight PTZ views run clockwise from the top-left corner around the
  // centre view; the smaller modes take theirs from that ring.
  switch (mode) {
    case 0:
      m_pSubWnd[11]->Label()->repaint();
      Place(11, 0, 0);
      break;
    case 1: Place(10, 0, 0); break;
    case 2: Place(9, 0, 0); break;
    case 3:
      Place(0, 0, 0);
      Place(9, 1, 0);
      break;
    case 4:
    case 9: {
      // Both modes show the lower left quarter of the ring with a different centre: mode 4 puts
      // cell 9 at the top right, mode 9 puts cell 8 there.
      const int centre = mode == 4 ? 9 : 8;
      Place(7, 0, 0);
      Place(centre, 0, 1);
      Place(6, 1, 0);
      Place(5, 1, 1);
      break;
    }
    case 5:
      Place(0, 0, 0);
      Place(1, 0, 1);
      Place(2, 0, 2);
      Place(4, 1, 0);
      Place(5, 1, 1);
      Place(6, 1, 2);
      // Cell 9 fills the whole third row, under two rows of three PTZ views.
      Place(9, 2, 0, 1, 3);
      break;
    case 6:
    case 10: {
      const int centre = mode == 6 ? 9 : 8;
      Place(0, 0, 0);
      Place(1, 0, 1);
      Place(2, 0, 2);
      Place(7, 1, 0);
      Place(centre, 1, 1);
      Place(3, 1, 2);
      Place(6, 2, 0);
      Place(5, 2, 1);
      Place(4, 2, 2);
      break;
    }
    case 7:
      Place(0, 0, 0);
      Place(2, 0, 1);
      break;
    case 8:
      Place(0, 0, 0);
      Place(2, 0, 1);
      Place(6, 1, 0);
      Place(4, 1, 1);
      break;
    default:
      break;
  }
  m_nDisplayMode = mode;
  return true;
}

// The number is stored even when it is out of range; such a number just clears the outlines.
bool CPlayDlg::SetSelectedWnd(int nSeq) {
  m_nSelectedWnd = nSeq;
  for (CSubWnd* w : m_pSubWnd)
    if (w) w->SetSelected(false);
  if (nSeq < 0 || nSeq >= VIEWS || !m_pSubWnd[nSeq]) return true;
  // A view that fills the area alone gets no outline, as there is nothing to tell it apart from.
  const bool alone = (nSeq == 11 && m_nDisplayMode == 0) || (nSeq == 10 && m_nDisplayMode == 1) ||
                     (nSeq == 9 && m_nDisplayMode == 2);
  if (!alone) m_pSubWnd[nSeq]->SetSelected(true);
  return true;
}

// A double-click on cells 0 to 7 toggles between enlarged and the mode's layout. Cells 8 to 11 are
// not enlarged; they ask for full screen, and only when shown alone in modes 0 to 2.
bool CPlayDlg::SlotSetEnlargedView(int nSeq) {
  if (nSeq < 0 || nSeq >= VIEWS) return true;
  if (nSeq >= 8) {
    if ((nSeq == 11 && m_nDisplayMode == 0) || (nSeq == 10 && m_nDisplayMode == 1) ||
        (nSeq == 9 && m_nDisplayMode == 2))
      emit SignalSetFullScreen();
    return true;
  }
  if (!m_pSubWnd[nSeq]) return false;
  if (!m_pSubWnd[nSeq]->IsEnlarged()) {
    m_nSelectedWnd = nSeq;
    if (!ClearGrid()) return false;
    Place(nSeq, 0, 0);
    m_pSubWnd[nSeq]->SetEnlarged(true);
    return true;
  }
  SetDisplayMode(m_nDisplayMode);
  m_pSubWnd[nSeq]->SetEnlarged(false);
  // SetDisplayMode has cleared all the outlines, so the selection has to be applied again after
  // it.
  SetSelectedWnd(m_nSelectedWnd);
  return true;
}

bool CPlayDlg::SwitchFullScreen() {
  if (m_bFullScreen) {
    m_bFullScreen = false;
    // Qt hides a widget when its window flags change, so a show call must follow in both branches.
    setWindowFlags(Qt::SubWindow);
    showNormal();
  } else {
    m_bFullScreen = true;
    setWindowFlags(Qt::Window);
    showFullScreen();
  }
  return true;
}

bool CPlayDlg::RefreshWnds() {
  for (CSubWnd* w : m_pSubWnd)
    if (w) w->EnableViewUpdates();
  update();
  return true;
}

// count is in cells, not bytes: four bytes belong to each cell, so cell 11 reads bytes 44 to 47.
bool CPlayDlg::SetOutlineColors(const unsigned char* colours, int count) {
  if (!colours || count < VIEWS) return false;
  for (int i = 0; i < VIEWS; ++i)
    if (m_pSubWnd[i]) m_pSubWnd[i]->SetOutlineColor(colours + 4 * i);
  return true;
}

bool CPlayDlg::SetHotkey(const int* keys, int count) {
  if (count > HOTKEYS) return false;
  for (int i = 0; i < count && keys; ++i) m_nHotkeys[i] = keys[i];
  return true;
}

void CPlayDlg::keyPressEvent(QKeyEvent* event) {
  if (m_bFullScreen) {
    // Qt's modifier bits lie above the key codes, so the sum is unique per combination: Ctrl+P is
    // 0x04000000 + 0x50 = 0x04000050.
    const int code = event->key() + static_cast<int>(event->modifiers());
    // An unset entry (0) matches no key.
    auto is = [&](int index) { return m_nHotkeys[index] != 0 && m_nHotkeys[index] == code; };
    if (is(3)) emit ZQ_SignalPlayPause();
    if (is(4)) emit ZQ_SignalPlayStop();
    if (is(5)) emit ZQ_SignalPlayStep();
    if (is(6)) emit ZQ_SignalStepback();
    if (is(7)) emit ZQ_SignalPlayFast();
    if (is(8)) emit ZQ_SignalPlaySlow();
    if (is(14)) emit ZQ_SignalCapture();
    if (is(15)) emit ZQ_SignalFullScreen();
    if (is(10)) emit ZQ_SignalVoiceUp();
    if (is(11)) emit ZQ_SignalVoiceDown();
    if (is(16)) emit ZQ_SignalExit();
    if (event->key() == Qt::Key_Escape) emit SignalSetFullScreen();
  }
  QWidget::keyPressEvent(event);
}
