// Hot keys, and files dragged onto the display area: added to the play list
// and opened in play windows, with the hint panel that offers a larger grid.
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "autoexpandwnd.h"
#include "customslider.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "lumavistdlg.h"
#include "messagebox.h"
#include "openinfo.h"
#include "playhelper.h"
#include "playlist.h"

// Steps by 10 up to 200, but stops at 100 on the way: 95 gives 100 instead of 105, while 100 gives
// 110 and 195 gives 200.
int CLumavistDlg::VolumeStepUp(int volume) {
  if (volume > 90 && volume < 100) return 100;
  return qMin(volume + 10, 200);
}

// Mirrors the upward step: 105 gives 100 instead of 95, 100 gives 90, and 5 gives 0.
int CLumavistDlg::VolumeStepDown(int volume) {
  if (volume > 100 && volume < 110) return 100;
  return qMax(volume - 10, 0);
}

bool CLumavistDlg::On_KeyPressEvent(QKeyEvent* event) {
  if (!event) return false;
  // Escape is taken before the table is searched, so in full screen it leaves that mode even if a
  // hot key is assigned to it.
  if (event->key() == Qt::Key_Escape && m_bFullScreen) return On_FullScreen();
  // Key and modifiers add up to the same integer form that QKeySequence uses: Ctrl+O is 0x04000000
  // + 0x4F = 0x0400004F. Other modifier bits, such as the keypad's, are masked off so that they do
  // not spoil the comparison.
  const int mods = int(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
  const int code = event->key() + mods;
  if (event->key() == 0 || event->key() == Qt::Key_unknown) return false;
  const int* keys = m_stConfig.nHotKeys;
  // A slot holding 0 has no key and matches nothing. The slots are tested in the order below, so a
  // key assigned twice runs the first command only.
  auto is = [&](int slot) { return keys[slot] != 0 && keys[slot] == code; };

  if (is(HOTKEY_OPENFILES)) return On_OpenFiles();
  if (is(HOTKEY_OPENFOLDER)) return On_OpenFolder();
  if (is(HOTKEY_OPENURL)) return On_OpenURL();
  if (is(HOTKEY_PLAYORPAUSE)) return On_PlayOrPause();
  if (is(HOTKEY_STOP)) return On_Stop();
  if (is(HOTKEY_FRAMEFORWARD)) return On_FrameForward();
  if (is(HOTKEY_FRAMEBACKWARD)) return On_FrameBackward();
  if (is(HOTKEY_FAST)) return On_Fast();
  if (is(HOTKEY_SLOW)) return On_Slow();
  if (is(HOTKEY_RESTORESPEED)) return On_RestoreCommonSpeed();
  if (is(HOTKEY_VOLUMEUP) || is(HOTKEY_VOLUMEDOWN)) {
    const int value = is(HOTKEY_VOLUMEUP) ? VolumeStepUp(m_nVolume) : VolumeStepDown(m_nVolume);
    if (!SetVolume(value)) return false;
    // The slider is given at most 100, so volumes from 110 to 200 leave it at 100. It is not
    // touched when SetVolume fails.
    if (m_pSliderSound) m_pSliderSound->setValue(qMin(value, 100));
    return true;
  }
  if (is(HOTKEY_FISHEYEEXPANSION)) {
    // A network stream in the selected window is not handed over.
    if (!m_pDlgShow) return false;
    const int sel = m_pDlgShow->GetSelWndIndex();
    if (IsActiveState(m_pDlgShow->GetWndPlayState(sel)) && m_pDlgShow->GetWndOpenType(sel) == 2) return false;
    return On_OpenFEC();
  }
  if (is(HOTKEY_GOTOBEGIN)) return On_GoToBegin();
  if (is(HOTKEY_GOTOEND)) return On_GoToEnd();
  if (is(HOTKEY_CAPPIC)) return On_CapPic();
  if (is(HOTKEY_FULLSCREEN)) return m_pDlgShow && m_pDlgShow->isVisible() && On_FullScreen();
  if (is(HOTKEY_REPEATAB)) return On_ABRepeat();
  if (is(HOTKEY_EXIT)) return On_Exit();
  return false;
}

// ---------------------------------------------------------------- drag and drop

int CLumavistDlg::CountDragItems(const QMimeData* data) {
  if (!data || !data->hasUrls()) return 0;
  int count = 0;
  for (const QUrl& url : data->urls()) {
    const QString local = url.toLocalFile();
    // Folders are not counted as files, so two files and a folder unknown to the play list give 2.
    // Whatever is not a file still counts if the play list already holds its address.
    if (!local.isEmpty() && QFileInfo(local).isFile())
      ++count;
    else if (m_pPlaylist && m_pPlaylist->FindItemIndex(url.toString()) >= 0)
      ++count;
  }
  return count;
}

void CLumavistDlg::dragEnterEvent(QDragEnterEvent* event) {
  // Returning without accepting refuses the drag, and Qt then sends this window no move or drop
  // events for it.
  if (IsSyncPlay()) return;
  if (m_pPlaylist && m_pPlaylist->isVisible() &&
      m_pPlaylist->rect().contains(m_pPlaylist->mapFromGlobal(mapToGlobal(event->pos()))))
    return;
  if (!event->mimeData() || !event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty()) return;
  const int count = CountDragItems(event->mimeData());
  // The panel is offered only if the items outnumber the windows and the grid is below 16: five
  // files over four windows bring it up, three do not.
  if (m_pDlgShow && m_pDlgShow->isVisible() && m_pDlgShow->GetPlayWndNum() < count &&
      m_pDlgShow->GetPlayWndNum() != 16)
    emit Sig_ShowAutoExpandWnd(count, false);
  event->acceptProposedAction();
}

void CLumavistDlg::dragMoveEvent(QDragMoveEvent* event) {
  const int count = CountDragItems(event->mimeData());
  if (m_pAutoExpandWnd && m_pAutoExpandWnd->isVisible()) {
    const QPoint global = mapToGlobal(event->pos());
    // The same signal renews an open panel; its second argument tells whether the pointer is over
    // it.
    emit Sig_ShowAutoExpandWnd(count, m_pAutoExpandWnd->frameGeometry().contains(global));
  }
  event->acceptProposedAction();
}

void CLumavistDlg::dragLeaveEvent(QDragLeaveEvent* event) {
  if (m_pAutoExpandWnd) m_pAutoExpandWnd->hide();
  QDialog::dragLeaveEvent(event);
}

bool CLumavistDlg::On_ShowAutoExpandWnd(int count, bool over) {
  if (!m_pDlgShow) return false;
  if (!m_pAutoExpandWnd) {
    auto* wnd = new AutoExpandWnd(this);
    // A panel that fails to initialise is deleted before the member is set, so the next call
    // starts afresh.
    if (!wnd->Init()) {
      delete wnd;
      return false;
    }
    m_pAutoExpandWnd = wnd;
  }
  const QRect area(m_pDlgShow->mapToGlobal(QPoint(0, 0)), m_pDlgShow->size());
  const int x = area.left() + (area.width() - m_pAutoExpandWnd->width()) / 2;
  // QRect's bottom() is the last row inside, hence the + 1; the - 2 leaves a gap of two rows. An
  // area 600 high from y 0 with a panel of 100 gives 599 + 1 - 2 - 100 = 498.
  const int y = area.bottom() + 1 - 2 - m_pAutoExpandWnd->height();
  m_pAutoExpandWnd->move(x, y);
  m_pAutoExpandWnd->show();
  const int type = count >= 10 ? 16 : count >= 5 ? 9 : 4;
  m_pAutoExpandWnd->SetExpandType(type, over);
  return true;
}

void CLumavistDlg::dropEvent(QDropEvent* event) {
  if (!m_pPlaylist || !m_pDlgShow || !event->mimeData() || !event->mimeData()->hasUrls()) return;
  struct Entry {
    OpenInfo info;
    bool isNew = false;
  };
  // All entries are gathered before anything is changed, because their number decides the grid
  // size and how they are opened.
  QList<Entry> drops;
  for (const QUrl& url : event->mimeData()->urls()) {
    Entry e;
    const QString local = url.toLocalFile();
    if (local.isEmpty()) {
      // A network address: taken as a stream entry of its own when new.
      const QString text = url.toString();
      const int row = m_pPlaylist->FindItemIndex(text);
      if (row >= 0) {
        m_pPlaylist->GetItemOpenInfo(row, &e.info);
      } else {
        e.info.nMediaType = 2;
        e.isNew = true;
      }
      e.info.strPath = text;
    } else {
      const QFileInfo fi(local);
      const bool known = CPlayHelper::CheckFile(local);
      // A folder or symbolic link is skipped unless CheckFile accepts it; other files that it
      // rejects still go in, with media type 0.
      if (!known && (fi.isDir() || fi.isSymLink())) continue;
      const int row = m_pPlaylist->FindItemIndex(local);
      if (row >= 0) {
        m_pPlaylist->GetItemOpenInfo(row, &e.info);
        e.info.strPath = local;
      } else {
        e.info.nMediaType = known ? 1 : 0;
        e.info.strPath = local;
        e.isNew = true;
      }
    }
    drops << e;
  }

  const QPoint global = mapToGlobal(event->pos());
  const int shown = m_pDlgShow->GetPlayWndNum();
  // The grid grows only when the drop lands on the panel itself. Three entries over one window
  // then give 4, and twelve give 16.
  if (m_pAutoExpandWnd && m_pAutoExpandWnd->isVisible() && drops.size() > shown && shown != 16 &&
      m_pAutoExpandWnd->frameGeometry().contains(global)) {
    const int n = drops.size();
    const int target = n >= 10 ? 16 : n >= 5 ? 9 : n >= 2 ? 4 : shown;
    if (target != shown) m_pDlgShow->SetPlayWndNum(target);
  }

  QList<OpenInfo> opens;
  for (Entry& e : drops) {
    // Only new entries are held to the limit. The first one that meets a full list ends the loop,
    // but those taken before it are still opened.
    if (m_pPlaylist->count() >= CPlaylist::kMaxItems && e.isNew) {
      MessageBox("IDS_MainWnd_PlaylistIsMax", "Playlist is Maximum, can not add!");
      break;
    }
    if (e.info.nMediaType == 2)
      m_pPlaylist->AddNetStream(&e.info);
    else
      m_pPlaylist->AddFile(&e.info);
    // Copied after the add call, so the copy includes any change the call makes to the entry.
    opens << e.info;
  }

  if (opens.size() == 1) {
    // A single entry opens in the window under the pointer, or in the selected one if it was
    // dropped outside the display area.
    if (QRect(m_pDlgShow->mapToGlobal(QPoint(0, 0)), m_pDlgShow->size()).contains(global))
      m_pDlgShow->SelectWndAtPos(global);
    OpenFileInWnd(m_pDlgShow->GetSelWndIndex(), &opens[0]);
  } else if (opens.size() > 1) {
    // Read again because the grid may have grown above. Windows are filled from index 0, and
    // entries beyond their number stay in the play list unopened: six entries over four windows
    // open four.
    const int count = m_pDlgShow->GetPlayWndNum();
    for (int j = 0; j < count && j < opens.size(); ++j) {
      m_pDlgShow->On_ChangeSelWnd(j);
      OpenFileInWnd(j, &opens[j]);
    }
  }
  if (m_pAutoExpandWnd) m_pAutoExpandWnd->hide();
  event->acceptProposedAction();
}
