// The records that carry a conversion task through the program: one file task,
// one live-stream task, and the media parameters of each side. They are plain
// values, copied whole between pages, tables and windows; the tables keep a
// copy as the user data (role 32) of a row's first cell.
#pragma once
#include <QMetaType>
#include <cstddef>
#include <cstdint>

#include "RecastlibApi.h"  // RCL_MEDIA_INFO and RCL_SESSION_INFO live there, once

// The role under which a table cell holds its task record: 32, the user role
// the records were laid out for (Qt 5 moved Qt::UserRole to 256).
constexpr int TASK_RECORD_ROLE = 32;

// Field sizes of the 8-bit texts (zero-terminated, the locale's UTF-8).
constexpr size_t TASK_PATH_LEN = 256;
constexpr size_t TASK_TEXT_LEN = 128;

struct MEDIA_PARA {
    int32_t nContainerIndex;  // 0..9, -1 = not one of the ten
    int32_t nVideoIndex;      // 0..8, -1 = not one of the nine
    int32_t nVideoBitrate;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nAudioIndex;      // 0..8, -1 = not one of the nine
    int32_t nSampleRate;
    int32_t nChannels;        // source: track count; target: the track choice index
    int32_t nAudioBitrate;
    float fFrameRate;
};
static_assert(sizeof(MEDIA_PARA) == 40, "ten 32-bit media parameters");

struct ITEM_INFO {
    int64_t llFileSize;
    char szSrcPath[TASK_PATH_LEN];
    char szSrcName[TASK_PATH_LEN];
    MEDIA_PARA stSrcPara;
    char szDstPath[TASK_PATH_LEN];
    MEDIA_PARA stDstPara;
    int32_t nState;
};

struct STREAM_ITEM_INFO {
    int32_t nDeviceState;
    int32_t nPackageSize;  // MB
    char szDeviceIP[TASK_TEXT_LEN];
    int32_t nPort;
    int32_t nChannel;
    int32_t nStreamType;   // 0 main stream, 1 sub-stream
    char szUserName[TASK_TEXT_LEN];
    char szPassword[TASK_TEXT_LEN];  // held in memory only
    MEDIA_PARA stSrcPara;
    char szDstPath[TASK_PATH_LEN];
    MEDIA_PARA stDstPara;
};

// File task states.
enum TaskState : int32_t {
    TASK_NOT_STARTED = 0,
    TASK_WAITING = 1,
    TASK_MANUAL_STOP = 2,
    TASK_FINISHED = 3,
    TASK_CONVERT_ERROR = 4,
    TASK_PARA_ERROR = 5,
    TASK_CONVERTING = 6,  // the state cell only
};

Q_DECLARE_METATYPE(ITEM_INFO)
Q_DECLARE_METATYPE(STREAM_ITEM_INFO)

// Registers both task records with Qt's meta-type system; safe to call again.
void RegisterTaskMetaTypes();

// Copies text into a fixed field of `size` bytes, always terminated. Text that
// does not fit is cut at the last character boundary that fits, never inside a
// UTF-8 sequence. Returns the number of bytes kept.
size_t CopyFieldText(char* field, size_t size, const char* text);

template <size_t N>
size_t CopyFieldText(char (&field)[N], const char* text)
{
    return CopyFieldText(field, N, text);
}

// The length of the longest prefix of text[0..len) that holds no part of a
// cut UTF-8 sequence, at most `limit` bytes.
size_t Utf8PrefixLength(const char* text, size_t len, size_t limit);
