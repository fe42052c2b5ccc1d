// The decoder on the private-data pin: analysis records of one time stamp are
// collected into one analysis block, the motion grid and on-screen texts go
// into their parts of it, raw private blocks are passed on as they are. All
// output goes through the decoder module's output 0 beside the pictures.
#pragma once
#include <cstdint>

#include "decoder/IDecoder.h"
#include "decoder/IvsParsers.h"
#include "splitter/FrameRecords.h"

class IModule;

// Presence bits of the analysis block.
enum : uint32_t {
    IVS_HAS_TARGETS = 0x1,
    IVS_HAS_ALERT = 0x2,
    IVS_HAS_RULES = 0x4,
    IVS_HAS_REGION = 0x8,
    IVS_HAS_STATUS = 0x10,
    IVS_HAS_EVENTS = 0x20,
    IVS_HAS_MOTION = 0x40,
    IVS_HAS_POLYGONS = 0x80,
    IVS_HAS_ITEMS = 0x200,
    IVS_HAS_RAW = 0x400,
    IVS_HAS_TEXT = 0x800,
    // What a new time stamp of analysis records clears.
    IVS_COLLECTED_BITS = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200,
};

// The motion grid part: six header words, then 2000 rows of 32 bytes.
enum : uint32_t {
    IVS_MOTION_ROWS_AT = IVS_AREA_MOTION + 24,
    IVS_MOTION_MAX_ROWS = 2000,
    IVS_MOTION_ROW_BYTES = 32,
};

// The on-screen text part: nine header words (form mark, then the record's
// values; word 4 the entry count, words 7 and 8 the reference size), then 32
// entries of x, y, text length, one value and 44 bytes of text.
enum : uint32_t {
    IVS_TEXT_MARK = 0x54455854,  // "TEXT", read most significant first
    IVS_TEXT_PLAIN = 0xFFFFFFFF,
    IVS_TEXT_ENTRIES_AT = IVS_AREA_TEXT + 36,
    IVS_TEXT_ENTRY_SIZE = 60,
    IVS_TEXT_MAX_ENTRIES = 32,
    IVS_TEXT_CHARS = 44,
};

class COrvIntelDec : public IDecoder {
public:
    COrvIntelDec(IModule* owner, uint32_t index);
    ~COrvIntelDec() override;
    COrvIntelDec(const COrvIntelDec&) = delete;
    COrvIntelDec& operator=(const COrvIntelDec&) = delete;

    // One record with its PRIVATE_PARA; all three null: send again what the
    // last record's kind sent last.
    uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) override;
    uint32_t ParsePrivateData(DECODE_INPUT* in) override;
    uint32_t GetPrivateData(PRIVATE_OUTPUT* out) override;
    uint32_t Close() override;
    uint32_t SetDecodeType(uint32_t) override { return QD_OK; }
    uint32_t ResetBuffer() override { return QD_OK; }

    const uint8_t* Block() const { return m_Block; }

private:
    uint32_t Parse(const uint8_t* data, uint32_t length, const PRIVATE_PARA& para);
    uint32_t InputGrid(const uint8_t* data, uint32_t length, uint32_t time);
    uint32_t InputRaw(const uint8_t* data, uint32_t length, uint32_t time);
    uint32_t InputText(const uint8_t* data, uint32_t length, const PRIVATE_PARA& para);
    uint32_t ParseTextForm(const uint8_t* data, uint32_t length, uint32_t subType);
    uint32_t ParsePlainForm(const uint8_t* data, uint32_t length, uint32_t subType);
    uint32_t InputAnalysis(const uint8_t* data, uint32_t length, const PRIVATE_PARA& para);
    uint32_t Resend();
    uint32_t Send(const uint8_t* data, uint32_t length, uint32_t kind, uint32_t time);
    uint32_t SendBlock(uint32_t kind, uint32_t time) { return Send(m_Block, IVS_BLOCK_SIZE, kind, time); }
    uint32_t Flags() const;
    void SetFlags(uint32_t flags);

    IModule* m_pOwner;  // not owned
    uint32_t m_nIndex;
    uint32_t m_nCollectTime = 0xFFFFFFFFu;
    uint32_t m_nGridTime = 0xFFFFFFFFu;
    uint32_t m_nRawTime = 0xFFFFFFFFu;
    uint32_t m_nTextTime = 0xFFFFFFFFu;
    alignas(8) uint8_t m_Block[IVS_BLOCK_SIZE];
    int32_t m_nLastKind = 0;
    uint32_t m_nParseOnly = 0;
    // The heap copy of the last raw block. It is kept here rather than in the
    // block, whose layout has no room for a 64-bit pointer.
    uint8_t* m_pRaw = nullptr;
    uint32_t m_nRawSize = 0;
    uint32_t m_nRawCap = 0;
};
