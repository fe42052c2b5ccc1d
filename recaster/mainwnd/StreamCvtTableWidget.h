// The table of live-stream tasks: one record per row. Only one task converts
// at a time, through the table's own live device source, and only when the
// user starts it; the running row shows its elapsed time, or "Offline" while
// the device's stream does not come.
#pragma once
#include <QList>
#include <QTableWidget>
#include <cstdint>

#include "TaskRecords.h"

class CDeviceStream;
class QTimer;
class StreamCvtStateWidget;

class StreamCvtTableWidget : public QTableWidget {
  Q_OBJECT
 public:
  explicit StreamCvtTableWidget(QWidget* parent = nullptr);
  ~StreamCvtTableWidget() override;

  bool Init();
  void ReTranslateUI();

  // Appends a row; the record's target path takes the target container's
  // extension and its state becomes 0.
  void AddItem(STREAM_ITEM_INFO* pItem);
  // Starts the selected row; blocks while the stream header is awaited.
  void StartConvert();
  void StopConvert();
  void SetRowState(int nRow, int nState);

  // 0 all rows, 1 the selected row; false when the user declined.
  bool CleanItems(int nMode);
  bool CleanAllItems();
  bool DeleteCurrentItem();

  void GetAllItemInfo(QList<STREAM_ITEM_INFO>& items) const;
  bool GetCurrentItemInfo(STREAM_ITEM_INFO* pItem);
  void SetCurrentItemInfo(STREAM_ITEM_INFO item);
  void OpenOutputFolder();

  int ConvertState() const { return m_nConvertState; }
  int ConvertRow() const { return m_nConvertRow; }
  uint32_t ElapsedSeconds() const { return m_nElapsedSeconds; }
  CDeviceStream* DeviceStream() const { return m_pDeviceStream; }
  StreamCvtStateWidget* StateCell(int nRow) const;
  STREAM_ITEM_INFO RowRecord(int nRow) const;

 public slots:
  void OnTimeOut();
  // Shows "Offline" while no stream data comes and converting again once it does.
  void OnLinkCheck();

 signals:
  void SigStreamCvtError();
  void SigShowStreamTableRightMenu();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void UpdateElapsed();
  void ShowElapsed();
  void StoreRecord(int nRow, const STREAM_ITEM_INFO& item);
  void SetHeaderTexts(const char* firstKey);

  int32_t m_nConvertState = 0;
  CDeviceStream* m_pDeviceStream = nullptr;
  uint32_t m_nElapsedSeconds = 0;
  int32_t m_nConvertRow = 0;
  QTimer* m_pTimer = nullptr;
  QTimer* m_pLinkTimer = nullptr;
  bool m_bOffline = false;
};
