// The splitter of the maker's group stream (system format 1): reads the
// media header, finds complete groups, stamps them with time stamps, frame
// numbers and the absolute time, decrypts encrypted blocks and hands the
// blocks on as frames.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "splitter/FrameRecords.h"
#include "splitter/ISplitter.h"

class CSplitter;
class CDataNodeList;
class CPreRecord;

class COrvSplitter : public ISplitter {
public:
    // Bits of the skip-flags word.
    enum : uint32_t {
        SKIP_AUDIO = 0x1,
        SKIP_VIDEO = 0x10,
        SKIP_RESYNC = 0x100,
        SKIP_PRIVATE = 0x1000,
    };
    // Group kinds.
    enum : uint32_t { KIND_VIDEO = 1, KIND_AUDIO = 2, KIND_PRIVATE = 4 };
    // Header versions that change the handling of sizes, times and fields.
    enum : uint32_t { VERSION_NO_SIZE = 0x20020302, VERSION_FIELDS = 0x20040309 };
    enum : uint32_t { GROUP_BUFFER_MIN = 524288, GROUP_BUFFER_SPARE = 1024 };

    COrvSplitter(CSplitter* owner, uint32_t index, uint32_t third);
    ~COrvSplitter() override;
    COrvSplitter(const COrvSplitter&) = delete;
    COrvSplitter& operator=(const COrvSplitter&) = delete;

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

    // Milliseconds from (base clock, base sub-tick) to (clock, sub-tick);
    // clocks in 1/64 s ticks, sub-ticks in ms within a tick.
    static uint32_t ElapsedMs(uint32_t baseClock, uint32_t baseSubTick, uint32_t clock, uint32_t subTick);
    // Codec type code of an audio code of either header form; 0 none.
    static uint32_t MapAudioCodec(uint32_t code);

    // What tests and the player look at.
    uint32_t GetVideoCodec() const { return m_nVideoCodec; }
    uint32_t GetAudioCodec() const { return m_nAudioCodec; }
    uint32_t GetSkipFlags() const { return m_nSkipFlags; }
    const VIDEO_FRAME_INFO& GetVideoInfo() const { return m_stVideoPara; }
    const AUDIO_PARA& GetAudioPara() const { return m_stAudioPara; }

private:
    struct BLOCK_ENTRY {
        uint32_t nOffset;   // of the block header from the group start
        uint32_t nFlags;
        uint32_t nLength;
        uint16_t wType;
        uint16_t wWord2;
    };

    void ReadStreamHeader(const uint8_t* header);
    bool FindGroup(const uint8_t* end);
    bool IsValidGroupHeader(const uint8_t* p) const;
    void ReadGroupFields(const uint8_t* p);
    int WalkBlocks(const uint8_t* end);
    void StampVideoGroup();
    void StampAudioGroup();
    uint32_t CopyGroup();
    uint32_t ProcessGroup();
    void DropGroup();

    bool IsSkipped(uint32_t kind) const;
    uint8_t* BlockHeader(uint32_t i) const { return m_pGroupBuf + m_Blocks[i].nOffset; }
    uint8_t* BlockData(uint32_t i) const { return BlockHeader(i) + 20; }
    uint32_t WholeGroupLength() const;
    void StampWholeGroup();
    void StampVideoBlock(uint32_t i);
    void StampAudioBlock(uint32_t i);
    void StampPrivateBlock(uint32_t i);
    void SetBlockInterlace(uint32_t i);
    void DecryptBlock(uint32_t i);
    uint32_t EnsureOutput(uint32_t index, uint32_t codec);
    uint32_t QueueFrame(const void* para, const uint8_t* data, uint32_t length, int32_t nodeType, uint32_t third);
    uint32_t SendBlocks();

    // Time base of the last key group.
    uint32_t m_nBaseClock = 0;
    uint32_t m_nBaseSubTick = 0;
    uint32_t m_nBaseFrameNum = 0;
    uint32_t m_nRelFrameNum = 0;
    // The frame SplitFrame hands out.
    uint8_t* m_pOutData = nullptr;
    uint32_t m_nOutLength = 0;
    void* m_pOutPara = nullptr;
    uint8_t m_bQueuedMode = 1;
    // Set from the caller's thread while the decode thread splits.
    std::atomic<uint32_t> m_nSkipFlags{SKIP_RESYNC};
    uint32_t m_nThird;
    CSplitter* m_pOwner; // not owned
    uint32_t m_nIndex;
    uint8_t m_bHeaderSeen = 0;
    uint8_t m_bGroupFound = 0;
    uint32_t m_nHeaderVersion = 0;
    uint16_t m_wVideoStandard = 0x1001;
    uint32_t m_nVideoCodec = 0;
    uint32_t m_nAudioCodec = 0;
    uint8_t m_bH264Probed = 0;
    uint8_t m_bRestartTimeBase = 1;
    uint8_t m_bKeyFrameSeen = 0;
    uint8_t m_bFirstAudioGroup = 1;
    uint32_t m_nVideoOut = 0;
    uint8_t m_bVideoPin = 0;
    VIDEO_FRAME_INFO m_stVideoPara{};
    uint32_t m_nAudioOut = 1;
    uint32_t m_nPrivateOut = 2;
    uint8_t m_bAudioPin = 0;
    uint8_t m_bPrivatePin = 0;
    AUDIO_PARA m_stAudioPara{};
    const uint8_t* m_pCursor = nullptr;
    const uint8_t* m_pGroupStart = nullptr;
    const uint8_t* m_pGroupEnd = nullptr;
    PRIVATE_PARA m_stPrivatePara{};
    uint8_t* m_pGroupBuf = nullptr; // owned
    uint32_t m_nGroupBufCap = 0;
    uint8_t m_byKey[16] = {};
    uint8_t m_bKeySet = 0;
    uint8_t m_bySchedule[64] = {};
    uint32_t m_nBlockCursor = 0;
    uint32_t m_nVideoTimeBase = 0;
    uint32_t m_nAudioTimeBase = 0;
    uint32_t m_nGroupKind = 0;
    uint32_t m_nGroupClock = 0;
    uint32_t m_nGroupSubTick = 0;
    uint32_t m_nPrevAudioClock = 0;
    uint32_t m_nGroupFrameNum = 0;
    uint32_t m_nGroupWord12 = 0;
    uint32_t m_nBlockCount = 0;
    uint32_t m_nPrevAudioBlocks = 0;
    uint32_t m_nSizeCode = 0;
    uint32_t m_nFrameRate = 0;
    uint32_t m_nAbsTime = 0;
    uint16_t m_wTimeWord = 0;
    uint16_t m_wMsWord = 0;
    uint32_t m_nGroupType = 0;
    BLOCK_ENTRY m_Blocks[16] = {};
    CDataNodeList* m_pQueue = nullptr; // owned
    std::unique_ptr<CPreRecord> m_pPreRecord;
    uint32_t m_nOutputCursor = 0;
    // The found group is in the group buffer, and (queued mode) its blocks
    // are decrypted, so a group kept across calls is never deciphered twice.
    uint8_t m_bCopied = 0;
    uint8_t m_bProcessed = 0;
};
