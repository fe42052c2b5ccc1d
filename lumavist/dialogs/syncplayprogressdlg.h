// The day timeline of a synchronised run: a zoomable ruler, one bar per
// recording, the play position's pointer, and dragging it to locate.
#pragma once
#include <vector>

#include "syncplaytimeline.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QSlider;
class CSkinButton;
class SyncPlayMainWnd;

class SyncPlayProgressDlg : public SyncPlayTimeline {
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
  bool SetPlayPos(VCX_SYSTEM_TIME* time) override;
  void ReTranslateUI();
  bool ResetTimeRange();

 signals:
  bool Sig_SyncPlayLocate(double dPrecent, VCX_SYSTEM_TIME* pstTime);

 public slots:
  bool On_VScrollBarValueChange(int nValue) override;
  bool On_HScrollBarValueChange(int nValue);
  bool On_RulerScaleChange(int nValue);
  bool On_RulerScalePlus();
  bool On_RulerScaleMinus();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

  bool SetupUI();
  bool ConnectSignals();
  bool SetRulerScale(int factor);
  bool UpdatePointer(VCX_SYSTEM_TIME* time);
  void ShowNames(int top);
  // The ruler fraction and time under a dialog x; false off the ruler.
  bool LocateAt(const QPoint& pos, double& fraction, VCX_SYSTEM_TIME& time);

  bool m_bDragging = false;
  QLabel* m_pLabelPlayPosSysTime = nullptr;
  // The time the last locate sent, valid during the emission.
  VCX_SYSTEM_TIME m_stLocateTime{};

  QGridLayout* gridLayout = nullptr;
  QLabel* m_pLabelSyncPlayTitle = nullptr;
  QLabel* m_pLabelFileName_0 = nullptr;
  QLabel* m_pLabelFileName_1 = nullptr;
  QLabel* m_pLabelFileName_2 = nullptr;
  QWidget* m_pSliderRulerContainer = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  CSkinButton* m_pBtnRulerMinus = nullptr;
  QSlider* m_pSliderRulerScale = nullptr;
  CSkinButton* m_pBtnRulerPlus = nullptr;
};
