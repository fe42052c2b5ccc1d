/*
 * Runs the wizard page on which a device channel is described, tested and given a package size and
 * saving folder. Init builds the widgets, fills them with defaults, then connects the signals. A
 * click on the detect button copies the fields into m_item, and DetectStream logs in, starts the
 * stream, waits for its header and adds the stream's parameters to the same record. CheckInput
 * reads the outcome from m_bTested, m_item.nDeviceState and the device source, so it lets the user
 * on only after such a run. GetStreamItemInfo follows, adding the target path and package size.
 */
#include "AddStreamItemDlg.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSlider>
#include <QThread>
#include <QVBoxLayout>
#include <climits>
#include <cstring>

#include "ConvertHelpers.h"
#include "DeviceStream.h"
#include "LangText.h"
#include "LocalConfig.h"
#include "WizardBuild.h"
#include "WizardPageParts.h"
#include "messagebox.h"
#include "skinbutton.h"

namespace {

// Both limits are in MB and inclusive. The slider's range, CheckInput and GetStreamItemInfo share
// them, so a change here reaches all three.
constexpr int kMinPackage = 50;
constexpr int kMaxPackage = 2047;
// The order is that of m_pCaptions and m_pValues: ShowStreamInfo writes the container at 0, the
// video at 1 and the audio at 2.
const char* const kInfoKeys[3] = {"FMT_SystemType", "FMT_VideoType", "FMT_AudioType"};

QString Text(const char* key) { return FindLangText(QLatin1String(key)); }

// The edit's decimal number; a run of digits too long for an int counts as
// above any package size, and anything else as 0.
int Number(const QString& text) {
  // Parsing as 64 bits first lets a value such as 3000000000 be read and then cut to INT_MAX.
  // Twenty nines do not fit even there, so ok is false and the digit loop tells them from real
  // non-numbers. An empty text has no digits and gives 0.
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (!ok) {
    bool digits = !text.isEmpty();
    for (const QChar c : text) digits = digits && c.isDigit();
    return digits ? INT_MAX : 0;
  }
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

// The memset is right only while STREAM_ITEM_INFO is plain data; a member with a constructor, such
// as a QString, would be overwritten.
AddStreamItemDlg::AddStreamItemDlg(QWidget* parent) : QWidget(parent) { std::memset(&m_item, 0, sizeof m_item); }

// The device source is not part of UnInit, so it outlives the widgets and goes last.
AddStreamItemDlg::~AddStreamItemDlg() {
  UnInit();
  Drop(m_pDevice);
}

// The order matters: ConnectSignals and InitBkgs use widgets made by SetupUI, and the defaults are
// set before the slots are connected, so they trigger none of them. On failure the half-built
// widgets are dropped, while the device source stays until the destructor.
bool AddStreamItemDlg::Init() {
  if (!Make(m_pDevice)) return false;
  if (!SetupUI() || !ConnectSignals() || !InitBkgs()) {
    UnInit();
    return false;
  }
  return true;
}

// Runs after a failed Init and again from the destructor, so it has to cope with widgets that were
// never made or are already gone. The layout can go first because deleting a QLayout frees its
// nested rows and grid but not the widgets in them.
void AddStreamItemDlg::UnInit() {
  Drop(m_pMainLayout);
  for (QLabel*& l : m_pCaptions) Drop(l);
  for (QLabel*& l : m_pValues) Drop(l);
  for (QLabel** l : {&m_pLabelPromptIcon, &m_pLabelPrompt, &m_pLabelAddress, &m_pLabelPort, &m_pLabelChannel,
                     &m_pLabelStreamType, &m_pLabelUserName, &m_pLabelPassword, &m_pLabelStateCaption,
                     &m_pLabelStateIcon, &m_pLabelStateText, &m_pLabelGranularity, &m_pLabelUnit, &m_pLabelTarget})
    Drop(*l);
  for (QLineEdit** e : {&m_pEditAddress, &m_pEditPort, &m_pEditChannel, &m_pEditUserName, &m_pEditPassword,
                        &m_pEditGranularity, &m_pEditTarget})
    Drop(*e);
  Drop(m_pComboStreamType);
  Drop(m_pBtnDetect);
  Drop(m_pBtnTarget);
  Drop(m_pSliderGranularity);
  Drop(m_pValidator);
  // The containers come after the labels inside them: Qt deletes a widget's children with it,
  // which would leave the label members pointing at freed memory.
  Drop(m_pDeviceInfoContainer);
  Drop(m_pPromptContainer);
}

// Makes every widget first, then lays them out from top to bottom, then fills in texts and
// defaults. The chain of || stops at the first widget that cannot be made, and Init then cleans
// up.
bool AddStreamItemDlg::SetupUI() {
  if (!Make(m_pMainLayout) || !Make(m_pPromptContainer, this) || !Make(m_pLabelPromptIcon, m_pPromptContainer) ||
      !Make(m_pLabelPrompt, m_pPromptContainer) || !Make(m_pLabelAddress, this) || !Make(m_pEditAddress, this) ||
      !Make(m_pLabelPort, this) || !Make(m_pEditPort, this) || !Make(m_pLabelChannel, this) ||
      !Make(m_pEditChannel, this) || !Make(m_pLabelStreamType, this) || !Make(m_pComboStreamType, this) ||
      !Make(m_pLabelUserName, this) || !Make(m_pEditUserName, this) || !Make(m_pLabelPassword, this) ||
      !Make(m_pEditPassword, this) || !Make(m_pBtnDetect, this) || !Make(m_pDeviceInfoContainer, this) ||
      !Make(m_pLabelStateCaption, m_pDeviceInfoContainer) || !Make(m_pLabelStateIcon, m_pDeviceInfoContainer) ||
      !Make(m_pLabelStateText, m_pDeviceInfoContainer) || !Make(m_pLabelGranularity, this) ||
      !Make(m_pSliderGranularity, Qt::Horizontal, this) || !Make(m_pEditGranularity, this) ||
      !Make(m_pLabelUnit, this) || !Make(m_pLabelTarget, this) || !Make(m_pEditTarget, this) ||
      !Make(m_pBtnTarget, this))
    return false;
  for (int i = 0; i < 3; ++i)
    if (!Make(m_pCaptions[i], m_pDeviceInfoContainer) || !Make(m_pValues[i], m_pDeviceInfoContainer)) return false;
  if (!m_pValidator) {
    // The pattern admits digits only, so no sign or letter can be typed into the size edit. It
    // sets no upper limit on the length, which is why Number and the slots deal with values that
    // are too large.
    m_pValidator = new (std::nothrow) QRegExpValidator(QRegExp(QStringLiteral("[0-9]+$")), this);
    if (!m_pValidator) return false;
  }
  m_pMainLayout->setContentsMargins(0, 0, 0, 0);
  m_pMainLayout->setSpacing(0);

  // Passing the container to the constructor installs the layout on it, whereas a row made without
  // a parent belongs to the page only once addLayout takes it.
  auto* strip = new QHBoxLayout(m_pPromptContainer);
  m_pPromptContainer->setFixedHeight(60);
  m_pLabelPromptIcon->setFixedSize(34, 34);
  m_pLabelPrompt->setFixedHeight(30);
  strip->addWidget(m_pLabelPromptIcon);
  strip->addWidget(m_pLabelPrompt);
  auto* stripRow = new QHBoxLayout;
  stripRow->setContentsMargins(13, 13, 13, 12);
  stripRow->addWidget(m_pPromptContainer);
  m_pMainLayout->addLayout(stripRow);

  auto* grid = new QGridLayout;
  grid->setSpacing(10);
  grid->setContentsMargins(15, 0, 25, 15);
  grid->setColumnStretch(1, 1);
  // Column 2 holds no widget; with the larger stretch it takes up the spare width and keeps the
  // left and right pairs of fields apart.
  grid->setColumnStretch(2, 2);
  m_pEditAddress->setMinimumWidth(120);
  m_pEditAddress->setMaximumWidth(120);
  m_pEditPort->setMaximumWidth(120);
  m_pEditChannel->setMinimumWidth(120);
  m_pComboStreamType->setMaximumWidth(120);
  m_pEditUserName->setMinimumWidth(120);
  m_pEditPassword->setMaximumWidth(120);
  m_pEditPassword->setEchoMode(QLineEdit::Password);
  grid->addWidget(m_pLabelAddress, 0, 0);
  grid->addWidget(m_pEditAddress, 0, 1);
  grid->addWidget(m_pLabelPort, 0, 3);
  grid->addWidget(m_pEditPort, 0, 4);
  grid->addWidget(m_pLabelChannel, 1, 0);
  grid->addWidget(m_pEditChannel, 1, 1);
  grid->addWidget(m_pLabelStreamType, 1, 3);
  grid->addWidget(m_pComboStreamType, 1, 4);
  grid->addWidget(m_pLabelUserName, 2, 0);
  grid->addWidget(m_pEditUserName, 2, 1);
  grid->addWidget(m_pLabelPassword, 2, 3);
  grid->addWidget(m_pEditPassword, 2, 4);
  grid->addWidget(m_pBtnDetect, 3, 1);
  m_pMainLayout->addLayout(grid);
  m_pMainLayout->setAlignment(grid, Qt::AlignRight);

  auto* info = new QVBoxLayout;
  info->setContentsMargins(87, 0, 55, 0);
  m_pDeviceInfoContainer->setBaseSize(304, 133);
  auto* panel = new QVBoxLayout(m_pDeviceInfoContainer);
  panel->setSpacing(10);
  auto* state = new QHBoxLayout;
  state->setContentsMargins(5, 5, 5, 5);
  state->addWidget(m_pLabelStateCaption);
  state->addStretch();
  state->addWidget(m_pLabelStateIcon);
  state->addWidget(m_pLabelStateText);
  state->addStretch();
  panel->addLayout(state);
  for (int i = 0; i < 3; ++i) {
    auto* row = new QHBoxLayout;
    row->addWidget(m_pCaptions[i]);
    row->addWidget(m_pValues[i]);
    panel->addLayout(row);
  }
  info->addWidget(m_pDeviceInfoContainer);
  m_pMainLayout->addLayout(info);

  auto* package = new QHBoxLayout;
  package->setContentsMargins(20, 0, 80, 12);
  // The range has to be set before setValue further down: a QSlider starts with 0 to 99, so a
  // configured 500 would be cut to 99.
  m_pSliderGranularity->setRange(kMinPackage, kMaxPackage);
  m_pSliderGranularity->setSingleStep(1);
  m_pEditGranularity->setMaximumWidth(40);
  m_pEditGranularity->setValidator(m_pValidator);
  m_pLabelUnit->setText(QStringLiteral("MB"));
  package->addWidget(m_pLabelGranularity);
  package->addWidget(m_pSliderGranularity);
  package->addSpacing(12);
  package->addWidget(m_pEditGranularity);
  package->addWidget(m_pLabelUnit);
  m_pMainLayout->addLayout(package);

  auto* saving = new QHBoxLayout;
  saving->setContentsMargins(20, 0, 55, 12);
  saving->setSpacing(0);
  m_pEditTarget->setReadOnly(true);
  m_pEditTarget->setFixedHeight(23);
  m_pBtnTarget->setFixedSize(30, 23);
  saving->addWidget(m_pLabelTarget);
  saving->addSpacing(10);
  saving->addWidget(m_pEditTarget);
  saving->addWidget(m_pBtnTarget);
  m_pMainLayout->addLayout(saving);
  // Until here the main layout had no parent; now the page owns it, and the nested layouts with
  // it.
  setLayout(m_pMainLayout);

  // Fills the stream type box as well, so the box has its two entries and a selection before the
  // first Test reads its index.
  ReTranslateUI();
  m_pEditAddress->setText(QStringLiteral("0.0.0.0"));
  m_pEditPort->setText(QStringLiteral("8000"));
  m_pEditChannel->setText(QStringLiteral("1"));
  m_pEditUserName->setText(QStringLiteral("admin"));
  // Without a configuration the target folder and size edits stay empty, and CheckInput has to
  // deal with both.
  CLocalConfig* config = CLocalConfig::Instance();
  m_pEditPassword->setText(config ? config->GetDevicePassword() : QStringLiteral("80617"));
  if (config) {
    m_pEditTarget->setText(config->GetOutputDir());
    const int size = config->GetGranularity();
    // The slider's signal is not connected yet, so edit and slider are set separately. A
    // configured size of 10 shows as 10 in the edit while the slider stops at 50; CheckInput later
    // brings the edit to 50.
    m_pEditGranularity->setText(QString::asprintf("%d", size));
    m_pSliderGranularity->setValue(size);
  }
  return true;
}

// Can run again at any time to change the language of a built page. The prompt label stands for
// the whole page here: without it nothing has been built and there is nothing to translate.
void AddStreamItemDlg::ReTranslateUI() {
  if (!m_pLabelPrompt) return;
  m_pLabelPrompt->setText(Text("FMT_AddStreamTip"));
  m_pLabelAddress->setText(Text("FMT_Ipaddress"));
  m_pLabelPort->setText(Text("FMT_Port"));
  m_pLabelChannel->setText(Text("FMT_Channel"));
  m_pLabelUserName->setText(Text("FMT_Username"));
  m_pLabelPassword->setText(Text("FMT_Password"));
  m_pLabelStateCaption->setText(Text("FMT_State"));
  for (int i = 0; i < 3; ++i) m_pCaptions[i]->setText(Text(kInfoKeys[i]));
  m_pLabelGranularity->setText(Text("FMT_Granularity"));
  m_pLabelTarget->setText(Text("FMT_OutputFolderColon"));
  m_pLabelStreamType->setText(Text("FMT_StreamType"));
  m_strFolderCaption = Text("FMT_SelectFolderTip");
  // clear() loses the selection, so the index is saved first and put back after the new texts are
  // in. On the first run the box is empty and the index is -1, which becomes 0, the main stream.
  const int current = m_pComboStreamType->currentIndex();
  m_pComboStreamType->clear();
  m_pComboStreamType->addItems({Text("FMT_MainStream"), Text("FMT_SubStream")});
  m_pComboStreamType->setCurrentIndex(current < 0 ? 0 : current);
}

// SIGNAL and SLOT names are matched at run time, so a misspelt one shows up only as a failed
// connection; returning the result makes Init fail instead. The size edit uses textEdited, which
// setText does not emit, so the slider's slot can write the edit without calling the edit's slot
// in turn.
bool AddStreamItemDlg::ConnectSignals() {
  return connect(m_pBtnDetect, SIGNAL(clicked()), this, SLOT(OnBtnDetectClicked())) &&
         connect(m_pBtnTarget, SIGNAL(clicked()), this, SLOT(OnBtnTargetClicked())) &&
         connect(m_pSliderGranularity, SIGNAL(valueChanged(int)), this, SLOT(OnSliderGranularityChanged())) &&
         connect(m_pEditGranularity, SIGNAL(textEdited(const QString&)), this, SLOT(OnEditGranularityChanged()));
}

bool AddStreamItemDlg::InitBkgs() {
  if (!m_pPromptContainer || !m_pLabelPromptIcon || !m_pDeviceInfoContainer || !m_pBtnDetect || !m_pBtnTarget)
    return false;
  // The object name is what the # selector of the style sheet matches, so the colour stays on this
  // container and does not spread to its children. Name and selector must be changed together.
  m_pPromptContainer->setObjectName(QStringLiteral("PromptContainer"));
  m_pPromptContainer->setStyleSheet(QStringLiteral("#PromptContainer{background-color:rgb(226,242,255);}"));
  m_pLabelPromptIcon->setObjectName(QStringLiteral("LabelPromptIcon"));
  m_pLabelPromptIcon->setStyleSheet(
      QStringLiteral("#LabelPromptIcon{background-image: url(:/Recaster/Resources/realadd/sugguest.png);}"));
  m_pDeviceInfoContainer->setObjectName(QStringLiteral("DeviceInfoContainer"));
  m_pDeviceInfoContainer->setStyleSheet(QStringLiteral("#DeviceInfoContainer{background-color: rgb(243,243,243)}"));
  m_pBtnDetect->SetBitmap(QStringLiteral(":/Recaster/Resources/realadd/btns_1.png"), false, false);
  const QColor white(255, 255, 255, 255);
  m_pBtnDetect->SetCenterWndText(Text("FMT_Detect"), QFont(QStringLiteral("宋体"), 9), white, white, white, white);
  m_pEditTarget->setFixedHeight(23);
  m_pBtnTarget->setFixedSize(30, 23);
  m_pBtnTarget->SetBitmap(QStringLiteral(":/Recaster/Resources/realadd/file_search_btn.png"), false, false);
  return true;
}

void AddStreamItemDlg::Message(const char* key) {
  CustomMessageBox::MsgBox(this, Text("FMT_Tip"), Text(key), 0);
}

// Copies what is typed into m_item before anything is checked, then shows the outcome. Later steps
// use these copies, so text changed after the click counts only from the next click.
void AddStreamItemDlg::OnBtnDetectClicked() {
  if (!m_pEditAddress || !m_pEditUserName || !m_pEditPassword || !m_pEditPort || !m_pEditChannel ||
      !m_pComboStreamType)
    return;
  CopyFieldText(m_item.szDeviceIP, m_pEditAddress->text().toLocal8Bit().constData());
  CopyFieldText(m_item.szUserName, m_pEditUserName->text().toLocal8Bit().constData());
  CopyFieldText(m_item.szPassword, m_pEditPassword->text().toLocal8Bit().constData());
  m_item.nPort = m_pEditPort->text().toInt();
  m_item.nChannel = m_pEditChannel->text().toInt();
  // The index is stored as it is, so the order of the entries added in ReTranslateUI decides which
  // number means main stream (0) and which sub stream (1).
  m_item.nStreamType = m_pComboStreamType->currentIndex();
  // A Test that does not describe the stream ends its session at once, so
  // that a header arriving later cannot stand for this Test.
  if (!DetectStream() && m_pDevice) m_pDevice->Close();
  // Both run after a failure too, so that the state and names of an earlier Test do not stay on
  // show.
  ShowDeviceState();
  ShowStreamInfo();
}

// Returns true only when the header arrived and stSrcPara is filled. nDeviceState tells whether
// the login worked: 1 if it failed, 0 if it succeeded, even when the stream then could not be
// started or described.
bool AddStreamItemDlg::DetectStream() {
  if (!m_pDevice || !CheckFields()) return false;
  // Set before the login, so a failed attempt counts as a Test too and CheckInput can name the
  // real problem instead of asking for a Test.
  m_bTested = true;
  if (!m_pDevice->Login(m_item.szDeviceIP, m_item.szUserName, m_item.szPassword, m_item.nPort)) {
    m_item.nDeviceState = 1;
    return false;
  }
  if (!m_pDevice->StartRealPlay(m_item.nChannel, m_item.nStreamType)) {
    // The device answered the login, so it counts as online; what is missing is the header, which
    // CheckInput asks about separately.
    m_item.nDeviceState = 0;
    return false;
  }
  // Eight waits of a second on the live source's (scalable) time base.
  if (!m_pDevice->WaitStreamHeader()) {
    m_item.nDeviceState = 0;
    Message("FMT_DetectStreamMediaFailTip");
    return false;
  }
  m_item.nDeviceState = 0;
  m_pDevice->UpdateFormatNames();
  RCL_MEDIA_INFO info;
  // Zeroed so that whatever the call leaves unfilled reads as 0, which for width and height leads
  // to the fallback below.
  std::memset(&info, 0, sizeof info);
  m_pDevice->GetSourceMediaInfo(&info);
  MEDIA_PARA& p = m_item.stSrcPara;
  p.nContainerIndex = m_pDevice->GetContainerIndex();
  p.nVideoIndex = m_pDevice->GetVideoIndex();
  p.nVideoBitrate = info.nVideoBitrate;
  p.nWidth = info.wWidth;
  p.nHeight = info.wHeight;
  p.nAudioIndex = m_pDevice->GetAudioIndex();
  p.nSampleRate = info.nSampleRate;
  p.nChannels = info.wChannels;
  p.nAudioBitrate = info.nAudioBitrate;
  p.fFrameRate = info.fFrameRate;
  // A header without a picture size leaves 0 here, so the size is asked of the device itself, for
  // this channel. If only one side is 0, both are still passed to be filled. This has to come
  // before Close ends the session.
  if (p.nWidth == 0 || p.nHeight == 0) m_pDevice->GetDeviceConfig(m_item.nChannel, &p.nWidth, &p.nHeight);
  // ShowStreamInfo and CheckInput ask for the names and the header after this, so the source must
  // keep them once closed.
  m_pDevice->Close();
  return true;
}

void AddStreamItemDlg::ShowDeviceState() {
  if (!m_pLabelStateIcon || !m_pLabelStateText) return;
  const bool online = m_item.nDeviceState == 0;
  m_pLabelStateIcon->setPixmap(QPixmap(online ? QStringLiteral(":/Recaster/Resources/realstream/list_on.png")
                                              : QStringLiteral(":/Recaster/Resources/realstream/list_off.png")));
  m_pLabelStateText->setText(Text(online ? "FMT_OnLine" : "FMT_OffLine"));
}

void AddStreamItemDlg::ShowStreamInfo() {
  // SetupUI makes the value labels in rising order, so if the last one exists the other two do as
  // well.
  if (!m_pValues[2] || !m_pDevice) return;
  // Online alone is not enough, since a device whose stream failed to start is online too. Without
  // a header the three values are blanked.
  const bool described = m_item.nDeviceState == 0 && m_pDevice->HasStreamHeader();
  m_pValues[0]->setText(described ? m_pDevice->GetContainerName() : QString());
  m_pValues[1]->setText(described ? m_pDevice->GetVideoName() : QString());
  m_pValues[2]->setText(described ? m_pDevice->GetAudioName() : QString());
}

void AddStreamItemDlg::OnSliderGranularityChanged() {
  if (m_pEditGranularity && m_pSliderGranularity)
    m_pEditGranularity->setText(QString::asprintf("%d", m_pSliderGranularity->value()));
}

// Typing 300 moves the slider to 300; its signal writes 300 back into the edit, and the exchange
// ends there.
void AddStreamItemDlg::OnEditGranularityChanged() {
  if (!m_pEditGranularity || !m_pSliderGranularity) return;
  const int number = Number(m_pEditGranularity->text());
  m_pSliderGranularity->setValue(number);
  // setValue cuts 9999 to 2047, but a slider already at 2047 has not changed and emits nothing, so
  // the edit is rewritten here directly.
  if (number > kMaxPackage) OnSliderGranularityChanged();
}

void AddStreamItemDlg::OnBtnTargetClicked() {
  const QString answer = BrowseFolder(this, m_strFolderCaption);
  // An empty answer means no folder was chosen, and the old one stays.
  if (!answer.isEmpty() && m_pEditTarget) m_pEditTarget->setText(QDir::toNativeSeparators(answer));
}

// Looks for missing widgets before empty texts, so no message appears on a half-built page. Only
// the first empty field in the order of the table is reported. Both DetectStream and CheckInput
// rely on it.
bool AddStreamItemDlg::CheckFields() {
  struct Field { QLineEdit* edit; const char* key; };
  const Field fields[] = {{m_pEditAddress, "FMT_IpAddressEmptyTip"}, {m_pEditPort, "FMT_PortEmptyTip"},
                          {m_pEditChannel, "FMT_ChannelEmptyTip"},   {m_pEditUserName, "FMT_UsernameEmptyTip"},
                          {m_pEditPassword, "FMT_PasswordEmptyTip"}};
  for (const Field& f : fields)
    if (!f.edit) return false;
  for (const Field& f : fields) {
    if (f.edit->text().isEmpty()) {
      Message(f.key);
      return false;
    }
  }
  return true;
}

// Decides whether the wizard may leave this page, showing one message for the first problem found.
// The order runs from cause to effect: fields, Test, login, header, then the folder. A size out of
// range is no reason to refuse; it is corrected in silence.
bool AddStreamItemDlg::CheckInput() {
  if (!m_pEditTarget || !m_pDevice || !m_pEditGranularity) return false;
  if (!CheckFields()) return false;
  if (!m_bTested) {
    Message("FMT_NonDetectTip");
    return false;
  }
  if (m_item.nDeviceState == 1) {
    Message("FMT_OfflineDeviceTip");
    return false;
  }
  if (!m_pDevice->HasStreamHeader()) {
    Message("FMT_DetectStreamMediaFailTip");
    return false;
  }
  const QString folder = m_pEditTarget->text();
  // A null result means the folder can be used; otherwise it is the key of the message to show.
  if (const char* problem = TargetFolderProblem(folder)) {
    Message(problem);
    return false;
  }
  const QString size = m_pEditGranularity->text();
  const int number = Number(size);
  // With the slider already at 50, a typed 5 stays in the edit because the slider emits nothing;
  // it becomes 50 here. The slider needs no change, as its range has already limited it.
  if (size.isEmpty() || number < kMinPackage)
    m_pEditGranularity->setText(QString::number(kMinPackage));
  else if (number > kMaxPackage)
    m_pEditGranularity->setText(QString::number(kMaxPackage));
  return true;
}

// Call it after CheckInput has returned true; it checks only its pointers. The result is the
// record of the last Test, completed with the path and size.
void AddStreamItemDlg::GetStreamItemInfo(STREAM_ITEM_INFO* pItem) {
  if (!pItem || !m_pEditTarget || !m_pSliderGranularity) return;
  QString path = m_pEditTarget->text();
  // One slash is put between folder and name: D:/out and the device text cam1 give
  // D:/out/cam1.mp4, and D:/ gives D:/cam1.mp4.
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  path += QString::fromLocal8Bit(m_item.szDeviceIP) + QStringLiteral(".mp4");
  CopyFieldText(m_item.szDstPath, path.toLocal8Bit().constData());
  // Read from the slider, which holds a number within the limits whatever the edit shows.
  int size = m_pSliderGranularity->value();
  if (size < kMinPackage) size = kMinPackage;
  if (size > kMaxPackage) size = kMaxPackage;
  m_item.nPackageSize = size;
  *pItem = m_item;
}
