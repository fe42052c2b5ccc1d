// The analysis-data decoder over records built from their grammar: records of
// one time stamp go out together when the next arrives, the motion grid and
// the on-screen texts are bounded by their parts of the block, and damaged
// records are refused without touching anything outside the block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "../support/IvsRecordWriter.h"
#include "decoder/OrvIntelDec.h"
#include "decoder/PrivateDataInfo.h"
#include "graph/Decoder.h"
#include "graph/IModule.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Sent {
    uint32_t index, kind, time;
    Bytes data;
};

// Stands for the decoder module: keeps what is sent through it.
class Sink : public IModule {
public:
    CBaseInput* GetInput(uint32_t) override { return nullptr; }
    CBaseOutput* GetOutput(uint32_t) override { return nullptr; }
    uint32_t ConnectOutput(CBaseOutput*) override { return 0; }
    uint32_t CreateOutput(uint32_t, const uint16_t*) override { return 0; }
    IModule* SetNextModule(IModule*) override { return nullptr; }
    uint32_t OutputData(uint32_t index, const uint8_t* data, uint32_t length, void* info) override
    {
        const PRIVATE_DATA_INFO* i = static_cast<const PRIVATE_DATA_INFO*>(info);
        EXPECT_EQ(i->nReserved, 0u);
        sent.push_back({index, i->nKind, i->nTimeStamp, Bytes(data, data + length)});
        return answer;
    }
    std::vector<Sent> sent;
    uint32_t answer = QD_OK;
};

uint32_t Input(COrvIntelDec& d, int kind, int sub, uint32_t time, const Bytes& rec)
{
    PRIVATE_PARA p{kind, sub, -1, time};
    return d.InputData(rec.data(), static_cast<uint32_t>(rec.size()), &p);
}

uint32_t Flags(const COrvIntelDec& d) { return U32(d.Block()); }

Bytes Rules() { return ivsw::RulesRecord({{1, 1, {{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.5}}}, {2, 1, {{0, 0.9}, {1, 0.9}}}}); }
Bytes Targets() { return ivsw::TargetsRecord({{7, 0.25, 0.25, 0.25, 0.25}}); }

void Le16(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Le32(Bytes& b, size_t at, uint32_t v)
{
    Le16(b, at, v & 0xFFFF);
    Le16(b, at + 2, v >> 16);
}

Bytes Grid(uint32_t columns, uint32_t rows, size_t bodyBytes)
{
    Bytes g(16 + bodyBytes, 0);
    Le32(g, 0, 16);
    const uint32_t header[6] = {352, 288, 16, 16, columns, rows};
    for (int i = 0; i < 6; ++i)
        Le16(g, 4 + 2 * i, header[i]);
    for (size_t i = 16; i < g.size(); ++i)
        g[i] = uint8_t(i * 37);
    return g;
}

// Plain form: 32-byte header, entries of a 16-byte header and their text.
Bytes PlainText(const std::vector<std::string>& texts, int totalDelta = 0)
{
    Bytes b(32, 0);
    Le16(b, 0, 1);
    Le16(b, 2, 1);
    Le16(b, 4, static_cast<uint32_t>(texts.size()));
    Le32(b, 20, 704);
    Le32(b, 24, 576);
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t at = b.size();
        b.resize(at + 16 + texts[i].size());
        Le32(b, at, 10 + static_cast<uint32_t>(i));
        Le32(b, at + 4, 20);
        Le16(b, at + 8, 16 + static_cast<uint32_t>(texts[i].size()));
        std::memcpy(&b[at + 16], texts[i].data(), texts[i].size());
    }
    Le32(b, 28, static_cast<uint32_t>(b.size()) + totalDelta);
    return b;
}

// Text form: "TEXT", a 48-byte header with its checksum, 32-byte entry headers.
Bytes TextForm(const std::vector<std::string>& texts, uint32_t count, uint32_t checksumDelta = 0,
               int entryLengthOverride = -1)
{
    Bytes b(48, 0);
    std::memcpy(b.data(), "TEXT", 4);
    Le16(b, 4, 3);
    Le16(b, 6, 9);
    Le16(b, 8, 1);
    Le16(b, 10, 1);
    Le16(b, 12, count);
    for (int i = 14; i < 28; ++i)
        b[i] = uint8_t(i);
    Le16(b, 28, 5);
    Le16(b, 30, 6);
    Le32(b, 32, 704);
    Le32(b, 36, 576);
    for (const std::string& t : texts) {
        const size_t at = b.size();
        b.resize(at + 32 + t.size());
        Le32(b, at, 100);
        Le32(b, at + 4, 200);
        Le16(b, at + 8, entryLengthOverride >= 0 ? uint32_t(entryLengthOverride) : 32 + uint32_t(t.size()));
        b[at + 10] = 9;
        std::memcpy(&b[at + 32], t.data(), t.size());
    }
    Le32(b, 40, static_cast<uint32_t>(b.size()));
    uint32_t sum = U32(b.data());
    for (int at : {4, 6, 8, 10, 12, 28, 30})
        sum += uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
    for (int at : {32, 36, 40})
        sum += U32(&b[at]);
    for (int at = 14; at < 28; ++at)
        sum += b[at];
    Le32(b, 44, sum + checksumDelta);
    return b;
}

const uint8_t* TextEntry(const uint8_t* block, int i) { return block + IVS_TEXT_ENTRIES_AT + 60 * i; }

} // namespace

TEST(OrvIntelDec, RecordsOfOneTimeStampGoOutTogetherWhenTheNextArrives)
{
    Sink sink;
    COrvIntelDec d(&sink, 2);
    EXPECT_EQ(Input(d, 3, 3, 1000, Rules()), QD_OK);
    EXPECT_EQ(Input(d, 3, 1, 1000, Targets()), QD_OK);
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_EQ(Input(d, 4, 2, 1040, ivsw::ArrowRecord(0.1, 0.1, 0.2, 0.2)), QD_OK);
    ASSERT_EQ(sink.sent.size(), 1u);
    const Sent& s = sink.sent[0];
    EXPECT_EQ(s.index, 0u) << "output 0 whatever the pin";
    EXPECT_EQ(s.kind, PRIVATE_OUT_BLOCK);
    EXPECT_EQ(s.time, 1000u);
    ASSERT_EQ(s.data.size(), size_t(IVS_BLOCK_SIZE));
    EXPECT_EQ(U32(s.data.data()), uint32_t(IVS_HAS_RULES | IVS_HAS_TARGETS));
    EXPECT_EQ(U32(&s.data[IVS_AREA_RULES]), 2u);
    EXPECT_EQ(s.data[IVS_AREA_TARGETS], 1u);
    EXPECT_EQ(Flags(d), uint32_t(IVS_HAS_STATUS)) << "only the new record's bit is collected";
    EXPECT_EQ(d.Block()[IVS_AREA_STATUS], 1u);

    // A new time stamp clears the arrow's first byte with the collected bits.
    EXPECT_EQ(Input(d, 5, 1, 1080, Targets()), QD_OK);
    ASSERT_EQ(sink.sent.size(), 2u);
    EXPECT_EQ(sink.sent[1].time, 1040u);
    EXPECT_EQ(d.Block()[IVS_AREA_STATUS], 0u);
    EXPECT_EQ(Flags(d), uint32_t(IVS_HAS_TARGETS));

    // All arguments null: the collected block again, with its time stamp.
    EXPECT_EQ(d.InputData(nullptr, 0, nullptr), QD_OK);
    ASSERT_EQ(sink.sent.size(), 3u);
    EXPECT_EQ(sink.sent[2].kind, PRIVATE_OUT_BLOCK);
    EXPECT_EQ(sink.sent[2].time, 1080u);

    // Close forgets the group: the next record starts a new one unsent.
    EXPECT_EQ(d.Close(), QD_OK);
    EXPECT_EQ(Input(d, 3, 3, 5000, Rules()), QD_OK);
    EXPECT_EQ(sink.sent.size(), 3u);
}

TEST(OrvIntelDec, KindsSubTypesAndDamagedRecords)
{
    Sink sink;
    COrvIntelDec d(&sink, 2);
    EXPECT_EQ(Input(d, 6, 1, 0, Rules()), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Input(d, 3, 4, 0, Rules()), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Input(d, 4, 0x8000, 0, Rules()), QD_ERR_NOT_SUPPORTED) << "no region in the packed form";
    // A truncated target record: refused, its bit stays clear.
    Bytes cut = Targets();
    cut.resize(cut.size() - 2);
    EXPECT_EQ(Input(d, 3, 1, 0, cut), QD_ERR_PARAM);
    EXPECT_EQ(Flags(d) & IVS_HAS_TARGETS, 0u);
    EXPECT_EQ(Input(d, 3, 2, 0, Bytes{1, 2, 3}), QD_ERR_PARAM) << "an alert of 3 bytes";
    EXPECT_EQ(Input(d, 3, 0x8000, 0, Bytes{1, 2, 3}), QD_OK) << "a region of 3 bytes is not valid, but read";
    EXPECT_EQ(Flags(d), uint32_t(IVS_HAS_REGION));
    EXPECT_EQ(Input(d, 3, 2, 0, ivsw::AlertRecord(1, 7)), QD_OK);
    EXPECT_EQ(d.Block()[IVS_AREA_ALERT + 8], 1u);
    EXPECT_EQ(U32(d.Block() + IVS_AREA_ALERT + 128), 7u);

    // A full renderer queue loses the output; the parse result stands for analysis records.
    sink.answer = QD_ERR_QUEUE_FULL;
    EXPECT_EQ(Input(d, 3, 3, 40, Rules()), QD_OK);
    EXPECT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(Input(d, 2, 1, 40, Bytes{1, 2, 3, 4}), QD_ERR_PRIVATE_FULL);
}

TEST(OrvIntelDec, MotionGridIsBoundedByItsRows)
{
    Sink sink;
    COrvIntelDec d(&sink, 2);
    EXPECT_EQ(Input(d, 8, 0, 0, Bytes{16, 0, 0}), QD_ERR_PARAM);
    Bytes bad = Grid(16, 1, 4);
    bad[0] = 15;
    EXPECT_EQ(Input(d, 8, 0, 40, bad), QD_ERR_PARAM);
    // Refused after its header was taken: the grid's time stamp stands.
    EXPECT_EQ(Input(d, 8, 0, 40, Grid(300, 1, 40)), QD_ERR_PARAM) << "300 columns";
    EXPECT_EQ(Input(d, 8, 0, 40, Grid(16, 2001, 4)), QD_ERR_PARAM) << "2001 rows";

    const Bytes full = Grid(256, 2000, 2000 * 32);
    EXPECT_EQ(Input(d, 8, 0, 40, full), QD_OK);
    EXPECT_TRUE(Flags(d) & IVS_HAS_MOTION);
    const uint8_t* b = d.Block();
    EXPECT_EQ(U32(b + IVS_AREA_MOTION + 16), 256u);
    EXPECT_EQ(U32(b + IVS_AREA_MOTION + 20), 2000u);
    EXPECT_EQ(std::memcmp(b + IVS_MOTION_ROWS_AT, &full[16], 2000 * 32), 0);
    EXPECT_TRUE(sink.sent.empty()) << "the grid goes out when the next one comes";

    // 40 columns: 8 bytes a row, placed at the start of each 32-byte row.
    // The record is short of its rows: what it holds is taken, the rest stays clear.
    const Bytes narrow = Grid(40, 3, 20);
    EXPECT_EQ(Input(d, 8, 0, 80, narrow), QD_OK);
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].kind, PRIVATE_OUT_GRID);
    EXPECT_EQ(sink.sent[0].time, 40u);
    EXPECT_EQ(std::memcmp(b + IVS_MOTION_ROWS_AT, &narrow[16], 8), 0);
    EXPECT_EQ(std::memcmp(b + IVS_MOTION_ROWS_AT + 32, &narrow[24], 8), 0);
    EXPECT_EQ(std::memcmp(b + IVS_MOTION_ROWS_AT + 64, &narrow[32], 4), 0);
    const Bytes zero(32, 0);
    EXPECT_EQ(std::memcmp(b + IVS_MOTION_ROWS_AT + 68, zero.data(), 28), 0);
    EXPECT_EQ(std::memcmp(b + IVS_MOTION_ROWS_AT + 8, zero.data(), 24), 0);
}

TEST(OrvIntelDec, PlainTexts)
{
    Sink sink;
    COrvIntelDec d(&sink, 2);
    EXPECT_EQ(Input(d, 7, 1, 0, PlainText({"AB"}, 1)), QD_ERR_PARAM) << "total length differs from the size";
    EXPECT_EQ(Input(d, 7, 3, 0, PlainText({"AB"})), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Input(d, 7, 1, 0, Bytes(31, 0)), QD_ERR_PARAM);
    EXPECT_EQ(Input(d, 7, 1, 0, PlainText({std::string(129, 'x')})), QD_ERR_PARAM) << "entry of 145 bytes";
    Bytes over = PlainText({"A", "B"});
    Le16(over, 32 + 17 + 8, 40);  // the second entry claims more than is left
    EXPECT_EQ(Input(d, 7, 1, 0, over), QD_ERR_PARAM);
    EXPECT_TRUE(sink.sent.empty());

    const std::string longText(100, 'L');
    EXPECT_EQ(Input(d, 7, 2, 320, PlainText({"12:00 POS", longText})), QD_OK);
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].kind, PRIVATE_OUT_TEXT);
    EXPECT_EQ(sink.sent[0].time, 320u);
    const uint8_t* b = sink.sent[0].data.data();
    EXPECT_TRUE(U32(b) & IVS_HAS_TEXT);
    EXPECT_FALSE(Flags(d) & IVS_HAS_TEXT) << "cleared again after the send";
    const uint8_t* h = b + IVS_AREA_TEXT;
    EXPECT_EQ(U32(h), uint32_t(IVS_TEXT_PLAIN));
    EXPECT_EQ(U32(h + 8), 1u);
    EXPECT_EQ(U32(h + 12), 1u);
    EXPECT_EQ(U32(h + 16), 2u);
    EXPECT_EQ(U32(h + 28), 704u);
    EXPECT_EQ(U32(h + 32), 576u);
    EXPECT_EQ(U32(TextEntry(b, 0)), 10u);
    EXPECT_EQ(U32(TextEntry(b, 0) + 4), 20u);
    EXPECT_EQ(U32(TextEntry(b, 0) + 8), 9u);
    EXPECT_STREQ(reinterpret_cast<const char*>(TextEntry(b, 0) + 16), "12:00 POS");
    // A long text is cut to the entry's 44 bytes; the next entry is intact.
    EXPECT_EQ(U32(TextEntry(b, 1) + 8), 44u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(TextEntry(b, 1) + 16), 44), longText.substr(0, 44));
    EXPECT_EQ(U32(TextEntry(b, 2)), 0u);
}

TEST(OrvIntelDec, TextFormWithChecksum)
{
    Sink sink;
    COrvIntelDec d(&sink, 2);
    EXPECT_EQ(Input(d, 7, 1, 0, TextForm({"ABC"}, 1, 1)), QD_ERR_PARAM) << "wrong checksum";
    EXPECT_EQ(Input(d, 7, 3, 0, TextForm({"ABC"}, 1)), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(Input(d, 7, 1, 0, TextForm({"ABC"}, 33)), QD_ERR_PARAM) << "33 entries announced";
    EXPECT_EQ(Input(d, 7, 1, 0, TextForm({"ABC"}, 1, 0, 0)), QD_ERR_PARAM) << "an entry of length 0";
    EXPECT_EQ(Input(d, 7, 1, 0, TextForm({"ABC"}, 1, 0, 200)), QD_ERR_PARAM) << "an entry past the end";
    Bytes cut = TextForm({"ABC"}, 1);
    cut.resize(cut.size() - 1);
    EXPECT_EQ(Input(d, 7, 1, 0, cut), QD_ERR_PARAM) << "total length beyond the record";
    EXPECT_TRUE(sink.sent.empty());

    // More entries than the table holds: the first 32 are kept.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back("T" + std::to_string(i));
    EXPECT_EQ(Input(d, 7, 0, 80, TextForm(many, 32)), QD_OK);
    ASSERT_EQ(sink.sent.size(), 1u);
    const uint8_t* b = sink.sent[0].data.data();
    const uint8_t* h = b + IVS_AREA_TEXT;
    EXPECT_EQ(U32(h), uint32_t(IVS_TEXT_MARK));
    EXPECT_EQ(U32(h + 4), 3u);
    EXPECT_EQ(U32(h + 16), 32u);
    EXPECT_EQ(U32(h + 28), 704u);
    EXPECT_EQ(U32(h + 32), 576u);
    EXPECT_EQ(U32(TextEntry(b, 0)), 100u);
    EXPECT_EQ(U32(TextEntry(b, 0) + 8), 2u);
    EXPECT_EQ(U32(TextEntry(b, 0) + 12), 9u);
    EXPECT_STREQ(reinterpret_cast<const char*>(TextEntry(b, 31) + 16), "T31");
}

TEST(OrvIntelDec, RawBlocksAndParseOnly)
{
    Sink sink;
    COrvIntelDec d(&sink, 2);
    const Bytes raw{9, 8, 7, 6, 5};
    EXPECT_EQ(Input(d, 2, 1, 120, raw), QD_OK);
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].kind, PRIVATE_OUT_RAW);
    EXPECT_EQ(sink.sent[0].data, raw);
    EXPECT_EQ(Flags(d) & IVS_HAS_RAW, 0u);
    EXPECT_EQ(d.InputData(nullptr, 0, nullptr), QD_OK);
    ASSERT_EQ(sink.sent.size(), 2u);
    EXPECT_EQ(sink.sent[1].data, raw) << "the kept copy";
    EXPECT_EQ(sink.sent[1].time, 120u);

    // Parse only: a change of time stamp clears without sending; the block keeps its bits.
    sink.sent.clear();
    Bytes rules = Rules();
    PRIVATE_PARA p{3, 3, -1, 0};
    DECODE_INPUT in{rules.data(), static_cast<uint32_t>(rules.size()), &p};
    EXPECT_EQ(d.ParsePrivateData(&in), QD_OK);
    Bytes targets = Targets();
    PRIVATE_PARA q{3, 1, -1, 40};
    DECODE_INPUT in2{targets.data(), static_cast<uint32_t>(targets.size()), &q};
    EXPECT_EQ(d.ParsePrivateData(&in2), QD_OK);
    EXPECT_TRUE(sink.sent.empty());
    PRIVATE_OUTPUT out{};
    EXPECT_EQ(d.GetPrivateData(&out), QD_OK);
    EXPECT_EQ(out.pBlock, d.Block());
    EXPECT_EQ(out.nSize, uint32_t(IVS_BLOCK_SIZE));
    EXPECT_EQ(U32(out.pBlock), uint32_t(IVS_HAS_TARGETS));
    DECODE_INPUT none{nullptr, 0, &p};
    EXPECT_EQ(d.ParsePrivateData(&none), QD_ERR_PARAM);
    EXPECT_EQ(d.ParsePrivateData(nullptr), QD_ERR_PARAM);
    EXPECT_EQ(d.DecodeFrame(nullptr, nullptr), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(d.SetDecodeType(0), QD_OK);
    EXPECT_EQ(d.ResetBuffer(), QD_OK);
}

TEST(OrvIntelDec, TheDecoderModuleMakesItForPrivateData)
{
    CDecoder dec(nullptr, 0);
    IDecoder* a = dec.GetDecoder(CODEC_PRIVATE_DATA, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(dynamic_cast<COrvIntelDec*>(a), nullptr);
}

// Damaged records of every kind: whatever is refused, the parsers never write
// outside the block (the sanitizers watch) and the text and grid stay bounded.
TEST(OrvIntelDec, MutatedRecordsRunClean)
{
    Sink sink;
    COrvIntelDec d(&sink, 2);
    const struct {
        int kind, sub;
        Bytes rec;
    } seeds[] = {
        {3, 3, Rules()}, {5, 1, Targets()}, {3, 2, ivsw::AlertRecord(1, 7)}, {4, 2, ivsw::ArrowRecord(0, 0, 1, 1)},
        {4, 1, Bytes(40, 0xFF)}, {4, 3, Bytes(100, 0xFF)}, {4, 5, Bytes(300, 0xFF)}, {3, 5, Bytes(60, 0xFF)},
        {3, 0x8000, Bytes(60, 0xFF)}, {8, 0, Grid(64, 20, 160)}, {7, 1, PlainText({"AB", "CD"})},
        {7, 1, TextForm({"AB", "CD"}, 2)}, {2, 1, Bytes(10, 1)},
    };
    std::mt19937 rng(17);
    for (const auto& s : seeds)
        for (int round = 0; round < 150; ++round) {
            Bytes r = s.rec;
            const int flips = 1 + int(rng() % 6);
            for (int k = 0; k < flips; ++k)
                r[rng() % r.size()] ^= uint8_t(1u << (rng() % 8));
            if (rng() % 4 == 0)
                r.resize(1 + rng() % r.size());
            Input(d, s.kind, s.sub, uint32_t(round / 3) * 40, r);
        }
    for (const Sent& s : sink.sent) {
        if (s.kind != PRIVATE_OUT_RAW) {
            EXPECT_EQ(s.data.size(), size_t(IVS_BLOCK_SIZE));
        }
    }
}
