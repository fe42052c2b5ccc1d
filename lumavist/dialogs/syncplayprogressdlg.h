// The day timeline of a synchronised run: a zoomable ruler, one bar per
// recording, the play position's pointer, and dragging it to locate.
#pragma once
#include <QDialog>
#include <QPixmap>
#include <QStringList>
#include <utility>
#include <vector>

#include "playhelper.h"
#include "wndfileinfosync.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSlider;
class CSkinButton;
class SyncPlayMainWnd;

class SyncPlayProgressDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kHeight = 147;
  static constexpr int kRowPitch = 33;

  explicit SyncPlayProgressDlg(QWidget* parent = nullptr);
  ~SyncPlayProgressDlg() override;

  bool SetMainWnd(SyncPlayMainWnd* wnd);
  bool Init();
  bool UpdateFileBars(std::vector<WND_FILE_INFO_SYNC>& files, FILE_INFO_SYNC* first,
                      FILE_INFO_SYNC* last);
  bool SetPlayPos(VCX_SYSTEM_TIME* time);
  bool PaintRuler();
  void ReTranslateUI();
  bool ResetTimeRange();

 signals:
  bool Sig_SyncPlayLocate(double dPrecent, VCX_SYSTEM_TIME* pstTime);

 public slots:
  bool On_VScrollBarValueChange(int nValue);
  bool On_VScrollBarSliderRelease();
  bool On_HScrollBarValueChange(int nValue);
  bool On_RulerScaleChange(int nValue);
  bool On_RulerScalePlus();
  bool On_RulerScaleMinus();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  bool SetupUI();
  bool ConnectSignals();
  bool BuildGradeLabels(int days);
  bool SetRulerScale(int factor);
  bool UpdatePointer(VCX_SYSTEM_TIME* time);
  int GetViewportWidth() const;
  int GetHScrollPos() const;
  void ShowNames(int top);
  // The ruler fraction and time under a dialog x; false off the ruler.
  bool LocateAt(const QPoint& pos, double& fraction, VCX_SYSTEM_TIME& time);

  SyncPlayMainWnd* m_pMainWnd = nullptr;
  VCX_SYSTEM_TIME m_stCurPlayTime{};
  int m_nRulerBaseWidth = 0;
  int m_nRulerWidth = 0;
  FILE_INFO_SYNC m_stRangeFirst{};
  FILE_INFO_SYNC m_stRangeLast{};
  std::vector<WND_FILE_INFO_SYNC> m_vecSyncFiles;
  std::vector<std::pair<float, float>> m_vecBarRanges;
  int m_nDays = 1;
  int m_nGradeType = 0;
  int m_nRulerScale = 1;
  QStringList m_vecGradeLabels[4];
  QPixmap m_pixRuler{20, 32};
  QPixmap m_pixBars{20, 20};
  bool m_bDragging = false;
  bool m_bRecentre = false;
  QLabel* m_pLabelPlayPosSysTime = nullptr;
  QLabel* m_pLabelPointer = nullptr;
  // The time the last locate sent, valid during the emission.
  VCX_SYSTEM_TIME m_stLocateTime{};

  QGridLayout* gridLayout = nullptr;
  QLabel* m_pLabelSyncPlayTitle = nullptr;
  QWidget* m_pScrollAreaRulerContainer = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QScrollArea* m_pScrollAreaRuler = nullptr;
  QWidget* m_pWndTimeRuler = nullptr;
  QLabel* m_pLabelSpace = nullptr;
  QLabel* m_pLabelFileName_0 = nullptr;
  QScrollArea* m_pScrollAreaTimes = nullptr;
  QWidget* m_pWndPlayTimes = nullptr;
  QLabel* m_pLabelFileName_1 = nullptr;
  QLabel* m_pLabelFileName_2 = nullptr;
  QWidget* m_pSliderRulerContainer = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  CSkinButton* m_pBtnRulerMinus = nullptr;
  QSlider* m_pSliderRulerScale = nullptr;
  CSkinButton* m_pBtnRulerPlus = nullptr;
};
