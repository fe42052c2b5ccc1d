// The audio decoder adapter: creates the codec of its audio type code, decodes
// each frame into one 16-bit PCM block, describes it and hands it to the
// decode callback and the sound output.
#pragma once
#include <atomic>
#include <cstdint>

#include "audiodec/AudioDecoder.h"
#include "decoder/AudioCodecTable.h"
#include "decoder/DecodedAudioInfo.h"
#include "decoder/IDecoder.h"
#include "os/OsLock.h"
#include "splitter/FrameRecords.h"

class CDecoder;

class CZQADecoder : public IDecoder {
public:
    enum : uint32_t { PCM_BUFFER_SIZE = 8192, PCM_FRAME_LIMIT = 7168, MEDIA_PCM = 1 };

    CZQADecoder(CDecoder* owner, uint32_t index, uint32_t codec, int32_t port);
    ~CZQADecoder() override;
    CZQADecoder(const CZQADecoder&) = delete;
    CZQADecoder& operator=(const CZQADecoder&) = delete;

    // Any null argument: send the block the sound output could not take.
    uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) override;
    uint32_t SetDecodeType(uint32_t flags) override;
    uint32_t RegisterDecodeCB(QD_DECODE_CB cb, void* user) override;
    uint32_t ResetBuffer() override;
    uint32_t Close() override;

    const DECODED_AUDIO_INFO& GetAudioInfo() const { return m_stInfo; }

private:
    uint32_t CreateCodec();
    void FreeCodec();
    uint32_t DecodeOneFrame(const uint8_t* data, uint32_t length, uint32_t* produced);
    uint32_t Send();
    void ResetFields();

    uint32_t m_nCodec;
    int32_t m_nPort;
    uint32_t m_nIndex;
    std::atomic<uint32_t> m_nFlags;  // set from the caller's thread
    uint32_t m_nRecreate;
    uint32_t m_nG726Reset;
    uint32_t m_nOutputAnnounced;
    uint32_t m_nPending;      // the last block waits for room downstream
    uint32_t m_nChannels;     // of the last decoded frame
    void* m_hCodec;
    uint8_t* m_pPcm;
    CDecoder* m_pOwner;       // not owned
    void* m_pWork;
    void* m_pUser;
    QD_DECODE_CB m_pfnDecode;
    const AUDIO_CODEC_ENTRY* m_pEntry;
    DECODED_AUDIO_INFO m_stInfo;
    AUDIO_PARA m_stPara;
    AUDIODEC_IO m_stIo;
    OS_CRITICAL_SECTION m_csLock;
};
