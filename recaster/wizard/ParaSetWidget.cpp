/*
 * Builds the page on which a conversion target is chosen and checked. The lists drive one shared
 * record, m_stCurPara: a new format refills the codec lists from the session's offers, a new codec
 * refills the audio rates, and filling a list can itself run its change slot. LoadTarget goes the
 * other way and puts a stored target back into the lists. Size and frame rate typed by hand reach
 * the record only in CheckPara, so GetPara runs that check before it hands the record out. Init
 * must succeed before the page is used.
 */
#include "ParaSetWidget.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "LangText.h"
#include "TargetMedia.h"
#include "WizardBuild.h"
#include "messagebox.h"

namespace {

// The values are positions in kVideoTexts, so 8 shows as "WMV2"; reordering the texts means
// renumbering these.
enum VideoIndex { kMpeg2 = 1, kH264 = 3, kWmv2 = 8 };
// Positions in kAudioTexts, also stored as nAudioIndex and used as keys in the rate tables below.
enum AudioIndex { kMpegA = 0, kAac = 1, kG711A = 2, kG711U = 3, kG722 = 4, kG7231 = 5, kG726 = 6, kWmaV2 = 7,
                  kNone = AUDIO_INDEX_NONE };
// Entry 0 is the default and entries 1 to 6 are the presets, which leaves 7 for the user-defined
// size.
constexpr int kResolutionCustom = 7;
// The default is entry 0 and the five fixed rates are 1 to 5, so the user-defined rate is entry 6.
constexpr int kFrameRateCustom = 6;
constexpr int kCopyListWidth = 150;

// The order is the container index: the format list is filled in this order and its current row is
// stored as nContainerIndex.
const char* const kFormatTexts[CONTAINER_COUNT] = {"ORV", "MPEG2-PS", "MPEG2-TS", "RTP", "MP4",
                                                   "3GPP", "MOV", "AVI", "ASF", "MKV"};
const char* const kVideoTexts[VIDEO_CODEC_COUNT] = {"ORV264", "MPEG2", "MPEG4", "H264", "MJPEG",
                                                    "MS_MPEGV1", "MS_MPEGV2", "MS_MPEGV3", "WMV2"};
const char* const kAudioTexts[AUDIO_CODEC_COUNT] = {"MEPGA", "AAC", "G711A", "G711U", "G722",
                                                    "G7231", "G726", "WMAV2", "NONE"};
// Width and height of each preset. Preset i is list entry i + 1, because the default entry comes
// first; the same shift holds for the two rate tables below.
const int kPresetSizes[6][2] = {{1920, 1080}, {1280, 720}, {704, 576}, {704, 480}, {640, 480}, {352, 288}};
// In kbps, the unit shown beside the list and kept in nVideoBitrate.
const int kCodeRates[11] = {128, 192, 256, 384, 512, 768, 1024, 1536, 2048, 4096, 8192};
const int kFrameRates[5] = {7, 11, 15, 18, 25};

// Sample rates of an audio codec, in list order; none for G.723.1 and NONE.
QList<int> SampleRatesOf(int audio) {
  switch (audio) {
    case kMpegA: return {16000, 24000, 32000};
    case kAac: return {8000, 16000};
    case kG711A: case kG711U: case kG726: return {8000};
    case kG722: return {16000};
    case kWmaV2: return {24000, 32000};
    default: return {};
  }
}

// The one audio bit rate of a codec at a sample rate, 0 when there is none.
int AudioBitRateOf(int audio, int sample) {
  struct Entry { int audio, sample, rate; };
  static const Entry kTable[] = {
      {kMpegA, 16000, 32000}, {kMpegA, 24000, 48000}, {kMpegA, 32000, 64000}, {kAac, 8000, 16000},
      {kAac, 16000, 32000},   {kG711A, 8000, 64000},  {kG711U, 8000, 64000},  {kG722, 16000, 16000},
      {kG726, 8000, 16000},   {kWmaV2, 24000, 48000}, {kWmaV2, 32000, 64000}};
  // A linear search is enough for eleven rows. AAC at 16000 gives 32000, while AAC at 32000 has no
  // row and gives 0.
  for (const Entry& e : kTable)
    if (e.audio == audio && e.sample == sample) return e.rate;
  return 0;
}

// Rejects G.723.1, which has no row in the bit rate table, as well as NONE and any index outside
// the codec range.
bool BitRateListEnabled(int audio) { return audio >= 0 && audio < kNone && audio != kG7231; }

QString Text(const char* key) { return FindLangText(QLatin1String(key)); }

QLabel* Caption(QLabel* label) {
  label->setFixedWidth(100);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QComboBox* List(QComboBox* list) {
  list->setMinimumWidth(100);
  list->setFixedHeight(23);
  return list;
}

// A parameter row: caption, 12 px, list, the extras, a stretch.
void Row(QVBoxLayout* into, QHBoxLayout* row, QLabel* caption, QComboBox* list,
         std::initializer_list<QWidget*> extras = {}) {
  row->addWidget(Caption(caption));
  row->addSpacing(12);
  row->addWidget(List(list));
  for (QWidget* w : extras) row->addWidget(w);
  row->addStretch();
  // The row layout passes to the parent layout here, so callers can create it with new and forget
  // it.
  into->addLayout(row);
}

}  // namespace

// The list behaves like a popup: OnBtnCopyClicked gives it the focus, and losing that focus closes
// it. The base class handles the event first, so that its own focus state is up to date.
void CopyList::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  hide();
}

ParaSetWidget::ParaSetWidget(QWidget* parent) : QWidget(parent) {
  // -1 marks an empty slot in the offer arrays, since 0 is a real codec index.
  for (int32_t& v : m_nVideoOffer) v = -1;
  for (int32_t& a : m_nAudioOffer) a = -1;
  std::memset(m_nRecommend, 0, sizeof m_nRecommend);
}

ParaSetWidget::~ParaSetWidget() {
  // The page goes before the session, because the slots and fill methods use the session as long
  // as the lists exist.
  UnInit();
  Drop(m_pSession);
}

bool ParaSetWidget::Init() {
  if (!Make(m_pSession)) return false;
  m_pSession->BuildSupportTable();
  if (!SetupUI() || !ConnectSignals()) {
    UnInit();
    return false;
  }
  if (!InitBkgs()) return false;
  // Filling comes last, since it fires the slots connected above and they reach across to the
  // other lists and edit fields.
  RefreshLists();
  return true;
}

void ParaSetWidget::UnInit() {
  // The layouts go with the page's own layout; the widgets are deleted one by
  // one, the lists first so that no slot sees a half-built page.
  for (QComboBox** list : {&m_pComboTargetFormat, &m_pComboVideoType, &m_pComboResolution, &m_pComboCodeRate,
                           &m_pComboFrameRate, &m_pComboAudioType, &m_pComboTrack, &m_pComboSample,
                           &m_pComboBitRate}) {
    // Cuts every connection from this list to the page, so a change signal sent while it is being
    // deleted runs no slot.
    if (*list) (*list)->disconnect(this);
    Drop(*list);
  }
  Drop(m_pCopyList);
  for (QLineEdit** e : {&m_pEditWidth, &m_pEditHeight, &m_pEditFrameRate}) Drop(*e);
  for (QPushButton** b : {&m_pBtnRenew, &m_pBtnCopy, &m_pBtnVideo, &m_pBtnAudio}) Drop(*b);
  for (QLabel** l : {&m_pLabelPromptIcon, &m_pLabelPrompt, &m_pLabelTargetFormat, &m_pLabelLine,
                     &m_pLabelVideoType, &m_pLabelResolution, &m_pLabelWidth, &m_pLabelHeight, &m_pLabelCodeRate,
                     &m_pLabelCodeRateUnit, &m_pLabelFrameRate, &m_pLabelFrameRateUnit, &m_pLabelAudioType,
                     &m_pLabelTrack, &m_pLabelSample, &m_pLabelBitRate, &m_pLabelBitRateUnit})
    Drop(*l);
  Drop(m_pWidthValidator);
  Drop(m_pHeightValidator);
  Drop(m_pFrameRateValidator);
  Drop(m_pPromptContainer);  // with its inner layout
  m_pPromptInner = nullptr;
  Drop(m_pMainLayout);  // with every layout inside it
  m_pInnerLayout = nullptr;
  m_pPromptLayout = m_pFormatLayout = nullptr;
  m_pParaLayout = nullptr;
}

bool ParaSetWidget::SetupUI() {
  // The chain stops at the first control that cannot be made, and Init then answers false. The
  // order matters for the prompt strip: the container must exist before the icon and text labels
  // that take it as their parent.
  if (!Make(m_pMainLayout) || !Make(m_pInnerLayout) || !Make(m_pPromptLayout) || !Make(m_pPromptContainer, this) ||
      !Make(m_pLabelPromptIcon, m_pPromptContainer) || !Make(m_pLabelPrompt, m_pPromptContainer) ||
      !Make(m_pFormatLayout) || !Make(m_pLabelTargetFormat, this) || !Make(m_pComboTargetFormat, this) ||
      !Make(m_pBtnRenew, this) || !Make(m_pBtnCopy, this) || !Make(m_pLabelLine, this) || !Make(m_pParaLayout) ||
      !Make(m_pBtnVideo, this) || !Make(m_pLabelVideoType, this) || !Make(m_pComboVideoType, this) ||
      !Make(m_pLabelResolution, this) || !Make(m_pComboResolution, this) || !Make(m_pLabelWidth, this) ||
      !Make(m_pEditWidth, this) || !Make(m_pLabelHeight, this) || !Make(m_pEditHeight, this) ||
      !Make(m_pLabelCodeRate, this) || !Make(m_pComboCodeRate, this) || !Make(m_pLabelCodeRateUnit, this) ||
      !Make(m_pLabelFrameRate, this) || !Make(m_pComboFrameRate, this) || !Make(m_pEditFrameRate, this) ||
      !Make(m_pLabelFrameRateUnit, this) || !Make(m_pBtnAudio, this) || !Make(m_pLabelAudioType, this) ||
      !Make(m_pComboAudioType, this) || !Make(m_pLabelTrack, this) || !Make(m_pComboTrack, this) ||
      !Make(m_pLabelSample, this) || !Make(m_pComboSample, this) || !Make(m_pLabelBitRate, this) ||
      !Make(m_pComboBitRate, this) || !Make(m_pLabelBitRateUnit, this) || !Make(m_pWidthValidator, 96, 3296, this) ||
      !Make(m_pHeightValidator, 64, 2480, this) || !Make(m_pFrameRateValidator, this) || !Make(m_pCopyList, this))
    return false;
  // Constructing the layout on the container installs it there, so the container owns it and
  // deletes it.
  m_pPromptInner = new (std::nothrow) QHBoxLayout(m_pPromptContainer);
  if (!m_pPromptInner) return false;

  m_pMainLayout->setContentsMargins(1, 1, 1, 1);
  m_pMainLayout->setSpacing(0);
  m_pInnerLayout->setContentsMargins(0, 0, 0, 0);
  m_pInnerLayout->setSpacing(0);
  m_pMainLayout->addLayout(m_pInnerLayout);

  // Prompt strip.
  m_pPromptContainer->setFixedHeight(60);
  m_pLabelPromptIcon->setFixedSize(34, 34);
  m_pLabelPrompt->setWordWrap(true);
  m_pLabelPrompt->setFixedHeight(30);
  m_pPromptInner->addSpacing(15);
  m_pPromptInner->addWidget(m_pLabelPromptIcon);
  m_pPromptInner->addSpacing(10);
  m_pPromptInner->addWidget(m_pLabelPrompt);
  m_pPromptLayout->setContentsMargins(13, 11, 13, 12);
  m_pPromptLayout->addWidget(m_pPromptContainer);
  m_pInnerLayout->addLayout(m_pPromptLayout);

  // Format row.
  m_pFormatLayout->setContentsMargins(0, 9, 9, 10);
  m_pLabelTargetFormat->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_pLabelTargetFormat->setFixedHeight(23);
  m_pComboTargetFormat->setFixedSize(90, 23);
  m_pBtnRenew->setIcon(QIcon(QStringLiteral(":/Recaster/Resources/realadd/huifu.png")));
  m_pBtnRenew->setFixedHeight(23);
  m_pBtnCopy->setIcon(QIcon(QStringLiteral(":/Recaster/Resources/realadd/copy.png")));
  m_pBtnCopy->setFixedHeight(23);
  m_pBtnCopy->setMaximumWidth(100);
  m_pFormatLayout->addWidget(m_pLabelTargetFormat);
  m_pFormatLayout->addWidget(m_pComboTargetFormat);
  m_pFormatLayout->addWidget(m_pBtnRenew);
  m_pFormatLayout->addWidget(m_pBtnCopy);
  m_pInnerLayout->addLayout(m_pFormatLayout);

  m_pLabelLine->setFixedHeight(1);
  m_pInnerLayout->addWidget(m_pLabelLine);

  // Parameter area.
  m_pParaLayout->setSpacing(6);
  m_pParaLayout->setContentsMargins(0, 8, 0, 8);
  for (QPushButton* header : {m_pBtnVideo, m_pBtnAudio}) {
    header->setFixedSize(120, 30);
    header->setIcon(QIcon(QStringLiteral(":/Recaster/Resources/realadd/btns_8_sub.png")));
  }
  for (QLabel* small : {m_pLabelWidth, m_pLabelHeight}) small->setMaximumWidth(40);
  for (QLineEdit* field : {m_pEditWidth, m_pEditHeight}) {
    field->setMaximumWidth(50);
    field->setFixedHeight(23);
  }
  m_pEditWidth->setValidator(m_pWidthValidator);
  m_pEditHeight->setValidator(m_pHeightValidator);
  m_pEditFrameRate->setMaximumWidth(100);
  m_pEditFrameRate->setFixedHeight(23);
  // Plain decimal notation with a point, whatever the system locale. CheckPara reads the text back
  // with the same C locale, so a rate such as 12.5 means the same in both places.
  m_pFrameRateValidator->setNotation(QDoubleValidator::StandardNotation);
  m_pFrameRateValidator->setLocale(QLocale::c());
  m_pEditFrameRate->setValidator(m_pFrameRateValidator);
  m_pLabelCodeRateUnit->setText(QStringLiteral("kbps"));
  m_pLabelFrameRateUnit->setText(QStringLiteral("fps"));
  m_pLabelBitRateUnit->setText(QStringLiteral("bps"));

  auto* videoHead = new QHBoxLayout;
  videoHead->addWidget(m_pBtnVideo);
  videoHead->addStretch();
  m_pParaLayout->addLayout(videoHead);
  Row(m_pParaLayout, new QHBoxLayout, m_pLabelVideoType, m_pComboVideoType);
  Row(m_pParaLayout, new QHBoxLayout, m_pLabelResolution, m_pComboResolution,
      {m_pLabelWidth, m_pEditWidth, m_pLabelHeight, m_pEditHeight});
  Row(m_pParaLayout, new QHBoxLayout, m_pLabelCodeRate, m_pComboCodeRate, {m_pLabelCodeRateUnit});
  Row(m_pParaLayout, new QHBoxLayout, m_pLabelFrameRate, m_pComboFrameRate, {m_pEditFrameRate, m_pLabelFrameRateUnit});
  auto* audioHead = new QHBoxLayout;
  audioHead->addWidget(m_pBtnAudio);
  audioHead->addStretch();
  m_pParaLayout->addLayout(audioHead);
  Row(m_pParaLayout, new QHBoxLayout, m_pLabelAudioType, m_pComboAudioType);
  Row(m_pParaLayout, new QHBoxLayout, m_pLabelTrack, m_pComboTrack);
  Row(m_pParaLayout, new QHBoxLayout, m_pLabelSample, m_pComboSample);
  Row(m_pParaLayout, new QHBoxLayout, m_pLabelBitRate, m_pComboBitRate, {m_pLabelBitRateUnit});
  m_pParaLayout->addStretch();
  m_pInnerLayout->addLayout(m_pParaLayout);

  // The track row is filled and read like the others but is not shown, as it has a single entry.
  m_pLabelTrack->hide();
  m_pComboTrack->hide();
  // These fields belong to the user-defined entries; the resolution and frame rate slots show them
  // when such an entry is chosen. CheckPara also reads the hidden state of the width field to
  // learn whether a size was typed.
  for (QWidget* w : {static_cast<QWidget*>(m_pLabelWidth), static_cast<QWidget*>(m_pEditWidth),
                     static_cast<QWidget*>(m_pLabelHeight), static_cast<QWidget*>(m_pEditHeight),
                     static_cast<QWidget*>(m_pEditFrameRate)})
    w->hide();
  m_pCopyList->hide();
  // The list takes the focus by mouse but is left out of the Tab order.
  m_pCopyList->setFocusPolicy(Qt::ClickFocus);

  // Texts, fixed when the page is built.
  m_pLabelPrompt->setText(Text("FMT_TypeSetTip"));
  m_pLabelTargetFormat->setText(Text("FMT_TargetFormat"));
  m_pBtnRenew->setText(Text("FMT_ParaRestore"));
  m_pBtnCopy->setText(Text("FMT_Copy"));
  m_pBtnVideo->setText(QLatin1Char(' ') + Text("FMT_VideoStream"));
  m_pBtnAudio->setText(QLatin1Char(' ') + Text("FMT_AudioStream"));
  m_pLabelVideoType->setText(Text("FMT_VideoCode"));
  m_pLabelResolution->setText(Text("FMT_Resolution"));
  m_pLabelWidth->setText(Text("FMT_Width"));
  m_pLabelHeight->setText(Text("FMT_Height"));
  m_pLabelCodeRate->setText(Text("FMT_CodeRate"));
  m_pLabelFrameRate->setText(Text("FMT_FrameRate"));
  m_pLabelAudioType->setText(Text("FMT_AudioCode"));
  m_pLabelTrack->setText(Text("FMT_Track"));
  m_pLabelSample->setText(Text("FMT_SampleRate"));
  m_pLabelBitRate->setText(Text("FMT_BitRate"));

  // Installing the layout on the page reparents it and the widgets it manages. The copy list is in
  // no layout, so it can float over the others at a position set by hand.
  setLayout(m_pMainLayout);
  return true;
}

// The signatures are matched as text at run time, so a misspelt or renamed slot shows up only as a
// failed connect. The slots take no arguments and read the current index from the list instead.
bool ParaSetWidget::ConnectSignals() {
  struct Link { QObject* from; const char* signal; const char* slot; };
  const Link links[] = {
      {m_pComboTargetFormat, SIGNAL(currentIndexChanged(int)), SLOT(OnComBoxTargetFormatChanged())},
      {m_pComboVideoType, SIGNAL(currentIndexChanged(int)), SLOT(OnComBoxVideoTypeChanged())},
      {m_pComboAudioType, SIGNAL(currentIndexChanged(int)), SLOT(OnComBoxAudioTypeChanged())},
      {m_pComboResolution, SIGNAL(currentIndexChanged(int)), SLOT(OnComBoxResolutionChanged())},
      {m_pComboTrack, SIGNAL(currentIndexChanged(int)), SLOT(OnComBoxTrackChanged())},
      {m_pComboSample, SIGNAL(currentIndexChanged(int)), SLOT(OnComBoxSampleChanged())},
      {m_pComboBitRate, SIGNAL(currentIndexChanged(int)), SLOT(OnComBoxBitRateChanged())},
      {m_pComboFrameRate, SIGNAL(currentIndexChanged(int)), SLOT(OnComBoxFrameRateChanged())},
      {m_pComboCodeRate, SIGNAL(currentIndexChanged(int)), SLOT(OnComBoxCodeRateChanged())},
      {m_pBtnRenew, SIGNAL(clicked()), SLOT(OnBtnRenewRecommendClicked())},
      {m_pBtnCopy, SIGNAL(clicked()), SLOT(OnBtnCopyClicked())},
      {m_pCopyList, SIGNAL(itemClicked(QListWidgetItem*)), SLOT(OnListCopyClicked())},
  };
  // The first failed connection makes Init fail, so the page does not run with part of its slots
  // missing.
  for (const Link& l : links)
    if (!connect(l.from, l.signal, this, l.slot)) return false;
  return true;
}

bool ParaSetWidget::InitBkgs() {
  if (!m_pPromptContainer || !m_pLabelPromptIcon || !m_pLabelLine || !m_pBtnVideo || !m_pBtnAudio) return false;
  // The object name must match the # selector in the style sheet below it. The selector limits the
  // rule to this widget, where a bare rule would also reach its children.
  m_pPromptContainer->setObjectName(QStringLiteral("PromptContainer"));
  m_pPromptContainer->setStyleSheet(QStringLiteral("#PromptContainer{background-color:rgb(226,242,255);}"));
  m_pLabelPromptIcon->setObjectName(QStringLiteral("LabelPromptIcon"));
  m_pLabelPromptIcon->setStyleSheet(
      QStringLiteral("#LabelPromptIcon{background-image: url(:/Recaster/Resources/realadd/sugguest.png);}"));
  m_pLabelLine->setObjectName(QStringLiteral("LabelLine"));
  m_pLabelLine->setStyleSheet(QStringLiteral("#LabelLine{background: rgb(197,197,197);}"));
  m_pBtnVideo->setObjectName(QStringLiteral("BtnVideo"));
  m_pBtnVideo->setStyleSheet(QStringLiteral("#BtnVideo{background: rgb(255,255,255);border: 0px;font: bold;}"));
  m_pBtnAudio->setObjectName(QStringLiteral("BtnAudio"));
  m_pBtnAudio->setStyleSheet(QStringLiteral("#BtnAudio{background: rgb(255,255,255);border: 0px;font: bold;}"));
  return true;
}

void ParaSetWidget::InitRecommendTable() {
  // Per format: container, video, audio, sample rate, audio bit rate.
  const int rows[CONTAINER_COUNT][5] = {
      {0, kH264, kG722, 16000, 16000},  {1, kH264, kMpegA, 32000, 64000}, {2, kH264, kMpegA, 32000, 64000},
      {3, kH264, kG711A, 8000, 64000},  {4, kH264, kAac, 8000, 16000},    {5, kH264, kAac, 8000, 16000},
      {6, kH264, kAac, 8000, 16000},    {7, kH264, kMpegA, 32000, 64000}, {8, kWmv2, kWmaV2, 24000, 48000},
      {9, kH264, kMpegA, 32000, 64000}};
  // The size is taken from the destination, so m_nRecommend must have the same element type and
  // shape as rows. Each pair of audio rates in rows also appears in AudioBitRateOf's table; keep
  // the two in step.
  std::memcpy(m_nRecommend, rows, sizeof m_nRecommend);
}

// Only stores the two records; the lists stay as they are. SetModifyPara is the call that also
// brings the controls into line with a target.
void ParaSetWidget::SetPara(const MEDIA_PARA& src, const MEDIA_PARA& dst) {
  m_stSrcPara = src;
  m_stCurPara = dst;
}

void ParaSetWidget::RefreshLists() {
  InitRecommendTable();
  // This list goes first because its first entry becomes current as soon as it is added. That runs
  // OnComBoxTargetFormatChanged, so container 0 is already in m_stCurPara when the remaining lists
  // ask the session for their choices.
  FillTargetFormatList();
  FillVideoTypeList();
  FillResolutionList();
  FillCodeRateList();
  FillFrameRateList();
  FillAudioTypeList();
  FillTrackList();
  FillSampleList();
  FillBitRateList();
}

void ParaSetWidget::RenewRecommend() {
  if (!m_pComboTargetFormat) return;
  const int f = m_pComboTargetFormat->currentIndex();
  // The index is -1 while the format list is empty, and it is used below as a row number in
  // m_nRecommend.
  if (f < 0 || f >= CONTAINER_COUNT) return;
  // The row goes into m_stCurPara before any list is refilled, because the fill methods take
  // container, codecs and rates from there. Format 4, MP4, loads H264 with AAC at 8000 Hz and
  // 16000 bps.
  m_stCurPara.nContainerIndex = f;
  m_stCurPara.nVideoIndex = m_nRecommend[f][1];
  m_stCurPara.nAudioIndex = m_nRecommend[f][2];
  m_stCurPara.nSampleRate = m_nRecommend[f][3];
  m_stCurPara.nAudioBitrate = m_nRecommend[f][4];
  // Each list depends on those before it: the audio offers need the video codec, the sample rates
  // need the audio codec, and the bit rate needs both codec and sample rate.
  FillVideoTypeList();
  FillResolutionList();
  FillCodeRateList();
  FillFrameRateList();
  FillAudioTypeList();
  FillTrackList();
  FillSampleList();
  FillBitRateList();
}

// ---- filling the lists

void ParaSetWidget::FillTargetFormatList() {
  if (!m_pComboTargetFormat) return;
  m_pComboTargetFormat->clear();
  const QIcon icon3gpp(QStringLiteral(":/Recaster/Resources/3gpp icon.png"));
  for (int i = 0; i < CONTAINER_COUNT; ++i) {
    // Formats 5 and 6, 3GPP and MOV, share one icon.
    if (i == 5 || i == 6)
      m_pComboTargetFormat->addItem(icon3gpp, QLatin1String(kFormatTexts[i]));
    else
      m_pComboTargetFormat->addItem(QLatin1String(kFormatTexts[i]));
  }
}

// Lowest and highest frame rate accepted for a video codec. MPEG2 allows 25 to 60, H264 goes down
// to 0.0625, which is one frame in 16 seconds, and the rest start at 1. The validator and
// CheckPara both use these bounds.
void ParaSetWidget::FrameRateBounds(int nVideoIndex, double* pMin, double* pMax) {
  *pMax = 60.0;
  *pMin = nVideoIndex == kMpeg2 ? 25.0 : nVideoIndex == kH264 ? 0.0625 : 1.0;
}

void ParaSetWidget::FillVideoTypeList() {
  if (!m_pComboVideoType || !m_pSession) return;
  // The session answers for the container set last, so it has to be set before the choices are
  // read.
  m_pSession->SetTargetContainerIndex(m_stCurPara.nContainerIndex);
  m_pSession->GetTargetVideoChoices(m_nVideoOffer, &m_nVideoOfferCount);

  // The slot is cut off while the list is rebuilt; otherwise clearing it and adding the first
  // entry would change the codec in m_stCurPara before the loop has compared it. The signature
  // strings must be the ones used in ConnectSignals, or nothing is disconnected.
  disconnect(m_pComboVideoType, SIGNAL(currentIndexChanged(int)), this, SLOT(OnComBoxVideoTypeChanged()));
  m_pComboVideoType->clear();
  for (int i = 0; i < m_nVideoOfferCount; ++i) {
    // Row i of the list stands for codec m_nVideoOffer[i], not codec i, so later code must go
    // through the array to turn a row into a codec.
    m_pComboVideoType->addItem(QLatin1String(kVideoTexts[m_nVideoOffer[i]]));
    if (m_nVideoOffer[i] == m_stCurPara.nVideoIndex) m_pComboVideoType->setCurrentIndex(i);
  }
  double low = 0, high = 0;
  FrameRateBounds(m_stCurPara.nVideoIndex, &low, &high);
  // Four decimals are needed for the lowest H264 rate, 0.0625.
  if (m_pFrameRateValidator) m_pFrameRateValidator->setRange(low, high, 4);
  connect(m_pComboVideoType, SIGNAL(currentIndexChanged(int)), this, SLOT(OnComBoxVideoTypeChanged()));
  m_pComboVideoType->setCurrentIndex(0);
  OnComBoxAudioTypeChanged();
}

void ParaSetWidget::FillResolutionList() {
  if (!m_pComboResolution) return;
  m_pComboResolution->clear();
  // The default must be entry 0 and the user-defined size the last one, as
  // OnComBoxResolutionChanged and LoadTarget work with fixed positions. Adding this first entry
  // runs the slot, which sets width and height to 0.
  m_pComboResolution->addItem(Text("FMT_Default"));
  for (const auto& size : kPresetSizes) m_pComboResolution->addItem(QStringLiteral("%1x%2").arg(size[0]).arg(size[1]));
  m_pComboResolution->addItem(Text("FMT_UserDefine"));
}

void ParaSetWidget::FillCodeRateList() {
  if (!m_pComboCodeRate) return;
  m_pComboCodeRate->clear();
  // Entry 0 stands for a bit rate of 0, and entry i for kCodeRates[i - 1].
  m_pComboCodeRate->addItem(Text("FMT_Default"));
  for (int rate : kCodeRates) m_pComboCodeRate->addItem(QString::number(rate));
}

void ParaSetWidget::FillFrameRateList() {
  if (!m_pComboFrameRate) return;
  m_pComboFrameRate->clear();
  // The same layout as the resolution list, so a rate added to kFrameRates also moves
  // kFrameRateCustom and the loop limit in LoadTarget.
  m_pComboFrameRate->addItem(Text("FMT_Default"));
  for (int rate : kFrameRates) m_pComboFrameRate->addItem(QString::number(rate));
  m_pComboFrameRate->addItem(Text("FMT_UserDefine"));
}

void ParaSetWidget::FillAudioTypeList() {
  if (!m_pComboAudioType || !m_pSession) return;
  m_pSession->SetTargetContainerIndex(m_stCurPara.nContainerIndex);
  // The audio choices depend on the video codec as well as the container, so nVideoIndex must be
  // up to date when this runs.
  m_pSession->GetTargetAudioChoices(m_stCurPara.nVideoIndex, m_nAudioOffer, &m_nAudioOfferCount);
  // A source without sound can only give a target without sound, so the session's offers are
  // replaced by the single choice NONE.
  if (m_stSrcPara.nAudioIndex == kNone) {
    for (int32_t& a : m_nAudioOffer) a = -1;
    m_nAudioOffer[0] = kNone;
    m_nAudioOfferCount = 1;
  }
  // The offer array and its count must be final before this point. The first addItem makes entry 0
  // current, and OnComBoxAudioTypeChanged then reads m_nAudioOffer[0] and refills the rate lists
  // from it.
  m_pComboAudioType->clear();
  for (int i = 0; i < m_nAudioOfferCount; ++i) m_pComboAudioType->addItem(QLatin1String(kAudioTexts[m_nAudioOffer[i]]));
}

void ParaSetWidget::FillTrackList() {
  if (!m_pComboTrack) return;
  m_pComboTrack->clear();
  m_pComboTrack->addItem(QStringLiteral("Single Track"));
  // With NONE as the codec there is no track to choose.
  m_pComboTrack->setEnabled(m_stCurPara.nAudioIndex != kNone);
}

void ParaSetWidget::FillSampleList() {
  if (!m_pComboSample) return;
  m_pComboSample->clear();
  const int audio = m_stCurPara.nAudioIndex;
  // The rates are fetched into a local list first, since clearing and filling the control can run
  // OnComBoxSampleChanged and alter m_stCurPara on the way.
  const QList<int> rates = SampleRatesOf(audio);
  for (int rate : rates) m_pComboSample->addItem(QString::number(rate));
  m_pComboSample->setEnabled(!rates.isEmpty());
  // Codecs without a rate list, G.723.1 and NONE, must not keep the rates of the codec chosen
  // before.
  if (rates.isEmpty()) {
    m_stCurPara.nSampleRate = 0;
    m_stCurPara.nAudioBitrate = 0;
  }
}

void ParaSetWidget::FillBitRateList() {
  if (!m_pComboBitRate) return;
  m_pComboBitRate->clear();
  // At most one entry results: codec and sample rate together fix the bit rate, so this list only
  // displays it. For AAC at 8000 Hz it shows 16000.
  const int rate = AudioBitRateOf(m_stCurPara.nAudioIndex, m_stCurPara.nSampleRate);
  if (rate > 0) m_pComboBitRate->addItem(QString::number(rate));
  m_pComboBitRate->setEnabled(BitRateListEnabled(m_stCurPara.nAudioIndex));
  // Written directly, because an empty or unchanged list sends no signal that would store it; with
  // no matching row this stores 0.
  m_stCurPara.nAudioBitrate = rate;
}

// ---- slots

void ParaSetWidget::OnComBoxTargetFormatChanged() {
  // Clearing the list also sends a change signal; with no entries left there is no format to load.
  if (!m_pComboTargetFormat || m_pComboTargetFormat->count() == 0) return;
  RenewRecommend();
}

void ParaSetWidget::OnBtnRenewRecommendClicked() { RenewRecommend(); }

// Brings track, sample rate and bit rate into line with the current audio codec, taking the first
// entry of each. Choosing AAC gives 8000 Hz and then 16000 bps; choosing G.723.1 leaves both at 0.
void ParaSetWidget::RefillAudioRates() {
  FillTrackList();
  FillSampleList();
  if (m_pComboSample && m_pComboSample->count() > 0) m_pComboSample->setCurrentIndex(0);
  // Stored by hand because selecting row 0 sends no signal when it is current already.
  // FillBitRateList needs the value on the next line.
  m_stCurPara.nSampleRate = m_pComboSample && m_pComboSample->count() > 0 ? m_pComboSample->currentText().toInt() : 0;
  FillBitRateList();
  if (m_pComboBitRate && m_pComboBitRate->count() > 0) m_pComboBitRate->setCurrentIndex(0);
  m_stCurPara.nAudioBitrate =
      m_pComboBitRate && m_pComboBitRate->count() > 0 ? m_pComboBitRate->currentText().toInt() : 0;
}

void ParaSetWidget::OnComBoxVideoTypeChanged() {
  if (!m_pComboVideoType) return;
  const int i = m_pComboVideoType->currentIndex();
  // Covers the -1 of an empty list and keeps the row inside the offers that are valid now.
  if (i < 0 || i >= m_nVideoOfferCount) return;
  m_stCurPara.nVideoIndex = m_nVideoOffer[i];
  // The new video codec has to be stored before this call, because the audio offers are asked for
  // with it. The audio choice then starts again from the first offer, since the former codec may
  // no longer be on the list.
  FillAudioTypeList();
  m_stCurPara.nAudioIndex = m_nAudioOffer[0];
  if (m_pComboAudioType->count() > 0) m_pComboAudioType->setCurrentIndex(0);
  RefillAudioRates();
}

void ParaSetWidget::OnComBoxAudioTypeChanged() {
  if (!m_pComboAudioType) return;
  const int i = m_pComboAudioType->currentIndex();
  if (i < 0 || i >= m_nAudioOfferCount) return;
  m_stCurPara.nAudioIndex = m_nAudioOffer[i];
  RefillAudioRates();
}

void ParaSetWidget::OnComBoxSampleChanged() {
  if (!m_pComboSample) return;
  // While the list is being refilled it can be empty, and the rate is then 0. Changing AAC from
  // 8000 to 16000 Hz raises the bit rate from 16000 to 32000 through the refill below.
  m_stCurPara.nSampleRate = m_pComboSample->count() > 0 ? m_pComboSample->currentText().toInt() : 0;
  FillBitRateList();
  if (m_pComboBitRate && m_pComboBitRate->count() > 0) m_pComboBitRate->setCurrentIndex(0);
  m_stCurPara.nAudioBitrate =
      m_pComboBitRate && m_pComboBitRate->count() > 0 ? m_pComboBitRate->currentText().toInt() : 0;
}

void ParaSetWidget::OnComBoxBitRateChanged() {
  if (!m_pComboBitRate) return;
  m_stCurPara.nAudioBitrate = m_pComboBitRate->count() > 0 ? m_pComboBitRate->currentText().toInt() : 0;
}

void ParaSetWidget::OnComBoxTrackChanged() {
  // The row number itself is stored, so "Single Track" is kept as 0; it passes through -1 while
  // the list is cleared.
  if (m_pComboTrack) m_stCurPara.nChannels = m_pComboTrack->currentIndex();
}

void ParaSetWidget::OnComBoxResolutionChanged() {
  if (!m_pComboResolution) return;
  const int i = m_pComboResolution->currentIndex();
  m_nResolutionIndex = i;
  const bool custom = i == kResolutionCustom;
  // The width and height fields are shown only for the user-defined entry, and CheckPara relies on
  // that state to decide whether to read them.
  for (QWidget* w : {static_cast<QWidget*>(m_pLabelWidth), static_cast<QWidget*>(m_pEditWidth),
                     static_cast<QWidget*>(m_pLabelHeight), static_cast<QWidget*>(m_pEditHeight)})
    if (w) w->setVisible(custom);
  if (!custom) {
    if (m_pEditWidth) m_pEditWidth->clear();
    if (m_pEditHeight) m_pEditHeight->clear();
  }
  // Entry 0 stores 0 by 0, the mark for the default size, and entry 3 stores 704 by 576. The
  // user-defined entry leaves the record alone, because its numbers are still to be typed.
  if (i == 0) {
    m_stCurPara.nWidth = 0;
    m_stCurPara.nHeight = 0;
  } else if (i >= 1 && i <= 6) {
    m_stCurPara.nWidth = kPresetSizes[i - 1][0];
    m_stCurPara.nHeight = kPresetSizes[i - 1][1];
  }
}

void ParaSetWidget::OnComBoxCodeRateChanged() {
  if (!m_pComboCodeRate) return;
  const int i = m_pComboCodeRate->currentIndex();
  // Entry 4 gives kCodeRates[3], which is 384. The default entry and the -1 of a cleared list both
  // give 0.
  m_stCurPara.nVideoBitrate = i >= 1 && i <= 11 ? kCodeRates[i - 1] : 0;
}

void ParaSetWidget::OnComBoxFrameRateChanged() {
  if (!m_pComboFrameRate || !m_pEditFrameRate) return;
  const int i = m_pComboFrameRate->currentIndex();
  m_pEditFrameRate->setVisible(i == kFrameRateCustom);
  // The edit field carries the frame rate even while it is hidden, since CheckPara reads nothing
  // else: the default writes 0 and a fixed rate writes its number. The user-defined entry keeps
  // the text already there as a starting point.
  if (i == 0)
    m_pEditFrameRate->setText(QStringLiteral("0"));
  else if (i != kFrameRateCustom)
    m_pEditFrameRate->setText(m_pComboFrameRate->currentText());
}

// ---- loading a target

void ParaSetWidget::SetModifyPara(const MEDIA_PARA& src, const MEDIA_PARA& dst) {
  // The source must be stored before the target is loaded, because FillAudioTypeList looks at it
  // to decide whether only NONE may be offered.
  m_stSrcPara = src;
  LoadTarget(dst);
}

void ParaSetWidget::LoadTarget(const MEDIA_PARA& t) {
  if (!m_pComboTargetFormat || !m_pComboVideoType || !m_pComboAudioType || !m_pComboResolution ||
      !m_pComboCodeRate || !m_pComboFrameRate || !m_pComboSample || !m_pEditFrameRate)
    return;
  // Selecting an entry below runs its slot, which can overwrite later fields of m_stCurPara with
  // defaults. The target is therefore applied from format to video, audio and rates, and each
  // value is written again from t when its turn comes.
  m_stCurPara = t;
  // A change here runs RenewRecommend, which refills the video and audio offers searched below. If
  // the format is current already, no signal is sent and the present offers are used.
  if (t.nContainerIndex >= 0 && t.nContainerIndex < m_pComboTargetFormat->count())
    m_pComboTargetFormat->setCurrentIndex(t.nContainerIndex);

  // Put back after the format slot has replaced it with its own choice.
  m_stCurPara.nVideoIndex = t.nVideoIndex;
  for (int i = 0; i < m_nVideoOfferCount; ++i)
    if (m_nVideoOffer[i] == t.nVideoIndex) m_pComboVideoType->setCurrentIndex(i);

  // The video slot picks the first audio offer, so the wanted codec is set only now.
  m_stCurPara.nAudioIndex = t.nAudioIndex;
  for (int i = 0; i < m_nAudioOfferCount; ++i)
    if (m_nAudioOffer[i] == t.nAudioIndex) m_pComboAudioType->setCurrentIndex(i);

  // A size counts as user-defined until it proves to be the default or a preset: 704 by 480
  // matches the fourth preset and gives entry 4, 800 by 600 stays at 7, and a zero on either side
  // means the default. The loop ends at the first match.
  int resolution = kResolutionCustom;
  if (t.nWidth == 0 || t.nHeight == 0) resolution = 0;
  for (int i = 0; i < 6 && resolution == kResolutionCustom; ++i)
    if (kPresetSizes[i][0] == t.nWidth && kPresetSizes[i][1] == t.nHeight) resolution = i + 1;
  m_pComboResolution->setCurrentIndex(resolution);
  OnComBoxResolutionChanged();  // the entry may have been current already
  // The slot leaves these two untouched for a user-defined size, so they are set from the target
  // here; a default size is stored as 0 by 0 even if only one side was 0.
  m_stCurPara.nWidth = resolution == 0 ? 0 : t.nWidth;
  m_stCurPara.nHeight = resolution == 0 ? 0 : t.nHeight;
  if (resolution == kResolutionCustom && m_pEditWidth && m_pEditHeight) {
    m_pEditWidth->setText(QString::number(t.nWidth));
    m_pEditHeight->setText(QString::number(t.nHeight));
  }

  // There is no user-defined entry for the bit rate. 768 selects entry 6, while a value missing
  // from the table, such as 1000, falls back to the default and is stored as 0.
  int codeRate = 0;
  for (int i = 0; i < 11; ++i)
    if (kCodeRates[i] == t.nVideoBitrate) codeRate = i + 1;
  m_pComboCodeRate->setCurrentIndex(codeRate);
  m_stCurPara.nVideoBitrate = codeRate == 0 ? 0 : t.nVideoBitrate;

  m_stCurPara.fFrameRate = t.fFrameRate;
  int frame = kFrameRateCustom;
  if (t.fFrameRate == 0.0f) frame = 0;
  // The fixed rates are small whole numbers that a float holds exactly, so comparing with == is
  // sound: 25 gives entry 5 and 29.97 stays user-defined.
  for (int i = 0; i < 5; ++i)
    if (t.fFrameRate == static_cast<float>(kFrameRates[i])) frame = i + 1;
  m_pComboFrameRate->setCurrentIndex(frame);
  // Called directly because an entry that was current already sends no signal, and the text field
  // must still be rewritten.
  OnComBoxFrameRateChanged();
  // Six significant digits hide the rounding of the float, so 29.97 is shown as 29.97 and not as a
  // longer fraction.
  if (frame == kFrameRateCustom) m_pEditFrameRate->setText(QString::number(t.fFrameRate, 'g', 6));

  // The audio selection has just refilled this list and reset the rate to a default, so the
  // target's rate is stored again and looked up by its number.
  m_stCurPara.nSampleRate = t.nSampleRate;
  for (int i = 0; i < m_pComboSample->count(); ++i)
    if (m_pComboSample->itemText(i).toInt() == t.nSampleRate) m_pComboSample->setCurrentIndex(i);
  // The bit rate is worked out from codec and sample rate and not taken from t, which keeps it in
  // line with the table.
  m_stCurPara.nAudioBitrate = AudioBitRateOf(m_stCurPara.nAudioIndex, m_stCurPara.nSampleRate);
}

// ---- copying from a task

bool ParaSetWidget::SetCopyList(const QList<ITEM_INFO>& files, const QList<STREAM_ITEM_INFO>& streams) {
  if (!m_pBtnCopy || !m_pCopyList) return false;
  // The records and the list rows are built in the same order, files before streams, because
  // OnListCopyClicked uses the row as an index into m_vecCopyItems. Both are cleared together for
  // that reason.
  m_vecCopyItems.clear();
  m_pCopyList->clear();
  // With nothing to copy the button is disabled and the caller gets false; a later call with
  // entries enables it again.
  if (files.isEmpty() && streams.isEmpty()) {
    m_pBtnCopy->setEnabled(false);
    return false;
  }
  m_pBtnCopy->setEnabled(true);
  auto add = [this](const QString& label, const MEDIA_PARA& dst) {
    COPY_ITEM item{};
    CopyFieldText(item.szLabel, label.left(255).toLocal8Bit().constData());
    item.stDstPara = dst;
    m_vecCopyItems.append(item);
  };
  for (const ITEM_INFO& f : files) add(QString::fromLocal8Bit(f.szSrcName), f.stDstPara);
  for (const STREAM_ITEM_INFO& s : streams)
    add(QString::fromLocal8Bit(s.szDeviceIP) + QLatin1Char(':') + QString::number(s.nPort) + QLatin1Char(' ') +
            Text("FMT_Channel") + QString::number(s.nChannel),
        s.stDstPara);
  for (const COPY_ITEM& item : m_vecCopyItems) {
    const QString label = QString::fromLocal8Bit(item.szLabel);
    // Labels of up to 23 characters are shown whole. Longer ones keep 20 and gain three dots,
    // which makes 23 again, and the tooltip holds the full label.
    auto* entry = new QListWidgetItem(label.length() > 23 ? label.left(20) + QStringLiteral("...") : label);
    entry->setToolTip(label);
    entry->setSizeHint(QSize(kCopyListWidth, 20));
    m_pCopyList->addItem(entry);
  }
  // Each row counts as 21 pixels. Four rows need 84 and fit; five would need 105, so the height is
  // held at 80 and the list scrolls.
  int height = 21 * m_vecCopyItems.size();
  if (height > 85) height = 80;
  m_pCopyList->setFixedSize(kCopyListWidth, height);
  return true;
}

void ParaSetWidget::OnBtnCopyClicked() {
  if (!m_pCopyList || !m_pBtnCopy || m_vecCopyItems.isEmpty() || !m_pCopyList->isHidden()) return;
  // The list is a child of the page, so the button's corner is converted to page coordinates. The
  // right edges are lined up: a button at x 300 with width 100 puts the 150 wide list at x 250,
  // just below the button.
  const QPoint corner = m_pBtnCopy->mapTo(this, QPoint(0, 0));
  m_pCopyList->move(corner.x() + m_pBtnCopy->width() - kCopyListWidth, corner.y() + m_pBtnCopy->height());
  m_pCopyList->show();
  m_pCopyList->raise();
  // The focus is what later closes the list, through CopyList::focusOutEvent.
  m_pCopyList->setFocus();
}

void ParaSetWidget::OnListCopyClicked() {
  if (!m_pCopyList) return;
  const int row = m_pCopyList->currentRow();
  // Loading a copied target changes only the target side; the source record stays that of the
  // present item, so its rule about missing sound still applies.
  if (row >= 0 && row < m_vecCopyItems.size()) LoadTarget(m_vecCopyItems.at(row).stDstPara);
  m_pCopyList->hide();
  m_pCopyList->clearSelection();
}

void ParaSetWidget::mousePressEvent(QMouseEvent* event) {
  if (m_pCopyList && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
    // Both the geometry and the event position are in page coordinates, so they can be compared
    // directly. A press beside the list closes it even if the focus does not move.
    const QRect r = m_pCopyList->geometry();
    const QPoint p = event->pos();
    const bool inside = p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() &&
                        p.y() <= r.top() + r.height();
    if (!inside) m_pCopyList->hide();
  }
  QWidget::mousePressEvent(event);
}

// ---- checks

void ParaSetWidget::Message(const char* key) {
  CustomMessageBox::MsgBox(this, Text("FMT_Tip"), Text(key), 0);
}

// Checks the typed values and also completes m_stCurPara with them, so the record must not be read
// as a result before this has returned true. Each refusal shows a message to the user, apart from
// missing controls, which just give false.
bool ParaSetWidget::CheckPara() {
  if (!m_pEditWidth || !m_pEditHeight || !m_pEditFrameRate || !m_pComboCodeRate) return false;
  const QString frameText = m_pEditFrameRate->text();
  if (frameText.isEmpty()) {
    Message("FMT_FramerateEmptyTip");
    return false;
  }
  // isHidden() reports the field's own flag, so the test holds even when the page itself is not on
  // screen. A shown width field means that the user-defined size is selected.
  if (!m_pEditWidth->isHidden()) {
    if (m_pEditWidth->text().isEmpty() || m_pEditHeight->text().isEmpty()) {
      Message("FMT_ResolutionEmptyTip");
      return false;
    }
    m_stCurPara.nWidth = m_pEditWidth->text().toInt();
    m_stCurPara.nHeight = m_pEditHeight->text().toInt();
  }
  const double frame = QLocale::c().toDouble(frameText);
  // 0 stands for the default rate and skips the bounds. Otherwise 15 is accepted for H264 but
  // refused for MPEG2, whose lowest rate is 25.
  if (frame != 0.0) {
    double low = 0, high = 0;
    FrameRateBounds(m_stCurPara.nVideoIndex, &low, &high);
    if (frame < low || frame > high) {
      Message("FMT_FramerateError");
      return false;
    }
  }
  // Stored before the test below, since TargetAccepted is given the whole record.
  m_stCurPara.fFrameRate = static_cast<float>(frame);
  // The offer table lets through pairs that some containers cannot hold
  // (G.711 in MP4 and 3GP); the conversion library has the last word.
  if (m_pSession && !TargetAccepted(*m_pSession, m_stCurPara)) {
    // The three names are put in by one arg() call, so a percent sign inside a name is not taken
    // for a placeholder.
    const QString text = Text("FMT_TargetCodecTip")
                             .arg(m_pComboTargetFormat ? m_pComboTargetFormat->currentText() : QString(),
                                  m_pComboVideoType ? m_pComboVideoType->currentText() : QString(),
                                  m_pComboAudioType ? m_pComboAudioType->currentText() : QString());
    CustomMessageBox::MsgBox(this, Text("FMT_Tip"), text, 0);
    return false;
  }
  return true;
}

bool ParaSetWidget::CheckResolution(int nMode) {
  if (!CheckPara()) return false;
  // Mode 1 skips the comparison with the source; the parameter check above has run in any case.
  if (nMode == 1) return true;
  // Each side is compared on its own, so enlarging either one is refused: a 1280 by 720 source
  // allows 704 by 576 but not 1920 by 1080. The default size, 0 by 0, passes for any source size.
  if (m_stSrcPara.nWidth >= m_stCurPara.nWidth && m_stSrcPara.nHeight >= m_stCurPara.nHeight) return true;
  Message("FMT_ResolutionError");
  return false;
}

bool ParaSetWidget::GetPara(const MEDIA_PARA* pSrc, MEDIA_PARA* pDst) {
  // The source is only tested for null; its values are not used, and the result comes from the
  // page's own record.
  if (!pSrc) return false;
  return GetPara(pDst);
}

bool ParaSetWidget::GetPara(MEDIA_PARA* pDst) {
  // The caller's record is written only after the check has passed, so it keeps its old contents
  // on failure.
  if (!pDst || !CheckPara()) return false;
  *pDst = m_stCurPara;
  return true;
}
