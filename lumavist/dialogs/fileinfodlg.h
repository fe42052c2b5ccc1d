// What is known of the file in the selected play window: thumbnail, name,
// duration and size, then container, resolution, codecs, frame rate and path.
#pragma once
#include <QString>
#include <cstdint>

#include "customdialog.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QVBoxLayout;
class TextLabel;
struct PlayWndFileInfo;

class CFileInfoDlg : public CustomDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 320;

  explicit CFileInfoDlg(QWidget* parent = nullptr);
  ~CFileInfoDlg() override;

  bool Init();
  // False, with nothing filled, for a null record or a file the analysis
  // cannot read.
  bool ShowFileInfo(const PlayWndFileInfo* info, uint32_t durationSeconds, const QPixmap* thumb);
  bool ConnectSignals() override;
  bool InitBkgs() override;

  // The texts the dialog shows; a code no table lists gives "".
  static QString ContainerName(uint32_t code);
  static QString VideoCodecName(uint32_t code);
  static QString AudioCodecName(uint32_t code);
  static QString FormatSize(uint64_t bytes);
  static QString FormatDuration(uint32_t seconds);

 protected:
  bool SetupWidgets(QWidget* client);
  bool InitCtrls(QWidget* client);

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_pFileThumbContainer = nullptr;
  QHBoxLayout* m_pThumbLayout = nullptr;
  QLabel* m_pLabelThumb = nullptr;
  QWidget* m_pFileNameContainer = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  TextLabel* m_pLabelFileName = nullptr;
  TextLabel* m_pLabelDuration = nullptr;
  TextLabel* m_pLabelFileSize = nullptr;
  QLabel* m_pLabelSpaceLine_3 = nullptr;
  QWidget* m_pPackageInfoContainer = nullptr;
  QGridLayout* gridLayout_2 = nullptr;
  // Rows: file type, resolution, video format, frame rate, audio format, path.
  TextLabel* m_pCaptions[6] = {};
  TextLabel* m_pValues[6] = {};
};
