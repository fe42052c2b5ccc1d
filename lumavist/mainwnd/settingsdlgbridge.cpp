#include "settingsdlgbridge.h"

#include "playersetdlg.h"

namespace lumavist {

bool RetranslatePlayerSetDlg(CPlayerSetDlg* dlg) { return dlg && dlg->RetranslateTexts(); }

void ReleasePlayerSetDlg(CPlayerSetDlg*& dlg) {
  if (!dlg) return;
  dlg->UnInit();
  delete dlg;
  dlg = nullptr;
}

}  // namespace lumavist
