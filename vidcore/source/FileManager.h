// The file manager: turns a recording's path into a working demultiplexer
// pair (source and demultiplexer for its system format), finding or building
// the file's media header first, and relays the pair's index messages.
// Reached through the flat FM_ functions.
#pragma once
#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <vector>

#include "demux/IDemuxSource.h"
#include "demux/IFileDemux.h"
#include "demux/OrvSample.h"
#include "os/OsFile.h"
#include "os/OsThread.h"
#include "source/FrameRenumber.h"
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
    FM_ERR_NO_CALLBACK = 0x8000000D, // a merge without its done callback
};

// A time range of a recording, in ms from its first frame. The second and
// fourth words are kept with a merge record and not used.
struct FM_RANGE {
    uint32_t nStart;
    uint32_t nStartWord;
    uint32_t nEnd;
    uint32_t nEndWord;
};

// Texts of the merge callback (kind 2).
extern const char* const FM_TEXT_MERGE_DONE;   // "Merge Files Done!!"
extern const char* const FM_TEXT_MERGE_FAILED; // "Merge Files Failed!!"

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

    // Clip and merge (FileClip.cpp, FileMerge.cpp).
    uint32_t Clip(const char* source, const FM_RANGE* range, const char* target);
    // Deletes the manager; from its own merge callback the merge thread
    // deletes it once the callback has returned.
    void Release();
    uint32_t AddMergeFile(const char* path, const FM_RANGE* range);
    uint32_t ClearMergeList();
    uint32_t StartMerge(const char* target);
    uint32_t StopMerge();
    uint32_t GetMergeProgress(float* value) const;

    uint32_t GetSystemFormat() const { return m_nSystemFormat; }
    const uint8_t* GetHeaderBlock() const { return m_pHeaderBlock; }

private:
    enum : uint32_t { FRAME_WRITTEN = 0, RANGE_DONE = 0x80000001, WRITE_FAILED = 0x80000003 };
    uint32_t WriteFrame(OS_FILE target, uint32_t endTime, bool rewrite);
    // With a stop flag, a stop request ends the wait (FM_ERR_OPEN).
    uint32_t WaitForIndex(std::atomic<uint32_t>* ready, bool stoppable = false);
    uint32_t RunClip(const char* source, const FM_RANGE* range, OS_FILE out);
    void NoteClipFrame();
    uint32_t GetClipProgress(float* value) const;
    static bool IsSameFile(const char* a, const char* b);
    static int OnClipIndex(void* owner, const char* text, void* user);
    static int OnMergeIndex(void* owner, const char* text, void* user);
    static uint32_t MergeThread(void* self);
    void RunMerge();
    void EndMerge(OS_FILE target, bool keep);
    void ReleaseMerge();
    bool MergeRunning() const { return m_bMergeRunning.load(); }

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
    void* m_pMergeUser = nullptr;
    DEMUX_FRAME_INFO m_stFrame{};
    STREAM_INFO m_stInfo{};

    // Clip and merge.
    std::atomic<uint32_t> m_nClipIndexReady{0};
    std::atomic<uint32_t> m_nMergeIndexReady{0};
    CFrameRenumber m_stRenumber;
    uint32_t m_nRefSystemFormat = 0, m_nRefVideoCodec = 0, m_nRefAudioCodec = 0;
    std::atomic<uint64_t> m_nBytesWritten{0};
    std::atomic<uint64_t> m_nBytesToMerge{0};
    std::atomic<uint32_t> m_nMergeFinished{0};
    std::atomic<uint32_t> m_nStopRequest{0};
    std::atomic<bool> m_bMergeRunning{false};
    // Which of the two ran last answers progress kind 2: 1 merge, 2 clip.
    std::atomic<uint32_t> m_nProgressOf{0};
    // The running clip's range (ms from the file's first frame, its end held
    // to the file's length) and the time of the frame being written.
    std::atomic<uint32_t> m_nClipFrom{0}, m_nClipTo{0}, m_nClipAt{0};
    std::atomic<uint32_t> m_nClipFinished{0};
    bool m_bDeleteAfterMerge = false; // set and read on the merge thread only
    OS_THREAD m_hMergeThread = nullptr;
    std::mutex m_mxMergeThread;     // the handle while a merge starts
    std::string m_strMergeTarget;
    COrvSample* m_pMergeList = nullptr;
    std::vector<uint8_t> m_vScratch; // a frame's copy while it is renumbered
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
uint32_t FM_Clip(FM_HANDLE fm, const char* source, const FM_RANGE* range, const char* target);
uint32_t FM_AddMergeFile(FM_HANDLE fm, const char* path, const FM_RANGE* range);
uint32_t FM_ClearMergeList(FM_HANDLE fm);
uint32_t FM_StartMerge(FM_HANDLE fm, const char* target);
uint32_t FM_StopMerge(FM_HANDLE fm);
