/*
 * Fills a task record from a file on disk and names its output path. The library describes the
 * file through the session first; the player is opened just when that description has no video bit
 * rate, because its playing time turns the file size into an estimate.
 */
#include "SourceProbe.h"

#include <cstring>

#include "ConvertHelpers.h"
#include "ConvertSession.h"
#include "FileConvertTask.h"

// Whole kbit/s, rounded down: 7,500,000 bytes in 60 s are 60,000,000 bits over 60,000, which gives
// 1000.
int32_t EstimateVideoBitrate(int64_t bytes, int seconds) {
  if (seconds <= 0) return 0;
  // The library gives kbit/s: bytes become bits before the division.
  return static_cast<int32_t>(bytes * 8 / (static_cast<int64_t>(seconds) * 1000));
}

bool ProbeSourceFile(CConvertSession& session, CFileConvertTask& player, ITEM_INFO* item) {
  item->llFileSize = GetFileSize(QString::fromLocal8Bit(item->szSrcPath));
  if (!session.CreateHandle()) return false;
  RCL_MEDIA_INFO info;
  std::memset(&info, 0, sizeof info);
  if (!session.GetFileInfo(item->szSrcPath, &info)) {
    session.DestroyHandle();
    return false;
  }
  // The indexes read below come from the session itself, so the handle can go before them.
  session.DestroyHandle();
  session.UpdateFormatNames();

  MEDIA_PARA& p = item->stSrcPara;
  p.nContainerIndex = session.GetContainerIndex();
  p.nVideoIndex = session.GetVideoIndex();
  p.nVideoBitrate = info.nVideoBitrate;
  p.nWidth = info.wWidth;
  p.nHeight = info.wHeight;
  p.nAudioIndex = session.GetAudioIndex();
  p.nSampleRate = info.nSampleRate;
  p.nChannels = info.wChannels;
  p.nAudioBitrate = info.nAudioBitrate;
  p.fFrameRate = info.fFrameRate;

  // The estimate spreads the whole file, audio included, over its time; if the player can't open
  // the file, the rate stays 0.
  if (p.nVideoBitrate == 0 && player.OpenFile(item->szSrcPath)) {
    const int seconds = player.GetFileTime();
    if (seconds > 0) p.nVideoBitrate = EstimateVideoBitrate(item->llFileSize, seconds);
    player.CloseFile();
  }
  return session.IsSupported();
}

QString OutputPathIn(const QString& folder, const char* srcName) {
  QString path = folder;
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path + QString::fromLocal8Bit(srcName);
}
