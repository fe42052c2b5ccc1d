// Stitcher's window: the file table, its rows and Cliplib's merge list, and
// the output path.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <QUrl>
#include <cstring>
#include <new>
#include <set>

#include "cliplibctrl.h"
#include "messagebox.h"
#include "playhelper.h"
#include "VcxApi.h"
#include "qmergelineeditex.h"
#include "skinbutton.h"
#include "stitcherdlg.h"
#include "stitcherinfo.h"

namespace {

// The size given to the path conversion; it counts the terminating zero, hence 511 bytes of path.
constexpr int kPathBytes = 512;

// Returns a copy of the record. A change to it reaches the table only when it is written back with
// setData, as RebuildMergeList does.
STITCHER_INFO RecordOf(QTableWidgetItem* item) { return item->data(Qt::UserRole).value<STITCHER_INFO>(); }

// The cell of column 0: the status picture centred in a plain widget.
QWidget* StatusCell(QWidget* owner, QLabel* label) {
  // On a null result the label still belongs to the caller. Otherwise addWidget makes it a child
  // of the cell, taking it out of any cell it was in before; CarryRow relies on that.
  QWidget* cell = new (std::nothrow) QWidget(owner);
  if (!cell) return nullptr;
  QHBoxLayout* layout = new (std::nothrow) QHBoxLayout(cell);
  if (!layout) return cell;
  layout->addStretch();
  layout->addWidget(label);
  layout->addStretch();
  layout->setContentsMargins(5, 5, 5, 5);
  return cell;
}

}  // namespace

void CStitcherDlg::ShowRowState(QLabel* label, RowState state) {
  if (!label) return;
  // Indexed by RowState, so the entries must stay in the enum's order: waiting, error, working,
  // finish.
  static const struct {
    const char* picture;
    const char* key;
    const char* fallback;
  } looks[4] = {
      {":/Resources/combine_waiting.png", "IDS_StitcherDlg_Enable", "Enable"},
      {":/Resources/combine_error.png", "IDS_StitcherDlg_Disable", "Disable"},
      {":/Resources/combine_working.png", "IDS_StitcherDlg_Working", "Waitting"},
      {":/Resources/combine_complete.png", "IDS_StitcherDlg_Finish", "SuccessFul"},
  };
  label->setPixmap(QPixmap(QString::fromLatin1(looks[state].picture)));
  label->setToolTip(Text(looks[state].key, looks[state].fallback));
}

QString CStitcherDlg::RefusalText(int32_t result) {
  // The cast compares the result by its bits, so a code with the top bit set, negative as int32_t,
  // can still match its constant.
  switch (static_cast<uint32_t>(result)) {
    case CLIPLIB_ERR_VIDEO_CODEC:
      return Text("IDS_StitcherDlg_DiffVideoCodec",
                  "Its video codec differs from the first file's, so it cannot be merged with it.");
    case CLIPLIB_ERR_PICTURE_SIZE:
      return Text("IDS_StitcherDlg_DiffPictureSize",
                  "Its picture size differs from the first file's, so it cannot be merged with it.");
    case CLIPLIB_ERR_AUDIO_CODEC:
      return Text("IDS_StitcherDlg_DiffAudioCodec",
                  "Its sound differs from the first file's, so it cannot be merged with it.");
    default:
      // An empty text makes RebuildMergeList keep the general error tool tip and leave the file
      // out of the refusal message.
      return QString();
  }
}

void CStitcherDlg::OnBtnAddFileClicked() {
  if (m_strOpenDir.isEmpty()) m_strOpenDir = QDir::currentPath();
  const QStringList paths = QFileDialog::getOpenFileNames(this, Text("IDS_Global_OpenFile", "Open File"),
                                                          m_strOpenDir, tr("Media File (*.mp4 *.*)"));
  // A cancelled dialog gives an empty list and changes nothing. After a choice, the next dialog
  // opens in the first file's folder.
  if (paths.isEmpty()) return;
  AddFiles(paths);
  m_strOpenDir = CPlayHelper::GetFolderFromPath(paths.first());
}

void CStitcherDlg::OnBtnImportListClicked() {}

// Each new path is measured and gets a row that carries its record; the merge list is then rebuilt
// once for the whole table, not file by file.
void CStitcherDlg::AddFiles(QStringList paths) {
  if (!m_pTableFiles) return;
  for (CSkinButton* b : {m_pBtnDelete, m_pBtnDown, m_pBtnUp, m_pBtnStart})
    if (b) b->setEnabled(true);
  int port = -1;
  if (Vcx_GetPort(&port) != 1) {
    Message("IDS_PlayWnd_GetPortFail", "Get port fail!");
    return;
  }
  int row = m_pTableFiles->rowCount();
  for (const QString& path : paths) {
    // The comparison is on the exact path text, so two spellings of one file count as two.
    // RemoveRow takes the path out again, so a deleted file can be added anew.
    if (m_listFilePath.contains(path)) continue;
    m_listFilePath.append(path);
    STITCHER_INFO info;
    // Fields not set below, such as nRow, start at zero until RebuildMergeList fills them in.
    std::memset(&info, 0, sizeof info);
    // A path without an 8-bit form of at most 511 bytes gets no row.
    if (!CPlayHelper::UnicodeToAscii(const_cast<unsigned short*>(path.utf16()), info.szFilePath, kPathBytes))
      continue;
    QLabel* label = new (std::nothrow) QLabel;
    QWidget* cell = label ? StatusCell(this, label) : nullptr;
    if (!cell) {
      delete label;
      continue;
    }
    // A file that does not open still gets a row, with the error picture and length 0. bValid
    // keeps it out of the merge list later.
    info.bValid = Vcx_OpenFile(port, info.szFilePath) != 0 ? 1 : 0;
    if (info.bValid) {
      ShowRowState(label, ROW_WAITING);
      // -1: the engine cannot tell the length (a recording without video).
      const int seconds = Vcx_GetFileTime(port);
      info.dwFileTime = seconds > 0 ? static_cast<uint32_t>(seconds) : 0;
    } else {
      ShowRowState(label, ROW_ERROR);
    }
    // The record keeps the low 32 bits, as the checks count them; the table
    // shows the real size.
    const qint64 size = QFile(QString::fromUtf8(info.szFilePath)).size();
    // A file of 5 GB, 5368709120 bytes, is recorded as 1073741824, while its row shows 5.00 GB.
    info.dwFileSize = static_cast<uint32_t>(size);
    info.pStatusLabel = label;

    m_pTableFiles->insertRow(row);
    m_pTableFiles->setCellWidget(row, 0, cell);
    QTableWidgetItem* name = NewItem(CPlayHelper::GetFileNameFormPath(path));
    // The record hangs on the name item in column 1, where RebuildMergeList, RemoveRow and
    // CarryRow look for it. Column 0 holds a cell widget and no item.
    name->setData(Qt::UserRole, QVariant::fromValue(info));
    m_pTableFiles->setItem(row, 1, name);
    m_pTableFiles->setItem(row, 2, NewItem(QString::number(info.dwFileTime) + tr("s")));
    m_pTableFiles->setItem(row, 3, NewItem(FormatFileSize(static_cast<quint64>(size > 0 ? size : 0))));
    // Counted up only after a row was inserted, so skipped paths leave no gap.
    ++row;
  }
  Vcx_CloseFile(port);
  Vcx_FreePort(port);
  RebuildMergeList();
  // Files that open but cannot join the others are told at once, with why.
  if (!m_listRefusals.isEmpty())
    CustomMessageBox::MsgBox(this, Text("IDS_Global_Information", "Information"), m_listRefusals.join("\n"), 2);
}

// Two decimals from 1024 bytes up: 1023 gives "1023 B", 1536 gives "1.50 KB" and 1048576 gives
// "1.00 MB". Just below a limit the rounding shows, as 1048575 gives "1024.00 KB".
QString CStitcherDlg::FormatFileSize(quint64 bytes) {
  if (bytes >= 1073741824ull) return QString::asprintf("%.2f GB", bytes / 1073741824.0);
  if (bytes >= 1048576ull) return QString::asprintf("%.2f MB", bytes / 1048576.0);
  if (bytes < 1024ull) return QString::asprintf("%d B", static_cast<int>(bytes));
  return QString::asprintf("%.2f KB", bytes / 1024.0);
}

QTableWidgetItem* CStitcherDlg::NewItem(QString text) { return NewItem(QIcon(), text); }

// Reuses an item that RemoveRow put in the pool, or makes a new one. A reused item leaves the
// pool, so the table can own it again.
QTableWidgetItem* CStitcherDlg::NewItem(QIcon icon, QString text) {
  if (m_listItemPool.isEmpty()) return new QTableWidgetItem(icon, text);
  QTableWidgetItem* item = m_listItemPool.takeFirst();
  item->setText(text);
  item->setIcon(icon);
  // Drops the record of the removed file; otherwise the reused item would still carry it.
  item->setData(Qt::UserRole, QVariant());
  return item;
}

// Runs after each add, delete or move and offers the whole table to Cliplib again, top to bottom,
// so the merge order is the row order. Counts, lists and refusals are reset first; without a
// control object everything stays as it was.
void CStitcherDlg::RebuildMergeList() {
  if (!m_pTableFiles) return;
  CCliplibCtrl* ctrl = CCliplibCtrl::GetInstance();
  if (!ctrl) return;
  ctrl->ClearMergeList();
  m_nTotalSize = 0;
  m_bHasInvalid = false;
  m_nMergeCount = 0;
  m_strSavePath = m_pEditSavePath ? m_pEditSavePath->text() : QString();
  m_listMergeLabels.clear();
  m_listMergeItems.clear();
  m_listRefusals.clear();
  for (int i = 0; i < m_pTableFiles->rowCount(); ++i) {
    QTableWidgetItem* item = m_pTableFiles->item(i, 1);
    if (!item) continue;
    STITCHER_INFO info = RecordOf(item);
    // Set before the validity check, so that rows left out of the merge know their number too.
    info.nRow = i;
    item->setData(Qt::UserRole, QVariant::fromValue(info));
    if (!info.bValid) {
      m_bHasInvalid = true;
      continue;
    }
    // The output must not overwrite a file it is made of.
    if (m_strSavePath == QString::fromUtf8(info.szFilePath) && m_pEditSavePath) m_pEditSavePath->clear();
    // The length goes in as milliseconds: a file of 90 seconds gives 90000.
    if (ctrl->AddToMergeList(info.szFilePath, 0, static_cast<int32_t>(info.dwFileTime * 1000u))) {
      ShowRowState(info.pStatusLabel, ROW_WAITING);
      ++m_nMergeCount;
      m_nTotalSize += info.dwFileSize;
      // Both lists grow together with m_nMergeCount, and their index is the place in the merge,
      // not the row. If row 1 of rows 0 to 2 is refused, row 2 stands at index 1.
      m_listMergeItems.append(item);
      m_listMergeLabels.append(info.pStatusLabel);
    } else {
      ShowRowState(info.pStatusLabel, ROW_ERROR);
      m_bHasInvalid = true;
      const QString why = RefusalText(ctrl->LastResult());
      if (!why.isEmpty() && info.pStatusLabel) {
        // Has to follow ShowRowState, which sets the general error tip that this reason replaces.
        info.pStatusLabel->setToolTip(why);
        m_listRefusals.append(item->text() + ": " + why);
      }
    }
  }
}

void CStitcherDlg::OnBtnDelFileClicked() {
  if (!m_pTableFiles) return;
  const QList<QTableWidgetItem*> selected = m_pTableFiles->selectedItems();
  if (selected.isEmpty()) {
    Message("IDS_StitcherDlg_DeleteFile", "Please select a file to delete");
    return;
  }
  // Each selected row brings three items, and the set reduces them to one row number. With rows 1
  // and 3 selected, six items become {1, 3}, and row 3 goes before row 1.
  std::set<int> rows;
  for (QTableWidgetItem* item : selected) rows.insert(item->row());
  // Highest first, so that no removal moves a row still to be removed.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) RemoveRow(*it);
  if (m_pTableFiles->rowCount() == 0)
    for (CSkinButton* b : {m_pBtnDelete, m_pBtnDown, m_pBtnUp, m_pBtnStart})
      if (b) b->setEnabled(false);
  // The merge lists still point at items and labels of the removed rows until this call refills
  // them.
  RebuildMergeList();
}

void CStitcherDlg::RemoveRow(int row) {
  if (!m_pTableFiles || row < 0 || row >= m_pTableFiles->rowCount()) return;
  QTableWidgetItem* name = m_pTableFiles->item(row, 1);
  if (!name) return;
  m_listFilePath.removeOne(QString::fromUtf8(RecordOf(name).szFilePath));
  // The items are taken out before removeRow, which would delete them, and go to the pool for
  // NewItem.
  for (int c = 1; c <= 3; ++c)
    if (QTableWidgetItem* item = m_pTableFiles->takeItem(row, c)) m_listItemPool.append(item);
  if (QTableWidgetItem* item = m_pTableFiles->takeItem(row, 0)) {
    item->setIcon(QIcon());
    m_listItemPool.append(item);
  }
  m_pTableFiles->removeRow(row);
}

bool CStitcherDlg::IsSelectOneItem() {
  if (!m_pTableFiles) return false;
  // Each row has items in columns 1 to 3 only.
  const int rows = m_pTableFiles->selectedItems().size() / 3;
  if (rows == 0) return false;
  if (rows == 1) return true;
  Message("IDS_Stitcher_SelectOneItem", "Please select one file to move");
  return false;
}

// The row at `to` must already exist. The row at `from` is left without its items, and the caller
// removes it.
void CStitcherDlg::CarryRow(int from, int to) {
  QTableWidgetItem* name = m_pTableFiles->item(from, 1);
  // The status picture moves into a cell of the new row; the old cell goes
  // with its row.
  QLabel* label = name ? RecordOf(name).pStatusLabel : nullptr;
  if (QWidget* cell = label ? StatusCell(this, label) : nullptr) m_pTableFiles->setCellWidget(to, 0, cell);
  for (int c = 1; c <= 3; ++c) m_pTableFiles->setItem(to, c, m_pTableFiles->takeItem(from, c));
}

// Moves the row above to below the current one, so the selected row itself is not rebuilt. With A,
// B, C and B current, a blank row goes in at 2, A is carried from 0 to 2 and row 0 is removed,
// giving B, A, C with B selected at 0.
void CStitcherDlg::OnBtnUpClicked() {
  if (!m_pTableFiles || m_pTableFiles->rowCount() == 1 || !IsSelectOneItem()) return;
  const int cur = m_pTableFiles->currentRow();
  if (cur > 0) {
    m_pTableFiles->insertRow(cur + 1);
    CarryRow(cur - 1, cur + 1);
    m_pTableFiles->removeRow(cur - 1);
    m_pTableFiles->selectRow(cur - 1);
  }
  RebuildMergeList();
}

// Here the current row itself is carried. With A, B, C and A current, a blank row goes in at 2, A
// moves there and is selected, and removing row 0 gives B, A, C with A selected at 1.
void CStitcherDlg::OnBtnDownClicked() {
  if (!m_pTableFiles || m_pTableFiles->rowCount() == 1 || !IsSelectOneItem()) return;
  const int cur = m_pTableFiles->currentRow();
  if (cur >= 0 && cur + 1 < m_pTableFiles->rowCount()) {
    // Two further on, because the row must land behind its lower neighbour while its old place
    // still exists. For the last but one row this index equals the row count, which appends.
    m_pTableFiles->insertRow(cur + 2);
    CarryRow(cur, cur + 2);
    m_pTableFiles->selectRow(cur + 2);
    m_pTableFiles->removeRow(cur);
  }
  RebuildMergeList();
}

void CStitcherDlg::OnBtnDirSelectClicked() {
  if (m_strSaveDir.isEmpty()) m_strSaveDir = QDir::currentPath();
  const QString path = QFileDialog::getSaveFileName(this, Text("IDS_Global_SaveFile", "Save File"), m_strSaveDir,
                                                    tr("Media File (*.mp4)"));
  // A cancelled dialog gives an empty path, and the earlier output path and folder stay.
  if (path.isEmpty() || !m_pEditSavePath) return;
  m_pEditSavePath->setText(path);
  m_strSaveDir = CPlayHelper::GetFolderFromPath(path);
}

void CStitcherDlg::OnBtnDirOpenClicked() {
  const QString folder = m_pEditSavePath ? CPlayHelper::GetFolderFromPath(m_pEditSavePath->text()) : QString();
  // With no folder to be had from the path, or one that is not on disk, the message below is shown
  // instead.
  if (!folder.isEmpty() && QFile::exists(folder)) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    return;
  }
  Message("IDS_StitcherDlg_DirNotExist", "Directory does not exist");
}
