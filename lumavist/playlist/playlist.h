// The play list beside the play windows: at most 200 local files and stream
// URLs, their information and thumbnails read in the background, drag out
// onto the play windows, and filtering by name or absolute time.
#pragma once
#include <QListWidget>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QPoint>

#include "getthumbthread.h"
#include "openinfo.h"
#include "playlistitem.h"

class CPlaylist : public QListWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxItems = 200;

  explicit CPlaylist(QWidget* parent = nullptr);
  ~CPlaylist() override;

  bool AddFile(OpenInfo* info);
  bool AddNetStream(OpenInfo* info);
  bool InsertItem(Item_FileInfo* info);

  QListWidgetItem* FindItem(QString path);
  int FindItemIndex(QString path);
  bool GetItemOpenInfo(int row, OpenInfo* out);
  bool GetItemOpenInfoByItem(QListWidgetItem* item, OpenInfo* out);
  bool GetItemFlagByPath(QString path, bool* encrypted);
  bool UpdateItemByPath(QString path, QString key);
  QPixmap* GetItemThumbnail(QString path);
  bool GetItemInfoByPath(QString path, FILE_INFO_SYNC* range);

  bool SetItemOpenResult(QString path, bool failed);
  bool SetItemsPlayProgress(QMap<QString, Item_PlayProgress> progress);
  void RefreshItems();

  bool DeleteItem(QListWidgetItem* item);
  bool DeleteItemAt(int row);
  bool DeleteItems(QList<QListWidgetItem*> items);
  bool Clear();

  CPlaylistItem* ItemWidget(int row) const;
  GetThumbThread* Worker() { return &m_thumbThread; }

  // A path as the list keeps it: "/" separators, backslashes included.
  static QString NormalizePath(const QString& path);
  // Name-search helpers.
  static QString NormalizeSearchText(QString text);
  static bool MatchFileName(QString name, QString word);
  static int FindTextNoCase(const QString& text, const QString& pattern, int start);

 signals:
  void Sig_OpenFileInSelectedWnd(OpenInfo* info);
  void Sig_ListRButtonDown(QPoint point);
  void Sig_CloseFile(QString strFilePath);

 public slots:
  bool On_ItemDoubleClick(QListWidgetItem* pCurItem);
  bool On_FileInfoUpdate();
  bool On_UpdateThumbnail(QString strFilePath, QImage* pimgThumbnail, Item_FileInfo* pFileInfo);
  bool On_DeleteHoverItem(CPlaylistItem* pItem);
  bool On_SearchByFileName(QString text);
  bool On_SearchByGlobalTime(VCX_SYSTEM_TIME* time);
  bool On_SearchShowAllFiles();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool StartDrag();
  void ShowRow(int row, bool shown);

  QPoint m_ptPress;
  QPixmap m_pixDrag;
  CPlaylistItem m_dragItem;
  GetThumbThread m_thumbThread;
  QMutex m_mutexThumbnail;
};
