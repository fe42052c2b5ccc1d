#include "playlist.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <memory>

namespace {

const char* const kListStyle =
    "#CPlaylist{background: rgb(38, 48, 53); border: none; border-bottom: 1px solid #000710;"
    " border-left: 1px solid #000710;}"
    "#CPlaylist::item:selected, #CPlaylist::item:hover, #CPlaylist::item:selected:!active{"
    "background: rgba(255, 255, 255, 20); border: 1px solid rgb(38, 48, 53);}"
    "#CPlaylist::item:selected:active{background: rgb(38, 48, 53);}"
    "QScrollBar:vertical{width: 14px; background: rgb(13, 34, 42); border: 2px solid rgb(13, 34, 42);"
    " margin: 13px 0 13px 0;}"
    "QScrollBar::handle:vertical{background: rgb(53, 72, 80); min-height: 20px;}"
    "QScrollBar::sub-line:vertical{height: 13px; subcontrol-position: top; subcontrol-origin: margin;"
    " border-image: url(:/Resources/tongbubofang_scroll_up_n.png);}"
    "QScrollBar::sub-line:vertical:hover{border-image: url(:/Resources/tongbubofang_scroll_up_h.png);}"
    "QScrollBar::sub-line:vertical:pressed{border-image: url(:/Resources/tongbubofang_scroll_up_p.png);}"
    "QScrollBar::add-line:vertical{height: 13px; subcontrol-position: bottom; subcontrol-origin: margin;"
    " border-image: url(:/Resources/tongbubofang_scroll_down_n.png);}"
    "QScrollBar::add-line:vertical:hover{border-image: url(:/Resources/tongbubofang_scroll_down_h.png);}"
    "QScrollBar::add-line:vertical:pressed{border-image: url(:/Resources/tongbubofang_scroll_down_p.png);}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background: none;}"
    "QScrollBar:horizontal{height: 14px; background: rgb(13, 34, 42); border: 2px solid rgb(13, 34, 42);"
    " margin: 0 13px 0 13px;}"
    "QScrollBar::handle:horizontal{background: rgb(53, 72, 80); min-width: 20px;}"
    "QScrollBar::sub-line:horizontal{width: 13px; subcontrol-position: left; subcontrol-origin: margin;"
    " border-image: url(:/Resources/tongbubofang_scroll_left_n.png);}"
    "QScrollBar::sub-line:horizontal:hover{border-image: url(:/Resources/tongbubofang_scroll_left_h.png);}"
    "QScrollBar::sub-line:horizontal:pressed{border-image: url(:/Resources/tongbubofang_scroll_left_p.png);}"
    "QScrollBar::add-line:horizontal{width: 13px; subcontrol-position: right; subcontrol-origin: margin;"
    " border-image: url(:/Resources/tongbubofang_scroll_right_n.png);}"
    "QScrollBar::add-line:horizontal:hover{border-image: url(:/Resources/tongbubofang_scroll_right_h.png);}"
    "QScrollBar::add-line:horizontal:pressed{border-image: url(:/Resources/tongbubofang_scroll_right_p.png);}"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal{background: none;}";

// Paths are kept with "/"; a path written with backslashes names the same
// entry (QDir::fromNativeSeparators leaves them alone on this platform).
QString ListPath(const QString& path) {
  QString p = QDir::fromNativeSeparators(path);
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return p;
}

void FillOpenInfo(const Item_FileInfo& f, OpenInfo* out) {
  out->nMediaType = f.nMediaType;
  out->strPath = f.strFilePath;
  out->bEncrypted = f.bEncrypted;
  out->strDecryptKey = f.strDecryptKey;
  out->bInfoKnown = f.bInfoKnown;
  out->nTransmitMode = f.nTransmitMode;
  out->nPort = f.nPort;
}

}  // namespace

CPlaylist::CPlaylist(QWidget* parent) : QListWidget(parent), m_dragItem(this) {
  m_dragItem.hide();
  setAcceptDrops(true);
  setDragEnabled(true);
  setMouseTracking(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDragDropOverwriteMode(false);
  setDropIndicatorShown(false);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(this, &QListWidget::itemDoubleClicked, this, &CPlaylist::On_ItemDoubleClick);
  connect(&m_thumbThread, &GetThumbThread::Sig_FileInfoReady, this, &CPlaylist::On_FileInfoUpdate);
  setMinimumWidth(250);
  setMaximumWidth(250);
  setObjectName(QStringLiteral("CPlaylist"));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QLatin1String(kListStyle));
}

CPlaylist::~CPlaylist() {
  Clear();
  m_thumbThread.StopAndWait();
}

CPlaylistItem* CPlaylist::ItemWidget(int row) const {
  QListWidgetItem* it = item(row);
  return it ? qobject_cast<CPlaylistItem*>(itemWidget(it)) : nullptr;
}

bool CPlaylist::AddFile(OpenInfo* info) {
  if (count() >= kMaxItems || !info || info->nMediaType == 2) return false;
  const QString path = ListPath(info->strPath);
  if (path.isEmpty()) return false;
  for (int i = 0; i < count(); ++i)
    if (CPlaylistItem* w = ItemWidget(i))
      if (w->GetFilePath().compare(path, Qt::CaseSensitive) == 0) return true;
  Item_FileInfo f;
  f.strFilePath = path;
  f.strDecryptKey = info->strDecryptKey;
  if (!m_thumbThread.isRunning()) m_thumbThread.start(QThread::InheritPriority);
  m_thumbThread.AppendFile(path, info->strDecryptKey);
  return InsertItem(&f);
}

bool CPlaylist::AddNetStream(OpenInfo* info) {
  if (count() >= kMaxItems || !info || info->nMediaType != 2) return false;
  for (int i = 0; i < count(); ++i)
    if (CPlaylistItem* w = ItemWidget(i))
      if (w->GetFilePath() == info->strPath) return true;
  Item_FileInfo f;
  f.nMediaType = info->nMediaType;
  f.strFilePath = info->strPath;
  f.nTransmitMode = info->nTransmitMode;
  f.nPort = info->nPort;
  return InsertItem(&f);
}

bool CPlaylist::InsertItem(Item_FileInfo* info) {
  if (count() >= kMaxItems || !info || info->strFilePath.isEmpty()) return false;
  auto* it = new QListWidgetItem();
  addItem(it);
  auto* row = new CPlaylistItem(this);
  row->SetListItem(it);
  row->setAcceptDrops(true);
  setItemWidget(it, row);
  row->SetInfo(info);
  connect(row, &CPlaylistItem::Sig_DeleteHoverItem, this, &CPlaylist::On_DeleteHoverItem);
  it->setSizeHint(QSize(width(), 70));
  return true;
}

QListWidgetItem* CPlaylist::FindItem(QString path) {
  const int row = FindItemIndex(path);
  return row < 0 ? nullptr : item(row);
}

int CPlaylist::FindItemIndex(QString path) {
  if (path.isEmpty()) return -1;
  path = ListPath(path);
  for (int i = 0; i < count(); ++i)
    if (CPlaylistItem* w = ItemWidget(i))
      if (w->GetFilePath() == path) return i;
  return -1;
}

bool CPlaylist::GetItemOpenInfo(int row, OpenInfo* out) {
  if (row < 0 || row > count() - 1 || !out) return false;
  return GetItemOpenInfoByItem(item(row), out);
}

bool CPlaylist::GetItemOpenInfoByItem(QListWidgetItem* it, OpenInfo* out) {
  if (!it || !out) return false;
  auto* w = qobject_cast<CPlaylistItem*>(itemWidget(it));
  if (!w) return false;
  Item_FileInfo f;
  w->GetInfo(&f);
  FillOpenInfo(f, out);
  return true;
}

bool CPlaylist::GetItemFlagByPath(QString path, bool* encrypted) {
  const int row = FindItemIndex(path);
  if (row < 0 || !encrypted) return false;
  *encrypted = ItemWidget(row)->IsEncrypted();
  return true;
}

bool CPlaylist::UpdateItemByPath(QString path, QString key) {
  const int row = FindItemIndex(path);
  if (row < 0) return false;
  return ItemWidget(row)->SetDecryptKey(key);
}

QPixmap* CPlaylist::GetItemThumbnail(QString path) {
  const int row = FindItemIndex(path);
  return row < 0 ? nullptr : ItemWidget(row)->GetThumbnail();
}

bool CPlaylist::GetItemInfoByPath(QString path, FILE_INFO_SYNC* range) {
  const int row = FindItemIndex(path);
  if (row < 0) return false;
  CPlaylistItem* w = ItemWidget(row);
  if (w->GetGlobalTimeRange(range)) return true;
  Item_FileInfo f;
  w->GetInfo(&f);
  if (f.nMediaType != 2) m_thumbThread.PrependFile(f.strFilePath, f.strDecryptKey);
  return false;
}

bool CPlaylist::SetItemOpenResult(QString path, bool failed) {
  if (path.isEmpty()) return false;
  for (int i = 0; i < count(); ++i) {
    CPlaylistItem* w = ItemWidget(i);
    if (!w || w->GetFilePath() != path) continue;
    Item_FileInfo f;
    w->GetInfo(&f);
    if (!failed && !path.contains(QLatin1String("rtsp:"), Qt::CaseInsensitive))
      m_thumbThread.PrependFile(path, f.strDecryptKey);
    f.bOpenFailed = failed;
    w->SetInfo(&f);
    return true;
  }
  return false;
}

bool CPlaylist::SetItemsPlayProgress(QMap<QString, Item_PlayProgress> progress) {
  if (progress.isEmpty()) return false;
  for (auto it = progress.begin(); it != progress.end(); ++it) {
    QListWidgetItem* row = FindItem(it.key());
    CPlaylistItem* w = row ? qobject_cast<CPlaylistItem*>(itemWidget(row)) : nullptr;
    if (!w) return false;
    w->SetPlayProgress(&it.value());
  }
  return true;
}

void CPlaylist::RefreshItems() {
  for (int i = 0; i < count(); ++i)
    if (CPlaylistItem* w = ItemWidget(i)) w->On_UpdateUI();
}

QString CPlaylist::NormalizePath(const QString& path) { return ListPath(path); }

bool CPlaylist::DeleteItem(QListWidgetItem* it) {
  if (!it) return false;
  auto* w = qobject_cast<CPlaylistItem*>(itemWidget(it));
  if (!w) return false;
  const QString path = w->GetFilePath();
  emit Sig_CloseFile(path);
  m_thumbThread.RemoveFile(path);
  setItemWidget(it, nullptr);
  removeItemWidget(it);
  delete it;
  // The row may be deleting itself from its own button's click.
  w->hide();
  w->deleteLater();
  return true;
}

bool CPlaylist::DeleteItemAt(int row) {
  if (row < 0 || row >= count()) return false;
  return DeleteItem(item(row));
}

bool CPlaylist::DeleteItems(QList<QListWidgetItem*> items) {
  if (items.isEmpty()) return false;
  for (QListWidgetItem* it : items) DeleteItem(it);
  return true;
}

bool CPlaylist::Clear() {
  m_thumbThread.ClearFiles();
  for (int row = count() - 1; row >= 0; --row) DeleteItemAt(row);
  return true;
}

bool CPlaylist::On_ItemDoubleClick(QListWidgetItem* pCurItem) {
  auto info = std::make_unique<OpenInfo>();
  if (!GetItemOpenInfoByItem(pCurItem, info.get())) return false;
  emit Sig_OpenFileInSelectedWnd(info.get());
  return true;
}

bool CPlaylist::On_FileInfoUpdate() {
  Item_FileInfo f;
  QImage image;
  if (!m_thumbThread.GetFileInfo(&f, &image)) return false;
  for (int i = 0; i < count(); ++i) {
    CPlaylistItem* w = ItemWidget(i);
    if (!w || w->GetFilePath() != f.strFilePath) continue;
    w->SetInfo(&f);
    QImage copy = image;
    w->SetThumbnail(&copy);
  }
  return true;
}

bool CPlaylist::On_UpdateThumbnail(QString strFilePath, QImage* pimgThumbnail, Item_FileInfo* pFileInfo) {
  // The image is handed over with the signal: it is freed here in every case.
  std::unique_ptr<QImage> image(pimgThumbnail);
  if (strFilePath.isEmpty()) return false;
  QMutexLocker lock(&m_mutexThumbnail);
  for (int i = 0; i < count(); ++i) {
    CPlaylistItem* w = ItemWidget(i);
    if (!w || w->GetFilePath() != strFilePath) continue;
    w->SetInfo(pFileInfo);
    if (image) {
      QImage copy = *image;
      w->SetThumbnail(&copy);
    } else {
      w->SetThumbnail(nullptr);
    }
  }
  return true;
}

bool CPlaylist::On_DeleteHoverItem(CPlaylistItem* pItem) {
  for (int i = 0; i < count(); ++i)
    if (ItemWidget(i) == pItem) return DeleteItem(item(i));
  return false;
}

void CPlaylist::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_ptPress = event->pos();
    QListWidget::mousePressEvent(event);
  } else if (event->button() == Qt::RightButton) {
    QListWidgetItem* it = itemAt(event->pos());
    if (it && !it->isSelected()) setCurrentItem(it, QItemSelectionModel::ClearAndSelect);
    emit Sig_ListRButtonDown(event->globalPos());
  }
}

void CPlaylist::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) &&
      (event->pos() - m_ptPress).manhattanLength() >= QApplication::startDragDistance())
    StartDrag();
  QListWidget::mouseMoveEvent(event);
}

void CPlaylist::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == this)
    event->ignore();
  else
    event->acceptProposedAction();
}

void CPlaylist::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this)
    event->ignore();
  else
    event->acceptProposedAction();
}

void CPlaylist::dropEvent(QDropEvent* event) {
  if (event->source() == this || !event->mimeData()) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    OpenInfo info;
    info.strPath = url.toLocalFile();
    AddFile(&info);
  }
  event->acceptProposedAction();
}

bool CPlaylist::StartDrag() {
  const QList<QListWidgetItem*> items = selectedItems();
  if (items.isEmpty()) return false;
  int top = count();
  for (QListWidgetItem* it : items) top = qMin(top, row(it));
  QList<QUrl> urls;
  QPixmap rowPicture;
  for (QListWidgetItem* it : items) {
    OpenInfo info;
    if (!it || !GetItemOpenInfoByItem(it, &info)) continue;
    if (row(it) == top) {
      auto* real = qobject_cast<CPlaylistItem*>(itemWidget(it));
      m_dragItem.resize(242, 69);
      Item_FileInfo f;
      real->GetInfo(&f);
      m_dragItem.SetInfo(&f);
      m_dragItem.On_UpdateUI();
      rowPicture = m_dragItem.grab(QRect(0, 0, real->width(), real->height()));
      if (QPixmap* thumb = real->GetThumbnail()) {
        QPainter p(&rowPicture);
        p.drawPixmap(10, 10, *thumb);
        delete thumb;
      }
    }
    if (info.nMediaType == 2) {
      QUrl u;
      u.setUrl(info.strPath);
      urls << u;
    } else {
      urls << QUrl::fromLocalFile(info.strPath);
    }
  }
  m_pixDrag.load(items.size() == 1 ? QStringLiteral(":/Resources/tuozhanpingmu_single_file.png")
                                   : QStringLiteral(":/Resources/tuozhanpingmu_m_file.png"));
  if (!m_pixDrag.isNull() && !rowPicture.isNull()) {
    QPainter p(&m_pixDrag);
    p.drawPixmap(QRect(0, 0, 242, 69), rowPicture);
  }
  auto* mime = new QMimeData();
  mime->setUrls(urls);
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(m_pixDrag);
  drag->exec(Qt::LinkAction);
  return true;
}
