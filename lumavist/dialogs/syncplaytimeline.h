// What the windowed and full-screen synchronised-playback timelines share:
// the range they show, the ruler row over the bars area, painting both and
// keeping the play position's pointer in view. Each dialog adds its own
// layout and controls.
#pragma once
#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <new>
#include <utility>
#include <vector>

#include "playhelper.h"
#include "syncplayruler.h"
#include "wndfileinfosync.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class SyncPlayMainWnd;

class SyncPlayTimeline : public QDialog {
  Q_OBJECT
 public:
  ~SyncPlayTimeline() override;

  bool PaintRuler();
  virtual bool SetPlayPos(VCX_SYSTEM_TIME* time) = 0;

 public slots:
  virtual bool On_VScrollBarValueChange(int nValue) = 0;
  bool On_VScrollBarSliderRelease();

 protected:
  SyncPlayTimeline(QWidget* parent, const syncruler::Layout& layout);

  void resizeEvent(QResizeEvent* event) override;

  // Creates a child once and names it.
  template <typename T>
  static bool Make(T*& w, QWidget* parent, const char* name) {
    if (w) return true;
    w = new (std::nothrow) T(parent);
    if (!w) return false;
    w->setObjectName(QString::fromLatin1(name));
    return true;
  }

  // The ruler row (its scroll area, the ruler picture's widget and the
  // space above the bars' scroll bar) and the bars' scroll area; the dialog
  // places them in its own layout.
  bool BuildRulerRow();
  bool BuildBarsArea(Qt::ScrollBarPolicy horizontal);
  // The ruler row's and bars area's colours and the rows' scroll steps.
  void StyleRulerAndBars();
  bool ConnectVScroll();
  // The pointer picture, made once and shown.
  bool MakePointer(const QString& image, int width, int height);

  // Takes a new range at zoom 1, the ruler as wide as the bars' view; false
  // for a range of no length.
  bool TakeRange(std::vector<WND_FILE_INFO_SYNC>& files, FILE_INFO_SYNC* first,
                 FILE_INFO_SYNC* last);
  // Back to the empty day.
  void ClearRange();
  // The grade labels for the range's days, and both pictures again.
  void RepaintGrades();
  // Where the pointer stands for `time`: its x from the ruler row's left in
  // the dialog, the bars scrolled so it stays in view. False outside the
  // range or before the widgets exist.
  bool PointerOffset(VCX_SYSTEM_TIME* time, int& offset, QPoint& rulerAt);

  int GetViewportWidth() const;
  int GetHScrollPos() const;

  const syncruler::Layout& m_layout;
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
  QPixmap m_pixRuler;
  QPixmap m_pixBars{20, 20};
  // Set by a zoom: the next pointer update centres the view on it.
  bool m_bRecentre = false;
  QLabel* m_pLabelPointer = nullptr;

  QWidget* m_pScrollAreaRulerContainer = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QScrollArea* m_pScrollAreaRuler = nullptr;
  QWidget* m_pWndTimeRuler = nullptr;
  QLabel* m_pLabelSpace = nullptr;
  QScrollArea* m_pScrollAreaTimes = nullptr;
  QWidget* m_pWndPlayTimes = nullptr;
};
