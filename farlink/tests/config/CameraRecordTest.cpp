// The network-camera unit: its records against the vectors of their own
// description (both directions, bad heads and sizes, the batch walks), its
// command tables through the selector and converter chains, the
// remote-control chain, and a bounded mutation fuzz of the wire readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/camera/IpcCfg.h"
#include "module/config/device/VersionedSmallCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using Bytes = std::vector<uint8_t>;

namespace {

// The span only points into the vector's storage, so the vector must outlive it and must not be
// resized or reserved while the span is in use.
WireSpan W(Bytes& b) { return WireSpan{b.data(), b.size()}; }
ApiSpan A(Bytes& b) { return ApiSpan{b.data(), b.size()}; }

// One calling shape for converters whose own signatures differ. The last argument is the
// direction: 1 turns wire bytes into the API record (a get), 0 turns the API record into wire
// bytes (a set). The count matters only to the batch converters.
typedef std::function<int(uint32_t count, WireSpan, ApiSpan, int)> Conv;
typedef int (*Plain)(WireSpan, ApiSpan, int);

// Drops the item count, so a converter wrapped here handles a single record whatever count is
// passed.
Conv P(Plain f)
{
    return [f](uint32_t, WireSpan w, ApiSpan a, int d) { return f(w, a, d); };
}
// Wraps a converter that only writes conditions to the wire. A call in the other direction returns
// -99 without running it, and the null-buffer test uses that value to skip a direction the
// converter does not have.
Conv Cond(int (*f)(WireSpan, ApiSpan))
{
    return [f](uint32_t, WireSpan w, ApiSpan a, int d) { return d == 0 ? f(w, a) : -99; };
}
// The counterpart of Cond for results that only travel from wire to API: direction 0 gives -99 and
// the converter is not run.
Conv Result(int (*f)(WireSpan, ApiSpan))
{
    return [f](uint32_t, WireSpan w, ApiSpan a, int d) { return d == 1 ? f(w, a) : -99; };
}

// Sizes (wire, API) of one item, as the description gives them.
struct Entry {
    Conv conv;
    // Sizes are per item. The tests multiply them by the count to size output buffers, and take
    // one byte off the wire size to build a span that must be refused.
    size_t wire, api;
};

// Keyed by the text that the vectors carry in their "conv" field. A new entry also needs at least
// one case in camera.vec, because the vector test compares the number of converters it saw with
// the size of this map.
const std::map<std::string, Entry>& Table()
{
    // The two batch condition converters take no direction, so their lambdas ignore it. Unlike the
    // entries made by Cond they do not answer -99, and the null-buffer test therefore runs them
    // for both direction values.
    static const std::map<std::string, Entry> t = {
        {"ConvertIPCCfg305", {P(ConvertIPCCfg305), 1048, 1048}},
        {"ConvertIPCCfg306", {P(ConvertIPCCfg306), 236, 296}},
        {"ConvertIPCCfg308", {P(ConvertIPCCfg308), 8, 8}},
        {"ConvertIPCCfg310", {P(ConvertIPCCfg310), 256, 256}},
        {"ConvertIPCCfg3211", {P(ConvertIPCCfg3211), 68, 68}},
        {"ConvertIPCCfg3218", {P(ConvertIPCCfg3218), 36, 36}},
        {"ConvertIPCCfg3221", {P(ConvertIPCCfg3221), 44, 44}},
        {"ConvertIPCCfg3232", {P(ConvertIPCCfg3232), 1048, 1048}},
        {"ConvertIPCCfg3234", {P(ConvertIPCCfg3234), 36, 36}},
        {"ConvertIPCCfg3281", {P(ConvertIPCCfg3281), 136, 136}},
        {"ConvertIPCCfg3291", {P(ConvertIPCCfg3291), 132, 132}},
        {"ConvertIPCCfg3293", {P(ConvertIPCCfg3293), 136, 136}},
        {"ConvertIPCCtrl3205", {P(ConvertIPCCtrl3205), 40, 40}},
        {"ConvertIPCCtrl3207", {P(ConvertIPCCtrl3207), 24, 24}},
        {"ConvertIPCCtrl3208", {P(ConvertIPCCtrl3208), 24, 24}},
        {"ConvertIPCCtrl3213", {P(ConvertIPCCtrl3213), 56, 60}},
        {"ConvertIPCCtrl3214", {P(ConvertIPCCtrl3214), 52, 56}},
        {"ConvertIPCCtrl3215", {P(ConvertIPCCtrl3215), 56, 60}},
        {"ConvertIPCCtrl3220", {P(ConvertIPCCtrl3220), 80, 80}},
        {"ConvertPTZClearCfg", {P(ConvertPTZClearCfg), 140, 140}},
        {"ConvertIPCCtrl3283", {P(ConvertIPCCtrl3283), 136, 136}},
        {"ConvertZoomRatioCfg", {P(ConvertZoomRatioCfg), 136, 136}},
        {"ConvertHeatMapCond", {Cond(ConvertHeatMapCond), 152, 152}},
        {"ConvertPdcResultCond", {Cond(ConvertPdcResultCond), 152, 152}},
        {"ConvertPtzLockCond", {Cond(ConvertPtzLockCond), 72, 72}},
        {"ConvertHeatMapInfo", {Result(ConvertHeatMapInfo), 156, kHeatMapApiSize}},
        {"ConvertPdcResultInfo", {Result(ConvertPdcResultInfo), 284, 284}},
        {"ConvertPtzLockInfo", {Result(ConvertPtzLockInfo), 136, 136}},
        {"ConvertBatchPtzLimitCond",
         {[](uint32_t n, WireSpan w, ApiSpan a, int) { return ConvertBatchPtzLimitCond(n, w, a); }, 72, 72}},
        {"ConvertBatchPrivacyMasksCond",
         {[](uint32_t n, WireSpan w, ApiSpan a, int) { return ConvertBatchPrivacyMasksCond(n, w, a); }, 72, 72}},
        {"ConvertBatchPtzLimitCfg", {ConvertBatchPtzLimitCfg, 128, 128}},
        {"ConvertBatchPrivacyMasksCfg", {ConvertBatchPrivacyMasksCfg, 212, 252}},
    };
    return t;
}

// A case without a "count" field is a single record. The presence of the field matters apart from
// its value, since the vector test also uses it to choose how the output buffer is prefilled.
uint32_t Count(const cfgtest::VectorCase& c) { return c.Has("count") ? uint32_t(std::stoul(c.Text("count"))) : 1; }

// The extra last argument is the record version, which the vectors give as "rv" and the fuzz
// varies from 0 to 2.
typedef int (*SmallConv)(WireSpan, ApiSpan, int, uint8_t);
struct SmallRecord {
    const char* name;
    SmallConv conv;
    size_t wire, api;
    // The get and set command numbers that lead to the same converter. They are used only when a
    // record is driven through the selectors, not when the converter is called directly.
    uint32_t idGet, idSet;
};
const SmallRecord kSmallRecords[] = {
    {"ConvertCfg11001", ConvertCfg11001, 376, 496, 11001, 11002},
    {"ConvertCfg11003", ConvertCfg11003, 80, 80, 11003, 11004},
    {"ConvertCfg11005", ConvertCfg11005, 40, 40, 11005, 11006},
    {"ConvertCfg11007", ConvertCfg11007, 152, 152, 11007, 11008},
    {"ConvertCfg11009", ConvertCfg11009, 56, 136, 11009, 11010},
    {"ConvertCfg11011", ConvertCfg11011, 52, 132, 11011, 11012},
};
// Throws on an unknown name, so a misspelt "conv" text in the vectors fails the test instead of
// being passed over.
const SmallRecord& Small(const std::string& name)
{
    for (const SmallRecord& r : kSmallRecords) {
        if (name == r.name) {
            return r;
        }
    }
    throw std::runtime_error("no small record " + name);
}

} // namespace

TEST(CameraRecords, BothDirectionsMatchTheVectors)
{
    auto cases = LoadVectors("camera.vec");
    // Guards against a vector file that loads nearly empty, which would otherwise let the loop
    // below pass with little checked.
    ASSERT_GT(cases.size(), 200u);
    std::map<std::string, int> seen;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string conv = c.Text("conv");
        auto it = Table().find(conv);
        ASSERT_NE(Table().end(), it) << conv;
        const bool get = c.Text("dir") == "get";
        const uint32_t n = Count(c);
        Bytes in = c.Bytes("in");
        // Clears what an earlier case may have left, so the error number read after the call
        // belongs to this case.
        SetLastErrorNumber(0);
        // The target starts as the caller's or the export's buffer: full of old bytes
        // on a get (the converter clears what it fills), zero for a batch.
        size_t outSize = (get ? it->second.api : it->second.wire) * n;
        // An expected output fixes the buffer size itself, so a case can hand over a buffer larger
        // or smaller than count times the item size.
        if (c.Has("out")) {
            outSize = c.Bytes("out").size();
        }
        Bytes out(outSize, c.Has("count") ? 0 : 0xA5);
        // An empty batch still hands over real buffers.
        const size_t inSize = in.size();
        // An empty vector may return a null data pointer. Reserving one byte gives it storage
        // while its size stays 0, so an empty batch is not mistaken for a null buffer. This has to
        // come before the spans are built, because reserving can move the storage.
        in.reserve(1);
        out.reserve(1);
        int r = get ? it->second.conv(n, WireSpan{in.data(), inSize}, A(out), 1)
                    : it->second.conv(n, WireSpan{out.data(), out.size()}, ApiSpan{in.data(), inSize}, 0);
        const uint32_t error = c.Has("error") ? uint32_t(std::stoul(c.Text("error"))) : 0;
        // Two kinds of failure are told apart. A "refused" case returns -1 and leaves the error
        // number at 0, while a case with an "error" field returns -1 and sets exactly that number.
        if (c.Has("refused")) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(0u, GetLastErrorNumber());
        } else if (error != 0) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(error, GetLastErrorNumber());
        } else {
            EXPECT_EQ(0, r);
        }
        if (c.Has("out")) {
            Bytes want = c.Bytes("out");
            // This API record holds a pointer at offset 24 that aims into the received wire bytes,
            // just past the fixed part, or is null when the case has no data. Its value changes
            // from run to run, so it is checked by itself and then zeroed, which lets the rest be
            // compared byte for byte. The converted record is only usable while the wire buffer
            // lives.
            if (conv == "ConvertHeatMapInfo") {
                uint8_t* p = nullptr;
                std::memcpy(&p, out.data() + 24, sizeof p);
                EXPECT_EQ(c.Text("data") == "1" ? in.data() + kHeatMapWireSize : nullptr, p);
                std::memset(out.data() + 24, 0, 8);
            }
            EXPECT_EQ(want, out);
        }
        if (c.Has("back")) {
            // A set followed by a get gives the address texts back.
            Bytes back(296, 0);
            // The wire bytes just written are fed straight back as a reply. The 296 bytes fit the
            // API side of ConvertIPCCfg306, whose wire form is only 236, so this shows that the
            // longer API record can be rebuilt from the shorter one. The 16 bytes at offset 52
            // must equal those the caller first passed in.
            ASSERT_EQ(0, it->second.conv(1, W(out), A(back), 1));
            EXPECT_EQ(c.Bytes("back"), back);
            EXPECT_EQ(0, std::memcmp(in.data() + 52, back.data() + 52, 16));
        }
        ++seen[conv];
    }
    // Each name seen was already found in the table, so equal counts mean that each table entry
    // had at least one case.
    EXPECT_EQ(Table().size(), seen.size());
}

TEST(CameraRecords, NullBuffersAndShortSpans)
{
    Bytes buf(2048, 0);
    for (auto& kv : Table()) {
        SCOPED_TRACE(kv.first);
        for (int dir : {0, 1}) {
            SetLastErrorNumber(0);
            // Only the wire side is null here; the API side is a real buffer, so the refusal must
            // come from the wire check.
            int r = kv.second.conv(1, WireSpan{nullptr, 0}, A(buf), dir);
            // The wrapper refused the direction before reaching a converter, so there is nothing
            // to check for it.
            if (r == -99) {
                continue;
            }
            EXPECT_EQ(-1, r);
            // The versioned remote-control records answer a get with -1 alone.
            const bool quietGet = dir == 1 && (kv.first == "ConvertPTZClearCfg" || kv.first == "ConvertIPCCtrl3283" ||
                                                kv.first == "ConvertZoomRatioCfg");
            EXPECT_EQ(quietGet ? 0u : 17u, GetLastErrorNumber()) << dir;
            // A wire span one byte short of the record is never read past.
            Bytes shortWire(kv.second.wire - 1, 0);
            Bytes api(kv.second.api, 0);
            // Puts the record's own size into its first word, so that on a set the wire span, one
            // byte short, is what remains to be refused.
            PutHost<uint32_t>(api.data(), uint32_t(kv.second.api));
            EXPECT_EQ(-1, kv.second.conv(1, W(shortWire), A(api), dir));
        }
    }
}

// ---- the tables through the chains ----

namespace {

using cfgtest::GetContext;
using cfgtest::RunFamilies;
using cfgtest::RunSelectors;
using cfgtest::SetContext;

constexpr uint32_t kV40 = 0x040028C1;

} // namespace

TEST(CameraDispatch, RowsFillTheContext)
{
    struct Case {
        uint32_t command;
        bool get;
        // Copied into byCapabilityF before the selectors run. For command 3400 the value 0 selects
        // config id 3228 with 68-byte records, and 2 selects id 3400 with 444-byte records.
        uint8_t supportE;
        uint32_t configId, dev, wire, api;
        // Expected values of bChanAsCond, byVarLenReply, byConvFlag and dwVersionedReply. The
        // first and third are preset to 1 and 9 below, so a 0 there shows that the row wrote the
        // field, and a 9 in rv shows that the row left it alone.
        int32_t channel, var, rv, versioned;
    };
    const Case cases[] = {
        // 3400 in its two device forms.
        {3400, true, 0x00, 3228, 0x11301F, 68, 68, 1, 0, 9, 0},
        {3401, false, 0x00, 3229, 0x113020, 68, 68, 1, 0, 9, 0},
        {3400, true, 0x02, 3400, 0x11340A, 444, 444, 1, 0, 0, 0},
        {3401, false, 0x02, 3401, 0x11340B, 444, 444, 1, 0, 0, 0},
        // The rows that send no channel word, whatever the preset.
        {305, true, 0, 0x3000, 0x20140, 1048, 1048, 0, 0, 9, 0},
        {307, true, 0, 12289, 0x20141, 236, 296, 0, 0, 9, 0},
        {306, false, 0, 12289, 0x20142, 236, 700, 1, 0, 9, 0},
        // The small records: no channel word, any reply length, record version 0
        // (but on the get of 11007, whose row leaves it).
        {11001, true, 0, 11001, 0x125001, 376, 496, 0, 1, 0, 0},
        {11002, false, 0, 11002, 0x125002, 376, 496, 0, 1, 0, 0},
        {11003, true, 0, 11003, 0x125003, 80, 80, 0, 1, 0, 0},
        {11004, false, 0, 11004, 0x125004, 80, 80, 0, 1, 0, 0},
        {11005, true, 0, 11005, 0x125005, 40, 40, 0, 1, 0, 0},
        {11006, false, 0, 11006, 0x125006, 40, 40, 0, 1, 0, 0},
        {11007, true, 0, 11007, 0x125007, 152, 152, 0, 1, 9, 0},
        {11008, false, 0, 11008, 0x125008, 152, 152, 0, 1, 0, 0},
        {11009, true, 0, 11009, 0x125009, 56, 136, 0, 1, 0, 0},
        {11010, false, 0, 11010, 0x125010, 56, 136, 0, 1, 0, 0},
        {11011, true, 0, 11011, 0x125011, 52, 132, 0, 1, 0, 0},
        {11012, false, 0, 11012, 0x125012, 52, 132, 0, 1, 0, 0},
        // Versioned replies on the get of 3261 to 3294 only.
        {3281, true, 0, 3281, 0x113051, 136, 136, 1, 1, 0, 1},
        {3282, false, 0, 3282, 0x113052, 136, 700, 1, 1, 0, 0},
        {3396, true, 0, 3396, 0x113418, 132, 132, 1, 1, 0, 0},
        {20200, true, 0, 20200, 0x120200, 36, 36, 1, 1, 0, 1},
        {3314, true, 0, 20592, 0x11330D, 144, 144, 1, 0, 9, 0},
    };
    Bytes buf(4096);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        // A get offers the whole 4096-byte buffer and a set claims 700 bytes. Rows that expect an
        // API size of 700, such as 306 and 3282, keep the caller's size; the others replace it
        // with the record's own, as 3401 does with 68.
        CONFIG_PARAM c = k.get ? GetContext(k.command, kV40, 2, buf.data(), uint32_t(buf.size()))
                               : SetContext(k.command, kV40, 2, buf.data(), 700);
        c.bChanAsCond = 1;   // a preset the rows that send no channel must clear
        c.byConvFlag = 9;
        c.byCapabilityF = k.supportE;
        // The fields compared below mean something only if a row claimed the command, so any other
        // answer ends the test here.
        ASSERT_EQ(SEL_FILLED, RunSelectors(&c));
        EXPECT_EQ(k.configId, c.dwInterCommand);
        EXPECT_EQ(k.dev, c.dwCommToDVR);
        EXPECT_EQ(k.wire, c.dwTempBufSize);
        EXPECT_EQ(k.api, c.dwSdkBufSize);
        EXPECT_EQ(k.channel, c.bChanAsCond);
        EXPECT_EQ(k.var, c.byVarLenReply);
        EXPECT_EQ(k.rv, c.byConvFlag);
        EXPECT_EQ(uint32_t(k.versioned), c.dwVersionedReply);
    }
}

TEST(CameraDispatch, ConverterChainReachesTheUnit)
{
    // A get of 3211 through both chains: the reply converted into the caller's record.
    Bytes out(68, 0xEE);
    // The caller's buffer starts full of 0xEE, so the zero expected at byte 7 can only come from
    // the conversion, not from leftover contents.
    CONFIG_PARAM c = GetContext(3211, kV40, 1, out.data(), 68);
    ASSERT_EQ(SEL_FILLED, RunSelectors(&c));
    Bytes reply(68, 0);
    // The size word is big-endian on the wire and in host order in the API record, so 68 is stored
    // one way here and read the other way after the conversion.
    PutBe32(reply.data(), 68);
    reply[4] = 7, reply[5] = 8, reply[6] = 9;
    // The selectors fill in sizes and ids but not the reply. The wire buffer and the received
    // length are therefore put in by hand between the two chains, and the families must run after
    // the selectors.
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = 68;
    c.lpSdkBuffer = out.data();
    ASSERT_EQ(1, RunFamilies(&c));
    EXPECT_EQ(68u, GetHost<uint32_t>(out.data()));
    EXPECT_EQ(7, out[4]);
    EXPECT_EQ(9, out[6]);
    EXPECT_EQ(0, out[7]);

    // Foreign ids are declined.
    EXPECT_EQ(-2, ConvertIPCParam(4174, W(reply), A(out), 1, 0));
}

namespace {

// Walks the slots until one gives a verdict: 0 means the context was filled and -1 that the
// command was refused. Anything lower means the slot does not know the command and the walk goes
// on. A refusal thus stops the walk, and -2 comes back only when no slot took the command.
int RunCtrlTables(REMOTE_CTRL_PARAM* c)
{
    for (const RemoteCtrlSlot& s : kRemoteCtrlSlots) {
        if (s.fn != nullptr) {
            int r = s.fn(c);
            if (r >= -1) {
                return r;
            }
        }
    }
    return -2;
}

// Returns 1 at the first slot that answers 0, meaning it converted the record. A slot that refuses
// and one that does not know the command both let the walk go on, so after a result of 0 the error
// number is what shows a refusal.
int RunCtrlConverters(REMOTE_CTRL_PARAM* c)
{
    for (const RemoteCtrlConverterSlot& s : kRemoteCtrlConverterSlots) {
        if (s.fn != nullptr && s.fn(c) == 0) {
            return 1;
        }
    }
    return 0;
}

// The context borrows the caller's bytes, so the vector must stay alive and unresized while the
// context is used. All other fields start at zero, which leaves the wire size and device command
// for the tables to fill.
REMOTE_CTRL_PARAM CtrlContext(uint32_t command, Bytes& in)
{
    REMOTE_CTRL_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCommand = command;
    c.lpSdkBuffer = in.data();
    c.dwSdkBufSize = uint32_t(in.size());
    return c;
}

} // namespace

TEST(CameraDispatch, RemoteControlRows)
{
    // 3213: a point and words sent in a 56-byte body.
    Bytes in(60, 0);
    PutHost<uint32_t>(in.data(), 60);
    PutHost<uint32_t>(in.data() + 4, 0x01020304);
    // Each float travels as a 16-bit integer scaled by 1000, so 0.5 becomes 500 and 0.25 becomes
    // 250. The pair shrinks from 8 bytes to 4, which moves the word at API offset 24 to wire
    // offset 20 and makes the body 56 bytes instead of 60.
    const float pt[2] = {0.5f, 0.25f};
    std::memcpy(in.data() + 12, pt, 8);
    PutHost<uint32_t>(in.data() + 24, 77);
    REMOTE_CTRL_PARAM c = CtrlContext(3213, in);
    ASSERT_EQ(0, RunCtrlTables(&c));
    EXPECT_EQ(0x11300Fu, c.dwCommToDVR);
    ASSERT_EQ(56u, c.dwTempBufSize);
    // The wire buffer takes its size from the context, so it can only be made after the tables
    // have filled it in.
    Bytes wire(c.dwTempBufSize, 0);
    c.lpWireBuffer = wire.data();
    ASSERT_EQ(1, RunCtrlConverters(&c));
    EXPECT_EQ(56u, GetBe32(wire.data()));
    EXPECT_EQ(0x01020304u, GetBe32(wire.data() + 4));
    EXPECT_EQ(500, GetBe16(wire.data() + 12));
    EXPECT_EQ(250, GetBe16(wire.data() + 14));
    EXPECT_EQ(77u, GetBe32(wire.data() + 20));

    // 3223 goes without a body.
    Bytes none(8, 0);
    // The caller passes 8 bytes, yet the row sets both sizes to 0, so nothing of that buffer is to
    // be sent.
    REMOTE_CTRL_PARAM e = CtrlContext(3223, none);
    ASSERT_EQ(0, RunCtrlTables(&e));
    EXPECT_EQ(0x11301Au, e.dwCommToDVR);
    EXPECT_EQ(0u, e.dwSdkBufSize);
    EXPECT_EQ(0u, e.dwTempBufSize);

    // 3311 and 3312 share the 3207 record; 3279 writes a versioned head.
    Bytes in2(140, 0);
    PutHost<uint32_t>(in2.data(), 140);
    in2[14] = 0x5A;
    REMOTE_CTRL_PARAM p = CtrlContext(3279, in2);
    ASSERT_EQ(0, RunCtrlTables(&p));
    // Filling the wire with 0xFF lets the zeros expected at bytes 2, 3 and 15 prove that the
    // converter wrote them. The versioned head has its length in the first 16 bits, here 140,
    // where the 3213 record above uses a full 32-bit length.
    Bytes w2(p.dwTempBufSize, 0xFF);
    p.lpWireBuffer = w2.data();
    ASSERT_EQ(1, RunCtrlConverters(&p));
    EXPECT_EQ(140, GetBe16(w2.data()));
    EXPECT_EQ(0, w2[2]);
    EXPECT_EQ(0, w2[3]);
    EXPECT_EQ(0x5A, w2[14]);
    EXPECT_EQ(0, w2[15]);

    // A caller's record shorter than the row's is refused before it is read.
    Bytes small(20, 0);
    // The 3207 record is 24 bytes long, so 20 bytes are too few.
    REMOTE_CTRL_PARAM s = CtrlContext(3207, small);
    EXPECT_EQ(-1, RunCtrlTables(&s));
    EXPECT_EQ(17u, GetLastErrorNumber());

    // 20004: one word behind the versioned head; a wrong size word sends nothing.
    Bytes in3(32, 0);
    PutHost<uint32_t>(in3.data(), 32);
    PutHost<uint32_t>(in3.data() + 4, 0x0A0B0C0D);
    REMOTE_CTRL_PARAM v = CtrlContext(20004, in3);
    ASSERT_EQ(0, RunCtrlTables(&v));
    EXPECT_EQ(0x200004u, v.dwCommToDVR);
    ASSERT_EQ(32u, v.dwTempBufSize);
    Bytes w3(v.dwTempBufSize, 0xFF);
    v.lpWireBuffer = w3.data();
    ASSERT_EQ(1, RunCtrlConverters(&v));
    Bytes want3(32, 0);
    // The head is a 16-bit big-endian length followed by two zero bytes, so a length of 32 appears
    // as 0, 32, 0, 0. The comparison covers the whole body, so the bytes after the one word must
    // be zero as well.
    want3[1] = 32;
    PutBe32(want3.data() + 4, 0x0A0B0C0D);
    EXPECT_EQ(want3, w3);
    // The context stays as the tables left it and only the size word in the caller's bytes
    // changes, from 32 to 31. The refusal therefore comes from the converter, which reads that
    // word at conversion time.
    PutHost<uint32_t>(in3.data(), 31);
    // The refusal of 3207 above left 17 behind, so it must be cleared for the check below to show
    // anything.
    SetLastErrorNumber(0);
    EXPECT_EQ(0, RunCtrlConverters(&v));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // 3125's record is the base unit's: converted, and refused with a wrong size word.
    Bytes in4(136, 0);
    PutHost<uint32_t>(in4.data(), 136);
    REMOTE_CTRL_PARAM u = CtrlContext(3125, in4);
    ASSERT_EQ(0, RunCtrlTables(&u));
    Bytes w4(u.dwTempBufSize, 0xFF);
    u.lpWireBuffer = w4.data();
    EXPECT_EQ(1, RunCtrlConverters(&u));
    EXPECT_EQ(136, GetBe16(w4.data()));   // the versioned head
    PutHost<uint32_t>(in4.data(), 135);
    EXPECT_EQ(0, RunCtrlConverters(&u));
    EXPECT_EQ(17u, GetLastErrorNumber());
}

TEST(CameraRecords, MutationFuzzOfTheWireReaders)
{
    // The fixed seed gives the same sequence of cases and mutations in each run; how far the
    // sequence gets can still depend on the clock.
    std::mt19937 rng(9512);
    auto cases = LoadVectors("camera.vec");
    ASSERT_FALSE(cases.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t runs = 0;
    for (int round = 0; round < 4000 && std::chrono::steady_clock::now() < deadline; ++round) {
        const auto& c = cases[rng() % cases.size()];
        // Only gets read wire bytes, so set cases are skipped. They still use up a round, which is
        // why the completed runs are counted separately.
        if (c.Text("dir") != "get") {
            continue;
        }
        const Entry& e = Table().at(c.Text("conv"));
        Bytes in = c.Bytes("in");
        // Overwrites between 1 and 8 bytes at random positions. The same position may be drawn
        // twice.
        for (int m = 0, k = int(rng() % 8) + 1; m < k; ++m) {
            in[rng() % in.size()] = uint8_t(rng());
        }
        // About one input in four is cut to a random length between 0 and its full size, as if the
        // reply had arrived incomplete.
        if (rng() % 4 == 0) {
            in.resize(rng() % (in.size() + 1));
        }
        // A fresh allocation of exactly the bytes received, so ASan sees any read past them.
        std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
        std::memcpy(wire.get(), in.data(), in.size());
        // In about a third of the runs the count is raised by 0 to 2, so a batch may claim more
        // items than the wire bytes hold. A case of one item can become three. The API buffer
        // grows with the claimed count, so the wire side is the one that runs short.
        const uint32_t n = Count(c) + (rng() % 3 == 0 ? rng() % 3 : 0);
        Bytes api(e.api * n, 0);
        // The result is ignored on purpose, since a mutated record may be accepted or refused.
        // What counts is that the converter stays within its buffers.
        e.conv(n, WireSpan{wire.get(), in.size()}, A(api), 1);
        ++runs;
    }
    // Fails if the time ran out, or only set cases were drawn, before a single reader was
    // exercised.
    EXPECT_GT(runs, 0u);
    // The small records, at record versions 0 to 2 (versioned replies may run long).
    auto small = LoadVectors("ipcsmall.vec");
    ASSERT_FALSE(small.empty());
    size_t smallRuns = 0;
    // Measured from the first deadline, so both loops together aim to end within 8 seconds of the
    // start.
    const auto smallDeadline = deadline + std::chrono::seconds(3);
    // A few rounds always run; the clock only shortens the rest.
    for (int round = 0; round < 3000 && (round < 60 || std::chrono::steady_clock::now() < smallDeadline); ++round) {
        const auto& c = small[rng() % small.size()];
        if (c.Text("dir") != "get") {
            continue;
        }
        const SmallRecord& r = Small(c.Text("conv"));
        Bytes in = c.Bytes("wire");
        for (int m = 0, k = int(rng() % 6) + 1; m < k; ++m) {
            in[rng() % in.size()] = uint8_t(rng());
        }
        // Unlike the loop above, this may also lengthen the input, by up to 15 zero bytes, so
        // replies longer than the record are tried too.
        if (rng() % 4 == 0) {
            in.resize(rng() % (in.size() + 16));
        }
        std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
        std::memcpy(wire.get(), in.data(), in.size());
        Bytes api(r.api, 0xA5);
        const int res = r.conv(WireSpan{wire.get(), in.size()}, A(api), 1, uint8_t(rng() % 3));
        // Either verdict is fine for mutated input, but no value other than 0 or -1 may come out.
        EXPECT_TRUE(res == 0 || res == -1);
        ++smallRuns;
    }
    EXPECT_GT(smallRuns, 0u);
}

// ---- the small records behind the versioned 16-bit head ----

TEST(CameraSmallRecords, HeadsAndBothDirectionsMatchTheVectors)
{
    auto cases = LoadVectors("ipcsmall.vec");
    std::map<std::string, int> seen;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallRecord& r = Small(c.Text("conv"));
        const uint8_t rv = uint8_t(std::stoul(c.Text("rv")));
        SetLastErrorNumber(0);
        // The output buffer's contents before the call come from the vector and are then compared
        // in full with the expected result. This also checks bytes the converter has to leave
        // alone, for instance after a refusal.
        Bytes before = c.Bytes("before");
        if (c.Text("dir") == "get") {
            // An exact-size copy of what arrived: nothing past it may be read.
            Bytes in = c.Bytes("wire");
            std::unique_ptr<uint8_t[]> wire(new uint8_t[in.size() + 1]);
            std::memcpy(wire.get(), in.data(), in.size());
            EXPECT_EQ(std::stoi(c.Text("result")), r.conv(WireSpan{wire.get(), in.size()}, A(before), 1, rv));
            EXPECT_EQ(c.Bytes("api"), before);
        } else {
            // The copy shows that a set only reads the caller's record.
            Bytes api = c.Bytes("api"), keep = api;
            EXPECT_EQ(std::stoi(c.Text("result")), r.conv(W(before), A(api), 0, rv));
            EXPECT_EQ(c.Bytes("wire"), before);
            EXPECT_EQ(keep, api);
        }
        EXPECT_EQ(std::stoul(c.Text("error")), GetLastErrorNumber());
        ++seen[r.name];
    }
    // Small() accepts only names from the table, so equal counts mean that each small record was
    // covered.
    ASSERT_EQ(sizeof kSmallRecords / sizeof kSmallRecords[0], seen.size());
    for (auto& kv : seen) {
        // A floor on the cases per record, so that a vector file losing some of its cases is
        // noticed.
        EXPECT_GE(kv.second, 19) << kv.first;
    }
}

// Takes the API record expected from each plain get, writes it to the wire and reads it back. Both
// directions must agree even where the two sizes differ, as with 11009, whose 136 API bytes travel
// in 56.
TEST(CameraSmallRecords, SetThenGetGivesTheRecordBack)
{
    for (auto& c : LoadVectors("ipcsmall.vec")) {
        if (c.name.find("_get_plain") == std::string::npos) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const SmallRecord& r = Small(c.Text("conv"));
        // The record read back starts full of 0x5A, so bytes the get fails to fill would show up
        // as a difference.
        Bytes api = c.Bytes("api"), wire(r.wire, 0), back(r.api, 0x5A);
        ASSERT_EQ(0, r.conv(W(wire), A(api), 0, 0));
        // A set with record version 0 writes the wire size as a 16-bit big-endian length and zeros
        // in the two bytes after it.
        EXPECT_EQ(r.wire, GetBe16(wire.data()));
        EXPECT_EQ(0, wire[2]);
        EXPECT_EQ(0, wire[3]);
        ASSERT_EQ(0, r.conv(W(wire), A(back), 1, 0));
        EXPECT_EQ(api, back);
    }
}

TEST(CameraSmallRecords, NullBuffersAndCallersRecordsTooSmall)
{
    for (const SmallRecord& r : kSmallRecords) {
        SCOPED_TRACE(r.name);
        // The wire buffer has 8 bytes to spare, so in the calls that use it a refusal cannot come
        // from a short wire span.
        Bytes wire(r.wire + 8, 0), api(r.api, 0);
        for (int dir : {0, 1}) {
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, r.conv(WireSpan{nullptr, 0}, A(api), dir, 0));
            EXPECT_EQ(17u, GetLastErrorNumber());
            SetLastErrorNumber(0);
            EXPECT_EQ(-1, r.conv(W(wire), ApiSpan{nullptr, 0}, dir, 0));
            EXPECT_EQ(17u, GetLastErrorNumber());
        }
        // A caller's record one byte short is refused before anything is written.
        Bytes shortApi(r.api - 1, 0xEE), keep = shortApi;
        // Gives the reply a correct length head, so the short caller's record is the reason left
        // for the refusal.
        PutBe16(wire.data(), uint16_t(r.wire));
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.conv(W(wire), A(shortApi), 1, 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_EQ(keep, shortApi);
        Bytes shortWire(r.wire - 1, 0xEE), keepWire = shortWire;
        // The caller's record now carries its correct size, so the refusal has to come from the
        // wire buffer being one byte short. That buffer must also stay untouched, which rules out
        // a partly written record.
        PutHost<uint32_t>(api.data(), uint32_t(r.api));
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, r.conv(W(shortWire), A(api), 0, 0));
        EXPECT_EQ(17u, GetLastErrorNumber());
        EXPECT_EQ(keepWire, shortWire);
    }
}

// Runs each small record the way a real command goes: the selectors fill the context for the
// command id, then the families find the converter. This catches a wrong id or size in a row,
// which direct converter calls cannot show.
TEST(CameraSmallRecords, ThroughTheUnitsTableAndFamily)
{
    for (const SmallRecord& r : kSmallRecords) {
        SCOPED_TRACE(r.name);
        // Get: the selector's context, the device's reply converted into the caller's record.
        const auto g = LoadVectors("ipcsmall.vec", std::string(r.name) + "_get_plain0").at(0);
        Bytes out(r.api, 0xEE);
        CONFIG_PARAM c = GetContext(r.idGet, kV40, 2, out.data(), uint32_t(out.size()));
        ASSERT_EQ(SEL_FILLED, RunSelectors(&c));
        Bytes reply = g.Bytes("wire");
        c.lpWireBuffer = reply.data();
        // The received length is that of the vector's reply and not the size the selector put in
        // the context.
        c.dwDVRReturn = uint32_t(reply.size());
        c.lpSdkBuffer = out.data();
        ASSERT_EQ(1, RunFamilies(&c));
        EXPECT_EQ(g.Bytes("api"), out);
        // Set: the caller's record into the export's zeroed wire buffer.
        const auto st = LoadVectors("ipcsmall.vec", std::string(r.name) + "_set_ok1").at(0);
        Bytes in = st.Bytes("api");
        CONFIG_PARAM d = SetContext(r.idSet, kV40, 2, in.data(), uint32_t(in.size()));
        d.byConvFlag = 3;   // the row clears it
        ASSERT_EQ(SEL_FILLED, RunSelectors(&d));
        EXPECT_EQ(0, d.byConvFlag);
        // Sized from what the selector row wrote, so a wrong wire size in the row makes the
        // comparison below fail.
        Bytes wire(d.dwTempBufSize, 0);
        d.lpWireBuffer = wire.data();
        ASSERT_EQ(1, RunFamilies(&d));
        EXPECT_EQ(st.Bytes("wire"), wire);
    }
}
