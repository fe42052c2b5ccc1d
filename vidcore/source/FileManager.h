// The file manager: turns a recording's path into a working demultiplexer
// pair (source and demultiplexer for its system format), finding or building
// the file's media header first, and relays the pair's index messages.
// Reached through the flat FM_ functions.
#pragma once
#include <cstdint>

#include "demux/IDemuxSource.h"
#include "demux/IFileDemux.h"
#include "source/StreamInfo.h"

typedef void* FM_HANDLE;

// Results of the FM_ functions.
enum : uint32_t {
    FM_OK = 0,
    FM_ERR_OPEN = 0x80000000,        // an open failed; or the end of the file
    FM_ERR_NO_DEMUX = 0x80000001,
    FM_ERR_PARAM = 0x80000002,
    FM_ERR_FILE = 0x80000003,        // cannot be opened or read
    FM_ERR_NO_MEMORY = 0x80000004,
    FM_ERR_NO_MERGE_RECORD = 0x80000005,
    FM_ERR_FORMAT = 0x80000006,
    FM_ERR_HANDLE = 0x80000007,
};

// Message callback kinds of FM_SetIndexCallback.
enum : uint32_t { FM_CB_INDEX = 1, FM_CB_MERGE_DONE = 2, FM_CB_EXTRA = 3 };

class CFileManager {
public:
    enum : uint32_t { HEADER_BLOCK_SIZE = 1024, MAX_PATH_CHARS = 260, READ_FRAME_BYTES = 16384 };

    CFileManager() = default;
    virtual ~CFileManager();
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    uint32_t OpenFile(const char* path, STREAM_INFO* info);
    uint32_t SetCallback(uint32_t kind, DEMUX_SOURCE_CB cb, void* object);
    uint32_t GetIndex(KEY_FRAME_NODE* first, uint32_t* count);
    uint32_t LocateFrame(uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh, uint32_t frameLow,
                         uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out);
    uint32_t ReadFrame(DEMUX_FRAME_INFO* frame);
    uint32_t GetProgress(uint32_t kind, float* value);
    uint32_t FixFrameRange(uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow, uint32_t* lastHigh);

    uint32_t GetSystemFormat() const { return m_nSystemFormat; }
    const uint8_t* GetHeaderBlock() const { return m_pHeaderBlock; }

private:
    uint32_t ReadHeader(const char* path);
    uint32_t CreatePair();
    void ClosePair();

    uint32_t m_nSystemFormat = 0;
    uint32_t m_nHeaderPending = 1;
    uint8_t* m_pHeaderBlock = nullptr;
    IDemuxSource* m_pSource = nullptr;
    IFileDemux* m_pDemux = nullptr;
    void* m_pCallbackUser = nullptr;
    void* m_pExtraObject = nullptr;
    DEMUX_SOURCE_CB m_pfnIndex = nullptr;
    DEMUX_SOURCE_CB m_pfnExtra = nullptr;
    DEMUX_SOURCE_CB m_pfnMergeDone = nullptr;
    DEMUX_FRAME_INFO m_stFrame{};
    STREAM_INFO m_stInfo{};
};

uint32_t FM_Create(FM_HANDLE* out);
uint32_t FM_Open(FM_HANDLE fm, const char* path, STREAM_INFO* info);
uint32_t FM_GetIndex(FM_HANDLE fm, KEY_FRAME_NODE* first, uint32_t* count);
uint32_t FM_LocateFrame(FM_HANDLE fm, uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh,
                        uint32_t frameLow, uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out);
uint32_t FM_Destroy(FM_HANDLE fm);
uint32_t FM_ReadFrame(FM_HANDLE fm, DEMUX_FRAME_INFO* frame);
uint32_t FM_SetIndexCallback(FM_HANDLE fm, uint32_t kind, DEMUX_SOURCE_CB cb, void* object);
uint32_t FM_GetProgress(FM_HANDLE fm, uint32_t kind, float* value);
uint32_t FM_FixFrameRange(FM_HANDLE fm, uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow,
                          uint32_t* lastHigh);
