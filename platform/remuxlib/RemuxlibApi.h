// Remuxlib: repackages a stream described by its 40-byte media header into
// the maker's program stream (target 2), RTP packets (target 4), MPEG-2
// transport-stream data (target 9) or fragmented MP4 (target 16), handed
// back one unit at a time through a callback on the handle's own thread.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RMXL_API __attribute__((visibility("default")))

typedef void* RMXL_HANDLE;

// Results.
#define RMXL_OK 0
#define RMXL_ERR_ARGUMENT 0x80000001u   // bad handle or argument
#define RMXL_ERR_STATE 0x80000002u      // the call does not fit the handle's state
#define RMXL_ERR_UNSUPPORTED 0x80000003u // a header or target that cannot be handled
#define RMXL_ERR_MEMORY 0x80000004u

// Targets.
#define RMXL_TARGET_PS 2   // the maker's program stream: its media header (type 1), then PS data (type 2)
// The record types a live view asks for in file mode; each writes the
// maker's program stream, header first, as target 2 does.
#define RMXL_RECORD_STREAM 1
#define RMXL_RECORD_MAIN 5
#define RMXL_RECORD_PLAIN 8
#define RMXL_TARGET_RTP 4
#define RMXL_TARGET_TS 9
// Transport stream by the media header's system-format code: target 9 with
// its media header (system format 3, type 1) first.
#define RMXL_TARGET_TS_STREAM 3
#define RMXL_TARGET_FMP4 16 // H.264 video only

// Detail record data types.
#define RMXL_DATA_HEADER 1     // the stream's 40-byte media header
#define RMXL_DATA_VIDEO 2      // target 2: the program-stream packets of one access unit (video or sound); target 4: one RTP video packet; target 9: one access unit of TS data;
                               // target 16: one movie fragment (moof, mdat) per access unit
#define RMXL_DATA_AUDIO 3      // target 4: one RTP audio packet
#define RMXL_DATA_CODEC_INFO 5 // target 4: payload types and parameter sets
#define RMXL_DATA_INIT_SEGMENT 6 // target 16: the initialization segment (ftyp, moov), once
// Frame kinds.
#define RMXL_FRAME_OTHER 0
#define RMXL_FRAME_KEY 3       // the data begins a key frame
// The audio payload type of the codec information when no audio is packetised.
#define RMXL_NO_PAYLOAD_TYPE 0xFFFFFFFFu

typedef struct RMXL_CREATE_PARAM {
    const uint8_t* pHeader;   // the 40-byte media header
    uint32_t nHeaderLength;   // 40
    uint32_t nTarget;         // one of the targets or record types above
    uint32_t nFlags;          // not read
} RMXL_CREATE_PARAM;

typedef struct RMXL_DETAIL_DATA {
    const uint8_t* pData;
    uint32_t nLength;
    uint16_t wDataType;
    uint16_t wFrameKind;
    uint32_t nTimeStamp;      // milliseconds: the unit's decode time
} RMXL_DETAIL_DATA;

// Codec information (data type 5), little-endian: video payload type, audio
// payload type, SPS length N, N bytes of SPS, PPS length M, M bytes of PPS;
// the parameter sets each stand behind a 4-byte start code (counted in N, M).

typedef int32_t (*RMXL_DETAIL_CB)(RMXL_DETAIL_DATA* record, void* user);

// The plain output record: the media header (type 1) or a block of data (the
// detail data types), on the handle's thread; the bytes live during the call.
typedef struct RMXL_OUTPUT_DATA {
    const uint8_t* pData;
    uint32_t nLength;
    uint32_t nType;
} RMXL_OUTPUT_DATA;
typedef void (*RMXL_OUTPUT_CB)(RMXL_OUTPUT_DATA* record, void* user);

RMXL_API uint32_t RMXL_Create(RMXL_HANDLE* handle, const RMXL_CREATE_PARAM* param);
RMXL_API uint32_t RMXL_RegisterDetailDataCallBack(RMXL_HANDLE handle, RMXL_DETAIL_CB callback, void* user);
// Beside the detail callback: the same blocks as plain records.
RMXL_API uint32_t RMXL_RegisterOutputDataCallBack(RMXL_HANDLE handle, RMXL_OUTPUT_CB callback, void* user);
// source: must be null (input comes through RMXL_InputData). target: null, or
// a file that the handle writes every converted block into (all but the codec
// information) in place of calling back.
RMXL_API uint32_t RMXL_Start(RMXL_HANDLE handle, const char* source, const char* target);
// Copies the bytes into the handle's bounded queue; blocks while it is full.
RMXL_API uint32_t RMXL_InputData(RMXL_HANDLE handle, int32_t dataType, const uint8_t* data, uint32_t length);
// H.264 parameter sets known from outside the stream (a session
// description's sprop-parameter-sets), each with or without a 3- or 4-byte
// start code: taken as if seen in the stream before its first unit, so the
// codec information carries them and they go in band before every key
// frame. Sets met in the stream later replace them. Before or after Start;
// after Start they apply to the input given after this call.
RMXL_API uint32_t RMXL_SetParameterSets(RMXL_HANDLE handle, const uint8_t* sps, uint32_t spsLength,
                                        const uint8_t* pps, uint32_t ppsLength);
// May be called from inside the callback; no callback runs after it returns
// (from inside the callback: after the running one). With a target file it
// returns once the input given before it is written and the file closed.
RMXL_API uint32_t RMXL_Stop(RMXL_HANDLE handle);
// May be called from inside the callback: the handle is freed when the
// callback returns.
RMXL_API uint32_t RMXL_Release(RMXL_HANDLE handle);

#ifdef __cplusplus
}
#endif
