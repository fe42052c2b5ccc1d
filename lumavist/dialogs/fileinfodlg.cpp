#include "fileinfodlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <new>

#include "dialoghost.h"
#include "languageparser.h"
#include "playhelper.h"
#include "playwnd.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using lumavist::Text;

namespace {

struct Caption {
  const char* key;
  const char* fallback;
};
const Caption kCaptions[6] = {
    {"IDS_FileInfoDlg_FileType", "File Type"},
    {"IDS_FileInfoDlg_Resolution", "Resolution"},
    {"IDS_FileInfoDlg_VideoFormat", "Video Format"},
    {"IDS_FileInfoDlg_VideoFrameRate", "Frame Rate"},
    {"IDS_FileInfoDlg_AudioFormat", "Audio Format"},
    {"IDS_FileInfoDlg_FilePath", "File Path"},
};

struct Named {
  uint32_t code;
  const char* name;
};

QString Lookup(const Named* table, size_t n, uint32_t code) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].code == code) return QString::fromLatin1(table[i].name);
  return QString();
}

template <typename T>
bool Make(T*& w, QWidget* parent) {
  if (w) return true;
  w = new (std::nothrow) T(parent);
  return w != nullptr;
}

}  // namespace

CFileInfoDlg::CFileInfoDlg(QWidget* parent) : CustomDialog(parent) {}

CFileInfoDlg::~CFileInfoDlg() = default;

QString CFileInfoDlg::ContainerName(uint32_t code) {
  static const Named t[] = {{0, "no"}, {1, "orv"}, {2, "PS"}, {3, "TS"}, {4, "RTP"}, {5, "3GPP"}};
  return Lookup(t, sizeof t / sizeof t[0], code);
}

QString CFileInfoDlg::VideoCodecName(uint32_t code) {
  static const Named t[] = {{0, "No"},    {1, "H264"}, {2, "MPEG2"}, {3, "MPEG4"},
                            {4, "MJPEG"}, {5, "H265"}, {6, "SVAC"},  {0x100, "AVC264"}};
  return Lookup(t, sizeof t / sizeof t[0], code);
}

QString CFileInfoDlg::AudioCodecName(uint32_t code) {
  static const Named t[] = {{0, "No"},          {0x2000, "MPEG"},   {0x2001, "AAC"},
                            {0x3000, "AMR"},    {0x7001, "PCM"},    {0x7110, "G711_U"},
                            {0x7111, "G711_A"}, {0x7221, "G722"},   {0x7260, "G726"}};
  return Lookup(t, sizeof t / sizeof t[0], code);
}

QString CFileInfoDlg::FormatSize(uint64_t bytes) {
  if (bytes >= 1048576u) return QString::asprintf("%.2f MB", double(bytes) / 1048576.0);
  if (bytes >= 1024u) return QString::asprintf("%.2f KB", double(bytes) / 1024.0);
  return QString::asprintf("%d B", int(bytes));
}

QString CFileInfoDlg::FormatDuration(uint32_t s) {
  return QString::asprintf("%02u:%02u:%02u", s / 3600u, (s % 3600u) / 60u, s % 60u);
}

bool CFileInfoDlg::Init() {
  CustomDialog::SetupUI(this);
  SetupWidgets(m_pClientContainer);
  InitBkgs();
  ConnectSignals();
  InitCtrls(m_pClientContainer);
  return true;
}

bool CFileInfoDlg::SetupWidgets(QWidget* client) {
  if (!client) return false;
  if (!verticalLayout) {
    verticalLayout = new (std::nothrow) QVBoxLayout(client);
    if (!verticalLayout) return false;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
  }
  if (verticalLayout->count() > 0) return true;
  if (!Make(m_pFileThumbContainer, client)) return false;
  m_pFileThumbContainer->setObjectName(QStringLiteral("m_pFileThumbContainer"));
  m_pFileThumbContainer->setFixedHeight(100);
  m_pThumbLayout = new (std::nothrow) QHBoxLayout(m_pFileThumbContainer);
  if (!m_pThumbLayout) return false;
  m_pThumbLayout->setSpacing(20);
  m_pThumbLayout->setContentsMargins(25, 5, -1, 10);
  if (!Make(m_pLabelThumb, m_pFileThumbContainer)) return false;
  m_pLabelThumb->setObjectName(QStringLiteral("m_pLabelThumb"));
  m_pLabelThumb->setFixedSize(70, 54);
  m_pThumbLayout->addWidget(m_pLabelThumb);
  if (!Make(m_pFileNameContainer, m_pFileThumbContainer)) return false;
  m_pFileNameContainer->setObjectName(QStringLiteral("m_pFileNameContainer"));
  m_pThumbLayout->addWidget(m_pFileNameContainer);
  verticalLayout_2 = new (std::nothrow) QVBoxLayout(m_pFileNameContainer);
  if (!verticalLayout_2) return false;
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(3);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  if (!Make(m_pLabelFileName, m_pFileNameContainer) ||
      !Make(m_pLabelDuration, m_pFileNameContainer) ||
      !Make(m_pLabelFileSize, m_pFileNameContainer))
    return false;
  m_pLabelFileName->setFixedWidth(180);
  m_pLabelDuration->setFixedHeight(20);
  m_pLabelFileSize->setFixedHeight(20);
  verticalLayout_2->addWidget(m_pLabelFileName);
  verticalLayout_2->addWidget(m_pLabelDuration);
  verticalLayout_2->addWidget(m_pLabelFileSize);
  verticalLayout->addWidget(m_pFileThumbContainer);

  if (!Make(m_pLabelSpaceLine_3, client)) return false;
  m_pLabelSpaceLine_3->setObjectName(QStringLiteral("m_pLabelSpaceLine_3"));
  m_pLabelSpaceLine_3->setFixedHeight(1);
  m_pLabelSpaceLine_3->setStyleSheet(QStringLiteral("background-color: rgb(26, 51, 61);"));
  verticalLayout->addWidget(m_pLabelSpaceLine_3);

  if (!Make(m_pPackageInfoContainer, client)) return false;
  m_pPackageInfoContainer->setObjectName(QStringLiteral("m_pPackageInfoContainer"));
  gridLayout_2 = new (std::nothrow) QGridLayout(m_pPackageInfoContainer);
  if (!gridLayout_2) return false;
  gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
  gridLayout_2->setHorizontalSpacing(9);
  gridLayout_2->setVerticalSpacing(3);
  gridLayout_2->setContentsMargins(30, 10, 30, 20);
  for (int row = 0; row < 6; ++row) {
    if (!Make(m_pCaptions[row], m_pPackageInfoContainer) ||
        !Make(m_pValues[row], m_pPackageInfoContainer))
      return false;
    m_pCaptions[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (row > 0) m_pCaptions[row]->setMaximumSize(80, 90);
    gridLayout_2->addWidget(m_pCaptions[row], row, 0, 1, 1);
    gridLayout_2->addWidget(m_pValues[row], row, 1, 1, 1);
  }
  m_pValues[5]->setFixedWidth(220);
  verticalLayout->addWidget(m_pPackageInfoContainer);
  return true;
}

bool CFileInfoDlg::InitBkgs() {
  CustomDialog::InitBkgs();
  for (QWidget* w : std::initializer_list<QWidget*>{m_pBtnMinimize, m_pBtnMaximize, m_pBtnDlgCancel,
                                                    m_pBtnDlgApply, m_pSubFrame})
    if (w) w->setVisible(false);
  if (m_pBtnDlgOK) m_pBtnDlgOK->setVisible(true);
  return true;
}

bool CFileInfoDlg::ConnectSignals() { return CustomDialog::ConnectSignals(); }

bool CFileInfoDlg::InitCtrls(QWidget*) {
  CustomDialog::ReTranslateUI(this);
  SetTitleText(Text("IDS_Global_FileInfo", "File Info"));
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QColor grey(152, 158, 160, 255);
  if (m_pLabelFileName) m_pLabelFileName->SetFontCfg(QColor(217, 193, 84, 255), family, 14, true);
  for (TextLabel* l : {m_pLabelDuration, m_pLabelFileSize})
    if (l) l->SetFontCfg(grey, family, 12, false);
  for (int row = 0; row < 6; ++row) {
    if (m_pCaptions[row]) {
      m_pCaptions[row]->setText(Text(kCaptions[row].key, kCaptions[row].fallback));
      m_pCaptions[row]->SetFontCfg(grey, family, 12, false);
    }
    if (m_pValues[row]) m_pValues[row]->SetFontCfg(grey, family, 12, false);
  }
  return true;
}

bool CFileInfoDlg::ShowFileInfo(const PlayWndFileInfo* info, uint32_t durationSeconds,
                                const QPixmap* thumb) {
  if (!info) return false;
  _FA_FILE_INFO_ analysis{};
  if (!CPlayHelper::AnalyzeFileInfo(info->strFilePath, &analysis)) return false;
  const QString container = ContainerName(uint32_t(analysis.nSystemFormat));
  const QString video = VideoCodecName(uint32_t(analysis.nVideoCodec));
  const QString audio = AudioCodecName(uint32_t(analysis.nAudioCodec));
  const QString name = CPlayHelper::GetFileNameFormPath(info->strFilePath);
  // An unreadable size shows as 0 B.
  quint64 bytes = 0;
  if (!CPlayHelper::GetFileDiskSize(info->strFilePath, bytes)) bytes = 0;
  const QString rate = info->nFrameRate < 1
                           ? Text("IDS_FileInfoDlg_FrameRateLessThan1",
                                  "Frame rate is less than 1 fps.")
                           : QString::asprintf("%d", info->nFrameRate);

  if (m_pLabelThumb && thumb) m_pLabelThumb->setPixmap(*thumb);
  if (m_pLabelFileName) {
    CPlayHelper::SetTextLabelElidedText(m_pLabelFileName, name);
    m_pLabelFileName->setToolTip(name);
  }
  if (m_pLabelDuration) m_pLabelDuration->setText(FormatDuration(durationSeconds));
  if (m_pLabelFileSize) m_pLabelFileSize->setText(FormatSize(bytes));
  const QString values[5] = {container,
                             QString::asprintf("%d * %d", info->nWidth, info->nHeight), video,
                             rate, audio};
  for (int row = 0; row < 5; ++row)
    if (m_pValues[row]) m_pValues[row]->setText(values[row]);
  if (m_pValues[5]) {
    CPlayHelper::SetTextLabelElidedText(m_pValues[5], info->strFilePath);
    m_pValues[5]->setToolTip(info->strFilePath);
  }
  return true;
}
