/*
 * Builds the settings dialog, carries the values between the configuration and the widgets, and
 * writes them back on OK. Init makes the widgets, connects them, loads the configuration and then
 * draws the skin; the connections come before the loading because it relies on the slider's signal
 * reaching the edit. Slider and edit show one package size: a change of the slider rewrites the
 * edit, and typing moves the slider, whose range does the clamping.
 */
#include "SystemSettingDlg.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSlider>
#include <QVBoxLayout>
#include <climits>
#include <new>

#include "ConvertHelpers.h"
#include "LangText.h"
#include "LocalConfig.h"
#include "skinbutton.h"

namespace {

// The package size in MB, both ends allowed.
constexpr int kMinGranularity = 50;
constexpr int kMaxGranularity = 2047;

// A failed allocation gives false instead of an exception, so InitUI can stop and Init can undo
// the rest.
template <typename T, typename... Args>
bool Make(T*& part, Args&&... args) {
  if (!part) part = new (std::nothrow) T(std::forward<Args>(args)...);
  return part != nullptr;
}

// Clearing the pointer lets UnInit run twice, after a failed Init and again from the destructor.
template <typename T>
void Drop(T*& part) {
  delete part;
  part = nullptr;
}

// The edit's decimal number: 0 for no number, and a run of digits too long for
// an int counts as above any package size.
int EditNumber(const QString& text) {
  // The conversion fails both for an empty text and for a number past 64 bits, so the digits are
  // looked at to tell them apart: an empty text gives 0, twenty nines give INT_MAX. 3000000000
  // does convert and is cut to INT_MAX at the end.
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (!ok) {
    bool digits = !text.isEmpty();
    for (const QChar c : text) digits = digits && c.isDigit();
    return digits ? INT_MAX : 0;
  }
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

QLabel* RowLabel(QLabel* label) {
  label->setFixedWidth(135);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

SystemSettingDlg::SystemSettingDlg(QWidget* parent) : CustomDialog(parent) {}

SystemSettingDlg::~SystemSettingDlg() { UnInit(); }

// A failure in the first two steps frees what was already made. Without a configuration LoadConfig
// leaves the widgets as they are and Init still goes on.
bool SystemSettingDlg::Init() {
  if (!InitUI() || !InitConnect()) {
    UnInit();
    return false;
  }
  LoadConfig();
  return InitBkgs();
}

// The layouts are made without a parent and get one when InitUI inserts them, so after an early
// failure nothing else would free them. Deleting a child also takes it off its Qt parent, so the
// base does not delete it again.
void SystemSettingDlg::UnInit() {
  Drop(m_pBtnOK);
  Drop(m_pBtnCancel);
  Drop(m_pBtnSelOutput);
  Drop(m_pEditOutput);
  Drop(m_pLabelOutput);
  Drop(m_pLayoutOutput);
  Drop(m_pLabelUnit);
  Drop(m_pValidator);
  Drop(m_pEditGranularity);
  Drop(m_pSliderGranularity);
  Drop(m_pLabelGranularity);
  Drop(m_pLayoutGranularity);
  Drop(m_pRadioEnglish);
  Drop(m_pRadioChinese);
  Drop(m_pLabelLanguage);
  Drop(m_pLayoutLanguage);
}

bool SystemSettingDlg::InitUI() {
  if (!CustomDialog::SetupUI(this)) return false;
  setFixedSize(400, 200);
  m_pClientLayout->setContentsMargins(0, 25, 0, 0);
  m_pClientLayout->setSpacing(18);
  // The base puts an empty container into the content layout; the rows go
  // above it and the closing stretch below.
  m_pClientContainer->setVisible(false);

  if (!Make(m_pLayoutLanguage) || !Make(m_pLabelLanguage, this) || !Make(m_pRadioChinese, this) ||
      !Make(m_pRadioEnglish, this) || !Make(m_pLayoutGranularity) ||
      !Make(m_pLabelGranularity, this) || !Make(m_pSliderGranularity, Qt::Horizontal, this) ||
      !Make(m_pEditGranularity, this) || !Make(m_pLabelUnit, this) || !Make(m_pLayoutOutput) ||
      !Make(m_pLabelOutput, this) || !Make(m_pEditOutput, this) || !Make(m_pBtnSelOutput, this) ||
      !Make(m_pBtnOK, this) || !Make(m_pBtnCancel, this))
    return false;
  // Keeps typed text to digits. An edit can still be cleared, so SaveConfig can't count on finding
  // a number.
  if (!m_pValidator) {
    m_pValidator = new (std::nothrow)
        QRegExpValidator(QRegExp(QStringLiteral("[0-9]+$"), Qt::CaseSensitive), this);
    if (!m_pValidator) return false;
  }

  m_pLayoutLanguage->setSpacing(0);
  m_pLayoutLanguage->addWidget(RowLabel(m_pLabelLanguage));
  m_pLayoutLanguage->addSpacing(17);
  m_pLayoutLanguage->addWidget(m_pRadioChinese);
  m_pLayoutLanguage->addSpacing(24);
  m_pLayoutLanguage->addWidget(m_pRadioEnglish);
  m_pLayoutLanguage->addStretch();

  m_pSliderGranularity->setMinimumWidth(130);
  // This also lifts a new slider from 0 to 50, before any signal is connected.
  m_pSliderGranularity->setRange(kMinGranularity, kMaxGranularity);
  m_pSliderGranularity->setSingleStep(1);
  m_pEditGranularity->setFixedWidth(30);
  m_pEditGranularity->setValidator(m_pValidator);
  m_pLayoutGranularity->setSpacing(0);
  m_pLayoutGranularity->addWidget(RowLabel(m_pLabelGranularity));
  m_pLayoutGranularity->addSpacing(15);
  m_pLayoutGranularity->addWidget(m_pSliderGranularity);
  m_pLayoutGranularity->addWidget(m_pEditGranularity);
  m_pLayoutGranularity->addSpacing(3);
  m_pLayoutGranularity->addWidget(m_pLabelUnit);
  m_pLayoutGranularity->addStretch();

  m_pEditOutput->setReadOnly(true);
  m_pLayoutOutput->setSpacing(0);
  m_pLayoutOutput->addWidget(RowLabel(m_pLabelOutput));
  m_pLayoutOutput->addSpacing(17);
  m_pLayoutOutput->addWidget(m_pEditOutput);
  m_pLayoutOutput->addWidget(m_pBtnSelOutput);
  m_pLayoutOutput->addStretch();

  // Each insertion pushes the container down, so with the container at 0 the rows take 0, 1 and 2
  // and it ends at 3.
  const int at = m_pClientLayout->indexOf(m_pClientContainer);
  m_pClientLayout->insertLayout(at, m_pLayoutLanguage);
  m_pClientLayout->insertLayout(at + 1, m_pLayoutGranularity);
  m_pClientLayout->insertLayout(at + 2, m_pLayoutOutput);
  m_pClientLayout->addStretch();

  // The stretch comes first and pushes both buttons to the right.
  QHBoxLayout* bottom = GetBottomHLayout();
  bottom->addStretch();
  m_pBtnOK->setFixedSize(79, 24);
  m_pBtnCancel->setFixedSize(79, 24);
  bottom->addWidget(m_pBtnOK);
  bottom->addWidget(m_pBtnCancel);

  InitText();
  return true;
}

// The texts are looked up while the dialog is built; a language chosen here does not change the
// labels already set.
void SystemSettingDlg::InitText() {
  m_pLabelLanguage->setText(FindLangText(QStringLiteral("FMT_Language")));
  m_pRadioChinese->setText(FindLangText(QStringLiteral("FMT_Chinese")));
  m_pRadioEnglish->setText(QStringLiteral("English"));
  m_pLabelGranularity->setText(FindLangText(QStringLiteral("FMT_DefaultGranularity")));
  m_pLabelUnit->setText(QStringLiteral("MB"));
  m_pLabelOutput->setText(FindLangText(QStringLiteral("FMT_DefaultOutput")));
}

// The edit is connected through textEdited, which Qt sends for typing but not for setText, so the
// two granularity slots don't call each other in a loop.
bool SystemSettingDlg::InitConnect() {
  if (!CustomDialog::ConnectSignals()) return false;
  return connect(m_pRadioChinese, SIGNAL(clicked()), this, SLOT(OnRadioChineseClicked())) &&
         connect(m_pRadioEnglish, SIGNAL(clicked()), this, SLOT(OnRadioEnglishClicked())) &&
         connect(m_pSliderGranularity, SIGNAL(valueChanged(int)), this,
                 SLOT(OnSliderGranularityChanged())) &&
         connect(m_pEditGranularity, SIGNAL(textEdited(const QString&)), this,
                 SLOT(OnEditGranularityChanged())) &&
         connect(m_pBtnSelOutput, SIGNAL(clicked()), this, SLOT(OnBtnSelOutputFolderClicked())) &&
         connect(m_pBtnOK, SIGNAL(clicked()), this, SLOT(OnBtnOKClicked())) &&
         connect(m_pBtnCancel, SIGNAL(clicked()), this, SLOT(OnBtnCancelClicked()));
}

bool SystemSettingDlg::InitBkgs() {
  CustomDialog::InitBkgs();
  SetIcon(QSize(16, 15), QStringLiteral(":/Recaster/Resources/bendi/setting_logo.png"));
  SetTitleText(FindLangText(QStringLiteral("FMT_SystemSet")));
  // Ends in false, not in a null access, when the widgets have not been made.
  if (!m_pEditOutput || !m_pBtnSelOutput || !m_pBtnOK || !m_pBtnCancel) return false;

  m_pEditOutput->setFixedHeight(23);
  m_pEditOutput->setMinimumWidth(150);
  m_pBtnSelOutput->setFixedSize(30, 23);
  m_pBtnSelOutput->SetBitmap(QStringLiteral(":/Recaster/Resources/realadd/file_search_btn.png"),
                             false, false);

  const QFont font(QString::fromUtf8("宋体"), 9);
  const QColor white(255, 255, 255, 255);
  m_pBtnOK->SetBitmap(QStringLiteral(":/Recaster/Resources/realadd/btns_1.png"), false, false);
  m_pBtnOK->SetCenterWndText(FindLangText(QStringLiteral("FMT_OK")), font, white, white, white,
                             white);
  m_pBtnCancel->SetBitmap(QStringLiteral(":/Recaster/Resources/realadd/btns_2.png"), false, false);
  m_pBtnCancel->SetCenterWndText(FindLangText(QStringLiteral("FMT_Cancel")), font, white, white,
                                 white, white);
  return true;
}

void SystemSettingDlg::LoadConfig() {
  CLocalConfig* config = CLocalConfig::Instance();
  if (!config) return;
  m_nLanguage = config->GetLanguage();
  m_nGranularity = config->GetGranularity();
  m_strOutputDir = config->GetOutputDir();
  // 0 is Chinese and any other number shows as English, which SaveConfig then stores as 1.
  m_pRadioChinese->setChecked(m_nLanguage == 0);
  m_pRadioEnglish->setChecked(m_nLanguage != 0);
  // The edit is filled before the slider so that the slider has the last word: on a new dialog a
  // stored 3000 moves it from 50 to 2047, and its signal puts 2047 into the edit. A stored 10
  // leaves it at 50 without a signal, so the edit shows 10 until it is saved.
  m_pEditGranularity->setText(QString::number(m_nGranularity));
  m_pSliderGranularity->setValue(m_nGranularity);
  m_pEditOutput->setText(m_strOutputDir);
}

void SystemSettingDlg::SaveConfig() {
  if (!m_pRadioChinese || !m_pEditGranularity || !m_pEditOutput) return;
  const int language = m_pRadioChinese->isChecked() ? 0 : 1;
  int granularity = EditNumber(m_pEditGranularity->text());
  // An empty edit counts as 0 and is saved as 50. The upper end needs no check here because the
  // edit's slot applies it during typing.
  if (granularity < kMinGranularity) granularity = kMinGranularity;
  const QString output = m_pEditOutput->text();

  // Fetched before the members change, so without a configuration they keep their old values too.
  CLocalConfig* config = CLocalConfig::Instance();
  if (!config) return;
  m_nLanguage = language;
  m_nGranularity = granularity;
  m_strOutputDir = output;
  config->SetLanguage(language);
  config->SetOutputDir(output);
  config->SetGranularity(granularity);
}

// The clicked button is set first: Qt keeps radio buttons of one parent exclusive and refuses to
// uncheck the one that is checked.
void SystemSettingDlg::OnRadioChineseClicked() {
  m_pRadioChinese->setChecked(true);
  m_pRadioEnglish->setChecked(false);
}

void SystemSettingDlg::OnRadioEnglishClicked() {
  m_pRadioEnglish->setChecked(true);
  m_pRadioChinese->setChecked(false);
}

void SystemSettingDlg::OnSliderGranularityChanged() {
  m_pEditGranularity->setText(QString::number(m_pSliderGranularity->value()));
}

void SystemSettingDlg::OnEditGranularityChanged() {
  // The slider clamps; when its value changes it rewrites the edit itself.
  m_pSliderGranularity->setValue(EditNumber(m_pEditGranularity->text()));
  // With the slider already at 2047, typing 20471 changes nothing there and sends no signal, so
  // the edit has to be put back to 2047 here.
  if (EditNumber(m_pEditGranularity->text()) > kMaxGranularity)
    m_pEditGranularity->setText(QString::number(m_pSliderGranularity->value()));
}

void SystemSettingDlg::OnBtnSelOutputFolderClicked() {
  const QString folder = BrowseFolder(this, QStringLiteral("Please Select a Folder"));
  // An empty result keeps the former path. A chosen folder goes into the edit alone and is stored
  // by OK.
  if (!folder.isEmpty()) m_pEditOutput->setText(QDir::toNativeSeparators(folder));
}

void SystemSettingDlg::OnBtnOKClicked() {
  // Stored before accept() ends the dialog, so whoever waits for it finds the new settings in
  // place.
  SaveConfig();
  accept();
}

void SystemSettingDlg::OnBtnCancelClicked() {
  // Emits rejected() and closes; nothing is stored.
  reject();
}
