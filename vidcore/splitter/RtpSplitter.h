// The splitter of system format 4: a media header followed by RTP packets,
// each preceded by a 4-byte length. It hands the packets to the payload
// reassembler, gathers the units of one access unit into a frame, finishes
// the frame by its codec (block header and frame parameters for video, ADTS
// header for AAC, private-data records), decrypts, samples pictures for the
// watermark check, reports encryption changes and passes the frame on.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "splitter/FrameRecords.h"
#include "splitter/ISplitter.h"
#include "splitter/RtpDemux.h"
#include "splitter/WatermarkDecrypt.h"

class CSplitter;
class CDataNodeList;
class CPreRecord;

class CRTPSplitter : public ISplitter {
public:
    // Bits of the flags word.
    enum : uint32_t { SKIP_VIDEO = 0x1, SKIP_AUDIO = 0x2, SKIP_PRIVATE = 0x4, RESYNC_ON_LOSS = 0x8 };
    enum : uint32_t {
        FRAME_BUFFER_MIN = 524288,
        FRAME_BUFFER_SPARE = 1024,
        MAX_UNIT_BYTES = 131072,
        MEDIA_RECORD_BYTES = 44, // the header record: its length word and the 40-byte header
    };
    enum Class { CLASS_VIDEO = 0, CLASS_AUDIO = 1, CLASS_PRIVATE = 2, CLASS_NONE = 3 };

    CRTPSplitter(CSplitter* owner, uint32_t index, uint32_t third);
    ~CRTPSplitter() override;
    CRTPSplitter(const CRTPSplitter&) = delete;
    CRTPSplitter& operator=(const CRTPSplitter&) = delete;

    uint32_t SplitFrame(SPLIT_INPUT* in, SPLIT_OUTPUT* out) override;
    uint32_t InputData(const uint8_t* data, uint32_t length, uint32_t* left) override;
    uint32_t SetFlag(uint32_t type, uint32_t on) override;
    uint32_t Reset() override;
    uint32_t SetDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key) override;
    uint32_t Release() override;
    uint32_t RestartTimeBase() override;
    uint32_t ProcessStream() override;
    uint32_t RegisterWatermarkCB(QD_CALLBACK cb, void* user) override;
    uint32_t RegisterEncryptTypeCB(uint32_t mode, QD_ENCRYPT_TYPE_CB cb, void* user) override;
    uint32_t FlushFrame() override;
    uint32_t Split() override;
    uint32_t OutputFrame() override;
    uint32_t GetDataNodeCount(int32_t* filled, int32_t* free) override;
    uint32_t SetPreRecord(uint32_t on, const STREAM_INFO* info) override;
    uint32_t RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t keyFrameTime) override;

    // Payload name, default payload type and clock (Hz) of a codec; name 0 for none.
    static void DescribeCodec(uint32_t codec, uint32_t* name, uint32_t* payloadType, uint32_t* clock);
    // Codec of a unit's payload name; audioCodec tells the G.726 forms apart.
    static uint32_t CodecOfName(uint32_t name, uint32_t audioCodec);
    static Class ClassOfCodec(uint32_t codec);
    // ADTS sampling-frequency index of a rate, 8 when not listed.
    static uint32_t SamplingIndex(uint32_t rate);
    // Advances an absolute time by ms milliseconds (below 65536).
    static void AdvanceTime(QD_SYSTEM_TIME* t, uint32_t ms);

    // What tests look at.
    uint32_t GetFlags() const { return m_nFlags; }
    bool IsFrameReady() const { return m_bFrameReady != 0; }
    uint32_t GetGatheredLength() const { return m_Gather[m_nReadyClass].nLength; }
    const uint8_t* GetFrame() const { return m_Gather[m_nReadyClass].pFrame; }
    uint32_t GetFrameCodec() const { return m_nFrameCodec; }
    const VIDEO_FRAME_INFO& GetVideoInfo() const { return m_stVideo; }
    const AUDIO_PARA& GetAudioPara() const { return m_stAudio; }
    const PRIVATE_PARA& GetPrivatePara() const { return m_stPrivate; }
    bool IsKeyFrameSeen() const { return m_bKeyFrameSeen != 0; }
    const RTPDMX_PARAM& GetStreamSet() const { return m_stParam; }

private:
    // An MPEG audio payload of several whole frames queued frame by frame;
    // false when the payload is not such (it then leaves whole).
    bool QueueAudioFrames(const uint8_t* data, uint32_t length, uint32_t* result);
    uint32_t CreateContext();
    void FreeContext();
    static void OnUnit(const RTPDMX_UNIT* unit, void* user);
    uint32_t HandleUnit(const RTPDMX_UNIT& unit);
    uint32_t Append(const uint8_t* data, uint32_t length);
    uint32_t Reserve(uint32_t length);
    uint32_t FinishFrame();
    uint32_t FinishVideo();
    uint32_t FinishAudio();
    uint32_t FinishPrivate();
    void ReportEncryption(Class cls);
    void DecryptH264();
    void SampleForWatermark(uint32_t start);
    uint32_t MsSince(uint32_t timeStamp, uint32_t base, uint32_t clock) const;
    uint32_t FrameClass() const;
    uint32_t EnsureOutput(uint32_t cls, uint32_t codec);
    const void* FrameRecord(uint32_t cls) const;
    // Where a class's frame begins in the frame buffer.
    uint32_t OutputOffset(uint32_t cls) const;
    void DropFrame();
    // Audio and private data wait for the first key frame, unless there are
    // no pictures to wait for.
    bool AudioUnlocked() const { return m_bKeyFrameSeen || !m_bHasVideoStream || (m_nFlags & SKIP_VIDEO); }

    CSplitter* m_pOwner; // not owned
    uint32_t m_nIndex;
    uint32_t m_nThird;

    // Video, audio and private data gather apart: packets of one stream may
    // arrive between the packets of another's frame.
    struct GATHER {
        uint8_t* pFrame = nullptr; // owned
        uint32_t nCap = 0;
        uint32_t nLength = 0;
        uint32_t nName = 0;        // payload name and RTP time stamp of the frame
        uint32_t nStamp = 0;
        uint32_t nEncrypt = 0;     // encryption mode of its last unit
        uint8_t bDesc = 0;
        RTPDMX_GLOBAL_DESC stGlobal{};
        RTPDMX_STREAM_DESC stStream{};
    };
    GATHER m_Gather[3];
    uint32_t m_nActive = CLASS_VIDEO; // the class being gathered or finished
    uint32_t m_nReadyClass = CLASS_VIDEO;
    GATHER& G() { return m_Gather[m_nActive]; }
    const GATHER& G() const { return m_Gather[m_nActive]; }
    static uint32_t ClassOfName(uint32_t name);

    int32_t m_nOutIndex[3] = {-1, -1, -1};
    uint32_t m_nOutCodec[3] = {};

    uint8_t* m_pWork = nullptr; // owned reassembler work memory
    RTPDMX_CONTEXT* m_pContext = nullptr;
    uint8_t m_bHeaderSeen = 0;
    uint8_t m_bKeyFrameSeen = 0;
    uint8_t m_bFrameReady = 0;
    uint8_t m_bDeferred = 0;
    // Set from the caller's thread while the decode thread splits.
    std::atomic<uint32_t> m_nFlags{RESYNC_ON_LOSS};

    uint8_t m_bVideoBase = 0;
    uint8_t m_bAudioBase = 0;
    uint32_t m_nVideoBaseStamp = 0;
    uint32_t m_nAudioBaseStamp = 0;
    uint32_t m_nPrevVideoTime = 0;
    uint8_t m_byHeader[40] = {};
    uint32_t m_nVideoClock = 90000;
    uint32_t m_nAudioClock = 8000;
    uint8_t m_bHasVideoStream = 0;

    RTPDMX_PARAM m_stParam{};
    RTPDMX_CURSOR m_stCursor{};

    uint32_t m_nFrameCodec = 0;

    VIDEO_FRAME_INFO m_stVideo{};
    AUDIO_PARA m_stAudio{};
    PRIVATE_PARA m_stPrivate{};
    uint32_t m_nPrivateKind = 0;

    uint8_t m_byKey[16] = {};
    uint8_t m_bKeySet = 0;

    QD_CALLBACK m_pfnWatermark = nullptr;
    void* m_pWatermarkUser = nullptr;
    WATERMARK_CHECK m_stWatermark{};
    uint8_t* m_pSample = nullptr;   // owned, 64 bytes
    uint8_t* m_pWmOutput = nullptr; // owned, 276 bytes

    uint32_t m_nEncryptMode = 0;
    QD_ENCRYPT_TYPE_CB m_pfnEncrypt = nullptr;
    void* m_pEncryptUser = nullptr;
    uint32_t m_nLastVideoType = 0;
    uint32_t m_nLastAudioType = 0;

    CDataNodeList* m_pQueue = nullptr; // owned

    std::unique_ptr<CPreRecord> m_pPreRecord;

    // One packet at a time is copied here: FU headers are rebuilt in place
    // and the caller's bytes stay untouched.
    std::vector<uint8_t> m_Packet;
    std::vector<RTPDMX_UNIT> m_Units;
};
