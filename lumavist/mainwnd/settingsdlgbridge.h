// Calls into the settings dialog from code that also sees the settings
// store: the two headers name the hot-key slots alike, so one file may not
// include both.
#pragma once
#include <QString>
#include <functional>

class CPlayerSetDlg;
class QDialog;
class QObject;
class QWidget;

namespace lumavist {
bool RetranslatePlayerSetDlg(CPlayerSetDlg* dlg);
// UnInit, delete, and null the pointer.
void ReleasePlayerSetDlg(CPlayerSetDlg*& dlg);

// The settings dialog's record as seen from the main window; the hot keys
// in the slot order both headers keep.
struct PlayerSettingValues {
  static constexpr int kHotKeyCount = 19;
  int nTopMode = 0;
  int nPlayLocateMode = 1;
  bool bExitKeepPlaylistFiles = false;
  bool bKeepPlayProgress = false;
  bool bAutoAddSimilarFileName = false;
  QString strCapPicFolder;
  int nCapPicSaveType = 0;
  int nConCapPicMode = 0;
  int nConCapPicGap = 1;
  int nMaxConCapPicNum = 100;
  int nHotKeys[kHotKeyCount] = {};
};

// Made with `new` under parent, resized to its size and built; null when it
// cannot be made. Each Apply and OK calls onApply, within context's life.
CPlayerSetDlg* CreatePlayerSetDlg(QWidget* parent, QObject* context, std::function<void()> onApply);
QDialog* PlayerSetDlgWindow(CPlayerSetDlg* dlg);
// The dialog's own fourth flag is left at its default.
bool SetPlayerSettingValues(CPlayerSetDlg* dlg, const PlayerSettingValues& values);
bool GetPlayerSettingValues(CPlayerSetDlg* dlg, PlayerSettingValues* out);
}  // namespace lumavist
