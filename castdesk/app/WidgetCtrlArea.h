// The strip above the task table: the add button with its menu of the three
// task kinds, and the delete and clear buttons.
#pragma once
#include <QWidget>

#include "FileItemType.h"

class QAction;
class QHBoxLayout;
class QMenuEx;
class QPushButton;
class SkinMergeButton;

class WidgetCtrlArea : public QWidget {
  Q_OBJECT
  friend class CastdeskAppTestAccess;

 public:
  explicit WidgetCtrlArea(QWidget* parent = nullptr);
  ~WidgetCtrlArea() override;

  bool Init();
  void UnInit();

 signals:
  void SigAddTask(EFILEITEMTYPE eFileType);
  void SigDel();
  void SigClear();

 public slots:
  void OnAdd();
  void OnDel();
  void OnClear();
  void OnClickAddLocalFile();
  void OnClickAddStream();
  void OnClickAddDesktop();
  void OnCtrlDisable(bool bDis);

 private:
  bool InitCtrl();
  bool InitBkgs();
  bool InitLayout();
  bool InitConnect();

  SkinMergeButton* m_pSkinBtnAdd = nullptr;
  QPushButton* m_pSkinBtnDel = nullptr;
  QPushButton* m_pSkinBtnClear = nullptr;
  QMenuEx* m_pMenuAdd = nullptr;
  QHBoxLayout* m_pHLayout = nullptr;
  QAction* m_pActLocalFile = nullptr;
  QAction* m_pActStream = nullptr;
  QAction* m_pActDesktop = nullptr;
};
