// The demultiplexer source of the maker's group-stream recordings: scans the
// head and the tail of the file for its stream description and indexes every
// video key group on its index thread. Offsets are 64-bit throughout, so
// files of 4 GiB and more open and index.
#pragma once
#include <atomic>
#include <cstdint>

#include "demux/IDemuxSource.h"
#include "demux/KeyFrameList.h"
#include "demux/OrvGroupRules.h"
#include "os/OsFile.h"
#include "os/OsThread.h"
#include "source/MediaHeader.h"

class COrvSource : public IDemuxSource {
public:
    enum : uint32_t {
        READ_BUFFER_SIZE = 2 * 1024 * 1024,
        FEED_BUFFER_SIZE = 16384,
        MIN_FILE_SIZE = 1024,
        TAIL_SCAN_BYTES = 0x800000,
        VIDEO_RECORDS = 8,
        AUDIO_RECORDS = 4,
        PRIVATE_RECORDS = 4,
    };

    COrvSource() = default;
    ~COrvSource() override;
    COrvSource(const COrvSource&) = delete;
    COrvSource& operator=(const COrvSource&) = delete;

    uint32_t Create() override;
    uint32_t Release() override;
    uint32_t SetMediaHeader(const uint8_t* header) override;
    uint32_t SetDemux(IFileDemux* demux) override;
    uint32_t Open(const char* path, STREAM_INFO* info) override;
    uint32_t Close() override;
    uint32_t GetKeyFrameList(KEY_FRAME_NODE* first, uint32_t* count) override;
    uint32_t SetIndexCallback(void* owner, DEMUX_SOURCE_CB cb, void* user) override;
    uint32_t SetExtraCallback(void* owner, DEMUX_SOURCE_CB cb, void* user) override;
    uint32_t Locate(uint32_t kind, const QD_SYSTEM_TIME* date, uint32_t frameHigh, uint32_t frameLow,
                    uint32_t timeHigh, uint32_t timeLow, KEY_FRAME_NODE* out) override;
    uint32_t ReadData() override;
    uint32_t SeekByTime(uint32_t time, KEY_FRAME_NODE* out) override;
    uint32_t GetIndexProgress(float* percent) override;
    uint32_t GetIndexRatio(float* percent) override;
    int64_t Seek(uint32_t offsetLow, uint32_t offsetHigh, int origin) override;
    uint32_t GetFrameRange(uint32_t* firstLow, uint32_t* firstHigh, uint32_t* lastLow, uint32_t* lastHigh) override;

    // For tests and the file manager's progress.
    uint64_t GetFirstKeyOffset() const { return m_nFirstKeyOffset; }

private:
    enum ScanEnd { SCAN_FOUND, SCAN_END, SCAN_STOPPED };
    struct Group {
        const uint8_t* p;
        uint32_t size;
        uint64_t offset;
    };

    uint32_t BuildStreamInfo(STREAM_INFO* out);
    uint32_t ScanHead();
    void ScanTail();
    static uint32_t IndexThreadProc(void* arg);
    void IndexThread();
    uint32_t AddKeyFrame(const uint8_t* group, uint64_t offset, uint32_t size);
    void StopIndexThread();

    // Read buffer over the file: positions and the file offset of byte 0.
    void StartReading(uint64_t offset);
    bool Refill();
    void Resynchronise();
    // Next valid group, refilling and resynchronising as needed.
    ScanEnd NextGroup(Group* g, bool stoppable);

    char m_szPath[261] = {};
    uint32_t m_nReadPos = 0, m_nReadEnd = 0;
    uint64_t m_nBufferBase = 0;
    ORV_PARSE_STATE m_stParse{};
    uint64_t m_nFirstKeyOffset = 0;
    uint32_t m_nFirstFrame = 0, m_nLastFrame = 0;
    uint32_t m_nFirstTime = 0, m_nLastTime = 0;
    uint32_t m_nKeySize = 0;
    std::atomic<uint64_t> m_nIndexPos{0};
    uint32_t m_nCurrentFrame = 0, m_nPreviousFrame = 0;
    std::atomic<uint32_t> m_nIndexDone{0};
    uint32_t m_nAudioSeen = 0;
    uint32_t m_nIndexRevised = 0;
    std::atomic<uint32_t> m_nStopRequest{0};
    uint64_t m_nFileSize = 0;
    OS_FILE m_hFile = nullptr;
    uint8_t* m_pReadBuffer = nullptr;
    CKeyFrameList* m_pKeyFrames = nullptr;
    STREAM_INFO* m_pInfo = nullptr;
    IFileDemux* m_pDemux = nullptr;
    uint8_t* m_pFeedBuffer = nullptr;
    void* m_pIndexOwner = nullptr;
    void* m_pExtraOwner = nullptr;
    void* m_pExtraUser = nullptr;
    void* m_pIndexUser = nullptr;
    OS_THREAD m_hIndexThread = nullptr;
    DEMUX_SOURCE_CB m_pfnIndex = nullptr;
    DEMUX_SOURCE_CB m_pfnExtra = nullptr;
    QD_SYSTEM_TIME m_stStartDate{};
    QD_SYSTEM_TIME m_stEndDate{};
    uint8_t m_byHeader[MEDIA_HEADER_SIZE] = {};
};
