// The information panel: the containers of both sides on the view buttons,
// and for the chosen side its path or address and seven parameters.
#include <QLabel>
#include <QPushButton>
#include <cstdio>

#include "FileConvertTask.h"
#include "FileCvtTableWidget.h"
#include "LangText.h"
#include "RecasterDlg.h"
#include "StreamCvtTableWidget.h"

namespace {

// Zero and negative values count as not known, so a parameter nobody filled in shows the "unknown"
// text instead of 0.
QString Number(int value) { return value > 0 ? QString::number(value) : FindLangText(QStringLiteral("FMT_Unknow")); }

QString FrameRate(float rate) {
  if (rate <= 0.0f) return FindLangText(QStringLiteral("FMT_Unknow"));
  char text[64];
  // Rates below one frame a second need the extra digits: 0.0667 prints as "0.0667", where one
  // decimal would give "0.1". From 1 upwards one decimal is enough, so 29.97 prints as "30.0".
  std::snprintf(text, sizeof text, rate < 1.0f ? "%.4f" : "%.1f", static_cast<double>(rate));
  return QString::fromLatin1(text);
}

QString Resolution(int width, int height) {
  if (width <= 0 || height <= 0) return FindLangText(QStringLiteral("FMT_Unknow"));
  return QStringLiteral("%1 x %2").arg(width).arg(height);
}

QString NameOrUnknown(const QString& name) {
  return name.isEmpty() ? FindLangText(QStringLiteral("FMT_Unknow")) : name;
}

// The side text as shown: more than 25 bytes keep their first 22 and "...",
// never cutting a character.
QString Shortened(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  if (bytes.size() <= 25) return text;
  // The limits count bytes, not characters. In a UTF-8 locale ten three-byte characters make 30
  // bytes; byte 22 falls inside the eighth, so seven characters (21 bytes) stay. With the three
  // dots the result is at most 25 bytes, the same limit under which a text is left whole.
  const size_t keep = Utf8PrefixLength(bytes.constData(), static_cast<size_t>(bytes.size()), 22);
  return QString::fromLocal8Bit(bytes.constData(), static_cast<int>(keep)) + QStringLiteral("...");
}

}  // namespace

// Blanks captions as well as values, so an empty panel shows no headings without data. Each widget
// is tested for null on its own, and a missing one does not keep the others from being cleared.
void RecasterDlg::ClearMediaInfo() {
  for (QPushButton* b : {ResourceView, TargetView})
    if (b) b->setText(QString());
  for (QLabel* l : {LabelFilePath, LabelCodeRateValue, LabelVideoTypeValue, LabelResolutionValue,
                    LabelFrameRateValue, LabelAudioTypeValue, LabelSampleRateValue, LabelBitRateValue,
                    LabelCodeRate, LabelVideoType, LabelResolution, LabelFrameRate, LabelAudioType,
                    LabelSampleRate, LabelBitRate})
    if (l) l->setText(QString());
  m_bMediaInfoShown = false;
}

// Fills the panel from the dialog's copy of the current item, not from the table's cells; that
// copy must therefore be up to date before the call. m_nPageType picks stream or file, m_nInfoView
// picks the source (0) or the target side.
void RecasterDlg::ShowMediaInfo() {
  if (!PointArrow || !LabelFilePath || !ResourceView || !TargetView) return;
  // The style sheet below selects by #PointArrow, which matches the object name; without this name
  // the arrow picture would not be applied.
  PointArrow->setObjectName(QStringLiteral("PointArrow"));
  PointArrow->setStyleSheet(
      m_nInfoView == 0
          ? QStringLiteral("#PointArrow{background-image: url(:/Recaster/Resources/infor/infor_line_left.png);}")
          : QStringLiteral("#PointArrow{background-image: url(:/Recaster/Resources/infor/infor_line_right.png);}"));
  // Clearing comes before the row test, so an empty table leaves a blank panel with
  // m_bMediaInfoShown false.
  ClearMediaInfo();

  const bool stream = m_nPageType == 1;
  // The two tables are different classes, so both are cast to their common base to give the
  // conditional one type.
  const QTableWidget* table = stream ? static_cast<const QTableWidget*>(m_pStreamTable)
                                     : static_cast<const QTableWidget*>(m_pFileTable);
  if (!table || table->rowCount() <= 0) return;
  const MEDIA_PARA& src = stream ? m_curStreamItem.stSrcPara : m_curFileItem.stSrcPara;
  const MEDIA_PARA& dst = stream ? m_curStreamItem.stDstPara : m_curFileItem.stDstPara;

  LabelCodeRate->setText(FindLangText(QStringLiteral("FMT_CodeRate")));
  LabelVideoType->setText(FindLangText(QStringLiteral("FMT_VideoType")));
  LabelResolution->setText(FindLangText(QStringLiteral("FMT_Resolution")));
  LabelFrameRate->setText(FindLangText(QStringLiteral("FMT_FrameRate")));
  LabelAudioType->setText(FindLangText(QStringLiteral("FMT_AudioType")));
  LabelSampleRate->setText(FindLangText(QStringLiteral("FMT_SampleRate")));
  LabelBitRate->setText(FindLangText(QStringLiteral("FMT_BitRate")));

  // Without the format task the container buttons stay empty, while the codec names further down
  // fall back to the "unknown" text.
  CFileConvertTask* names = m_pFormatTask;
  ResourceView->setText(names ? names->GetTargetContainerName(src.nContainerIndex) : QString());
  TargetView->setText(names ? names->GetTargetContainerName(dst.nContainerIndex) : QString());

  QString side;
  if (stream)
    side = m_nInfoView == 0 ? QString::fromLocal8Bit(m_curStreamItem.szDeviceIP) +
                                  QString::asprintf(":%d Channel %d", m_curStreamItem.nPort, m_curStreamItem.nChannel)
                            : QString::fromLocal8Bit(m_curStreamItem.szDstPath);
  else
    side = m_nInfoView == 0 ? QString::fromLocal8Bit(m_curFileItem.szSrcPath) : m_pFileTable->GetCurrentOutputText();
  // The tooltip keeps the full text, since the label may show only its beginning.
  LabelFilePath->setToolTip(side);
  LabelFilePath->setText(Shortened(side));

  // Codecs, sample rate and audio bitrate are read through this reference and have no fallback to
  // the source.
  const MEDIA_PARA& shown = m_nInfoView == 0 ? src : dst;
  if (m_nInfoView == 0) {
    LabelCodeRateValue->setText(Number(src.nVideoBitrate));
    LabelResolutionValue->setText(Resolution(src.nWidth, src.nHeight));
    LabelFrameRateValue->setText(FrameRate(src.fFrameRate));
  } else {
    // A target value left at 0 means the source's, for these three only.
    LabelCodeRateValue->setText(Number(dst.nVideoBitrate > 0 ? dst.nVideoBitrate : src.nVideoBitrate));
    // Width and height are taken as a pair: a target of 1280 x 0 shows the whole source
    // resolution, not a mix of both.
    LabelResolutionValue->setText(dst.nWidth > 0 && dst.nHeight > 0 ? Resolution(dst.nWidth, dst.nHeight)
                                                                    : Resolution(src.nWidth, src.nHeight));
    LabelFrameRateValue->setText(FrameRate(dst.fFrameRate > 0.0f ? dst.fFrameRate : src.fFrameRate));
  }
  LabelVideoTypeValue->setText(NameOrUnknown(names ? names->GetTargetVideoName(shown.nVideoIndex) : QString()));
  LabelAudioTypeValue->setText(NameOrUnknown(names ? names->GetTargetAudioName(shown.nAudioIndex) : QString()));
  LabelSampleRateValue->setText(Number(shown.nSampleRate));
  LabelBitRateValue->setText(Number(shown.nAudioBitrate));
  // This has to follow the ordinary audio texts because it overwrites them: with index 8 a sample
  // rate of 0 reads "None" instead of "unknown". It applies to either side.
  if (shown.nAudioIndex == 8) {
    for (QLabel* l : {LabelAudioTypeValue, LabelSampleRateValue, LabelBitRateValue})
      l->setText(QStringLiteral("None"));
  }
  m_bMediaInfoShown = true;
}
