// Pre-record repackaging: a splitter copies each frame it queues into a queue
// of its own here, and a thread packs them, from a chosen key frame on, into
// program-stream pieces for the caller's pre-record callback.
#pragma once
#include <memory>
#include <atomic>
#include <cstdint>

#include "QdRecords.h"
#include "os/OsThread.h"
#include "source/PsPacker.h"
#include "source/StreamInfo.h"
#include "splitter/FrameRecords.h"

class CDataNodeList;

class CPreRecord {
public:
    // Which splitter feeds it: the differences are in the audio codec taken
    // from the stream information, the time bases and the frame numbers.
    enum Flavour { FLAVOUR_GROUP = 0, FLAVOUR_PSTS = 1, FLAVOUR_RTP = 2 };
    enum : uint32_t { QUEUE_NODES = 200, NODE_SIZE = 32768, OUTPUT_SIZE = 524288, PRIVATE_BUILD = 2048 };

    CPreRecord(int flavour, void* player);
    ~CPreRecord();
    CPreRecord(const CPreRecord&) = delete;
    CPreRecord& operator=(const CPreRecord&) = delete;

    uint32_t SetPreRecord(uint32_t on, const STREAM_INFO* info);
    uint32_t RegisterCB(QD_CALLBACK cb, void* user, uint32_t keyFrameTime);

    // A splitter's pre-record slot: made on the first switch on (a switch
    // off before that does nothing), then switched.
    static uint32_t Switch(std::unique_ptr<CPreRecord>& slot, int flavour, void* player, uint32_t on,
                           const STREAM_INFO* info);
    // QD_ERR_STATE while the slot was never switched on.
    static uint32_t Register(const std::unique_ptr<CPreRecord>& slot, QD_CALLBACK cb, void* user,
                             uint32_t keyFrameTime);
    bool IsOn() const { return m_bOn.load(); }
    // One frame the splitter queued: the parameter record of its node type
    // and the frame bytes as the pre-record packs them.
    void Feed(const void* para, const uint8_t* data, uint32_t length, int32_t nodeType, uint32_t codec);
    // ms added to frame times (PS/TS and RTP splitters).
    void SetTimeBases(uint32_t video, uint32_t audio)
    {
        m_nVideoBase = video;
        m_nAudioBase = audio;
    }

    // Stream type of a codec type code, picture kind of a frame type.
    static uint32_t StreamTypeOfCodec(uint32_t codec);
    static int PictureKind(int32_t frameType);
    // The private-data packet: head and data into out; its length, or 0
    // for a kind without a rule or a packet larger than the buffer.
    static uint32_t BuildPrivatePacket(const PRIVATE_PARA& p, const uint8_t* data, uint32_t length, uint8_t* out,
                                       uint32_t capacity);

private:
    static uint32_t ThreadProc(void* arg);
    uint32_t Run();
    uint32_t CreatePacker(const DATA_NODE* node);
    uint32_t PackVideo(const DATA_NODE* node);
    uint32_t PackAudio(const DATA_NODE* node);
    uint32_t PackPrivate(const DATA_NODE* node);
    void Deliver(uint32_t type, uint32_t time, uint32_t frameNum, uint32_t length, uint8_t* data,
                 const QD_SYSTEM_TIME* abs);
    void FreePacker();

    int m_nFlavour;
    void* m_pPlayer;
    CDataNodeList* m_pQueue = nullptr;
    OS_THREAD m_hThread = nullptr;
    std::atomic<bool> m_bOn{false};
    std::atomic<QD_PRE_RECORD_CB> m_pfnCallback{nullptr};
    std::atomic<void*> m_pUser{nullptr};
    PSMUX_MEM m_stMem{};
    void* m_hPacker = nullptr;
    STREAM_AUDIO_INFO m_stAudio{};
    std::atomic<uint32_t> m_nKeyFrameTime{0};
    uint8_t* m_pOut = nullptr;
    uint32_t m_nOutLen = 0;
    uint32_t m_nFrameCount = 0;
    std::atomic<bool> m_bStarted{false};
    std::atomic<uint32_t> m_nVideoBase{0}, m_nAudioBase{0};
};
