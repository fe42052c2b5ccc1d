// Static helpers every program shares: absolute-time arithmetic, paths,
// files, code pages and label text.
#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <vector>

#include "widgetry_export.h"

class QLabel;
class QWidget;

#include "VcxApi.h"

// The absolute-time range of one recording.
struct FILE_INFO_SYNC {
  VCX_SYSTEM_TIME stStart;
  VCX_SYSTEM_TIME stEnd;
};

// What a recording's header says of it: system format (0 none, 1 the maker's
// stream, 2 PS, 3 TS, 4 RTP, 5 3GPP) and the engine's codec type codes.
struct _FA_FILE_INFO_ {
  int nSystemFormat;
  int nVideoCodec;
  int nAudioCodec;
};

// Steps of the synchronised-playback time ruler.
enum RulerGradeType {
  RULER_GRADE_ONE_MINUTE = 4,
};

class WIDGETRY_EXPORT CPlayHelper {
 public:
  // ---- absolute times
  static bool GetPrecentByGlobalTime(VCX_SYSTEM_TIME* time, double& fraction,
                                     VCX_SYSTEM_TIME* start, VCX_SYSTEM_TIME* end);
  static bool GetGlobalTimeByPrecent(double fraction, VCX_SYSTEM_TIME* time,
                                     VCX_SYSTEM_TIME* start, VCX_SYSTEM_TIME* end);
  // Milliseconds take part.
  static bool IsOneTimeEarly(VCX_SYSTEM_TIME* a, VCX_SYSTEM_TIME* b);
  static bool IsSystemTimeValid(VCX_SYSTEM_TIME* time);
  static bool AddGlobalTime(VCX_SYSTEM_TIME* time, RulerGradeType grade);
  // Milliseconds since 0000-03-01 of the proleptic Gregorian calendar.
  static quint64 GetGlobalTimeStamp(VCX_SYSTEM_TIME* time);
  // Whole seconds (milliseconds dropped) and calendar days from a to a later
  // b; 0 when b is not later.
  static quint64 GetTimeSpan_Second(VCX_SYSTEM_TIME* a, VCX_SYSTEM_TIME* b);
  static unsigned long GetTimeSpan_Day(VCX_SYSTEM_TIME* a, VCX_SYSTEM_TIME* b);

  // ---- paths and files; paths are written with '/'
  static QString LinkFolderAndFileName(QString folder, QString name);
  static QString GetFileNameFormPath(QString path);
  static QString GetFolderFromPath(QString path);
  static bool IsFileExist(QString path, bool* exists);
  // A recording candidate: an existing, readable, non-empty regular file.
  static bool CheckFile(QString path);
  static bool GetFileDiskSize(QString path, quint64& size);
  // Free bytes of the volume that holds the path, or would hold it: a path
  // that does not exist yet is answered for its nearest existing folder.
  static bool GetDiskFreeSpaceW(QString path, quint64& freeBytes);

  // ---- recordings, read through the playback engine
  // Absolute times of the first and last frame.
  static bool GetFileGlobalTimeRange(QString path, FILE_INFO_SYNC* range);
  // Each file's range in path order; firstRange is the range of the file
  // that starts first, lastRange of the one that ends last. False when a
  // range cannot be read or the files share no time (touching counts).
  static bool IsSynchronizeFiles(std::vector<QString>& paths, FILE_INFO_SYNC* firstRange,
                                 FILE_INFO_SYNC* lastRange, std::vector<FILE_INFO_SYNC>& ranges);
  // Sets the flag when the recording's video is encrypted.
  static bool IsEncryption(QString path, bool* encrypted);
  static bool AnalyzeFileInfo(QString path, _FA_FILE_INFO_* info);

  // ---- text
  // The system's 8-bit code page is UTF-8 here.
  static bool UnicodeToAscii(unsigned short* text, char* out, int capacity);
  static bool AsciiToUnicode(char* text, unsigned short* out, int capacity);
  // A stream decryption key as the recorders hold it: its GB18030 bytes, cut
  // to the 16 bytes of the engine's key buffer.
  static QByteArray StreamKeyBytes(const QString& key);
  static bool SetTextLabelElidedText(QLabel* label, QString text);
  static QString BrowseDirectory(QWidget* parent, QString title, QString startFolder);
};
