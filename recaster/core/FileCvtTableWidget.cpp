/*
 * Runs a queue of conversions, one table row per file, through a single task object. Each row's
 * record lives as user data on its first cell, and the table finds its next work by scanning those
 * records from the top for the waiting state. StartConvert marks the rows and starts the first
 * one. From then on a 100 ms timer drives OnTimeOut, which either starts a row or reads the
 * running one's progress, with m_bNeedStart telling which. m_curItem is the working copy of the
 * running row's record and m_nCurRow its position, so code that moves or removes rows has to keep
 * m_nCurRow in step. Init has to succeed before a run, since it creates the task and the timer.
 */
#include "FileCvtTableWidget.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <new>

#include "BatchAddThread.h"
#include "ConvertHelpers.h"
#include "FileCvtStateWidget.h"
#include "FileConvertTask.h"
#include "LangText.h"
#include "TargetMedia.h"
#include "messagebox.h"

namespace {

// The state column holds a cell widget and no table item, so item() serves the other three columns
// and StateCell() this one.
enum Column { kColSource = 0, kColSize = 1, kColState = 2, kColOutput = 3 };

constexpr int kPollMs = 100;
// The language key of what a failed row's task failed at, kept on its state cell.
constexpr char kFailureKey[] = "failureKey";

QString Local(const char* text) { return QString::fromLocal8Bit(text); }

// The tool tip repeats the text because a narrow column may cut a long name or path short.
QTableWidgetItem* TextItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setToolTip(text);
  return item;
}

}  // namespace

FileCvtTableWidget::FileCvtTableWidget(QWidget* parent) : QTableWidget(parent) {
  RegisterTaskMetaTypes();
}

// The timer stops before the task is deleted because its slot works on the task. The timer itself
// is a child of the table and is deleted by Qt.
FileCvtTableWidget::~FileCvtTableWidget() {
  // No index may arrive for a table that is going.
  delete m_pBatchThread;
  if (m_pTimer) m_pTimer->stop();
  if (m_pTask && m_nRunState == 1) m_pTask->Stop();
  delete m_pTask;
}

bool FileCvtTableWidget::Init() {
  if (!m_pBatchThread) {
    m_pBatchThread = new (std::nothrow) BatchAddThread();
    if (!m_pBatchThread) return false;
    if (!connect(m_pBatchThread, SIGNAL(SigLoadIndex(int)), this, SLOT(OnLoadIndex(int)))) return false;
  }
  if (!m_pTask) m_pTask = new (std::nothrow) CFileConvertTask();
  if (!m_pTask) return false;
  // The columns must exist before the header texts are set, as Qt ignores labels beyond the
  // current column count.
  setColumnCount(4);
  SetHeaderTexts();
  setColumnWidth(kColSource, 190);
  setColumnWidth(kColSize, 80);
  setColumnWidth(kColState, 150);
  horizontalHeader()->setStretchLastSection(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  verticalHeader()->setVisible(false);

  if (!m_pTimer) m_pTimer = new (std::nothrow) QTimer(this);
  if (!m_pTimer) return false;
  // Polled often enough that a task's end is seen (and the next one
  // started) within a tenth of a second, not a second or two later.
  m_pTimer->setInterval(kPollMs);
  // The timer is only connected here; StartConvert sets it going.
  return connect(m_pTimer, SIGNAL(timeout()), this, SLOT(OnTimeOut()));
}

void FileCvtTableWidget::SetHeaderTexts() {
  setHorizontalHeaderLabels({FindLangText(QStringLiteral("FMT_SourceFile")),
                             FindLangText(QStringLiteral("FMT_FileSize")),
                             FindLangText(QStringLiteral("FMT_ConvertState")),
                             FindLangText(QStringLiteral("FMT_OutputFile"))});
}

// A row without a first cell gives a zeroed record, whose state 0 reads as not started.
ITEM_INFO FileCvtTableWidget::RowRecord(int nRow) const {
  const QTableWidgetItem* first = item(nRow, kColSource);
  if (!first) return ITEM_INFO{};
  return first->data(TASK_RECORD_ROLE).value<ITEM_INFO>();
}

void FileCvtTableWidget::StoreRecord(int nRow, const ITEM_INFO& record) {
  if (QTableWidgetItem* first = item(nRow, kColSource))
    first->setData(TASK_RECORD_ROLE, QVariant::fromValue(record));
}

FileCvtStateWidget* FileCvtTableWidget::StateCell(int nRow) const {
  return qobject_cast<FileCvtStateWidget*>(cellWidget(nRow, kColState));
}

// Returns null when the cell can't be made. The row then simply has no state cell, which callers
// of StateCell allow for. Once set, the cell belongs to the table and goes with its row.
FileCvtStateWidget* FileCvtTableWidget::NewStateCell(int nRow) {
  auto* cell = new (std::nothrow) FileCvtStateWidget();
  if (!cell) return nullptr;
  if (!cell->Init()) {
    delete cell;
    return nullptr;
  }
  setCellWidget(nRow, kColState, cell);
  return cell;
}

// With single selection of whole rows, the selected items all share one row, so the first is
// enough. Gives -1 when nothing is selected.
int FileCvtTableWidget::SelectedRow() const {
  const QList<QTableWidgetItem*> items = selectedItems();
  return items.isEmpty() ? -1 : items.first()->row();
}

// Changes the caller's record too: its target path gets the container's extension, and its state
// the run state.
void FileCvtTableWidget::AddItem(ITEM_INFO& record) {
  const int row = rowCount();
  insertRow(row);
  const QString ext = m_pTask ? m_pTask->GetContainerExt(record.stDstPara.nContainerIndex) : QString();
  const QString dst = StripExtension(Local(record.szDstPath)) + ext;
  CopyFieldText(record.szDstPath, dst.toLocal8Bit().constData());
  // Run states 0 and 1 have the same values as TASK_NOT_STARTED and TASK_WAITING. A row added
  // during a run is therefore waiting at once, and StartNextItem picks it up without another
  // StartConvert.
  record.nState = m_nRunState;

  QTableWidgetItem* first = TextItem(Local(record.szSrcName));
  first->setData(TASK_RECORD_ROLE, QVariant::fromValue(record));
  setItem(row, kColSource, first);
  setItem(row, kColSize, new QTableWidgetItem(FormatFileSize(record.llFileSize)));
  setItem(row, kColOutput, TextItem(GetDirOfPath(Local(record.szDstPath))));
  // The state cell has to be in place before SetRowState, which would otherwise colour the texts
  // but have no cell to give the state to.
  NewStateCell(row);
  SetRowState(row, m_nRunState);
}

void FileCvtTableWidget::BatchAddItems(const std::vector<ITEM_INFO>& items) {
  // An empty batch has no last index to end its loading.
  if (!m_pBatchThread || items.empty()) return;
  m_bLoading = true;
  m_pBatchThread->SetLoadNum(static_cast<int32_t>(items.size()));
  // The records are stored before the thread starts, because OnLoadIndex looks each index up in
  // this list.
  m_vecBatchItems = items;
  m_pBatchThread->StartLoad();
}

void FileCvtTableWidget::OnLoadIndex(int nIndex) {
  if (nIndex < 0) return;
  const size_t index = static_cast<size_t>(nIndex);
  if (index < m_vecBatchItems.size()) {
    // AddItem writes to its argument, so it gets a copy and the batch list stays as it was handed
    // in.
    ITEM_INFO record = m_vecBatchItems[index];
    AddItem(record);
  }
  // The first record of a batch selects row 0, but only if the user has no selection that this
  // would replace.
  if (nIndex == 0 && SelectedRow() < 0 && rowCount() > 0) selectRow(0);
  if (index + 1 >= m_vecBatchItems.size()) m_bLoading = false;
}

// Colours the three text cells and passes the state to the state cell. A code without a valid
// colour changes nothing at all. Leaving the error state also drops the failure key, so a row
// can't keep the reason of an earlier failure.
void FileCvtTableWidget::SetRowState(int nRow, int nState) {
  const QColor colour = FileCvtStateWidget::StateColor(nState);
  if (!colour.isValid()) return;
  for (int column : {kColSource, kColSize, kColOutput})
    if (QTableWidgetItem* cell = item(nRow, column)) cell->setForeground(colour);
  if (FileCvtStateWidget* cell = StateCell(nRow)) {
    cell->SetState(nState);
    if (nState != TASK_CONVERT_ERROR) {
      cell->setProperty(kFailureKey, QVariant());
      cell->setToolTip(QString());
    }
  }
}

// The result is read from the shared task, not from the row, so this must run before the task
// starts another row. It also belongs after SetRowState, which sets the error state the tool tip
// explains.
void FileCvtTableWidget::ShowFailure(int nRow) {
  FileCvtStateWidget* cell = StateCell(nRow);
  if (!cell || !m_pTask) return;
  cell->setProperty(kFailureKey, QLatin1String(FailureTextKey(m_pTask->LastResult())));
  TellFailure(cell);
}

void FileCvtTableWidget::TellFailure(FileCvtStateWidget* cell) {
  // The state keeps its own text; what failed is told beside it.
  const QString key = cell->property(kFailureKey).toString();
  cell->setToolTip(key.isEmpty() ? QString()
                                 : FindLangText(QStringLiteral("FMT_ConvertError")) + QLatin1Char(' ') + FindLangText(key));
}

void FileCvtTableWidget::StartConvert() {
  m_bPaused = false;
  m_nRunState = 1;
  for (int row = 0; row < rowCount(); ++row) {
    ITEM_INFO record = RowRecord(row);
    // Finished and failed rows keep their state and are not converted a second time.
    if (record.nState != TASK_NOT_STARTED) continue;
    record.nState = TASK_WAITING;
    StoreRecord(row, record);
    SetRowState(row, TASK_WAITING);
  }
  m_bNeedStart = true;
  // Only 0 ends the run here. With 1 the first row failed to start, but others may be waiting, so
  // the timer has to run and try them.
  if (StartNextItem() == 0) {
    m_nRunState = 0;
    emit SigFileCvtFinished();
    return;
  }
  if (m_pTimer) m_pTimer->start();
}

// Takes the first waiting row from the top, so moving rows changes the order in which they run.
// m_bNeedStart stays true unless a start succeeds, which makes the next tick try again after a
// failure.
int FileCvtTableWidget::StartNextItem() {
  m_bNeedStart = true;
  if (!m_pTask) return 0;
  int row = 0;
  for (; row < rowCount(); ++row) {
    // After a successful start the stored record still says waiting; only m_curItem has the new
    // output path. The record is replaced when the row finishes or fails, and StopConvert relies
    // on this to find the interrupted row.
    m_curItem = RowRecord(row);
    if (m_curItem.nState == TASK_WAITING) break;
  }
  if (row >= rowCount()) return 0;
  m_nCurRow = row;

  // The start time goes between name and extension, so a later conversion to the same target gets
  // its own file. A target "clip.mp4" becomes "clip_", fourteen digits of date and time, then the
  // container's extension.
  const QString output = StripExtension(Local(m_curItem.szDstPath)) + QLatin1Char('_') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) +
                         m_pTask->GetContainerExt(m_curItem.stDstPara.nContainerIndex);
  CopyFieldText(m_curItem.szDstPath, output.toLocal8Bit().constData());

  if (m_pTask->Start(m_curItem)) {
    if (QTableWidgetItem* out = item(row, kColOutput)) {
      out->setText(Local(m_curItem.szDstPath));
      out->setToolTip(Local(m_curItem.szDstPath));
    }
    m_bNeedStart = false;
    return 2;
  }
  m_pTask->Stop();
  m_curItem.nState = TASK_CONVERT_ERROR;
  // The failed state must reach the stored record, or the next scan would find this row waiting
  // and try it again without end.
  StoreRecord(row, m_curItem);
  SetRowState(row, TASK_CONVERT_ERROR);
  ShowFailure(row);
  return 1;
}

// One tick of the run. While paused it does nothing, so neither progress nor the queue moves. If
// the last row ended at 100 percent, the same tick goes on to start its successor.
void FileCvtTableWidget::OnTimeOut() {
  if (m_bPaused) return;
  if (m_bNeedStart) {
    const int started = StartNextItem();
    if (started == 0) {
      if (m_pTimer) m_pTimer->stop();
      m_nRunState = 0;
      emit SigFileCvtFinished();
      return;
    }
    // A failed start uses up this tick. No row is converting, so there is no progress to read, and
    // the next tick tries the next waiting row.
    if (started == 1) return;
  }
  UpdateProgress();
  // A task that has just ended makes way for the next at once.
  if (m_bNeedStart && StartNextItem() == 0) {
    if (m_pTimer) m_pTimer->stop();
    m_nRunState = 0;
    emit SigFileCvtFinished();
  }
}

void FileCvtTableWidget::UpdateProgress() {
  float fraction = 0.0f;
  // A failed progress query ends the row as an error but not the run: m_bNeedStart hands over to
  // the next waiting row.
  if (!m_pTask->GetProgress(&fraction)) {
    m_pTask->Stop();
    SetRowState(m_nCurRow, TASK_CONVERT_ERROR);
    ShowFailure(m_nCurRow);
    m_curItem.nState = TASK_CONVERT_ERROR;
    StoreRecord(m_nCurRow, m_curItem);
    m_bNeedStart = true;
    return;
  }
  // The cast cuts the fraction off, so 0.999 gives 99 and the row goes on converting; it counts as
  // finished at exactly 100.
  m_nPercent = static_cast<int>(fraction * 100.0);
  if (FileCvtStateWidget* cell = StateCell(m_nCurRow)) cell->SetProgress(m_nPercent);
  if (m_nPercent == 100) {
    SetRowState(m_nCurRow, TASK_FINISHED);
    m_curItem.nState = TASK_FINISHED;
    // This also puts the time-stamped output path into the row's record, where OpenOutputFolder
    // and GetAllItemInfo find it.
    StoreRecord(m_nCurRow, m_curItem);
    m_pTask->Stop();
    m_bNeedStart = true;
  }
}

void FileCvtTableWidget::PauseConvert() {
  if (!m_pTask) return;
  // Each call switches between paused and running. The flag holds back the timer's work, and the
  // task is told separately.
  m_bPaused = !m_bPaused;
  m_pTask->Pause(m_bPaused);
}

void FileCvtTableWidget::StopConvert() {
  if (!m_pTask || !m_pTimer) return;
  m_pTimer->stop();
  m_pTask->Stop();
  m_nRunState = 0;
  for (int row = 0; row < rowCount(); ++row) {
    ITEM_INFO record = RowRecord(row);
    // The interrupted row is still recorded as waiting, so it goes back to not started along with
    // the rows behind it, and a later StartConvert takes them all up again.
    if (record.nState != TASK_WAITING) continue;
    record.nState = TASK_NOT_STARTED;
    StoreRecord(row, record);
    SetRowState(row, TASK_NOT_STARTED);
  }
}

void FileCvtTableWidget::SwapWithNeighbour(int nFrom, int nTo) {
  // The row at nFrom goes to nTo; its neighbour takes nFrom.
  const FileCvtStateWidget* old = StateCell(nFrom);
  // State, progress and failure key are read first because removeRow destroys the state cell with
  // its row. The text items are taken out instead, so they survive the removal and carry the
  // record along.
  const int state = old ? old->GetState() : 0;
  const int progress = old ? old->GetProgress() : 0;
  const QVariant failure = old ? old->property(kFailureKey) : QVariant();
  QTableWidgetItem* texts[3] = {takeItem(nFrom, kColSource), takeItem(nFrom, kColSize),
                                takeItem(nFrom, kColOutput)};
  removeRow(nFrom);
  insertRow(nTo);
  setItem(nTo, kColSource, texts[0]);
  setItem(nTo, kColSize, texts[1]);
  setItem(nTo, kColOutput, texts[2]);
  if (FileCvtStateWidget* cell = NewStateCell(nTo)) {
    // SetState ignores code 6, so a converting row gets its bar back through SetProgress.
    if (state == 6)
      cell->SetProgress(progress);
    else
      cell->SetState(state);
    cell->setProperty(kFailureKey, failure);
    TellFailure(cell);
  }
}

void FileCvtTableWidget::MoveUpItem() {
  const int selected = SelectedRow();
  if (selected <= 0) return;
  // The neighbour above is moved down rather than the selected row up; the result is the same
  // order. With row 3 selected, row 2 is taken out and put back as row 3.
  SwapWithNeighbour(selected - 1, selected);
  // The converting row may be either of the two. If m_nCurRow didn't follow it, the next progress
  // and final state would land on the other file.
  if (m_nCurRow == selected)
    m_nCurRow = selected - 1;
  else if (m_nCurRow == selected - 1)
    m_nCurRow = selected;
  selectRow(selected - 1);
}

void FileCvtTableWidget::MoveDownItem() {
  const int selected = SelectedRow();
  if (selected < 0 || selected + 1 >= rowCount()) return;
  SwapWithNeighbour(selected, selected + 1);
  if (m_nCurRow == selected)
    m_nCurRow = selected + 1;
  else if (m_nCurRow == selected + 1)
    m_nCurRow = selected;
  selectRow(selected + 1);
}

bool FileCvtTableWidget::CleanItems(int nKind) {
  switch (nKind) {
    case 0:
      // Going from the bottom up, a removal shifts only rows already visited. With m_nCurRow at 3
      // and rows 0 and 1 finished, removing 1 and then 0 brings it down to 1. The converting row
      // is recorded as waiting and so stays.
      for (int row = rowCount() - 1; row >= 0; --row) {
        if (RowRecord(row).nState != TASK_FINISHED) continue;
        removeRow(row);
        if (row < m_nCurRow) --m_nCurRow;
      }
      return true;
    case 1:
      if (m_nRunState == 1) {
        if (CustomMessageBox::MsgBox(this, FindLangText(QStringLiteral("FMT_Tip")),
                                     FindLangText(QStringLiteral("FMT_CleanAllTip")), 2) != 1)
          return false;
        // The run has to end before the rows go, or the task would go on converting for a row that
        // no longer exists.
        StopConvert();
      }
      setRowCount(0);
      return true;
    case 2:
      return DeleteCurrentItem();
    default:
      return true;
  }
}

bool FileCvtTableWidget::DeleteCurrentItem() {
  const int selected = SelectedRow();
  if (selected < 0) return true;
  if (selected == m_nCurRow && m_nRunState == 1) {
    if (CustomMessageBox::MsgBox(this, FindLangText(QStringLiteral("FMT_Tip")),
                                 FindLangText(QStringLiteral("FMT_DeleteFileTip")), 2) != 1)
      return false;
    m_pTask->Stop();
    // The next tick looks for a new row instead of reading progress, so m_nCurRow is not used for
    // the row deleted here.
    m_bNeedStart = true;
    emit SigDeleteConvertingFile();
  }
  removeRow(selected);
  // Rows below the removed one move up by one: deleting row 1 while row 4 converts makes it row 3.
  if (selected < m_nCurRow) --m_nCurRow;
  if (selected < rowCount()) selectRow(selected);
  return true;
}

// Succeeds only for a row that has not started, since its parameters may still change. For another
// state the record is filled in, but the user is told and the result is false.
bool FileCvtTableWidget::GetCurrentItemInfo(ITEM_INFO& record) {
  const int selected = SelectedRow();
  if (selected < 0) return false;
  record = RowRecord(selected);
  if (record.nState != TASK_NOT_STARTED) {
    CustomMessageBox::MsgBox(this, FindLangText(QStringLiteral("FMT_Tip")),
                             FindLangText(QStringLiteral("FMT_OpenModifyParaTip")), 0);
    return false;
  }
  return true;
}

void FileCvtTableWidget::SetCurrentItemInfo(const ITEM_INFO& record) {
  const int selected = SelectedRow();
  if (selected >= 0) StoreRecord(selected, record);
}

void FileCvtTableWidget::GetAllItemInfo(QList<ITEM_INFO>& items) const {
  items.clear();
  for (int row = 0; row < rowCount(); ++row) items.append(RowRecord(row));
}

// Before a row starts, this cell shows the target's folder; from a successful start on, it shows
// the full output path.
QString FileCvtTableWidget::GetCurrentOutputText() const {
  const int selected = SelectedRow();
  const QTableWidgetItem* out = selected < 0 ? nullptr : item(selected, kColOutput);
  return out ? out->text() : QString();
}

void FileCvtTableWidget::OpenOutputFolder() {
  const int selected = SelectedRow();
  if (selected < 0) return;
  const QString folder = GetDirOfPath(Local(RowRecord(selected).szDstPath));
  if (!folder.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void FileCvtTableWidget::ReTranslateUI() {
  SetHeaderTexts();
  for (int row = 0; row < rowCount(); ++row) {
    FileCvtStateWidget* cell = StateCell(row);
    // A cell showing progress has no text to change.
    if (!item(row, kColSource) || !cell || cell->GetState() == 6) continue;
    // Setting the same state again renews the text in the new language. Going to the cell directly
    // leaves the failure key alone, and TellFailure then translates the reason.
    cell->SetState(RowRecord(row).nState);
    TellFailure(cell);
  }
}

void FileCvtTableWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) emit SigShowFileTableRightMenu();
  QTableWidget::mousePressEvent(event);
}
