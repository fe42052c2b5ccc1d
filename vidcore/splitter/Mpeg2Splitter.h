// The splitter of MPEG-2 program streams (system format 2) and transport
// streams (format 3): gathers the PES payload pieces of each elementary
// stream frame, folds B pictures into the P frame before them, decrypts,
// samples key pictures for the watermark check and unwraps private data.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "source/FrameProbe.h"
#include "splitter/FrameRecords.h"
#include "splitter/H264PictureOrder.h"
#include "splitter/ISplitter.h"
#include "splitter/PsDemux.h"
#include "splitter/TsFrameGather.h"
#include "splitter/WatermarkDecrypt.h"

class CSplitter;
class CDataNodeList;
class CPreRecord;

class CMPEG2Splitter : public ISplitter {
public:
    // Bits of the skip-flags word.
    enum : uint32_t { SKIP_VIDEO = 0x1, SKIP_AUDIO = 0x2, SKIP_PRIVATE = 0x4, SKIP_RESYNC = 0x8 };
    enum : uint32_t { FRAME_BUFFER_MIN = 524288, FRAME_BUFFER_SPARE = 1024 };
    enum : uint32_t { PARSER_PROGRAMS = 10, PARSER_STREAMS = 20 };

    CMPEG2Splitter(CSplitter* owner, uint32_t index, uint32_t format, uint32_t fourth);
    ~CMPEG2Splitter() override;
    CMPEG2Splitter(const CMPEG2Splitter&) = delete;
    CMPEG2Splitter& operator=(const CMPEG2Splitter&) = delete;

    uint32_t SplitFrame(SPLIT_INPUT* in, SPLIT_OUTPUT* out) override;
    uint32_t InputData(const uint8_t* data, uint32_t length, uint32_t* left) override;
    uint32_t SetFlag(uint32_t type, uint32_t on) override;
    uint32_t Reset() override;
    uint32_t SetDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key) override;
    uint32_t Release() override;
    uint32_t RestartTimeBase() override;
    uint32_t SetNextFrameNumber(uint32_t number) override;
    uint32_t ProcessStream() override;
    uint32_t RegisterWatermarkCB(QD_CALLBACK cb, void* user) override;
    uint32_t RegisterEncryptTypeCB(uint32_t mode, QD_ENCRYPT_TYPE_CB cb, void* user) override;
    uint32_t FlushFrame() override;
    uint32_t Split() override;
    uint32_t OutputFrame() override;
    uint32_t GetDataNodeCount(int32_t* filled, int32_t* free) override;
    uint32_t SetPreRecord(uint32_t on, const STREAM_INFO* info) override;
    uint32_t RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t keyFrameTime) override;

    // Codec type code of a stream type (0 none) and its class.
    static uint32_t CodecOfStreamType(uint32_t streamType);
    static bool IsVideoCodec(uint32_t codec);
    static bool IsAudioCodec(uint32_t codec);
    // Advances an absolute time by ms milliseconds, carrying into the date.
    static void AdvanceTime(QD_SYSTEM_TIME* t, uint32_t ms);

    // What tests and the player look at.
    uint32_t GetSkipFlags() const { return m_nSkipFlags; }
    const VIDEO_FRAME_INFO& GetVideoInfo() const { return m_stVideoPara; }
    const AUDIO_PARA& GetAudioPara() const { return m_stAudioPara; }
    const PRIVATE_PARA& GetPrivatePara() const { return m_stPrivatePara; }
    uint32_t GetVideoCodec() const { return m_nVideoCodec; }

private:
    uint32_t CreateParser();
    void FreeParser();
    uint32_t RunParser(const uint8_t* data, uint32_t length, uint32_t* left);
    uint32_t HandleUnit(const PSDMX_UNIT* unit);
    uint32_t HandleCutUnit(const PSDMX_UNIT* unit);
    void TimeAccessUnit();
    void RestartAccessUnitTimes();
    uint32_t SetAside();
    bool RestoreAside();
    bool IsTransportStream() const { return m_pParser && m_pParser->nKind == PSDMX_KIND_TS; }
    uint32_t FinishTsFrame(bool ending);
    uint32_t Append(const uint8_t* data, uint32_t length);
    uint32_t FinishFrame();
    uint32_t FinishVideo(uint32_t codec);
    uint32_t FinishAudio(uint32_t codec);
    uint32_t FinishPrivate();
    void DropFrames();
    void DropGathered();
    void ReportEncryptType(bool video);
    void DecryptH264(uint8_t* data, uint32_t length, int rounds);
    bool SampleWatermark(uint32_t codec, const uint8_t* frame, uint32_t length);
    void StampVideo(const FRAME_PROBE_INFO& probe);
    uint32_t EnsureOutput(int32_t* index, uint32_t* codecOut, uint32_t pin, uint32_t codec);
    uint32_t QueueFrame(const void* para, const uint8_t* data, uint32_t length, int32_t nodeType, uint32_t codec);
    uint8_t* FrameStart() const { return m_pFrameBuf + m_nHeldLen; }
    void TakeMediaHeader(const uint8_t* data, uint32_t length);
    void SoundParameters(uint32_t codec, const uint8_t* frame, uint32_t length);
    bool NextAudioFrame();

    CSplitter* m_pOwner; // not owned
    uint32_t m_nIndex;
    uint32_t m_nFormat;
    uint32_t m_nFourth;
    uint8_t* m_pFrameBuf = nullptr; // owned
    uint32_t m_nFrameCap = 0;
    // Bytes of the frame being gathered, behind the held frames.
    uint32_t m_nGathered = 0;
    // Held frames (a P frame and its B frames so far) at the buffer start.
    uint32_t m_nHeldLen = 0;
    uint32_t m_nHeldCount = 0;
    // The finished frame: where it lies and how long it is (0 none).
    const uint8_t* m_pReady = nullptr;
    uint32_t m_dwGroupLen = 0;
    // An audio PES of several whole AAC or MPEG audio frames leaves frame by
    // frame (the audio adapter takes the sound of one at a time): the frames
    // behind the ready one, the PES's time (ms) and the duration of the frames
    // before the ready one (us).
    uint8_t m_bAudioSplit = 0;   // the ready frame is one of such a PES's, not yet handed out
    const uint8_t* m_pAudioRest = nullptr;
    uint32_t m_nAudioRest = 0;
    uint32_t m_nAudioPesTime = 0;
    uint64_t m_nAudioElapsedUs = 0;
    uint32_t m_nEncryptType = 0;
    int64_t m_nVideoTimeBase = -1;
    int64_t m_nAudioTimeBase = -1;
    uint32_t m_nPrevVideoTime = 0;
    int64_t m_nFirstFrameNum = -1;
    uint32_t m_nRunningFrame = 0;   // video frames since the time base, for streams without frame numbers
    uint8_t m_bFrameNumberSet = 0;  // the count was set for a new time base's first frame
    uint8_t m_bDeferred = 0;
    // Bytes of the deferred unit already taken into the frames before it.
    uint32_t m_nUnitSkip = 0;
    uint32_t m_nCarriedZeros = 0;  // of a start code the last packet boundary cut
    // H.264 without the maker's marks, cut at access units: the frame
    // gathered is such (its time stamp its own, or to be worked out; it holds
    // a slice), and the unit's time stamp went to a frame.
    uint8_t m_bAuFrame = 0;
    uint8_t m_bAuTimed = 0;
    uint8_t m_bGatheredVcl = 0;
    uint8_t m_bUnitTimeTaken = 0;
    // Such a picture set aside while another stream's packet gathers, with
    // its time and whether it holds a slice.
    std::vector<uint8_t> m_vAside;
    uint32_t m_nAsidePts = 0;
    uint32_t m_nAsideType = 0;
    uint8_t m_bAsideTimed = 0;
    uint8_t m_bAsideVcl = 0;
    // Their times (45 kHz): the order counts, the anchor of the IDR period
    // (the last stamped frame), what a step of the order count and a frame
    // interval take, the last and the latest time given.
    CH264PictureOrder m_order;
    uint64_t m_nIdrCount = 0;
    uint8_t m_bAnchored = 0;
    uint64_t m_nAnchorIdr = 0;
    uint32_t m_nAnchorPts = 0;
    int64_t m_nAnchorPoc = 0;
    int64_t m_nTicksPerPoc = 0;
    int64_t m_nFrameTicks = 1800;
    uint8_t m_bFrameTicksLearnt = 0;
    uint8_t m_bLastTimed = 0;
    uint32_t m_nLastTimedPts = 0;
    uint32_t m_nSinceTimed = 0;
    uint8_t m_bHaveLast = 0;
    uint32_t m_nLastPts = 0;
    uint32_t m_nMaxPts = 0;
    uint8_t m_bVideoFinished = 0;
    uint8_t m_bAudioFinished = 0;
    uint8_t m_bPrivateFinished = 0;
    uint8_t m_bFrameReady = 0;
    uint8_t m_bSplitMode = 0;
    uint8_t m_bFinishing = 0;
    uint8_t m_bKeyFrameSeen = 0;
    uint8_t m_bDescriptors = 0;
    uint8_t m_bKeySet = 0;
    // Set from the caller's thread while the decode thread splits.
    std::atomic<uint32_t> m_nSkipFlags{SKIP_RESYNC};
    int32_t m_nVideoOut = -1;
    uint32_t m_nVideoCodec = 0;
    int32_t m_nAudioOut = -1;
    uint32_t m_nAudioCodec = 0;
    int32_t m_nPrivateOut = -1;
    uint32_t m_nPrivateCodec = 0;
    uint8_t m_byKey[16] = {};
    uint8_t* m_pParserMem = nullptr; // owned
    PSDMX_CONTEXT* m_pParser = nullptr;
    PSDMX_PARAM m_stParam{};
    PSDMX_CURSOR m_stCursor{};
    // A transport stream's frames, gathered stream by stream.
    CTsFrameGather m_tsGather;
    // SplitFrame's output.
    uint8_t* m_pOutData = nullptr;
    uint32_t m_nOutLength = 0;
    void* m_pOutPara = nullptr;
    uint32_t m_nCurType = 0;
    uint32_t m_nCurPts = 0;
    PSDMX_PROGRAM_DESC m_stProgDesc{};
    PSDMX_STREAM_DESC m_stStreamDesc{};
    VIDEO_FRAME_INFO m_stVideoPara{};
    AUDIO_PARA m_stAudioPara{};
    PRIVATE_PARA m_stPrivatePara{};
    // The media header's sound parameters, for streams without the maker's
    // audio descriptor; the sources hand the header in front of the data.
    uint8_t m_bHeaderLooked = 0;
    AUDIO_PARA m_stHeaderAudio{};
    QD_CALLBACK m_pfnWatermark = nullptr;
    void* m_pWatermarkUser = nullptr;
    WATERMARK_CHECK m_stCheck{};
    QD_ENCRYPT_TYPE_CB m_pfnEncrypt = nullptr;
    void* m_pEncryptUser = nullptr;
    uint32_t m_nReportMode = 0;
    uint32_t m_nLastVideoType = 0;
    uint32_t m_nLastAudioType = 0;
    CDataNodeList* m_pQueue = nullptr; // owned
    std::unique_ptr<CPreRecord> m_pPreRecord;
};
