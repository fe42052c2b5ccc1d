// What the window's tests reach in the new-task dialogs: the fields a user
// fills and the buttons a user presses.
#pragma once
#include <QComboBox>
#include <QLineEdit>

#include "DeskTopFileDlg.h"
#include "LocalFileDlg.h"
#include "StreamFileDlg.h"
#include "skinbutton.h"
#include "themedcontrols.h"

struct DialogFields {
  QLineEdit* name = nullptr;
  QLineEdit* source = nullptr;  // null for the desktop dialog
  QComboBox* protocol = nullptr;
  CSkinButton* publish = nullptr;
};

class CastdeskDialogTestAccess {
 public:
  static DialogFields Of(CLocalFileDlg* d) {
    return {d->m_pLiEdShubName, d->m_pLiEdFilePath, d->m_pComboBoxProtocolType, d->m_pBtnPublish};
  }
  static DialogFields Of(CStreamFileDlg* d) {
    return {d->m_pLiEdName, d->m_pLiEdSrcUrl, d->m_pLiEdProtocolType, d->m_pBtnPublish};
  }
  static DialogFields Of(CDeskTopFileDlg* d) {
    return {d->m_pLiEdTaskName, nullptr, d->m_pComboxProtocol, d->m_pBtnPublish};
  }
};
