// The play area of the panorama dialog: twelve view cells arranged in a grid
// per display mode, one PTZ view enlarged on a double-click, full screen with
// the hot keys.
#pragma once
#include <QWidget>

class CSubWnd;
class QGridLayout;

class CPlayDlg : public QWidget {
  Q_OBJECT

 public:
  enum { VIEWS = 12, HOTKEYS = 20 };

  explicit CPlayDlg(QWidget* parent = nullptr);
  ~CPlayDlg() override;

  bool SetDisplayMode(int mode);
  bool SetSelectedWnd(int nSeq);
  bool SwitchFullScreen();
  bool RefreshWnds();
  bool SetOutlineColors(const unsigned char* colours, int count);
  bool SetHotkey(const int* keys, int count);

  int DisplayMode() const { return m_nDisplayMode; }
  int SelectedWnd() const { return m_nSelectedWnd; }
  bool IsFullScreen() const { return m_bFullScreen; }
  QGridLayout* Grid() const { return m_pGrid; }

  CSubWnd* m_pSubWnd[VIEWS] = {};

 signals:
  bool SignalSetFullScreen();
  bool ZQ_SignalPlayPause();
  bool ZQ_SignalPlayStop();
  bool ZQ_SignalPlayStep();
  bool ZQ_SignalStepback();
  bool ZQ_SignalPlayFast();
  bool ZQ_SignalPlaySlow();
  bool ZQ_SignalCapture();
  bool ZQ_SignalFullScreen();
  bool ZQ_SignalVoiceUp();
  bool ZQ_SignalVoiceDown();
  bool ZQ_SignalExit();

 public slots:
  bool SlotSetEnlargedView(int nSeq);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool ClearGrid();
  void Place(int view, int row, int column, int rowSpan = 1, int columnSpan = 1);

  QGridLayout* m_pGrid = nullptr;
  int m_nDisplayMode = 0;
  int m_nSelectedWnd = 8;
  bool m_bFullScreen = false;
  int m_nHotkeys[HOTKEYS] = {};
};
