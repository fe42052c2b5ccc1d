// Snipper's only window: one recording previewed through the engine, a clip
// range set with two marks or second by second, the range played, and the
// clip cut through Cliplib on the worker, with a clipping page and a result
// page.
#pragma once
#include <QFont>
#include <QString>
#include <atomic>

#include "Cliplib.h"
#include "customdialog.h"
#include "cutfilethread.h"
#include "vidcoreorv.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpacerItem;
class QVBoxLayout;
class CSkinButton;
class CutAdjustBar;
class QProgressBarEx;
class TextLabel;
class SnipperDlgTestAccess;

class CSnipperDlg : public CustomDialog {
  Q_OBJECT
  friend class SnipperDlgTestAccess;

 public:
  explicit CSnipperDlg(QWidget* parent = nullptr);
  ~CSnipperDlg() override;

  bool Init(bool bHasLanguage, int nLanguage);
  bool OpenSrcFile(QString strPath);
  // Runs on the clip worker.
  bool DoClip();

  bool ConnectSignals() override;
  bool InitBkgs() override;

 signals:
  bool Sig_CutFinish(int nErr);

 public slots:
  bool On_Exit() override;
  bool On_TrimLastSecond();
  bool On_TrimNextSecond();
  bool On_Preview();
  bool On_CutBtnClick();
  bool On_Stop();
  bool On_CutFinish(int nErr);
  bool On_BrowseSrcFilePath();
  bool On_BrowseDstFilePath();
  bool On_OpenDstFileFolder();
  bool On_CutSuccOK();
  bool On_DecCallBack();
  bool On_CutProgressChangeValue(bool bBeginOrEnd, int nValue);

 protected:
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InitCtrl(QWidget* pParent);
  bool InitTexts();
  void UnInitCtrl();
  bool ShowPage(int nPage);
  static QString FormatTime(unsigned nSeconds);
  bool LoadLanguage();

  // The message boxes: a notice with the window as parent; its answer does not count.
  void Message(const char* key, const char* fallback, const char* titleFallback = "Information");
  static QString Text(const char* key, const char* fallback);
  QFont ButtonFont(int size = 10) const;
  void SetButtonText(CSkinButton* button, const char* key, const char* fallback, QColor colour, int size = 10);
  void SetPreviewText(bool bPlaying);
  // The preview surface's X window, bound again when its id changes.
  HWND DisplayWnd();
  void RebindDisplay();
  void KillTimerId(int& id);
  // One mark moved second by second; false when the step rule refuses it.
  bool TrimMark(bool bNext);

  int m_nLanguageType = 0;
  CLIPLIB_HANDLE m_hCliplib = nullptr;
  unsigned m_nStartTime = 0;
  unsigned m_nEndTime = 0;
  // Where the last clip really starts (ms): the key picture at or before the mark.
  unsigned m_nClipStartMs = 0;
  int m_nPreviewTimer = 0;
  int m_nProgressTimer = 0;
  QString m_strSrcFilePath;
  QString m_strDstFilePath;
  CCutFileThread m_cutThread;
  // Written by the GUI thread before the stop, read by the worker after the clip returned.
  std::atomic<bool> m_bStopCut{false};
  QString m_strSrcFolder;
  QString m_strDstFolder;
  CVidcoreOrv m_previewPlayer;
  bool m_bFirstFrameShown = false;
  WId m_nBoundWnd = 0;

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_pDisplayWnd = nullptr;
  QHBoxLayout* m_pDisplayWndHLayout = nullptr;
  QWidget* m_pStartPageContainer = nullptr;
  QVBoxLayout* m_pStartPageVLayout = nullptr;
  QWidget* m_pStartIconContainer = nullptr;
  QHBoxLayout* m_pStartIconHLayout = nullptr;
  QLabel* m_pStartIcon = nullptr;
  QWidget* m_pOpenFileBtnContainer = nullptr;
  QHBoxLayout* m_pOpenFileBtnHLayout = nullptr;
  CSkinButton* m_pBtnStartOpenFile = nullptr;

  QWidget* m_pCtrlBarContainer_Brfore = nullptr;
  QVBoxLayout* verticalLayout_3 = nullptr;
  QWidget* m_pProgressContainer = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  TextLabel* m_pLabelBeginTime = nullptr;
  CutAdjustBar* m_pRulerContainer = nullptr;
  TextLabel* m_pLabelEndTime = nullptr;
  QWidget* m_pTrimContainer = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  CSkinButton* m_pBtnTrimLastSecond = nullptr;
  TextLabel* m_pLabelTrim = nullptr;
  CSkinButton* m_pBtnTrimNextSecond = nullptr;
  CSkinButton* m_pBtnPreview = nullptr;
  CSkinButton* m_pBtnSave = nullptr;
  QLabel* m_pLabelSplitLine = nullptr;
  QWidget* m_pReadyWidgetContainer = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  QWidget* m_pSrcFileInfoContainer = nullptr;
  QGridLayout* gridLayout_2 = nullptr;
  TextLabel* m_pLabelBeforeName = nullptr;
  TextLabel* m_pLabelBeforeFileName = nullptr;
  CSkinButton* m_pBtnSrcPathBrowse = nullptr;
  TextLabel* m_pLabelBeforeTime = nullptr;
  TextLabel* m_pLabelBeforeFileTime = nullptr;
  TextLabel* m_pLabelDst = nullptr;
  QLineEdit* m_pEditDstFilePath = nullptr;
  CSkinButton* m_pBtnDstPathBrowse = nullptr;

  QWidget* m_pCtrlBarContainer_Cutting = nullptr;
  QGridLayout* gridLayout_3 = nullptr;
  TextLabel* m_pLabelCutting = nullptr;
  QProgressBarEx* m_pProgressCutting = nullptr;
  CSkinButton* m_pBtnStopCutting = nullptr;
  TextLabel* m_pLabelCuttingName = nullptr;
  TextLabel* m_pLabelCuttingFileName = nullptr;
  TextLabel* m_pLabelCuttingTime = nullptr;
  TextLabel* m_pLabelCuttingFileTime = nullptr;

  QWidget* m_pCtrlBarContainer_After = nullptr;
  QGridLayout* m_pCutAfterGridLayout = nullptr;
  QWidget* m_pCutSuccInfoContainer = nullptr;
  QHBoxLayout* m_pCutAfterSuccInfoHLayout = nullptr;
  QLabel* m_pLabelCutSuccessIcon = nullptr;
  TextLabel* m_pLabelCutSuccessText = nullptr;
  CSkinButton* m_pBtnOpenDstFolder = nullptr;
  CSkinButton* m_pBtnCutOK = nullptr;
};
