/*
 * Lists stream tasks, one per row, and runs at most one conversion at a time through the single
 * CDeviceStream that Init creates. The full record of a task travels in the data of its first
 * cell: RowRecord returns a copy, and a change counts only once StoreRecord has put it back. While
 * a conversion runs, one timer counts its seconds and a faster one watches the link. During an
 * outage the record turns to kOffline but m_nConvertState stays kConverting, so the stop and
 * delete paths still see a running conversion.
 */
#include "StreamCvtTableWidget.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <new>

#include "ConvertHelpers.h"
#include "DeviceStream.h"
#include "LangText.h"
#include "StreamCvtStateWidget.h"
#include "messagebox.h"

namespace {

enum Column { kColSource = 0, kColState = 1, kColOutput = 2 };
// The numbers are those that StreamCvtStateWidget knows, so a state can be handed to the cell
// unchanged.
enum DeviceState { kNotStarted = 0, kFailed = 1, kConverting = 2, kOffline = 3 };

// A live stream brings data many times a second; this long without any the
// link is down (the SDK reconnects by itself meanwhile).
constexpr int kOfflineAfterMs = 1000;
// With this step a break shows about 1200 ms after the last data at the latest: 1000 of silence
// plus one check.
constexpr int kLinkCheckMs = 200;

QString Local(const char* text) { return QString::fromLocal8Bit(text); }

QString Text(const char* key) { return FindLangText(QString::fromLatin1(key)); }

QTableWidgetItem* TextItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setToolTip(text);
  return item;
}

// Columns 0 and 2 of a not started and of a failed row.
QColor RowColour(int state) {
  if (state == kNotStarted) return QColor(79, 63, 63);
  if (state == kFailed) return QColor(214, 48, 48);
  // An invalid colour tells SetRowState to leave the row alone, as for a converting or an offline
  // one.
  return QColor();
}

}  // namespace

StreamCvtTableWidget::StreamCvtTableWidget(QWidget* parent) : QTableWidget(parent) { RegisterTaskMetaTypes(); }

StreamCvtTableWidget::~StreamCvtTableWidget() {
  if (m_pTimer) m_pTimer->stop();
  if (m_pLinkTimer) m_pLinkTimer->stop();
  // A running conversion closes its file, which stays complete.
  if (m_pDeviceStream && m_nConvertState == kConverting) m_pDeviceStream->StopConvert();
  delete m_pDeviceStream;
}

bool StreamCvtTableWidget::Init() {
  if (!m_pDeviceStream) m_pDeviceStream = new (std::nothrow) CDeviceStream();
  if (!m_pDeviceStream) return false;
  horizontalHeader()->setStretchLastSection(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  setColumnCount(3);
  SetHeaderTexts("FMT_StreamAddress");
  verticalHeader()->setVisible(false);
  setColumnWidth(kColSource, 190);
  setColumnWidth(kColState, 190);

  if (!m_pTimer) m_pTimer = new (std::nothrow) QTimer(this);
  if (!m_pTimer) return false;
  if (!m_pLinkTimer) m_pLinkTimer = new (std::nothrow) QTimer(this);
  if (!m_pLinkTimer) return false;
  connect(m_pLinkTimer, SIGNAL(timeout()), this, SLOT(OnLinkCheck()));
  return connect(m_pTimer, SIGNAL(timeout()), this, SLOT(OnTimeOut()));
}

void StreamCvtTableWidget::SetHeaderTexts(const char* firstKey) {
  setHorizontalHeaderLabels({Text(firstKey), Text("FMT_ConvertState"), Text("FMT_OutputFolder")});
}

void StreamCvtTableWidget::ReTranslateUI() {
  SetHeaderTexts("FMT_SourceFile");
  for (int row = 0; row < rowCount(); ++row) {
    StreamCvtStateWidget* cell = StateCell(row);
    if (!item(row, kColSource) || !cell) continue;
    // A converting row's record holds 2, which leaves its time as it is.
    cell->SetStateText(RowRecord(row).nDeviceState);
  }
}

STREAM_ITEM_INFO StreamCvtTableWidget::RowRecord(int nRow) const {
  const QTableWidgetItem* first = item(nRow, kColSource);
  if (!first) return STREAM_ITEM_INFO{};
  return first->data(TASK_RECORD_ROLE).value<STREAM_ITEM_INFO>();
}

void StreamCvtTableWidget::StoreRecord(int nRow, const STREAM_ITEM_INFO& record) {
  if (QTableWidgetItem* first = item(nRow, kColSource))
    first->setData(TASK_RECORD_ROLE, QVariant::fromValue(record));
}

// Null when the row does not exist or its cell could not be allocated, so callers test the result.
StreamCvtStateWidget* StreamCvtTableWidget::StateCell(int nRow) const {
  return qobject_cast<StreamCvtStateWidget*>(cellWidget(nRow, kColState));
}

// Also writes to the caller's record: the output path gets the extension of the chosen container,
// and the state becomes not started. Both must happen before the record is copied into the first
// cell.
void StreamCvtTableWidget::AddItem(STREAM_ITEM_INFO* pItem) {
  if (!m_pDeviceStream || !pItem) return;
  const int row = rowCount();
  insertRow(row);
  const QString dst = StripExtension(Local(pItem->szDstPath)) +
                      m_pDeviceStream->GetContainerExt(pItem->stDstPara.nContainerIndex);
  CopyFieldText(pItem->szDstPath, dst.toLocal8Bit().constData());

  // With port 8000 and channel 1 the device address is followed by ":8000 Channel 1".
  const QString source = Local(pItem->szDeviceIP) + QString::asprintf(":%d ", pItem->nPort) + QStringLiteral("Channel") +
                         QString::asprintf(" %d", pItem->nChannel);
  pItem->nDeviceState = kNotStarted;
  QTableWidgetItem* first = TextItem(source);
  first->setData(TASK_RECORD_ROLE, QVariant::fromValue(*pItem));
  setItem(row, kColSource, first);
  setItem(row, kColOutput, TextItem(GetDirOfPath(dst)));

  auto* cell = new (std::nothrow) StreamCvtStateWidget();
  if (cell) {
    // Has to precede SetState, which does nothing while the labels are missing.
    cell->Init();
    cell->SetState(kNotStarted);
    setCellWidget(row, kColState, cell);
  }
  SetRowState(row, kNotStarted);
}

void StreamCvtTableWidget::StartConvert() {
  if (m_nConvertState == kConverting) {
    CustomMessageBox::MsgBox(this, Text("FMT_Tip"), Text("FMT_StreamCvtTip"), 0);
    return;
  }
  m_nConvertRow = currentRow();
  if (!item(m_nConvertRow, kColSource)) return;
  STREAM_ITEM_INFO record = RowRecord(m_nConvertRow);
  if (!m_pDeviceStream) return;
  if (m_pDeviceStream->StartConvert(record)) {
    m_nConvertState = kConverting;
    record.nDeviceState = kConverting;
    StoreRecord(m_nConvertRow, record);
    SetRowState(m_nConvertRow, kConverting);
    if (m_pTimer) {
      m_nElapsedSeconds = 0;
      m_pTimer->start(1000);
    }
    m_bOffline = false;
    if (m_pLinkTimer) m_pLinkTimer->start(kLinkCheckMs);
    return;
  }
  m_pDeviceStream->StopConvert();
  record.nDeviceState = kFailed;
  StoreRecord(m_nConvertRow, record);
  // Kept in a local because a slot on the signal below may change m_nConvertRow. The failed colour
  // is set after the signal, since StopConvert would paint the row as not started again.
  const int row = m_nConvertRow;
  emit SigStreamCvtError();  // the window stops, which stores 0 in the row
  SetRowState(row, kFailed);
}

void StreamCvtTableWidget::OnTimeOut() { UpdateElapsed(); }

void StreamCvtTableWidget::UpdateElapsed() {
  // Checked first, so that this tick already knows of a break and does not count a second without
  // data.
  OnLinkCheck();
  if (m_bOffline) return;  // the time holds while nothing is recorded
  ++m_nElapsedSeconds;
  ShowElapsed();
}

void StreamCvtTableWidget::ShowElapsed() {
  if (StreamCvtStateWidget* cell = StateCell(m_nConvertRow)) {
    // 3725 seconds give 3725 / 3600 = 1 hour, 125 / 60 = 2 minutes and 5 seconds left, shown as
    // 01:02:05.
    const uint32_t s = m_nElapsedSeconds;
    cell->SetTime(static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60));
  }
}

void StreamCvtTableWidget::OnLinkCheck() {
  if (m_nConvertState != kConverting || !m_pDeviceStream || !item(m_nConvertRow, kColSource)) return;
  const bool offline = m_pDeviceStream->StreamSilenceMs() >= kOfflineAfterMs;
  // Acts only when the link changes, so the frequent calls from both timers do not rewrite the
  // record each time. When data returns, the held time is shown at once, without waiting for the
  // next second.
  if (offline == m_bOffline) return;
  m_bOffline = offline;
  STREAM_ITEM_INFO record = RowRecord(m_nConvertRow);
  record.nDeviceState = offline ? kOffline : kConverting;
  StoreRecord(m_nConvertRow, record);
  if (!offline) {
    ShowElapsed();
  } else if (StreamCvtStateWidget* cell = StateCell(m_nConvertRow)) {
    cell->SetState(kOffline);
  }
}

// Stops the timers before the stream, so that no tick is due for a conversion that has ended. The
// row last started is reset to not started even when nothing is running, which also clears a
// failed mark.
void StreamCvtTableWidget::StopConvert() {
  if (!m_pDeviceStream || !m_pTimer) return;
  m_pTimer->stop();
  if (m_pLinkTimer) m_pLinkTimer->stop();
  m_bOffline = false;
  m_pDeviceStream->StopConvert();
  m_nConvertState = 0;
  if (item(m_nConvertRow, kColSource)) {
    STREAM_ITEM_INFO record = RowRecord(m_nConvertRow);
    record.nDeviceState = kNotStarted;
    StoreRecord(m_nConvertRow, record);
    SetRowState(m_nConvertRow, kNotStarted);
  }
}

// Takes effect for not started and failed only. For other states it returns before touching the
// cell, whose time and offline views are set by ShowElapsed and OnLinkCheck.
void StreamCvtTableWidget::SetRowState(int nRow, int nState) {
  QTableWidgetItem* first = item(nRow, kColSource);
  QTableWidgetItem* output = item(nRow, kColOutput);
  if (!first || !output) return;
  const QColor colour = RowColour(nState);
  if (!colour.isValid()) return;
  first->setForeground(colour);
  output->setForeground(colour);
  if (StreamCvtStateWidget* cell = StateCell(nRow)) cell->SetState(nState);
}

bool StreamCvtTableWidget::CleanItems(int nMode) {
  if (nMode == 0) return CleanAllItems();
  if (nMode == 1) return DeleteCurrentItem();
  return true;
}

bool StreamCvtTableWidget::CleanAllItems() {
  if (m_nConvertState == kConverting) {
    // Any answer but 1 leaves the table as it is. The stop comes before the rows go, because
    // StopConvert still writes to the converting row.
    if (CustomMessageBox::MsgBox(this, Text("FMT_Tip"), Text("FMT_CleanAllTip"), 2) != 1) return false;
    StopConvert();
  }
  clearContents();
  setRowCount(0);
  return true;
}

bool StreamCvtTableWidget::DeleteCurrentItem() {
  const int row = currentRow();
  if (row < 0) return true;
  if (row == m_nConvertRow && m_nConvertState == kConverting) {
    if (CustomMessageBox::MsgBox(this, Text("FMT_Tip"), Text("FMT_DeleteStreamTip"), 2) != 1) return false;
    StopConvert();
    emit SigStreamCvtError();
  }
  removeRow(row);
  // Rows below the removed one move up: with row 4 converting and row 1 deleted, the conversion is
  // now in row 3.
  if (row < m_nConvertRow) --m_nConvertRow;
  if (row < rowCount()) selectRow(row);
  return true;
}

void StreamCvtTableWidget::GetAllItemInfo(QList<STREAM_ITEM_INFO>& items) const {
  items.clear();
  for (int row = 0; row < rowCount(); ++row) items.append(RowRecord(row));
}

bool StreamCvtTableWidget::GetCurrentItemInfo(STREAM_ITEM_INFO* pItem) {
  const int row = currentRow();
  if (row < 0 || !pItem || !item(row, kColSource)) return false;
  *pItem = RowRecord(row);
  // Only a task that is not started may be edited. For another state the caller gets false,
  // although the record has been filled in by then.
  if (pItem->nDeviceState == kNotStarted) return true;
  CustomMessageBox::MsgBox(this, Text("FMT_Tip"), Text("FMT_OpenModifyParaTip"), 0);
  return false;
}

void StreamCvtTableWidget::SetCurrentItemInfo(STREAM_ITEM_INFO record) {
  const int row = currentRow();
  if (row >= 0) StoreRecord(row, record);
}

void StreamCvtTableWidget::OpenOutputFolder() {
  const int row = currentRow();
  if (row < 0 || !item(row, kColSource)) return;
  const QString folder = GetDirOfPath(Local(RowRecord(row).szDstPath));
  // The folder comes from the stored record, not from the text of the output column. An empty one
  // opens nothing.
  if (!folder.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void StreamCvtTableWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) emit SigShowStreamTableRightMenu();
  QTableWidget::mousePressEvent(event);
}
