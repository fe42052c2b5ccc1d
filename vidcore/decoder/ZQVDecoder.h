// The video decoder adapter: makes the codec instance for the stream's
// picture format, decodes each coded frame into YV12 pictures, applies the
// decode mode, the watermark and the sequence crop, and hands the pictures to
// the decode callback and the video display.
#pragma once
#include <atomic>
#include <cstdint>

#include "decoder/DisplayOrderQueue.h"
#include "decoder/IDecoder.h"
#include "decoder/VideoCodecFuncs.h"
#include "os/OsLock.h"
#include "splitter/FrameRecords.h"

class CDecoder;

class CZQVDecoder : public IDecoder {
public:
    enum : uint32_t { BLOCK_HEADER_SIZE = 20, MEDIA_VIDEO = 3 };

    CZQVDecoder(CDecoder* owner, uint32_t index, uint32_t codec, int32_t port,
                const H264DEC_FUNCS* h264 = &kH264DecFuncs);
    ~CZQVDecoder() override;
    CZQVDecoder(const CZQVDecoder&) = delete;
    CZQVDecoder& operator=(const CZQVDecoder&) = delete;

    uint32_t DecodeFrame(DECODE_INPUT* in, DECODE_OUTPUT* out) override;
    // All three null: send the pictures the display could not take.
    uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) override;
    uint32_t SetDecodeType(uint32_t flags) override;
    uint32_t RegisterDecodeCB(QD_DECODE_CB cb, void* user) override;
    uint32_t ResetBuffer() override;
    uint32_t Close() override;
    uint32_t SetOutputLimit(uint32_t kind, uint32_t timeStamp, uint32_t offset) override;
    uint32_t SetPostProcess(uint32_t kind, uint32_t value) override;
    uint32_t GetPostProcess(uint32_t kind, uint32_t* value) override;
    // The input has ended: pictures held for the display order go out.
    uint32_t Drain() override;
    uint32_t DrainFrame(DECODE_OUTPUT* out) override;

    // Interlaced pictures reach the decode callback through this deinterlacer;
    // without one they go as decoded.
    void SetDeinterlacer(const VDEC_DEINTERLACER* deinterlacer) { m_pDeinterlacer = deinterlacer; }

private:
    uint32_t Prepare(const uint8_t* data, uint32_t length, const VIDEO_FRAME_INFO* in);
    uint32_t ParseSps(const uint8_t* payload, uint32_t length);
    uint32_t CreateCodec(const uint8_t* payload, uint32_t length);
    void FreeCodec();
    uint32_t DecodePictures(const uint8_t* data, uint32_t length);
    void FetchWatermark();
    void CropPictures();
    uint32_t SendPictures();
    uint32_t SendHeld();
    VIDEO_PARA HeldPara(int32_t type) const;
    bool IsHeld(const uint8_t* data, uint32_t payloadLen) const;
    bool IsGroupBlock(const uint8_t* data, uint32_t payloadLen) const;
    uint32_t DecodeHeld(const uint8_t* data, uint32_t length, bool decodable, bool shown = true);
    // Backward play's segments: 0 the frame is decoded and shown, 1 decoded
    // only (a reference), 2 passed over.
    int32_t ReverseSegmentRole(bool decodingOrder);
    uint32_t TakeReady(DECODE_OUTPUT* out);
    uint32_t SendOne(uint8_t* pic, uint32_t size, VIDEO_PARA& para, int32_t period, int32_t interlace);
    bool DecodeH264(const uint8_t* payload, uint32_t length, int32_t slot);
    bool DecodeOne(const uint8_t* payload, uint32_t length, int32_t slot, bool key);
    uint32_t Deinterlace(const uint8_t* picture, uint8_t** out);
    void AdvanceAbsTime();
    void ResetFields();
    uint8_t* Picture(int32_t n) { return m_pPictures + (size_t)n * m_nPictureSize; }

    int32_t m_nPort;
    uint32_t m_nCodec;
    uint32_t m_nIndex;
    uint32_t m_nWatermarkLen;
    uint32_t m_nPictureSize;
    int32_t m_nPrevFrameType;
    // The decode options are set from the caller's thread while the decode
    // thread decodes.
    std::atomic<uint32_t> m_nSkipLevel;
    std::atomic<uint32_t> m_nDecodeMode;   // 0 all, 1 key frames only, 2 none
    int32_t m_nPending;
    int32_t m_nDecoded;
    uint32_t m_nLimitKind;    // 0 none, 1 drop earlier, 2 drop later
    uint32_t m_nLimitTime;
    int32_t m_nRefFrames;
    uint32_t m_nLimitOffset;
    uint32_t m_nSpsCap;
    int32_t m_nSeqHeight;
    int32_t m_nSeqWidth;
    int32_t m_nCodecInterlace;
    int32_t m_nOrvInterlace;  // the ORV264 instance's interlace flag (it keeps the address)
    int32_t m_nMadeHeight;
    int32_t m_nMadeWidth;
    int32_t m_nMadeInterlace;
    uint32_t m_nAllocSize;
    uint32_t m_nAllocCount;
    uint32_t m_nDeintSize;
    uint32_t m_nInputCap;
    std::atomic<uint32_t> m_nNeedKey;
    uint32_t m_nRecreate;
    uint32_t m_nOutputAnnounced;
    uint32_t m_nLaterPicture;
    std::atomic<uint32_t> m_nResync;
    std::atomic<uint32_t> m_nWatermarkOn;
    uint32_t m_nOption0;
    uint32_t m_nOption0Set;
    uint32_t m_nOption1;
    CDecoder* m_pOwner;       // not owned
    void* m_hCodec;
    void* m_pWork;
    uint8_t* m_pPictures;
    uint8_t* m_pDeint;
    uint8_t* m_pWatermark;    // inside the codec's memory
    void* m_pUser;
    uint8_t* m_pSps;
    uint8_t* m_pInput;        // the codec rewrites its input, so it gets a copy
    QD_DECODE_CB m_pfnDecode;
    void* m_hDeint;
    void* m_pDeintWork;
    VDEC_DEINTERLACE_PARAM m_stDeint;
    H264DEC_SEQ_DETAIL m_stSeq;
    VIDEO_FRAME_INFO m_stInfo;
    const H264DEC_FUNCS* m_pH264;
    const VDEC_DEINTERLACER* m_pDeinterlacer;
    OS_CRITICAL_SECTION m_csLock;
    // Streams in decoding order and the maker's groups sent block by block.
    CDisplayOrderQueue m_Held;
    bool m_bHeldMode = false;
    std::vector<uint8_t> m_vReady;  // what DecodeFrame gives of a stream in decoding order
    int32_t m_nGroupB = 0;  // B blocks seen of the current group
    // Backward play reads a segment from its key frame on through the next
    // key frame, for the pictures an open group shows before that key frame.
    bool m_bSegmentKey = false;
    uint32_t m_nSegmentKeyTime = 0;
    uint32_t m_nNextKeyTime = 0;
    int32_t m_nSegmentPart = 0;  // 0 its own group, 1 the next key's leading pictures, 2 past them
};
