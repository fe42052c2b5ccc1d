// The probe both file source pages run on a chosen file: its size, its media
// description through the library, a bit rate from its duration when the
// library has none, and whether it can be converted.
#pragma once
#include <QString>
#include <cstdint>

#include "TaskRecords.h"

class CConvertSession;
class CFileConvertTask;

// Reads the file at item->szSrcPath into item->llFileSize and item->stSrcPara;
// true when the session's source table allows its combination. The session's
// handle lives only for the read; its format names stay for the caller.
bool ProbeSourceFile(CConvertSession& session, CFileConvertTask& player, ITEM_INFO* item);

// The bit rate in kbit/s of a file of `bytes` played in `seconds`.
int32_t EstimateVideoBitrate(int64_t bytes, int seconds);

// The output path of a source name in a saving folder: the folder, "/" unless
// it already ends with one, then the name.
QString OutputPathIn(const QString& folder, const char* srcName);
