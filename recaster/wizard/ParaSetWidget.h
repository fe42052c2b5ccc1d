// The target page of the add-task wizard, and its only page when a task's
// target is edited: format, codecs and their parameters, offered only as the
// conversion session's target table allows. It holds list indexes and plain
// numbers; the session turns them into the library's codes when a task runs.
#pragma once
#include <QListWidget>
#include <QList>
#include <QWidget>
#include <cstdint>

#include "ConvertSession.h"
#include "TaskRecords.h"

class QComboBox;
class QDoubleValidator;
class QHBoxLayout;
class QIntValidator;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The pop-up list behind the Copy button; it hides when it loses focus.
class CopyList : public QListWidget {
  Q_OBJECT
 public:
  explicit CopyList(QWidget* parent = nullptr) : QListWidget(parent) {}

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

class ParaSetWidget : public QWidget {
  Q_OBJECT
 public:
  // One task offered in the copy list: its label and its target.
  struct COPY_ITEM {
    char szLabel[TASK_PATH_LEN];
    MEDIA_PARA stDstPara;
  };

  explicit ParaSetWidget(QWidget* parent = nullptr);
  ~ParaSetWidget() override;

  bool Init();
  void UnInit();
  void SetPara(const MEDIA_PARA& src, const MEDIA_PARA& dst);
  void RefreshLists();
  void SetModifyPara(const MEDIA_PARA& src, const MEDIA_PARA& dst);
  bool SetCopyList(const QList<ITEM_INFO>& files, const QList<STREAM_ITEM_INFO>& streams);
  bool CheckPara();
  bool CheckResolution(int nMode);
  bool GetPara(const MEDIA_PARA* pSrc, MEDIA_PARA* pDst);
  bool GetPara(MEDIA_PARA* pDst);

  // What the page holds, for the wizard's checks and the tests.
  const MEDIA_PARA& CurrentPara() const { return m_stCurPara; }
  const MEDIA_PARA& SourcePara() const { return m_stSrcPara; }
  int CopyItemCount() const { return m_vecCopyItems.size(); }

  // The frame-rate bounds of a video codec index, ends included.
  static void FrameRateBounds(int nVideoIndex, double* pMin, double* pMax);

 public slots:
  void OnComBoxTargetFormatChanged();
  void OnComBoxVideoTypeChanged();
  void OnComBoxAudioTypeChanged();
  void OnComBoxResolutionChanged();
  void OnComBoxTrackChanged();
  void OnComBoxSampleChanged();
  void OnComBoxBitRateChanged();
  void OnBtnRenewRecommendClicked();
  void OnComBoxFrameRateChanged();
  void OnComBoxCodeRateChanged();
  void OnBtnCopyClicked();
  void OnListCopyClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool SetupUI();
  bool ConnectSignals();
  bool InitBkgs();
  void InitRecommendTable();
  void RenewRecommend();
  void FillTargetFormatList();
  void FillVideoTypeList();
  void FillResolutionList();
  void FillCodeRateList();
  void FillFrameRateList();
  void FillAudioTypeList();
  void FillTrackList();
  void FillSampleList();
  void FillBitRateList();
  // The rest of a codec change: track, sample rate and audio bit rate lists.
  void RefillAudioRates();
  // Steps 2 to 9 of loading a target.
  void LoadTarget(const MEDIA_PARA& target);
  void Message(const char* key);

  QVBoxLayout* m_pMainLayout = nullptr;
  QVBoxLayout* m_pInnerLayout = nullptr;
  QHBoxLayout* m_pPromptLayout = nullptr;
  QWidget* m_pPromptContainer = nullptr;
  QHBoxLayout* m_pPromptInner = nullptr;
  QLabel* m_pLabelPromptIcon = nullptr;
  QLabel* m_pLabelPrompt = nullptr;
  QHBoxLayout* m_pFormatLayout = nullptr;
  QLabel* m_pLabelTargetFormat = nullptr;
  QComboBox* m_pComboTargetFormat = nullptr;
  QPushButton* m_pBtnRenew = nullptr;
  QPushButton* m_pBtnCopy = nullptr;
  QLabel* m_pLabelLine = nullptr;
  QVBoxLayout* m_pParaLayout = nullptr;
  QPushButton* m_pBtnVideo = nullptr;
  QLabel* m_pLabelVideoType = nullptr;
  QComboBox* m_pComboVideoType = nullptr;
  QLabel* m_pLabelResolution = nullptr;
  QComboBox* m_pComboResolution = nullptr;
  QLabel* m_pLabelWidth = nullptr;
  QLineEdit* m_pEditWidth = nullptr;
  QLabel* m_pLabelHeight = nullptr;
  QLineEdit* m_pEditHeight = nullptr;
  QLabel* m_pLabelCodeRate = nullptr;
  QComboBox* m_pComboCodeRate = nullptr;
  QLabel* m_pLabelCodeRateUnit = nullptr;
  QLabel* m_pLabelFrameRate = nullptr;
  QComboBox* m_pComboFrameRate = nullptr;
  QLineEdit* m_pEditFrameRate = nullptr;
  QLabel* m_pLabelFrameRateUnit = nullptr;
  QPushButton* m_pBtnAudio = nullptr;
  QLabel* m_pLabelAudioType = nullptr;
  QComboBox* m_pComboAudioType = nullptr;
  QLabel* m_pLabelTrack = nullptr;
  QComboBox* m_pComboTrack = nullptr;
  QLabel* m_pLabelSample = nullptr;
  QComboBox* m_pComboSample = nullptr;
  QLabel* m_pLabelBitRate = nullptr;
  QComboBox* m_pComboBitRate = nullptr;
  QLabel* m_pLabelBitRateUnit = nullptr;
  QIntValidator* m_pWidthValidator = nullptr;
  QIntValidator* m_pHeightValidator = nullptr;
  QDoubleValidator* m_pFrameRateValidator = nullptr;
  CopyList* m_pCopyList = nullptr;

  CConvertSession* m_pSession = nullptr;
  int32_t m_nVideoOffer[VIDEO_CODEC_COUNT];
  int32_t m_nVideoOfferCount = 0;
  int32_t m_nAudioOffer[AUDIO_CODEC_COUNT];
  int32_t m_nAudioOfferCount = 0;
  int32_t m_nResolutionIndex = 0;
  int32_t m_nRecommend[CONTAINER_COUNT][5];
  MEDIA_PARA m_stCurPara{};
  MEDIA_PARA m_stSrcPara{};
  QList<COPY_ITEM> m_vecCopyItems;
};
