/* Records of the handle and port APIs, which the engine's modules also pass
 * between each other. They live in memory only: pointer fields are machine
 * pointers, and the layouts are the natural ones of this platform. */
#ifndef QD_RECORDS_H
#define QD_RECORDS_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// An X11 window id; 0 means no window.
typedef uintptr_t HWND;

// Wall-clock time of a frame.
typedef struct _QD_SYSTEM_TIME_ {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} QD_SYSTEM_TIME;

// Frame information handed to callbacks; producers clear it before filling.
typedef struct _QD_FRAME_INFO_ {
    int32_t nType;          // 3 YV12 picture, 101 PCM block
    int32_t nKeyFlag;
    int32_t nLength;
    int32_t nFrameNum;      // -1 for sound
    int32_t nSequence;
    int32_t nTimeStamp;
    int32_t nFramePeriod;
    int32_t nWidth;         // channels for sound
    int32_t nHeight;        // sample rate for sound
    int32_t nBits;
    uint8_t* pData;
    QD_SYSTEM_TIME stAbsTime;
    int32_t nExtraLen;
    int32_t nExtraFlag;
    int32_t nExtraValue;
    int32_t nReserved;
    uint8_t* pExtraData;
} QD_FRAME_INFO;

// Bytes given to an opened stream: type 0 media header, 1 stream data.
// Length -1 with no bytes marks the end of a pushed stream.
typedef struct _QD_STREAM_DATA_ {
    int32_t nType;
    int32_t nLength;
    uint8_t* pData;
} QD_STREAM_DATA;

// Where a key frame lies in a file.
typedef struct QD_FRAME_POS {
    uint32_t nFilePos;
    uint32_t nFrameNum;
    uint32_t nTimeStamp;
} QD_FRAME_POS;

typedef struct _QD_RECT_ {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} QD_RECT;

// Encryption types of a stream as the splitter reports them.
typedef struct _QD_ENCRYPT_INFO_ {
    uint32_t nVideoType;
    uint32_t nAudioType;
    uint32_t nKeySet;
} QD_ENCRYPT_INFO;

// Stream parameters: number of streams and open mode (0 real-time stream,
// 1 stream played like a file).
typedef struct _QD_STREAM_PARA_ {
    int32_t nStreamCount;
    int32_t nOpenMode;
} QD_STREAM_PARA;

// A session description handed to an advanced stream open.
typedef struct _VCX_SESSION_INFO_ {
    int32_t nType;          // 1 session description text
    int32_t nLength;
    uint8_t* pData;
} VCX_SESSION_INFO;

// A position: a fraction of the file (0.0 .. 1.0), or a time or frame number.
typedef union _QD_POS_INFO_ {
    float fPos;
    uint32_t nValue;
} QD_POS_INFO;

// A stream decryption key.
typedef struct _QD_DECRYPT_KEY_ {
    uint32_t nKeyType;
    uint32_t nKeyBits;      // at most 256
    uint8_t* pKey;
} QD_DECRYPT_KEY;

// A pan/tilt/zoom value of the fisheye geometry.
typedef struct tagPTZParam {
    float fValue1;
    float fValue2;
} PTZParam;
typedef struct tagPTZParam tagPTZParam;

// Callbacks the modules only store and hand on to their workers; the worker
// that calls one knows its real signature.
typedef void (*QD_CALLBACK)(void);

// Decode callback: (engine handle, frame information valid during the call,
// user value, pin index).
typedef void (*QD_DECODE_CB)(void* handle, QD_FRAME_INFO* info, void* user, int32_t index);
// File-index callback: (engine handle, 0 or 0x80000002, user value).
typedef void (*QD_FILE_INDEX_CB)(void* handle, uint32_t result, void* user);
// Encryption-type callback: (engine handle, types, user value, 0).
typedef void (*QD_ENCRYPT_TYPE_CB)(void* handle, QD_ENCRYPT_INFO* info, void* user, int32_t zero);
// One piece of pre-record output: the media header, or program-stream bytes.
typedef struct QD_RECORD_DATA_INFO {
    uint32_t nType;         // 1 media header, 2 video, 3 audio, 4 private data
    uint32_t nTimeStamp;    // 90 kHz / 2 (ms x 45); 0 for the header
    uint32_t nFrameNum;     // video only
    uint32_t nLength;
    uint8_t* pData;
    uint32_t dwAbsTime[4];  // video: (year, month), (0, day), (hour, minute), (second, ms), low half first
} QD_RECORD_DATA_INFO;
// Pre-record callback: (engine handle, piece valid during the call, user value, 0).
typedef void (*QD_PRE_RECORD_CB)(void* handle, QD_RECORD_DATA_INFO* info, void* user, int32_t zero);
// Play-end callback: (engine handle, user value, 0), once per end of data.
typedef void (*QD_PLAY_END_CB)(void* handle, void* user, int32_t zero);

// What a snapshot into memory asks of the video display.
typedef struct QD_PICTURE_REQUEST {
    int32_t nKind;          // 0 BMP, 1 JPEG
    int32_t nQuality;       // JPEG quality
    uint8_t* pBuffer;
    uint32_t* pSize;        // in: capacity, out: bytes written
} QD_PICTURE_REQUEST;

// What a snapshot into a file asks of the video display.
typedef struct QD_FILE_REQUEST {
    int32_t nKind;
    int32_t nQuality;
    const char* pPath;
} QD_FILE_REQUEST;

// Snapshot of a part of the picture into a caller buffer.
typedef struct QD_CROP_PIC_INFO {
    uint8_t* pBuffer;
    uint32_t nEncodedSize;  // out
    uint32_t nBufferSize;   // in: capacity; out: bytes written
    uint32_t nCropWidth;    // out
    uint32_t nCropHeight;   // out
    uint32_t nReserved;
    int32_t* pRect;         // left, top, right, bottom, adjusted in place; null: the whole picture
} QD_CROP_PIC_INFO;

// Image-enhancement parameters: eighteen 32-bit fields, the first the bit set
// of enabled modules.
typedef struct _VCX_VIE_DYNPARAM_ {
    int32_t nValues[18];
} _VCX_VIE_DYNPARAM_;

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifndef __cplusplus
#include <assert.h>
#endif
static_assert(sizeof(QD_SYSTEM_TIME) == 16, "eight 16-bit fields");
static_assert(sizeof(QD_RECT) == 16, "four 32-bit values");
static_assert(sizeof(QD_POS_INFO) == 4, "one 32-bit word");
static_assert(sizeof(_VCX_VIE_DYNPARAM_) == 72, "eighteen 32-bit fields");
#endif

#endif
