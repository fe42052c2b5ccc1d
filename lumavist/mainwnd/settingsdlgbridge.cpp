/*
 * Creates, fills, reads and destroys the settings dialog for callers that know its class only by a
 * forward declaration. Values cross in a PlayerSettingValues, copied field by field to or from the
 * dialog's own PlayerSettingInfo. A new setting therefore needs a line in both the set and the get
 * function. A null dialog is accepted by each function that takes one.
 */
#include "settingsdlgbridge.h"

#include <new>

#include "playersetdlg.h"

namespace lumavist {

// The copy loops below run to HOTKEY_COUNT over arrays sized by kHotKeyCount, so a mismatch must
// stop the build.
static_assert(PlayerSettingValues::kHotKeyCount == HOTKEY_COUNT, "the settings dialog keeps 19 hot keys");

bool RetranslatePlayerSetDlg(CPlayerSetDlg* dlg) { return dlg && dlg->RetranslateTexts(); }

// Takes the pointer by reference so that the caller's own copy becomes null, which makes a second
// call do nothing.
void ReleasePlayerSetDlg(CPlayerSetDlg*& dlg) {
  if (!dlg) return;
  dlg->UnInit();
  delete dlg;
  dlg = nullptr;
}

CPlayerSetDlg* CreatePlayerSetDlg(QWidget* parent, QObject* context, std::function<void()> onApply) {
  CPlayerSetDlg* dlg = new (std::nothrow) CPlayerSetDlg(parent);
  if (!dlg) return nullptr;
  // An empty onApply is not connected, because calling an empty std::function throws. With context
  // as receiver, Qt drops the connection when context is destroyed.
  if (onApply) QObject::connect(dlg, &CPlayerSetDlg::ApplyPlayerSetting, context, std::move(onApply));
  dlg->resize(CPlayerSetDlg::kWidth, CPlayerSetDlg::kHeight);
  dlg->Init();
  return dlg;
}

// The conversion to the base class needs the full class definition, which callers with the forward
// declaration lack.
QDialog* PlayerSetDlgWindow(CPlayerSetDlg* dlg) { return dlg; }

bool SetPlayerSettingValues(CPlayerSetDlg* dlg, const PlayerSettingValues& v) {
  if (!dlg) return false;
  PlayerSettingInfo info;
  info.nTopMode = v.nTopMode;
  info.nPlayLocateMode = v.nPlayLocateMode;
  info.bExitKeepPlaylistFiles = v.bExitKeepPlaylistFiles;
  info.bKeepPlayProgress = v.bKeepPlayProgress;
  info.bAutoAddSimilarFileName = v.bAutoAddSimilarFileName;
  info.strCapPicFolder = v.strCapPicFolder;
  info.nCapPicSaveType = v.nCapPicSaveType;
  info.nConCapPicMode = v.nConCapPicMode;
  info.nConCapPicGap = v.nConCapPicGap;
  info.nMaxConCapPicNum = v.nMaxConCapPicNum;
  for (int i = 0; i < HOTKEY_COUNT; ++i) info.nHotKeys[i] = v.nHotKeys[i];
  return dlg->SetPlayerSetting(&info);
}

bool GetPlayerSettingValues(CPlayerSetDlg* dlg, PlayerSettingValues* out) {
  PlayerSettingInfo info;
  // The dialog fills a local record first, so *out stays untouched when this returns false.
  if (!dlg || !out || !dlg->GetPlayerSetting(&info)) return false;
  out->nTopMode = info.nTopMode;
  out->nPlayLocateMode = info.nPlayLocateMode;
  out->bExitKeepPlaylistFiles = info.bExitKeepPlaylistFiles;
  out->bKeepPlayProgress = info.bKeepPlayProgress;
  out->bAutoAddSimilarFileName = info.bAutoAddSimilarFileName;
  out->strCapPicFolder = info.strCapPicFolder;
  out->nCapPicSaveType = info.nCapPicSaveType;
  out->nConCapPicMode = info.nConCapPicMode;
  out->nConCapPicGap = info.nConCapPicGap;
  out->nMaxConCapPicNum = info.nMaxConCapPicNum;
  for (int i = 0; i < HOTKEY_COUNT; ++i) out->nHotKeys[i] = info.nHotKeys[i];
  return true;
}

}  // namespace lumavist
