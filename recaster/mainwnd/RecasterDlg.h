// The converter's one top-level window: a frameless dialog with a File and a
// Stream page, each with its task table, tool buttons and start controls, and
// beside them the description of the selected task, a small preview and the
// processor indicator. It is the program's controller.
#pragma once
#include <QDialog>
#include <QPoint>
#include <QString>
#include <cstdint>

#include "TaskRecords.h"

// Forward declarations are enough because the class holds these types by pointer. The task records
// are held by value, which is why TaskRecords.h is included.
class QAction;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimeEdit;
class QVBoxLayout;
class CSkinButton;
class QMenuEx;
class CDeviceStream;
class CFileConvertTask;
class CPUDetectThread;
class FileCvtTableWidget;
class StreamCvtTableWidget;

// Both pages share one description panel, preview surface and play button, and m_nPageType decides
// which table they serve. The window is created in two steps, the constructor and then Init, and
// it owns its widgets, task objects and detect thread.
class RecasterDlg : public QDialog {
  Q_OBJECT
 public:
  explicit RecasterDlg(QWidget* parent = nullptr);
  ~RecasterDlg() override;

  // To be called after construction; on false the window has no widgets left or got none, and is
  // not usable.
  bool Init();
  // Called by Init. On false the widgets made so far remain, and the caller has to remove them
  // with DeleteWidgets.
  bool CreateWidgets();
  bool InitStyle();
  // Returns at once while the widgets do not exist.
  void ReTranslateUI();
  void ClearMediaInfo();
  void ShowMediaInfo();
  // Ends a preview, kills the timers and nulls the widget pointers it deletes; the task objects
  // and the detect thread stay for the destructor.
  void DeleteWidgets();

  // A file handed over at start or dropped: the next single-file add takes it.
  void SetPendingFile(const QString& path);
  // The flag, not the path, decides whether the next single-file add uses the file.
  // AddSingleFileTask clears the flag and leaves the path, so PendingFile can still return a file
  // that was already taken.
  void SetPendingFlag(bool pending) { m_bPendingFile = pending; }
  const QString& PendingFile() const { return m_strPendingFile; }
  bool PendingFlag() const { return m_bPendingFile; }

  // The window's run state, for the program's checks: 0 idle, 1 converting,
  // 2 pause or resume pressed since the start.
  int FileCvtState() const { return m_nFileCvtState; }
  int StreamCvtState() const { return m_nStreamCvtState; }
  int PageType() const { return m_nPageType; }
  bool PreviewPlaying() const { return m_bPreviewPlaying; }
  bool AutoStopArmed() const { return m_bAutoStop; }
  // The window keeps ownership. The pointer is null before the build and after DeleteWidgets, so
  // it should be fetched anew and not stored.
  FileCvtTableWidget* FileTable() const { return m_pFileTable; }
  StreamCvtTableWidget* StreamTable() const { return m_pStreamTable; }
  CDeviceStream* LiveSource() const { return m_pDeviceStream; }
  // Refers to the window's own copy, whose contents change with the selection or an edit; copy it
  // if the values have to last.
  const STREAM_ITEM_INFO& CurrentStreamItem() const { return m_curStreamItem; }
  const ITEM_INFO& CurrentFileItem() const { return m_curFileItem; }
  // Changes the window's copy alone: the table row stays as it is, and the panel is not redrawn
  // until ShowMediaInfo runs.
  void SetCurrentFileItem(const ITEM_INFO& item) { m_curFileItem = item; }
  // 0 selects the source view and 1 the target view. Unlike the two view buttons, this does not
  // redraw the panel.
  void SetInfoView(int view) { m_nInfoView = view; }

  // The user manual's path: the program folder and the manual's name.
  static QString ManualPath();

 public slots:
  // ConnectSignals finds these slots by name at run time. A renamed slot still compiles, but its
  // connection then fails and Init returns false.
  void OnExitDialog();
  void OnMiniDialog();
  void OnActionOpenSystemSetClicked();
  void OnActionOpenManualClicked();
  void OnActionOpenAboutClicked();
  void OnBtnSelLocalFileClicked();
  void OnBtnSelRealStreamClicked();
  void OnActionAddSingleFileClicked();
  void OnActionAddFolderClicked();
  void OnBtnAddStreamItemClicked();
  void OnBtnUpItemClicked();
  void OnBtnDownItemClicked();
  void OnBtnModifyParaClicked();
  void OnBtnDeleteItemClicked();
  void OnActionCleanAllClicked();
  void OnActionCleanFinishClicked();
  void OnBtnCleanStreamItemClicked();
  void OnBtnStartClicked();
  void OnBtnStopClicked();
  void OnBtnStartStreamClicked();
  void OnCheckConvertTimeClicked();
  void OnBtnResourceViewClicked();
  void OnBtnTargetViewClicked();
  void OnSliderChangeValue(int value);
  void OnBtnPlayClicked();
  void OnBtnStopPlayClicked();
  // Also called directly when the file page is opened, to load the row that is current there.
  void OnTableFileItemClicked();
  void OnFileCvtTableFinished();
  void OnDeleteConvertingFile();
  void OnTableStreamItemClicked();
  void OnStreamCvtTableFinished();
  void OnMenuSystemHovered();
  void OnMenuManualHovered();
  void OnMenuAboutHovered();
  void OnShowFileTableRightMenu();
  void OnShowStreamTableRightMenu();
  void OnActionOpenTargetFolder();

 public:
  // Commands (also reached from the slots above).
  void UpdatePageButtons();
  // Must follow each change of m_nPageType, as must UpdatePageButtons, or the controls of the
  // other page stay on screen.
  void UpdatePageLayout();
  // Has to run after a change of page, row count or current row, since it works out the enabling
  // from those three.
  void UpdateButtonStates();
  void BuildRightMenu();
  void UpdateMenuStyles();
  // The adding and modifying commands return false both for a cancelled wizard and for one that
  // could not be built; the result does not tell these apart.
  bool AddSingleFileTask();
  bool AddFolderTasks();
  bool AddStreamTask();
  bool ModifyFileTask();
  bool ModifyStreamTask();
  // Nothing further happens when the table's CleanItems returns false.
  void DeleteFileTask();
  void DeleteStreamTask();
  void CleanAllFileTasks();
  void CleanAllStreamTasks();
  void CleanFinishedFileTasks();
  // Writes the edited target block into a record: its path takes the new
  // container's extension.
  void ApplyModifiedPara(ITEM_INFO& item, const MEDIA_PARA& dst) const;

  bool StartFilePreview();
  void StopFilePreview();
  bool PauseFilePreview(bool bPause);
  void UpdatePlayPosition();
  bool StartLivePreview();
  void StopLivePreview();

  void StopFileConvert();
  void StopStreamConvert();
  void RefreshCpuUsage();
  void AutoStopTick();

 protected:
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool CreateTitleBar();
  bool CreateTaskArea();
  bool CreateInfoArea();
  bool CreateMenus();
  bool ConnectSignals();
  void InitTexts();
  void SetFixedSizes();
  void SetRightMenuTexts();
  void ApplyStyleSheet(bool bChinese);
  void ApplyLanguageFonts(int language);
  void SetPlayButton(const char* picture, const char* tipKey);
  void SetStartButtonLook(QPushButton* button, const char* icon, const char* textKey);
  void DisarmAutoStop();
  WId DisplayWindow();
  void RebindDisplay();

 public:
  // Widgets, in the order of the window's description.
  QWidget* TitleBar = nullptr;
  // Make creates a member only if it is null and Drop deletes whatever is not, so a new widget
  // pointer needs the null initialiser, a Make and a Drop.
  QWidget* BodyWidget = nullptr;
  QWidget* DialogContainer = nullptr;
  QVBoxLayout* LayoutMain = nullptr;
  QWidget* DialogSubContainer = nullptr;
  QVBoxLayout* LayoutContainer = nullptr;
  QVBoxLayout* LayoutSubContainer = nullptr;
  QHBoxLayout* LayoutTitle = nullptr;
  QLabel* Icon = nullptr;
  QLabel* LabelTitle = nullptr;
  QProgressBar* CPU = nullptr;
  QLabel* LabelTitleDivide = nullptr;
  CSkinButton* BtnMainMenu = nullptr;
  CSkinButton* BtnMini = nullptr;
  CSkinButton* BtnExit = nullptr;
  QMenuEx* MenuMain = nullptr;
  QAction* ActionSystemSet = nullptr;
  QAction* ActionUserManual = nullptr;
  QAction* ActionAbout = nullptr;
  QHBoxLayout* LayoutBody = nullptr;
  QVBoxLayout* LayoutTask = nullptr;
  QVBoxLayout* LayoutInfo = nullptr;
  QPushButton* BtnLocalFile = nullptr;
  QPushButton* BtnRealStream = nullptr;
  CSkinButton* BtnAddItem = nullptr;
  CSkinButton* BtnAddStreamItem = nullptr;
  CSkinButton* BtnUpItem = nullptr;
  CSkinButton* BtnDownItem = nullptr;
  CSkinButton* BtnModifyPara = nullptr;
  CSkinButton* BtnDeleteItem = nullptr;
  CSkinButton* BtnClean = nullptr;
  CSkinButton* BtnCleanStreamItem = nullptr;
  QHBoxLayout* LayoutTools = nullptr;
  QHBoxLayout* LayoutPages = nullptr;
  QHBoxLayout* LayoutBottom = nullptr;
  QPushButton* BtnStart = nullptr;
  QPushButton* BtnStop = nullptr;
  QPushButton* BtnStartStream = nullptr;
  QCheckBox* CheckConvertTime = nullptr;
  QTimeEdit* SpinConvertTime = nullptr;
  QLabel* LabelConvertTime = nullptr;
  QMenuEx* MenuAdd = nullptr;
  QAction* ActionSingleAdd = nullptr;
  QAction* ActionFolderAdd = nullptr;
  QMenuEx* MenuClean = nullptr;
  QAction* ActionCleanAll = nullptr;
  QAction* ActionCleanFinished = nullptr;
  QLabel* LabelDivide = nullptr;
  QPushButton* ResourceView = nullptr;
  QPushButton* TargetView = nullptr;
  QLabel* MiddleArrow = nullptr;
  QLabel* PointArrow = nullptr;
  QHBoxLayout* LayoutView = nullptr;
  QLabel* LabelFilePath = nullptr;
  QLabel* LabelCodeRate = nullptr;
  QLabel* LabelVideoType = nullptr;
  QLabel* LabelResolution = nullptr;
  QLabel* LabelFrameRate = nullptr;
  QLabel* LabelAudioType = nullptr;
  QLabel* LabelSampleRate = nullptr;
  QLabel* LabelBitRate = nullptr;
  QLabel* LabelCodeRateValue = nullptr;
  QLabel* LabelVideoTypeValue = nullptr;
  QLabel* LabelResolutionValue = nullptr;
  QLabel* LabelFrameRateValue = nullptr;
  QLabel* LabelAudioTypeValue = nullptr;
  QLabel* LabelSampleRateValue = nullptr;
  QLabel* LabelBitRateValue = nullptr;
  // One row for each name and value pair; the length must match the arrays and loops in
  // CreateInfoArea. The empty braces make all seven pointers null, as Make requires.
  QHBoxLayout* LayoutRows[7] = {};
  QVBoxLayout* LayoutPara = nullptr;
  QLabel* LabelDivideRight = nullptr;
  QWidget* DisplayPage = nullptr;
  QSlider* SliderPlayProgress = nullptr;
  QVBoxLayout* LayoutPreview = nullptr;
  CSkinButton* BtnPlay = nullptr;
  CSkinButton* BtnStopPlay = nullptr;
  QLabel* LabelPlayTime = nullptr;
  QHBoxLayout* LayoutPlayer = nullptr;
  QStackedWidget* StackTable = nullptr;
  FileCvtTableWidget* m_pFileTable = nullptr;
  StreamCvtTableWidget* m_pStreamTable = nullptr;
  QMenuEx* MenuRight = nullptr;
  QAction* ActionAddItem = nullptr;
  QAction* ActionModifyItem = nullptr;
  QAction* ActionUpItem = nullptr;
  QAction* ActionDownItem = nullptr;
  QAction* ActionDeleteItem = nullptr;
  QAction* ActionClean = nullptr;
  QAction* ActionOpenOutputFolder = nullptr;

 private:
  // 0 is the file page and 1 the stream page, the same numbers as the tables' places in
  // StackTable.
  int32_t m_nPageType = 0;
  int32_t m_nInfoView = 0;
  bool m_bMediaInfoShown = false;
  // A copy of the current row's record, taken on selection and after an edit; the table holds its
  // own.
  ITEM_INFO m_curFileItem{};
  STREAM_ITEM_INFO m_curStreamItem{};
  // Supplies the file extension for a container index when a task is edited.
  CFileConvertTask* m_pFormatTask = nullptr;
  // The live preview's device source, apart from the stream table's own.
  CDeviceStream* m_pDeviceStream = nullptr;
  CFileConvertTask* m_pPreviewTask = nullptr;

  // Set for the file preview as well as the live one, so it has to be read together with
  // m_nPageType to pick the right stop method.
  bool m_bPreviewPlaying = false;
  bool m_bPreviewPaused = false;
  // As with the other timer ids, 0 means that no timer runs.
  int32_t m_nPlayTimerId = 0;
  int32_t m_nTotalSeconds = 0;
  QString m_strTotalTime;
  int32_t m_nPlayedSeconds = 0;
  WId m_nBoundWnd = 0;

  int32_t m_nFileCvtState = 0;
  int32_t m_nStreamCvtState = 0;
  bool m_bAutoStop = false;
  int32_t m_nAutoStopSeconds = 0;
  int32_t m_nAutoStopTimerId = 0;
  int32_t m_nCpuTimerId = 0;
  CPUDetectThread* m_pCpuThread = nullptr;

  bool m_bPendingFile = false;
  QString m_strPendingFile;
  bool m_bDragging = false;
  QPoint m_ptDragOffset;
};
