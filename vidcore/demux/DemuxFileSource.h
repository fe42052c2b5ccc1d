// What the demultiplexer's file sources (program stream, transport stream,
// the maker's group stream) share: the open file and its size, the 2 MB read
// buffer over it, the stream description, the key-frame list, the index
// thread and the slots that only position the file or hand out the index.
#pragma once
#include <atomic>
#include <cstdint>

#include "demux/IDemuxSource.h"
#include "demux/KeyFrameList.h"
#include "os/OsFile.h"
#include "os/OsThread.h"
#include "source/MediaHeader.h"

class CDemuxFileSource : public IDemuxSource {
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

    CDemuxFileSource() = default;
    ~CDemuxFileSource() override;
    CDemuxFileSource(const CDemuxFileSource&) = delete;
    CDemuxFileSource& operator=(const CDemuxFileSource&) = delete;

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

    uint64_t GetFirstKeyOffset() const { return m_nFirstKeyOffset; }

protected:
    // Fills the stream description from scans of the file; 0 or a failure.
    virtual uint32_t BuildStreamInfo(STREAM_INFO* out) = 0;
    virtual void IndexThread() = 0;

    // Read buffer over the file: positions and the file offset of byte 0.
    void StartReading(uint64_t offset);
    // Moves the unread bytes to the front and reads behind them; false when
    // the file gave nothing more.
    bool Refill();
    uint64_t ReadOffset() const { return m_nBufferBase + m_nReadPos; }
    const uint8_t* ReadPtr() const { return m_pReadBuffer + m_nReadPos; }
    uint32_t ReadLeft() const { return m_nReadEnd - m_nReadPos; }
    uint64_t TailScanStart() const { return m_nFileSize > TAIL_SCAN_BYTES ? m_nFileSize - TAIL_SCAN_BYTES : 0; }

    void SendIndexText(const char* text);
    void FinishIndex();
    // Appends a node; false when it could not be made.
    bool AddNode(uint64_t offset, uint32_t size, uint32_t frame, uint32_t time, const QD_SYSTEM_TIME& date);
    bool StopRequested() const { return m_nStopRequest.load() != 0; }
    // Copies the description out; the records stay the source's.
    void FillCommonInfo(uint32_t width, uint32_t height, uint32_t audioSeen);

    char m_szPath[261] = {};
    uint32_t m_nReadPos = 0, m_nReadEnd = 0;
    uint64_t m_nBufferBase = 0;
    uint64_t m_nFirstKeyOffset = 0;
    std::atomic<uint64_t> m_nIndexPos{0};
    std::atomic<uint32_t> m_nIndexDone{0};
    uint32_t m_nIndexRevised = 0;
    uint64_t m_nFileSize = 0;
    OS_FILE m_hFile = nullptr;
    uint8_t* m_pReadBuffer = nullptr;
    CKeyFrameList* m_pKeyFrames = nullptr;
    STREAM_INFO* m_pInfo = nullptr;
    IFileDemux* m_pDemux = nullptr;
    uint8_t* m_pFeedBuffer = nullptr;
    uint8_t m_byHeader[MEDIA_HEADER_SIZE] = {};

private:
    static uint32_t IndexThreadProc(void* arg);
    void StopIndexThread();

    std::atomic<uint32_t> m_nStopRequest{0};
    void* m_pIndexOwner = nullptr;
    void* m_pIndexUser = nullptr;
    void* m_pExtraOwner = nullptr;
    void* m_pExtraUser = nullptr;
    OS_THREAD m_hIndexThread = nullptr;
    DEMUX_SOURCE_CB m_pfnIndex = nullptr;
    DEMUX_SOURCE_CB m_pfnExtra = nullptr;
};
