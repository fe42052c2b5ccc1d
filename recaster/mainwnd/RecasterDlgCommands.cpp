// The task commands: the wiring of every control, page switching, adding,
// moving, editing, deleting and clearing tasks, the selection, the context
// menu and the enabling of the commands.
#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimeEdit>
#include <memory>
#include <new>
#include <vector>

#include "AddTaskDlg.h"
#include "ConvertHelpers.h"
#include "FileConvertTask.h"
#include "FileCvtTableWidget.h"
#include "LangText.h"
#include "RecasterDlg.h"
#include "StreamCvtTableWidget.h"
#include "messagebox.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace {

// The file table takes no more rows through the add commands.
constexpr int kMaxFileRows = 500;

}  // namespace

// Walks one table of links and gives up at the first sender that is null or the first signal or
// slot name that Qt does not find. Init then fails, so a misspelt name shows at start and not as a
// dead button.
bool RecasterDlg::ConnectSignals() {
  // The sender pointers are copied when the array below is built, so the widgets must exist before
  // this method runs.
  struct Link {
    QObject* sender;
    const char* signal;
    const char* slot;
  };
  // A tool button and its context menu twin share a slot. ActionAddItem and ActionClean lead to
  // the stream commands because BuildRightMenu offers them on the stream page only; the file page
  // shows MenuAdd and MenuClean instead. Both current-changed signals of a table reach the same
  // slot, so one change of selection can run it twice, and it has to bear repetition.
  const Link links[] = {
      {BtnExit, SIGNAL(clicked()), SLOT(OnExitDialog())},
      {BtnMini, SIGNAL(clicked()), SLOT(OnMiniDialog())},
      {ActionSystemSet, SIGNAL(triggered()), SLOT(OnActionOpenSystemSetClicked())},
      {ActionUserManual, SIGNAL(triggered()), SLOT(OnActionOpenManualClicked())},
      {ActionAbout, SIGNAL(triggered()), SLOT(OnActionOpenAboutClicked())},
      {BtnLocalFile, SIGNAL(clicked()), SLOT(OnBtnSelLocalFileClicked())},
      {BtnRealStream, SIGNAL(clicked()), SLOT(OnBtnSelRealStreamClicked())},
      {ActionSingleAdd, SIGNAL(triggered()), SLOT(OnActionAddSingleFileClicked())},
      {ActionFolderAdd, SIGNAL(triggered()), SLOT(OnActionAddFolderClicked())},
      {BtnAddStreamItem, SIGNAL(clicked()), SLOT(OnBtnAddStreamItemClicked())},
      {ActionAddItem, SIGNAL(triggered()), SLOT(OnBtnAddStreamItemClicked())},
      {BtnUpItem, SIGNAL(clicked()), SLOT(OnBtnUpItemClicked())},
      {ActionUpItem, SIGNAL(triggered()), SLOT(OnBtnUpItemClicked())},
      {BtnDownItem, SIGNAL(clicked()), SLOT(OnBtnDownItemClicked())},
      {ActionDownItem, SIGNAL(triggered()), SLOT(OnBtnDownItemClicked())},
      {BtnModifyPara, SIGNAL(clicked()), SLOT(OnBtnModifyParaClicked())},
      {ActionModifyItem, SIGNAL(triggered()), SLOT(OnBtnModifyParaClicked())},
      {BtnDeleteItem, SIGNAL(clicked()), SLOT(OnBtnDeleteItemClicked())},
      {ActionDeleteItem, SIGNAL(triggered()), SLOT(OnBtnDeleteItemClicked())},
      {ActionCleanAll, SIGNAL(triggered()), SLOT(OnActionCleanAllClicked())},
      {ActionCleanFinished, SIGNAL(triggered()), SLOT(OnActionCleanFinishClicked())},
      {BtnCleanStreamItem, SIGNAL(clicked()), SLOT(OnBtnCleanStreamItemClicked())},
      {ActionClean, SIGNAL(triggered()), SLOT(OnBtnCleanStreamItemClicked())},
      {BtnStart, SIGNAL(clicked()), SLOT(OnBtnStartClicked())},
      {BtnStop, SIGNAL(clicked()), SLOT(OnBtnStopClicked())},
      {BtnStartStream, SIGNAL(clicked()), SLOT(OnBtnStartStreamClicked())},
      {CheckConvertTime, SIGNAL(clicked()), SLOT(OnCheckConvertTimeClicked())},
      {ResourceView, SIGNAL(clicked()), SLOT(OnBtnResourceViewClicked())},
      {TargetView, SIGNAL(clicked()), SLOT(OnBtnTargetViewClicked())},
      {SliderPlayProgress, SIGNAL(valueChanged(int)), SLOT(OnSliderChangeValue(int))},
      {BtnPlay, SIGNAL(clicked()), SLOT(OnBtnPlayClicked())},
      {BtnStopPlay, SIGNAL(clicked()), SLOT(OnBtnStopPlayClicked())},
      {m_pFileTable, SIGNAL(currentItemChanged(QTableWidgetItem*, QTableWidgetItem*)),
       SLOT(OnTableFileItemClicked())},
      {m_pFileTable, SIGNAL(currentCellChanged(int, int, int, int)), SLOT(OnTableFileItemClicked())},
      {m_pFileTable, SIGNAL(SigFileCvtFinished()), SLOT(OnFileCvtTableFinished())},
      {m_pFileTable, SIGNAL(SigDeleteConvertingFile()), SLOT(OnDeleteConvertingFile())},
      {m_pStreamTable, SIGNAL(currentItemChanged(QTableWidgetItem*, QTableWidgetItem*)),
       SLOT(OnTableStreamItemClicked())},
      {m_pStreamTable, SIGNAL(currentCellChanged(int, int, int, int)), SLOT(OnTableStreamItemClicked())},
      {m_pStreamTable, SIGNAL(SigStreamCvtError()), SLOT(OnStreamCvtTableFinished())},
      {ActionSystemSet, SIGNAL(hovered()), SLOT(OnMenuSystemHovered())},
      {ActionUserManual, SIGNAL(hovered()), SLOT(OnMenuManualHovered())},
      {ActionAbout, SIGNAL(hovered()), SLOT(OnMenuAboutHovered())},
      {m_pFileTable, SIGNAL(SigShowFileTableRightMenu()), SLOT(OnShowFileTableRightMenu())},
      {m_pStreamTable, SIGNAL(SigShowStreamTableRightMenu()), SLOT(OnShowStreamTableRightMenu())},
      {ActionOpenOutputFolder, SIGNAL(triggered()), SLOT(OnActionOpenTargetFolder())},
  };
  // The slots may take fewer arguments than the signal delivers, which lets the table signals
  // reach slots without parameters.
  for (const Link& l : links)
    if (!l.sender || !connect(l.sender, l.signal, this, l.slot)) return false;
  return true;
}

// ---- pages

void RecasterDlg::OnBtnSelLocalFileClicked() {
  // A click on the page already shown must not clear its description or end its preview.
  if (m_nPageType != 1) return;
  // The live preview has to end before the switch. With the flag still set, OnTableFileItemClicked
  // below would call StopFilePreview for a preview that the stream page started.
  if (m_bPreviewPlaying) StopLivePreview();
  ClearMediaInfo();
  m_nPageType = 0;
  UpdatePageButtons();
  UpdatePageLayout();
  if (m_bAutoStop) DisarmAutoStop();
  // Fills the panel from the row that is current on this page. Without such a row it returns
  // early, so the panel stays cleared and the buttons still need the separate update that follows.
  OnTableFileItemClicked();
  UpdateButtonStates();
}

// The mirror of OnBtnSelLocalFileClicked with the same order: end the file preview, clear the
// panel, change the page, then load the current stream row.
void RecasterDlg::OnBtnSelRealStreamClicked() {
  if (m_nPageType != 0) return;
  if (m_bPreviewPlaying) StopFilePreview();
  ClearMediaInfo();
  m_nPageType = 1;
  UpdatePageButtons();
  UpdatePageLayout();
  OnTableStreamItemClicked();
  UpdateButtonStates();
}

void RecasterDlg::UpdatePageButtons() {
  if (!BtnLocalFile || !BtnRealStream) return;
  // The placeholder takes an object name, so the rule applies only while the button carries
  // exactly that name.
  const QString shown = QStringLiteral("#%1{border-image: url(:/Recaster/Resources/tab.png);color: rgb(255,255,255);}");
  const QString other = QStringLiteral("#%1{border-image: url(:/Recaster/Resources/tab_1.png);color: rgb(68,68,68);}");
  BtnLocalFile->setStyleSheet((m_nPageType == 0 ? shown : other).arg(QStringLiteral("BtnLocalFile")));
  BtnRealStream->setStyleSheet((m_nPageType == 1 ? shown : other).arg(QStringLiteral("BtnRealStream")));
  // Both pages use the same play button, so its picture has to change with the page.
  if (BtnPlay)
    BtnPlay->SetBitmap(m_nPageType == 0 ? QStringLiteral(":/Recaster/Resources/bendi/bendiwenjian_video_play.png")
                                        : QStringLiteral(":/Recaster/Resources/infor/video_play.png"),
                       false, false);
}

// Shows the controls of the current page, hides those of the other and rebuilds the two shared
// rows. It returns early while the rows or the stack are missing.
void RecasterDlg::UpdatePageLayout() {
  if (!LayoutTools || !LayoutPlayer || !StackTable) return;
  const bool file = m_nPageType == 0;
  // BtnModifyPara, BtnDeleteItem and BtnPlay appear in neither list because they serve both pages
  // and stay visible.
  for (QWidget* w : {static_cast<QWidget*>(BtnAddItem), static_cast<QWidget*>(BtnUpItem),
                     static_cast<QWidget*>(BtnDownItem), static_cast<QWidget*>(BtnClean),
                     static_cast<QWidget*>(SliderPlayProgress), static_cast<QWidget*>(BtnStopPlay),
                     static_cast<QWidget*>(LabelPlayTime), static_cast<QWidget*>(BtnStart),
                     static_cast<QWidget*>(BtnStop)})
    if (w) w->setVisible(file);
  for (QWidget* w : {static_cast<QWidget*>(BtnAddStreamItem), static_cast<QWidget*>(BtnCleanStreamItem),
                     static_cast<QWidget*>(CheckConvertTime), static_cast<QWidget*>(SpinConvertTime),
                     static_cast<QWidget*>(LabelConvertTime), static_cast<QWidget*>(BtnStartStream)})
    if (w) w->setVisible(!file);
  StackTable->setCurrentIndex(file ? 0 : 1);

  // The rows are emptied (the widgets stay) and refilled for the page.
  while (QLayoutItem* item = LayoutTools->takeAt(0))
    if (!item->layout()) delete item;
  // A nested layout is its own layout item, so the loop above took LayoutPages out without
  // deleting it, and it can be put back here. For widgets and spacers only the small item objects
  // were deleted.
  LayoutTools->addLayout(LayoutPages);
  LayoutTools->addStretch();
  const QList<QWidget*> tools =
      file ? QList<QWidget*>{BtnAddItem, BtnUpItem, BtnDownItem, BtnModifyPara, BtnDeleteItem, BtnClean}
           : QList<QWidget*>{BtnAddStreamItem, BtnModifyPara, BtnDeleteItem, BtnCleanStreamItem};
  // The gap goes in front of each tool but the first: six file tools get five gaps, 75 pixels, and
  // four stream tools get three, 45 pixels.
  for (int i = 0; i < tools.size(); ++i) {
    if (i > 0) LayoutTools->addSpacing(15);
    LayoutTools->addWidget(tools[i]);
  }

  while (QLayoutItem* item = LayoutPlayer->takeAt(0)) delete item;
  // This row holds no nested layout, so the loop above could delete the taken items without the
  // test used for the tool row.
  if (file) {
    LayoutPlayer->addSpacing(15);
    LayoutPlayer->addWidget(BtnPlay);
    LayoutPlayer->addSpacing(10);
    LayoutPlayer->addWidget(BtnStopPlay);
    LayoutPlayer->addStretch();
    LayoutPlayer->addWidget(LabelPlayTime);
  } else {
    // Live video has no position or length to show, so the play button stands alone, centred
    // between two stretches.
    LayoutPlayer->addStretch();
    LayoutPlayer->addWidget(BtnPlay);
    LayoutPlayer->addStretch();
  }
}

// ---- adding

void RecasterDlg::OnActionAddSingleFileClicked() {
  if (!m_pFileTable) return;
  // Rows must not be added by hand while the table is still loading others, so the command ends
  // with a message before a wizard opens.
  if (m_pFileTable->IsLoading()) {
    CustomMessageBox::MsgBox(this, FindLangText(QStringLiteral("FMT_Tip")),
                             FindLangText(QStringLiteral("FMT_ListBusyTip")), 0);
    return;
  }
  // The limit is tested before the wizard opens: with 499 rows it still opens, with 500 the user
  // gets the message instead.
  if (m_pFileTable->rowCount() >= kMaxFileRows) {
    CustomMessageBox::MsgBox(this, FindLangText(QStringLiteral("FMT_Tip")),
                             FindLangText(QStringLiteral("FMT_FileListOverflow")), 0);
    return;
  }
  AddSingleFileTask();
  UpdateButtonStates();
}

// Applies the same two tests as the single-file command, because both feed the same table.
void RecasterDlg::OnActionAddFolderClicked() {
  if (!m_pFileTable) return;
  if (m_pFileTable->IsLoading()) {
    CustomMessageBox::MsgBox(this, FindLangText(QStringLiteral("FMT_Tip")),
                             FindLangText(QStringLiteral("FMT_ListBusyTip")), 0);
    return;
  }
  if (m_pFileTable->rowCount() >= kMaxFileRows) {
    CustomMessageBox::MsgBox(this, FindLangText(QStringLiteral("FMT_Tip")),
                             FindLangText(QStringLiteral("FMT_FileListOverflow")), 0);
    return;
  }
  AddFolderTasks();
  UpdateButtonStates();
}

void RecasterDlg::OnBtnAddStreamItemClicked() {
  AddStreamTask();
  UpdateButtonStates();
}

// The wizard in one of its adding modes, given every task's target to copy
// from; null when it could not be built.
static std::unique_ptr<AddTaskDlg> OpenWizard(RecasterDlg* owner, int mode, FileCvtTableWidget* files,
                                              StreamCvtTableWidget* streams) {
  // The owner is the wizard's Qt parent, but the unique pointer deletes it first, which takes it
  // out of the owner's child list. A closed wizard therefore does not linger until the window
  // goes.
  std::unique_ptr<AddTaskDlg> wizard(new (std::nothrow) AddTaskDlg(mode, owner));
  // The null test must come before Init. A wizard whose Init fails is freed on return, so the
  // callers have a single case to check.
  if (!wizard || !wizard->Init()) return nullptr;
  QList<ITEM_INFO> fileItems;
  // Both lists are collected whatever the mode, so a file task can also take its target from a
  // stream task and the other way round. A missing table leaves its list empty.
  if (files) files->GetAllItemInfo(fileItems);
  QList<STREAM_ITEM_INFO> streamItems;
  if (streams) streams->GetAllItemInfo(streamItems);
  wizard->SetCopyItems(fileItems, streamItems);
  return wizard;
}

bool RecasterDlg::AddSingleFileTask() {
  std::unique_ptr<AddTaskDlg> wizard = OpenWizard(this, AddTaskDlg::kSingleFile, m_pFileTable, m_pStreamTable);
  if (!wizard) return false;
  // The flag is cleared before the wizard runs, so cancelling uses up the pending file too and the
  // next add starts without it.
  if (m_bPendingFile) {
    wizard->SetSourceFile(m_strPendingFile);
    m_bPendingFile = false;
  }
  // exec runs its own event loop, in which the widgets may be taken down, so the table pointer is
  // tested again after it returns.
  if (wizard->exec() != QDialog::Accepted || !m_pFileTable) return false;
  ITEM_INFO item{};
  wizard->GetItemInfo(&item);
  m_pFileTable->AddItem(item);
  // currentRow is -1 when nothing is selected, as after the first add to an empty table. Selecting
  // row 0 then fills the panel through the table's signal; an existing selection is left alone.
  if (m_pFileTable->currentRow() < 0) m_pFileTable->selectRow(0);
  return true;
}

// True means that the wizard was accepted, even if its list came back empty.
bool RecasterDlg::AddFolderTasks() {
  std::unique_ptr<AddTaskDlg> wizard = OpenWizard(this, AddTaskDlg::kFolder, m_pFileTable, m_pStreamTable);
  if (!wizard || wizard->exec() != QDialog::Accepted || !m_pFileTable) return false;
  std::vector<ITEM_INFO> items;
  wizard->GetItemList(&items);
  m_pFileTable->BatchAddItems(items);
  return true;
}

bool RecasterDlg::AddStreamTask() {
  std::unique_ptr<AddTaskDlg> wizard = OpenWizard(this, AddTaskDlg::kStream, m_pFileTable, m_pStreamTable);
  if (!wizard || wizard->exec() != QDialog::Accepted || !m_pStreamTable) return false;
  STREAM_ITEM_INFO item{};
  wizard->GetStreamItemInfo(&item);
  m_pStreamTable->AddItem(&item);
  if (m_pStreamTable->currentRow() < 0) m_pStreamTable->selectRow(0);
  return true;
}

// ---- editing

void RecasterDlg::ApplyModifiedPara(ITEM_INFO& item, const MEDIA_PARA& dst) const {
  // Changes only the record passed in; the caller has to write it back to the table. The path
  // keeps its stem and gets the extension of the new container. It goes through the local 8-bit
  // encoding both ways because the record stores it as plain characters. Without m_pFormatTask the
  // extension is empty and the path ends with the stem.
  item.stDstPara = dst;
  const QString ext = m_pFormatTask ? m_pFormatTask->GetContainerExt(dst.nContainerIndex) : QString();
  const QString path = StripExtension(QString::fromLocal8Bit(item.szDstPath)) + ext;
  CopyFieldText(item.szDstPath, path.toLocal8Bit().constData());
}

bool RecasterDlg::ModifyFileTask() {
  if (!m_pFileTable) return false;
  ITEM_INFO item{};
  // Works on a copy of the current row and fails if there is none, so a cancelled wizard leaves
  // the task as it was.
  if (!m_pFileTable->GetCurrentItemInfo(item)) return false;
  std::unique_ptr<AddTaskDlg> wizard = OpenWizard(this, AddTaskDlg::kModify, m_pFileTable, m_pStreamTable);
  if (!wizard) return false;
  wizard->SetModifyPara(item.stSrcPara, item.stDstPara);
  if (wizard->exec() != QDialog::Accepted || !m_pFileTable) return false;
  MEDIA_PARA dst{};
  wizard->GetModifyPara(&dst);
  ApplyModifiedPara(item, dst);
  m_pFileTable->SetCurrentItemInfo(item);
  // The current row does not change during an edit, so no selection signal refreshes this copy. It
  // must be set by hand, and before ShowMediaInfo, for the panel to have the new values.
  m_curFileItem = item;
  ShowMediaInfo();
  return true;
}

// Follows the steps of ModifyFileTask. The target path is rebuilt in place because
// ApplyModifiedPara takes an ITEM_INFO and the record here is a STREAM_ITEM_INFO.
bool RecasterDlg::ModifyStreamTask() {
  if (!m_pStreamTable) return false;
  STREAM_ITEM_INFO item{};
  if (!m_pStreamTable->GetCurrentItemInfo(&item)) return false;
  std::unique_ptr<AddTaskDlg> wizard = OpenWizard(this, AddTaskDlg::kModify, m_pFileTable, m_pStreamTable);
  if (!wizard) return false;
  wizard->SetModifyPara(item.stSrcPara, item.stDstPara);
  if (wizard->exec() != QDialog::Accepted || !m_pStreamTable) return false;
  MEDIA_PARA dst{};
  wizard->GetModifyPara(&dst);
  item.stDstPara = dst;
  const QString ext = m_pFormatTask ? m_pFormatTask->GetContainerExt(dst.nContainerIndex) : QString();
  const QString path = StripExtension(QString::fromLocal8Bit(item.szDstPath)) + ext;
  CopyFieldText(item.szDstPath, path.toLocal8Bit().constData());
  m_pStreamTable->SetCurrentItemInfo(item);
  m_curStreamItem = item;
  ShowMediaInfo();
  return true;
}

void RecasterDlg::OnBtnModifyParaClicked() {
  if (m_nPageType == 1)
    ModifyStreamTask();
  else
    ModifyFileTask();
}

// ---- moving, deleting, clearing

void RecasterDlg::OnBtnUpItemClicked() {
  // Moving exists for the file table only; UpdatePageLayout hides both buttons on the stream page.
  // The enabling is renewed because a task that reached the top or bottom can go no further.
  if (m_pFileTable) m_pFileTable->MoveUpItem();
  UpdateButtonStates();
}

void RecasterDlg::OnBtnDownItemClicked() {
  if (m_pFileTable) m_pFileTable->MoveDownItem();
  UpdateButtonStates();
}

void RecasterDlg::OnBtnDeleteItemClicked() {
  if (m_nPageType == 1)
    DeleteStreamTask();
  else
    DeleteFileTask();
}

void RecasterDlg::DeleteFileTask() {
  // The mode numbers belong to each table. For the file table, delete passes 2, clear all 1 and
  // clear finished 0; for the stream table, delete passes 1 and clear all 0. Copying a number from
  // one to the other would run a different command. On false nothing else is touched.
  if (!m_pFileTable || !m_pFileTable->CleanItems(2)) return;
  if (m_bPreviewPlaying) StopFilePreview();
  // While rows remain, the selection handler can reload the panel. In an empty table it returns
  // early, so the old description has to be cleared here.
  if (m_pFileTable->rowCount() == 0) ClearMediaInfo();
  UpdateButtonStates();
}

void RecasterDlg::DeleteStreamTask() {
  if (!m_pStreamTable || !m_pStreamTable->CleanItems(1)) return;
  if (m_bPreviewPlaying) StopLivePreview();
  if (m_pStreamTable->rowCount() == 0) ClearMediaInfo();
  UpdateButtonStates();
}

void RecasterDlg::OnActionCleanAllClicked() { CleanAllFileTasks(); }
void RecasterDlg::OnActionCleanFinishClicked() { CleanFinishedFileTasks(); }
void RecasterDlg::OnBtnCleanStreamItemClicked() { CleanAllStreamTasks(); }

// If the table returns false, the record, conversion and preview are all left alone. Otherwise
// nothing may go on referring to the removed tasks, so the panel, the record copy, the conversion
// and the preview are dealt with in turn.
void RecasterDlg::CleanAllFileTasks() {
  if (!m_pFileTable || !m_pFileTable->CleanItems(1)) return;
  ClearMediaInfo();
  // Without this, CurrentFileItem would still return a task that is no longer in the table.
  m_curFileItem = ITEM_INFO{};
  StopFileConvert();
  if (m_bPreviewPlaying) StopFilePreview();
  UpdateButtonStates();
}

// The stream counterpart of CleanAllFileTasks, with the same order after a successful clear.
void RecasterDlg::CleanAllStreamTasks() {
  if (!m_pStreamTable || !m_pStreamTable->CleanItems(0)) return;
  ClearMediaInfo();
  m_curStreamItem = STREAM_ITEM_INFO{};
  StopStreamConvert();
  if (m_bPreviewPlaying) StopLivePreview();
  UpdateButtonStates();
}

void RecasterDlg::CleanFinishedFileTasks() {
  if (!m_pFileTable || !m_pFileTable->CleanItems(0)) return;
  if (m_pFileTable->rowCount() == 0) ClearMediaInfo();
  UpdateButtonStates();
}

// ---- selection and the views

void RecasterDlg::OnTableFileItemClicked() {
  if (!m_pFileTable) return;
  const int row = m_pFileTable->currentRow();
  // currentRow is -1 without a selection, and item gives null for a cell that has not been set, as
  // in a row still being built. In both cases there is no complete record to copy.
  if (row < 0 || !m_pFileTable->item(row, 0)) return;
  m_curFileItem = m_pFileTable->RowRecord(row);
  ShowMediaInfo();
  // A playing preview belongs to the task selected before, so choosing another one ends it.
  if (m_bPreviewPlaying) StopFilePreview();
  UpdateButtonStates();
}

// Does for the stream table what OnTableFileItemClicked does for the file table, and ends the live
// preview instead.
void RecasterDlg::OnTableStreamItemClicked() {
  if (!m_pStreamTable) return;
  const int row = m_pStreamTable->currentRow();
  if (row < 0 || !m_pStreamTable->item(row, 0)) return;
  m_curStreamItem = m_pStreamTable->RowRecord(row);
  ShowMediaInfo();
  if (m_bPreviewPlaying) StopLivePreview();
  UpdateButtonStates();
}

void RecasterDlg::OnBtnResourceViewClicked() {
  // The choice of view is shared by both pages and survives a page switch, since neither page
  // handler resets it.
  m_nInfoView = 0;
  ShowMediaInfo();
}

void RecasterDlg::OnBtnTargetViewClicked() {
  m_nInfoView = 1;
  ShowMediaInfo();
}

// ---- context menu

void RecasterDlg::OnShowFileTableRightMenu() {
  // The menu is built again at each opening because its entries depend on the page.
  BuildRightMenu();
  if (MenuRight) MenuRight->popup(QCursor::pos());
}

// Can share the file table's handler because BuildRightMenu goes by m_nPageType and not by the
// sender.
void RecasterDlg::OnShowStreamTableRightMenu() { OnShowFileTableRightMenu(); }

void RecasterDlg::BuildRightMenu() {
  if (!MenuRight) return;
  // clear deletes the actions that the menu itself owns, here the separators. The command actions
  // belong to the dialog and the submenu entries to their own menus, so they survive and can be
  // added again.
  MenuRight->clear();
  QList<QAction*> entries;
  if (m_nPageType == 0) {
    if (MenuAdd) entries << MenuAdd->menuAction();
    entries << ActionModifyItem << ActionUpItem << ActionDownItem << ActionDeleteItem;
    if (MenuClean) entries << MenuClean->menuAction();
    entries << ActionOpenOutputFolder;
  } else {
    entries << ActionAddItem << ActionModifyItem << ActionDeleteItem << ActionClean << ActionOpenOutputFolder;
  }
  // Puts a separator between entries and none at the ends: seven file entries get six, five stream
  // entries get four. Null actions are skipped before the separator is added, so they leave no
  // double line.
  bool first = true;
  for (QAction* a : entries) {
    if (!a) continue;
    if (!first) MenuRight->addSeparator();
    MenuRight->addAction(a);
    first = false;
  }
}

void RecasterDlg::OnActionOpenTargetFolder() {
  if (m_nPageType == 0 && m_pFileTable) m_pFileTable->OpenOutputFolder();
  if (m_nPageType == 1 && m_pStreamTable) m_pStreamTable->OpenOutputFolder();
}

// ---- enabling

void RecasterDlg::UpdateButtonStates() {
  // Generic because QWidget and QAction both have setEnabled but no common base class that
  // declares it.
  auto enable = [](auto* w, bool on) {
    if (w) w->setEnabled(on);
  };
  if (m_nPageType == 1) {
    const bool any = m_pStreamTable && m_pStreamTable->rowCount() > 0;
    for (QWidget* w : {static_cast<QWidget*>(BtnModifyPara), static_cast<QWidget*>(BtnDeleteItem),
                       static_cast<QWidget*>(BtnCleanStreamItem)})
      enable(w, any);
    for (QAction* a : {ActionModifyItem, ActionDeleteItem, ActionClean, ActionOpenOutputFolder}) enable(a, any);
    // The rest concerns controls that the stream page does not show, so their state is left until
    // the file page is opened.
    return;
  }
  const int rows = m_pFileTable ? m_pFileTable->rowCount() : 0;
  const bool any = rows > 0;
  for (QWidget* w : {static_cast<QWidget*>(BtnUpItem), static_cast<QWidget*>(BtnDownItem),
                     static_cast<QWidget*>(BtnModifyPara), static_cast<QWidget*>(BtnDeleteItem),
                     static_cast<QWidget*>(BtnClean), static_cast<QWidget*>(MenuClean)})
    enable(w, any);
  for (QAction* a : {ActionUpItem, ActionDownItem, ActionModifyItem, ActionDeleteItem, ActionCleanAll,
                     ActionCleanFinished, ActionOpenOutputFolder})
    enable(a, any);
  const int row = m_pFileTable ? m_pFileTable->currentRow() : -1;
  // Must follow the general enabling above, which would switch the move commands on again.
  if (row == 0) {
    enable(BtnUpItem, false);
    enable(ActionUpItem, false);
  }
  // The last of 3 rows is row 2, and 2 + 1 equals 3, so moving down is off. A single row is first
  // and last at once and loses both moves. Without a selection row is -1, and 0 does not match 3
  // rows, so both moves stay on.
  if (rows == row + 1) {
    enable(BtnDownItem, false);
    enable(ActionDownItem, false);
  }
}
