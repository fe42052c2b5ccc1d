// One row of the play list: thumbnail, name, duration or progress and size
// of one file or stream, with a progress band and a remove button.
#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "playhelper.h"

class QGridLayout;
class QLabel;
class QListWidgetItem;
class QSpacerItem;
class TextLabel;
class CSkinButton;

// The play-list row record.
struct Item_FileInfo {
  int nMediaType = 0;  // 0 not stated or unreadable, 1 local file read, 2 network stream
  QString strFilePath;
  int nTransmitMode = 0;
  int nPort = 0;
  bool bEncrypted = false;
  FILE_INFO_SYNC stTimeRange{};
  unsigned nDuration = 0;  // whole seconds
  bool bInfoKnown = false;
  quint64 nSize = 0;
  QString strDecryptKey;
  bool bOpenFailed = false;
  QImage imgThumbnail;  // 96 x 64
};

struct Item_PlayProgress {
  unsigned nPlayed = 0;  // whole seconds
  unsigned nTotal = 0;
  bool bHasProgress = false;
};

class CPlaylistItem : public QWidget {
  Q_OBJECT
 public:
  explicit CPlaylistItem(QWidget* parent = nullptr);
  ~CPlaylistItem() override;

  bool SetInfo(Item_FileInfo* info);
  bool GetInfo(Item_FileInfo* out);
  bool SetThumbnail(QImage* image);
  QPixmap* GetThumbnail();
  QString GetFilePath() const { return m_stInfo.strFilePath; }
  bool GetGlobalTimeRange(FILE_INFO_SYNC* out);
  bool SetDecryptKey(QString key);
  bool IsEncrypted() const { return m_stInfo.bEncrypted; }
  bool SetPlayProgress(Item_PlayProgress* progress);
  bool SetListItem(QListWidgetItem* item);

  // Texts of the time and size labels.
  static QString DurationText(unsigned seconds);
  static QString SizeText(quint64 bytes);

 signals:
  void Sig_DeleteHoverItem(CPlaylistItem* pItem);
  void Sig_UpdateUI();
  void Sig_UpdatePlayProgress();

 public slots:
  bool On_DeleteBtnClick();
  bool On_UpdateUI();

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetupUI();

  Item_FileInfo m_stInfo;
  QPixmap m_pixDefault;
  QPixmap m_pixRow;
  Item_PlayProgress m_stProgress;
  QListWidgetItem* m_pListItem = nullptr;
  QGridLayout* m_pGridLayout = nullptr;
  TextLabel* m_pLabFileSize = nullptr;
  QSpacerItem* m_pSpacer = nullptr;
  QLabel* m_pLabFirstFrameClip = nullptr;
  TextLabel* m_pLabFileName = nullptr;
  TextLabel* m_pLabFileTime = nullptr;
  CSkinButton* m_pBtnRemoveItem = nullptr;
};
