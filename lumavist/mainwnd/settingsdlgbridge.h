// Calls into the settings dialog from code that also sees the settings
// store: the two headers name the hot-key slots alike, so one file may not
// include both.
#pragma once

class CPlayerSetDlg;

namespace lumavist {
bool RetranslatePlayerSetDlg(CPlayerSetDlg* dlg);
// UnInit, delete, and null the pointer.
void ReleasePlayerSetDlg(CPlayerSetDlg*& dlg);
}  // namespace lumavist
