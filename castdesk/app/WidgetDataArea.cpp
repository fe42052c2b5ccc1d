/*
 * Shows one table row per task and, below it, a field with the chosen row's address and a copy
 * button. OnAddItem appends a row whose play button carries the task id, and OnUpdateTable later
 * finds the row by that id. Presses, deletions and clearing only emit SigStartTask or SigStopTask;
 * a row leaves the table when the record confirming its removal arrives. After going through the
 * rows for a record, the table reports whether it is empty, which drives the delete and clear
 * buttons of the control area.
 */
#include "WidgetDataArea.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "LocalAddress.h"
#include "PublishSettings.h"
#include "QPlayButton.h"
#include "QTableWidgetEx.h"
#include "languageparser.h"
#include "messagebox.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace {

// These values are the column indexes, and kColumns is their count. The captions array in InitCtrl
// must stay in the same order.
enum Column { kOperate = 0, kName, kState, kProtocol, kTime, kUrl, kColumns };

QString Text(const char* key, const char* fallback) {
  QString out;
  CLanguageParser::FindString(key, out, QString::fromUtf8(fallback));
  return out;
}

// Any state other than success or failure reads as paused; OnUpdateTable lets only the three known
// states through.
QString StateText(int state) {
  switch (state) {
    case PUBLISH_SUCCESS:
      return Text("IDS_SHUB_SUCCESS", "Successed");
    case PUBLISH_FAIL:
      return Text("IDS_SHUB_FAIL", "Failed");
    default:
      return Text("IDS_SHUB_PAUSE", "Pause");
  }
}

// The label is made without a parent; the table takes ownership when it is set as a cell widget.
QLabel* CentredLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  return label;
}

}  // namespace

WidgetDataArea::WidgetDataArea(QWidget* parent) : QWidget(parent) {}

WidgetDataArea::~WidgetDataArea() { UnInit(); }

bool WidgetDataArea::Init() {
  if (InitCtrl() && InitLayout() && InitConnect()) return true;
  UnInit();
  return false;
}

bool WidgetDataArea::InitCtrl() {
  // The controls made here have no parent until InitLayout adds them to this widget's layouts; if
  // a step fails earlier, UnInit deletes them.
  m_pTableTask = new QTableWidgetEx(nullptr);
  if (!m_pTableTask->Init()) return false;
  m_pTableTask->setColumnCount(kColumns);
  m_pTableTask->verticalHeader()->setHidden(true);
  m_pTableTask->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pTableTask->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pTableTask->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pTableTask->setFrameShape(QFrame::NoFrame);
  m_pTableTask->setShowGrid(true);
  m_pTableTask->setStyleSheet(QStringLiteral("selection-background-color:rgb(200, 200 , 200);"));
  const QString bar = QStringLiteral(
      "QScrollBar{background:transparent; height:12px;}QScrollBar::handle{background:lightgray; border:2px solid "
      "transparent; border-radius:5px;}QScrollBar::handle:hover{background:gray;}QScrollBar::sub-line{background:"
      "transparent;}QScrollBar::add-line{background:transparent;}");
  m_pTableTask->horizontalScrollBar()->setStyleSheet(bar);
  m_pTableTask->verticalScrollBar()->setStyleSheet(bar);
  QHeaderView* header = m_pTableTask->horizontalHeader();
  header->setFixedHeight(32);
  header->setStyleSheet(
      QStringLiteral("QHeaderView::section {                        border: 1px solid #d6d6d6;                        "
                     "background-image: url(:/Resources/transcoding_list_bg.png);}"));

  const QFont font(CLanguageParser::CurrentLanguageTypeStr(), 10);
  // Initial captions and least widths, in the order of Column.
  const struct {
    const char* key;
    const char* fallback;
    int width;
  } columns[kColumns] = {{"IDS_SHUB_OPERATE", "Operate", 70},         {"IDS_SHUB_STREAM_NAME", "Stream Name", 152},
                         {"IDS_SHUB_PUBLIC_STATE", "Public State", 77}, {"IDS_SHUB_PUBLIC_PROTOCOL", "Protocol", 93},
                         {"IDS_SHUB_PUBLIC_TIME", "Public Time", 131},  {"IDS_SHUB_TASKURL", "Task Url", 300}};
  for (int c = 0; c < kColumns; ++c) {
    auto* item = new QTableWidgetItem(Text(columns[c].key, columns[c].fallback));
    if (c > 0) item->setTextAlignment(Qt::AlignCenter);
    item->setFont(font);
    m_pTableTask->setHorizontalHeaderItem(c, item);
    // The widths were made for narrower fonts than this platform's: a column
    // grows where its caption or a creation time would be cut.
    QFont bold = font;
    bold.setBold(true);
    // The caption is measured in bold with 16 to spare, and the larger width wins. For the 93 wide
    // protocol column, a caption measuring 60 needs 76 and the column stays at 93, while one
    // measuring 90 widens it to 106.
    int width = std::max(columns[c].width, QFontMetrics(bold).horizontalAdvance(item->text()) + 16);
    if (c == kTime)
      width = std::max(width, QFontMetrics(m_pTableTask->font()).horizontalAdvance(QStringLiteral("8888.88.88 88:88:88")) + 12);
    m_pTableTask->setColumnWidth(c, width);
  }

  m_pLabSelUrl = new QLabel(Text("IDS_SHUB_TARURL", "TargetUrl"));
  m_pLiEdSelTaskUrl = new QLineEditEx(nullptr);
  m_pLiEdSelTaskUrl->setFixedHeight(25);
  m_pLiEdSelTaskUrl->setObjectName(QStringLiteral("m_pLiEdSelTaskUrl"));
  m_pLiEdSelTaskUrl->setStyleSheet(QStringLiteral("#m_pLiEdSelTaskUrl{\nbackground-color: rgb(255, 255, 255);\n}"));
  m_pLiEdSelTaskUrl->setContextMenuPolicy(Qt::NoContextMenu);

  m_pSkinBtnCopy = new CSkinButton(nullptr);
  // There is nothing to copy until a row is clicked; OnTableItemChanged enables the button.
  m_pSkinBtnCopy->setEnabled(false);
  m_pSkinBtnCopy->setFixedSize(40, 25);
  const QColor grey(192, 196, 200);
  m_pSkinBtnCopy->SetCenterWndText(Text("IDS_SHUB_TARCOPY", "UrlCopy"), font, grey, grey, grey, grey);
  return m_pSkinBtnCopy->SetBitmap(QStringLiteral(":/Resources/btns_2.png"), false, false);
}

bool WidgetDataArea::InitLayout() {
  m_pHLayoutUrl = new QHBoxLayout();
  m_pHLayoutUrl->addSpacing(11);
  m_pHLayoutUrl->addWidget(m_pLabSelUrl);
  m_pHLayoutUrl->addWidget(m_pLiEdSelTaskUrl);
  m_pHLayoutUrl->addWidget(m_pSkinBtnCopy);
  m_pHLayoutUrl->addStretch();
  m_pHLayoutTable = new QHBoxLayout();
  m_pHLayoutTable->addSpacing(11);
  m_pHLayoutTable->addWidget(m_pTableTask);
  m_pHLayoutTable->addSpacing(11);
  // Installed on this widget, this layout makes the controls of both inner layouts children of the
  // widget and becomes the parent of the inner layouts.
  m_pVLayoutMain = new QVBoxLayout(this);
  m_pVLayoutMain->addLayout(m_pHLayoutTable);
  m_pVLayoutMain->addLayout(m_pHLayoutUrl);
  m_pVLayoutMain->setContentsMargins(0, 0, 0, 1);
  return true;
}

bool WidgetDataArea::InitConnect() {
  return connect(m_pTableTask, &QTableWidgetEx::SigDelItem, this, &WidgetDataArea::OnDelItem) &&
         connect(m_pTableTask, &QTableWidgetEx::SigClear, this, &WidgetDataArea::OnClear) &&
         connect(m_pTableTask, &QTableWidgetEx::SigCopy, this, &WidgetDataArea::OnCopyClicpBroad) &&
         connect(m_pSkinBtnCopy, &QPushButton::pressed, this, &WidgetDataArea::OnCopyClicpBroad) &&
         connect(m_pTableTask, &QTableWidget::cellClicked, this, &WidgetDataArea::OnTableItemChanged);
}

// The inner layouts go before the main one. The main layout owns them once they are added, so
// deleting it first would free them and the later deletes would free them again. Null pointers
// make a second call harmless.
void WidgetDataArea::UnInit() {
  if (m_pTableTask) m_pTableTask->clear();
  delete m_pTableTask;
  m_pTableTask = nullptr;
  delete m_pHLayoutTable;
  m_pHLayoutTable = nullptr;
  delete m_pLabSelUrl;
  m_pLabSelUrl = nullptr;
  delete m_pLiEdSelTaskUrl;
  m_pLiEdSelTaskUrl = nullptr;
  delete m_pSkinBtnCopy;
  m_pSkinBtnCopy = nullptr;
  delete m_pHLayoutUrl;
  m_pHLayoutUrl = nullptr;
  delete m_pVLayoutMain;
  m_pVLayoutMain = nullptr;
}

// Gives null when the cell holds no widget or one of another type, so callers check the result.
QPlayButton* WidgetDataArea::PlayButtonAt(int row) const {
  return qobject_cast<QPlayButton*>(m_pTableTask->cellWidget(row, kOperate));
}

QLabel* WidgetDataArea::LabelAt(int row, int column) const {
  return qobject_cast<QLabel*>(m_pTableTask->cellWidget(row, column));
}

// Builds the row and its address from scheme, local ip, port, path, tail and suffix. Protocol 2
// with task type 0, port 8100 and tail "abc" gives the rtsp scheme, the ip, ":8100/", "vod/" and
// "abc", with no suffix. Protocol 0 has no path part but ends in ".m3u8".
void WidgetDataArea::OnAddItem(int iTaskType, int iTaskId, QString strTaskName, int iProtocol, QString strDstUrl) {
  const int row = m_pTableTask->rowCount();
  m_pTableTask->insertRow(row);
  auto* button = new QPlayButton(iTaskId);
  if (!connect(button, &QPlayButton::SigStateChange, this, &WidgetDataArea::OnStateChange)) {
    delete button;
    return;
  }
  m_pTableTask->setCellWidget(row, kOperate, button);
  m_pTableTask->setCellWidget(row, kName, CentredLabel(strTaskName));
  // A new row shows the failed state, without a picture, until the task's first record says
  // otherwise. A press on it therefore asks for nothing yet.
  button->SetState(PUBLISH_FAIL);
  m_pTableTask->setCellWidget(row, kState, CentredLabel(Text("IDS_SHUB_FAIL", "Failed")));

  CPublishSettings* settings = CPublishSettings::GetInstance();
  QString scheme, portPart, path, suffix;
  if (iProtocol == 0) {
    scheme = QStringLiteral("http://");
    // Without settings the port is shown as 0.
    portPart = QStringLiteral(":%1/").arg(settings ? settings->GetHlsPort() : 0);
    suffix = QStringLiteral(".m3u8");
    m_pTableTask->setCellWidget(row, kProtocol, CentredLabel(QStringLiteral("HLS")));
  } else if (iProtocol == 2) {
    scheme = QStringLiteral("rtsp://");
    portPart = QStringLiteral(":%1/").arg(settings ? settings->GetRtspPort() : 0);
    if (iTaskType == 0)
      path = QStringLiteral("vod/");
    else if (iTaskType == 1 || iTaskType == 2)
      path = QStringLiteral("live/");
    m_pTableTask->setCellWidget(row, kProtocol, CentredLabel(QStringLiteral("RTSP")));
  }
  m_pTableTask->setCellWidget(row, kTime,
                              CentredLabel(QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"))));
  QString ip;
  GetLocalIp(ip);
  m_pTableTask->setCellWidget(row, kUrl, CentredLabel(scheme + ip + portPart + path + strDstUrl + suffix));
}

void WidgetDataArea::OnUpdateTable(STTASKINFO info) {
  for (int row = 0; row < m_pTableTask->rowCount(); ++row) {
    QPlayButton* button = PlayButtonAt(row);
    QLabel* state = LabelAt(row, kState);
    if (!button || !state) return;
    if (button->GetTaskId() != info.iTaskId) continue;
    // A state outside the three known ones leaves the row as it was.
    if (info.iState < PUBLISH_SUCCESS || info.iState > PUBLISH_PAUSE) continue;
    button->SetState(info.iState);
    state->setText(StateText(info.iState));
    // Only a paused record that also carries bRemove takes the row away; a plain pause keeps it
    // for a later start.
    if (info.iState == PUBLISH_PAUSE && info.bRemove) {
      m_pTableTask->removeRow(row);
      m_pLiEdSelTaskUrl->clear();
      if (m_pTableTask->rowCount() == 0) m_pSkinBtnCopy->setEnabled(false);
      // The walk goes on at the next index.
    }
  }
  // Sent even when the record changed no row. The first record after a row is added is thus what
  // enables the delete and clear buttons.
  emit SigTaskCountZero(m_pTableTask->rowCount() == 0);
}

// Asks for the removal of the row last chosen by a left press. The row itself stays until the
// task's closing record reaches OnUpdateTable. The choice is reset, so another deletion needs a
// new left press.
void WidgetDataArea::OnDelItem() {
  const int row = m_pTableTask->m_iSelRow;
  if (row == -1) return;
  if (QPlayButton* button = PlayButtonAt(row)) {
    emit SigStopTask(button->GetTaskId(), true);
    m_pTableTask->m_iSelRow = -1;
  }
}

void WidgetDataArea::OnClear() {
  if (m_pTableTask->rowCount() == 0) return;
  // Only a result of 1 goes on; any other answer leaves the tasks running.
  if (CustomMessageBox::MsgBox(this, Text("IDS_Global_Information", "Information"),
                               Text("IDS_MainWnd_ConfirmClearPlaylist",
                                    "List of files will be cleared, please confirm whether this operation?"),
                               2) != 1)
    return;
  StopAll();
}

void WidgetDataArea::StopAll() {
  // Going from the last row to the first keeps the remaining indexes valid even if a row were
  // removed while its signal is handled. Castdesk::closeEvent calls this too, without the question
  // asked by OnClear.
  for (int row = m_pTableTask->rowCount() - 1; row >= 0; --row) {
    QPlayButton* button = PlayButtonAt(row);
    if (!button) return;
    emit SigStopTask(button->GetTaskId(), true);
  }
}

// eState is the state the user asks for, not the present one. A pause is sent as a stop with
// bRemove false, so the task can be started again.
void WidgetDataArea::OnStateChange(int iTaskId, EPublishState eState) {
  if (eState == PUBLISH_SUCCESS)
    emit SigStartTask(iTaskId);
  else if (eState == PUBLISH_PAUSE)
    emit SigStopTask(iTaskId, false);
}

// Serves both the menu's Copy and the button. It takes the text from the field, not from the
// table, so a row must have been clicked to fill it.
void WidgetDataArea::OnCopyClicpBroad() {
  // The local 8-bit encoding is UTF-8 here, so the round trip keeps the text.
  const QString text = QString::fromLocal8Bit(m_pLiEdSelTaskUrl->text().toLocal8Bit());
  QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void WidgetDataArea::OnTableItemChanged(int iRow, int /*iColumn*/) {
  // Whichever column is clicked, the row's address goes to the field. A row without an address
  // label changes nothing.
  if (QLabel* url = LabelAt(iRow, kUrl)) {
    m_pLiEdSelTaskUrl->setText(url->text());
    m_pSkinBtnCopy->setEnabled(true);
  }
}
