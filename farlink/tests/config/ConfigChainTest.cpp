// The dispatch end to end in this layer: contexts filled as the configuration
// exports fill them, the selector and family tables walked in their order, the
// older-device roads through a recording stand-in of the exports, and the checks
// over the tables themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "export/include/FlkPictureCfg.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigPending.h"
#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/count/ConfigCountSizes.h"
#include "module/config/picture/PictureCfg.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::GetContext;
using cfgtest::LoadVectors;
using cfgtest::RecordingExports;
using cfgtest::RunFamilies;
using cfgtest::RunSelectors;
using cfgtest::SetContext;
using Bytes = std::vector<uint8_t>;

namespace {

// These are limits as well as sample versions: 0x0300209B, one below kNew, still takes the older
// roads for pictures and compression, and 0x040028C0, one below kV40, does so for the extended
// picture.
constexpr uint32_t kNew = 0x0300209C;
constexpr uint32_t kV40 = 0x040028C1;

// What the get export does after a result of 0: the reply checked against the
// wire size unless the reply is variable, a staging record, the family chain.
int ExchangeGet(CONFIG_PARAM& c, Bytes& reply, Bytes& staging)
{
    // A reply of fixed length must match the selector's wire size exactly, and a longer one is
    // refused as well. This returns 0 with error 6 before any converter sees the bytes.
    if (!c.byVarLenReply && reply.size() != c.dwTempBufSize) {
        SetLastErrorNumber(6);
        return 0;
    }
    // After this the context points into the caller's two vectors, so they must outlive its use
    // and must not be resized in between. The selector has to run first, because it supplies both
    // sizes.
    staging.assign(c.dwSdkBufSize, 0);
    c.lpSdkBuffer = staging.data();
    c.lpWireBuffer = reply.data();
    c.dwDVRReturn = uint32_t(reply.size());
    return RunFamilies(&c);
}

// The set side needs no length check because the wire buffer is made here from the selector's
// size. The record to convert is already in the context from SetContext.
int ExchangeSet(CONFIG_PARAM& c, Bytes& wire)
{
    wire.assign(c.dwTempBufSize, 0);
    c.lpWireBuffer = wire.data();
    return RunFamilies(&c);
}

} // namespace

TEST(ConfigChain, PictureAndCompressionOnCurrentDevices)
{
    // A row covers one pair of commands at one version, with the vector file and the cases for
    // each direction. The same commands return at several versions where different vectors apply,
    // as with 1040/1041 at kNew and at 0x020224D1.
    struct {
        uint32_t get, set, devGet, devSet, version;
        const char* file;
        const char* getCase;
        const char* setCase;
    } rows[] = {
        {1002, 1003, 0x110010, 0x110011, kNew, "picture.vec", "pic_get_2", "pic_set_2"},
        {1040, 1041, 0x110040, 0x110041, kNew, "compression.vec", "comp_get_2", "comp_set_2"},
        {1040, 1041, 0x110040, 0x110041, 0x020224D1, "compression.vec", "comp_get_3", "comp_set_3"},
        {6179, 6180, 0x110012, 0x110013, kV40, "extended.vec", "ext_get_2", "ext_set_2"},
        // 204/205 on the first devices past the older road, and on current ones.
        {204, 205, 0x20218, 0x20219, 0x01061A0E, "compression36.vec", "c36_get_2", "c36_set_2"},
        {204, 205, 0x20218, 0x20219, kNew, "compression36.vec", "c36_get_3", "c36_set_3"},
    };
    for (auto& r : rows) {
        // Command and version are packed into one number for the failure message: 1002 at kNew
        // gives 10020000 + 9996 = 10029996.
        SCOPED_TRACE(r.get * 10000 + r.version % 10000);
        RecordingExports exports;
        auto g = LoadVectors(r.file, r.getCase).at(0);
        Bytes out(sizeof(FLK_PICCFG_EX));
        CONFIG_PARAM c = GetContext(r.get, r.version, 5, out.data(), uint32_t(out.size()));
        // Bit 0x02 matters to the 6179 row: at kV40 with a support value of 0x01 or 0x00 that get
        // falls back to 1002, as ExtendedPictureOldRoad checks. The set below uses bit 0x04
        // instead.
        SetConfigSupport(&c, SUPPORT_C, 0x02);
        ASSERT_EQ(SEL_FILLED, RunSelectors(&c));
        EXPECT_EQ(r.devGet, c.dwCommToDVR);
        EXPECT_EQ(1, c.bChanAsCond);
        Bytes reply = g.Bytes("wire"), staging;
        ASSERT_EQ(1, ExchangeGet(c, reply, staging));
        EXPECT_EQ(g.Bytes("api"), staging);

        auto s = LoadVectors(r.file, r.setCase).at(0);
        Bytes in = s.Bytes("api");
        CONFIG_PARAM d = SetContext(r.set, r.version, 5, in.data(), uint32_t(in.size()));
        SetConfigSupport(&d, SUPPORT_C, 0x04);
        ASSERT_EQ(SEL_FILLED, RunSelectors(&d));
        EXPECT_EQ(r.devSet, d.dwCommToDVR);
        Bytes wire;
        ASSERT_EQ(1, ExchangeSet(d, wire));
        EXPECT_EQ(s.Bytes("wire"), wire);
        // Only some set cases carry this field. It holds the caller's record as the conversion
        // leaves it, so a value corrected in place is checked there too.
        if (s.Has("api_after")) {
            EXPECT_EQ(s.Bytes("api_after"), in);
        }
        EXPECT_TRUE(exports.calls.empty());
    }
}

TEST(ConfigChain, ReplyLengthAndConverterHeadAreBothChecked)
{
    auto g = LoadVectors("picture.vec", "pic_get_0").at(0);
    Bytes out(sizeof(FLK_PICCFG));
    CONFIG_PARAM c = GetContext(1002, kNew, 1, out.data(), uint32_t(out.size()));
    ASSERT_EQ(SEL_FILLED, RunSelectors(&c));
    Bytes reply = g.Bytes("wire"), staging;
    // The lengths lie one byte either side of 1968, plus a nearly empty reply. Growing the vector
    // again from 1967 to 1969 adds zeros, which does no harm because no converter reads these
    // replies.
    for (size_t n : {1967u, 1969u, 1u}) {
        reply.resize(n);
        EXPECT_EQ(0, ExchangeGet(c, reply, staging));   // refused before the converter
        EXPECT_EQ(6u, GetLastErrorNumber());
    }
    reply = g.Bytes("wire");
    // The reply has its full length again, so ExchangeGet lets it through and only the converter
    // can object. Bytes 2 and 3 are the low half of the big-endian size word: 0x07A8 = 7 * 256 +
    // 168 = 1960.
    reply[2] = 0x07;
    reply[3] = 0xA8;   // head says 1960
    EXPECT_EQ(0, ExchangeGet(c, reply, staging));
    EXPECT_EQ(6u, GetLastErrorNumber());
}

TEST(ConfigChain, CompressionRoadsByDeviceVersion)
{
    // The asked list holds the older commands expected in order, and an empty list means the
    // device's own command. The rule is not one comparison: 0x0300209B still needs the road while
    // the lower 0x020224D1 does not, and 0x0200191B asks 106 while the lower 0x01061A0E asks 204.
    struct {
        uint32_t version;
        std::vector<uint32_t> asked;
    } rows[] = {
        {0x0300209B, {204, 132}},
        {0x0200191B, {106, 132}},
        {0x01061A0D, {106, 132}},
        {0x01061A0E, {204, 132}},
        {0x020224D1, {}},
        {kNew, {}},
    };
    auto fromVec = LoadVectors("roads.vec", "comp_from_28_0").at(0);
    auto fromVec36 = LoadVectors("roads.vec", "comp_from_36_0").at(0);
    for (auto& r : rows) {
        SCOPED_TRACE(r.version);
        RecordingExports exports;
        // Both first commands are given answers in every row, so a wrong choice of road shows up
        // in the list of calls and not merely as a failed request.
        exports.answers[106] = fromVec.Bytes("first");
        exports.answers[204] = fromVec36.Bytes("first");
        // The answer to 132 has to come from the same vector as the first record, because the
        // expected new record was built from that pair.
        const bool oldest = !r.asked.empty() && r.asked[0] == 106;
        exports.answers[132] = (oldest ? fromVec : fromVec36).Bytes("event");
        Bytes out(116, 0xA5);
        CONFIG_PARAM c = GetContext(1040, r.version, 2, out.data(), 116);
        int res = RunSelectors(&c);
        std::vector<uint32_t> asked;
        for (auto& call : exports.calls) {
            asked.push_back(call.command);
            // The caller's channel has to reach both of the older requests, not just the first.
            EXPECT_EQ(2, call.channel);
        }
        EXPECT_EQ(r.asked, asked);
        if (r.asked.empty()) {
            EXPECT_EQ(SEL_FILLED, res);
            EXPECT_EQ(0x110040u, c.dwCommToDVR);
            EXPECT_EQ(116u, c.dwTempBufSize);
        } else {
            // SEL_SERVED means the selector did the exchange itself through the older commands and
            // filled the caller's buffer. The family chain is therefore not run here, unlike after
            // SEL_FILLED.
            ASSERT_EQ(SEL_SERVED, res);
            Bytes want = r.asked[0] == 106 ? fromVec.Bytes("new") : fromVec36.Bytes("new");
            EXPECT_EQ(want, out);
            EXPECT_EQ(0u, GetLastErrorNumber());
        }
    }
}

TEST(ConfigChain, UnsupportedEventPartIsTolerated)
{
    auto v = LoadVectors("roads.vec", "comp_from_28_noevent_0").at(0);
    RecordingExports exports;
    exports.answers[106] = v.Bytes("first");
    // Error 23 for the second request tells that the device lacks the event part. The road then
    // completes the record with fixed values instead of failing.
    exports.failures[132] = 23;
    Bytes out(116);
    CONFIG_PARAM c = GetContext(1040, 0x0200191B, 0, out.data(), 116);
    ASSERT_EQ(SEL_SERVED, RunSelectors(&c));
    EXPECT_EQ(v.Bytes("new"), out);
    // This covers bytes 60 to 87 of the new record. Positions 12 to 17 of it, that is bytes 72 to
    // 77, must be 0xFF and the rest 0, which is how a missing event part reads.
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ((i >= 12 && i < 18) ? 0xFF : 0, out[60 + i]) << i;
    }
    // Any other failure of 132 fails the road with that error.
    exports.failures[132] = 10;
    CONFIG_PARAM d = GetContext(1040, 0x0200191B, 0, out.data(), 116);
    EXPECT_EQ(SEL_FAILED, RunSelectors(&d));
    EXPECT_EQ(10u, GetLastErrorNumber());
}

TEST(ConfigChain, CompressionSetRoads)
{
    auto v = LoadVectors("roads.vec", "comp_to_36_0").at(0);
    RecordingExports exports;
    // The set has the same tolerance as the get: 133 is still sent after 205, and its error 23
    // leaves the road served. The refused call is recorded too, so its body can be checked.
    exports.failures[133] = 23;
    Bytes in = v.Bytes("new"), keep = in;
    CONFIG_PARAM c = SetContext(1041, 0x0300209B, 4, in.data(), 116);
    ASSERT_EQ(SEL_SERVED, RunSelectors(&c));
    ASSERT_EQ(2u, exports.calls.size());
    EXPECT_EQ(205u, exports.calls[0].command);
    EXPECT_EQ(v.Bytes("first"), exports.calls[0].body);
    EXPECT_EQ(133u, exports.calls[1].command);
    EXPECT_EQ(v.Bytes("event"), exports.calls[1].body);
    EXPECT_EQ(keep, in);   // the caller's input is not written
    // A caller buffer smaller than the record, or a record of another size: nothing is sent.
    exports.calls.clear();
    CONFIG_PARAM d = SetContext(1041, 0x0300209B, 4, in.data(), 115);
    EXPECT_EQ(SEL_FAILED, RunSelectors(&d));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // Now the caller's size is right again and the size word inside the record is wrong, so this
    // refusal comes from the second of the two checks.
    in[0] = 115;
    CONFIG_PARAM e = SetContext(1041, 0x0300209B, 4, in.data(), 116);
    EXPECT_EQ(SEL_FAILED, RunSelectors(&e));
    EXPECT_TRUE(exports.calls.empty());
}

TEST(ConfigChain, Compression204Road)
{
    auto w = LoadVectors("roads.vec", "widen106_0").at(0);
    RecordingExports exports;
    exports.answers[106] = w.Bytes("old");
    Bytes out(36);
    // On this version 204 is itself a road: 106 is asked and its record widened to the 36 bytes of
    // the new one.
    CONFIG_PARAM c = GetContext(204, 0x0200191B, 1, out.data(), 36);
    ASSERT_EQ(SEL_SERVED, RunSelectors(&c));
    EXPECT_EQ(w.Bytes("new"), out);
    // Above both rules 204 is the device's own command.
    CONFIG_PARAM n = GetContext(204, 0x01061A0E, 1, out.data(), 36);
    ASSERT_EQ(SEL_FILLED, RunSelectors(&n));
    EXPECT_EQ(0x20218u, n.dwCommToDVR);
    // There the families convert it (config id 4123).
    auto v = LoadVectors("compression36.vec", "c36_get_0").at(0);
    Bytes reply = v.Bytes("wire"), staging;
    // The context just filled by the selector is carried on into the exchange. The result lands in
    // staging, so out still holds the record from the older road.
    ASSERT_EQ(1, ExchangeGet(n, reply, staging));
    EXPECT_EQ(v.Bytes("api"), staging);
    // A second word of 14 cannot be said to the older device.
    auto nv = LoadVectors("roads.vec", "narrow204_0").at(0);
    Bytes in = nv.Bytes("new");
    // The four bytes form one little-endian word with the value 14. The rest of the record stays
    // as in the vector, and the same record without this change is accepted below, so the refusal
    // depends on this word alone.
    in[12] = 14;
    in[13] = in[14] = in[15] = 0;
    // The get above left its 106 in the list. Without clearing it, the check that nothing was sent
    // would fail.
    exports.calls.clear();
    CONFIG_PARAM s = SetContext(205, 0x01000000, 1, in.data(), 36);
    EXPECT_EQ(SEL_FAILED, RunSelectors(&s));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_TRUE(exports.calls.empty());
    Bytes good = nv.Bytes("new");
    CONFIG_PARAM t = SetContext(205, 0x01000000, 1, good.data(), 36);
    ASSERT_EQ(SEL_SERVED, RunSelectors(&t));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(107u, exports.calls[0].command);
    EXPECT_EQ(nv.Bytes("old"), exports.calls[0].body);
}

TEST(ConfigChain, PictureRoadsByDeviceVersion)
{
    auto v892 = LoadVectors("roads.vec", "old892_to_new_0").at(0);
    auto v868 = LoadVectors("roads.vec", "old868_to_new_0").at(0);
    // The version limit lies between 0x0104155D and 0x0104155E: from the higher one on the road
    // asks 200 for an 892-byte record, below it 104 for an 868-byte one. These are the API sizes
    // of records 4111 and 4098.
    struct {
        uint32_t version;
        uint32_t asked;
    } rows[] = {{0x0300209B, 200}, {0x0104155E, 200}, {0x0104155D, 104}, {0x01000000, 104}};
    for (auto& r : rows) {
        SCOPED_TRACE(r.version);
        RecordingExports exports;
        exports.answers[200] = v892.Bytes("old");
        exports.answers[104] = v868.Bytes("old");
        Bytes out(sizeof(FLK_PICCFG));
        CONFIG_PARAM c = GetContext(1002, r.version, 3, out.data(), uint32_t(out.size()));
        ASSERT_EQ(SEL_SERVED, RunSelectors(&c));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(r.asked, exports.calls[0].command);
        EXPECT_EQ((r.asked == 200 ? v892 : v868).Bytes("new"), out);
    }
    // Set road: the caller's record narrowed and sent with 201 or 105.
    auto s = LoadVectors("roads.vec", "new_to_old868_0").at(0);
    RecordingExports exports;
    // Narrowing must work on a record of its own. The copy shows that the caller's input is the
    // same after the send.
    Bytes in = s.Bytes("new"), keep = in;
    CONFIG_PARAM c = SetContext(1003, 0x01000000, 3, in.data(), uint32_t(in.size()));
    ASSERT_EQ(SEL_SERVED, RunSelectors(&c));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(105u, exports.calls[0].command);
    EXPECT_EQ(s.Bytes("old"), exports.calls[0].body);
    EXPECT_EQ(keep, in);
    // A failing older call gives its own error.
    exports.failures[200] = 23;
    Bytes out(sizeof(FLK_PICCFG));
    CONFIG_PARAM f = GetContext(1002, 0x0300209B, 3, out.data(), uint32_t(out.size()));
    EXPECT_EQ(SEL_FAILED, RunSelectors(&f));
    EXPECT_EQ(23u, GetLastErrorNumber());
}

TEST(ConfigChain, ExtendedPictureOldRoad)
{
    auto e = LoadVectors("roads.vec", "expand_0").at(0);
    // Two separate conditions lead to the older road: a version one below kV40 even with bits 0x02
    // and 0x04 both set (0x06), or kV40 itself with neither of those bits.
    struct {
        uint32_t version;
        uint8_t supportC;
    } olds[] = {{0x040028C0, 0x06}, {kV40, 0x01}, {kV40, 0x00}};
    for (auto& o : olds) {
        RecordingExports exports;
        exports.answers[1002] = e.Bytes("old");
        Bytes out(sizeof(FLK_PICCFG_EX));
        CONFIG_PARAM c = GetContext(6179, o.version, 7, out.data(), uint32_t(out.size()));
        SetConfigSupport(&c, SUPPORT_C, o.supportC);
        ASSERT_EQ(SEL_SERVED, RunSelectors(&c));
        ASSERT_EQ(1u, exports.calls.size());
        EXPECT_EQ(1002u, exports.calls[0].command);
        EXPECT_EQ(e.Bytes("new"), out);
    }
    auto r = LoadVectors("roads.vec", "reduce_0").at(0);
    RecordingExports exports;
    Bytes in = r.Bytes("new");
    CONFIG_PARAM c = SetContext(6180, 0x040028C0, 7, in.data(), uint32_t(in.size()));
    ASSERT_EQ(SEL_SERVED, RunSelectors(&c));
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(1003u, exports.calls[0].command);
    EXPECT_EQ(r.Bytes("old"), exports.calls[0].body);
    // The extended-only flag: refused with nothing asked.
    exports.calls.clear();
    // This is the record that was accepted just above with a single flag changed, so the refusal
    // can only come from the flag.
    in[offsetof(FLK_PICCFG_EX, struGrid.byExtendedOnly)] = 1;
    CONFIG_PARAM d = SetContext(6180, 0x040028C0, 7, in.data(), uint32_t(in.size()));
    EXPECT_EQ(SEL_FAILED, RunSelectors(&d));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_TRUE(exports.calls.empty());
}

TEST(ConfigChain, RoadsWithoutTheirPartsFailWith23)
{
    Bytes out(4096);
    // No registered exports at all.
    CONFIG_PARAM c = GetContext(1002, 0x0300209B, 0, out.data(), sizeof(FLK_PICCFG));
    // The context was made with the address of the larger buffer. A resize may move the storage,
    // so the pointer is taken again instead of relying on the old one.
    out.resize(sizeof(FLK_PICCFG));
    c.lpOutBuffer = out.data();
    // This part has to run before the RecordingExports below exists, as its point is a road that
    // finds no exports to call.
    EXPECT_EQ(SEL_FAILED, RunSelectors(&c));
    EXPECT_EQ(23u, GetLastErrorNumber());
    // A road whose older command the device does not know: 23, and nothing else asked.
    RecordingExports exports;
    // The road of 1060 begins with 1048. Once that is refused the road must stop, which the count
    // of exactly one recorded call proves.
    exports.failures[1048] = 23;
    Bytes big(10660);
    CONFIG_PARAM d = GetContext(1060, 0x030125DD, 0, big.data(), 10660);
    EXPECT_EQ(SEL_FAILED, RunSelectors(&d));
    EXPECT_EQ(23u, GetLastErrorNumber());
    ASSERT_EQ(1u, exports.calls.size());
    EXPECT_EQ(1048u, exports.calls[0].command);
    CONFIG_PARAM n = GetContext(1008, kNew, 0, big.data(), 508);
    EXPECT_EQ(SEL_FAILED, RunSelectors(&n));   // without supportF bit 0x08
    SetConfigSupport(&n, SUPPORT_F, 0x08);
    // The context is walked a second time, so the command id that the first pass may have left in
    // it is cleared beforehand.
    n.dwInterCommand = 0;
    EXPECT_EQ(SEL_FILLED, RunSelectors(&n));
}

TEST(ConfigChain, CommandsWithoutConverterAndUnknownCommands)
{
    RecordingExports exports;
    Bytes out(40);
    // These commands are known but refused with 23, which differs from 99999 below: a command no
    // selector recognises gives SEL_NOT_MINE, and its context must come back with bChanAsCond
    // still 0.
    for (uint32_t cmd : {0x10000003u, 0x10000004u}) {
        CONFIG_PARAM c = GetContext(cmd, kNew, 0, out.data(), 40);
        EXPECT_EQ(SEL_FAILED, RunSelectors(&c));
        EXPECT_EQ(23u, GetLastErrorNumber());
    }
    CONFIG_PARAM u = GetContext(99999, kNew, 0, out.data(), 40);
    EXPECT_EQ(SEL_NOT_MINE, RunSelectors(&u));
    EXPECT_EQ(0, u.bChanAsCond);
    // Family D sends a caller's record as it is, in the set direction only.
    Bytes rec(1024, 0x5A), wire(1024);
    // No selector runs for this context, so the wire size and buffer are set by hand. At 1024
    // bytes the families copy the record unchanged; the same context turned to the get direction
    // is declined.
    CONFIG_PARAM d = SetContext(0x20001, kNew, 0, rec.data(), 1024);
    d.dwTempBufSize = 1024;
    d.lpWireBuffer = wire.data();
    EXPECT_EQ(1, RunFamilies(&d));
    EXPECT_EQ(rec, wire);
    d.dwDirection = 1;
    EXPECT_EQ(0, RunFamilies(&d));
    // One byte above the limit of 1024 has to be declined before anything is copied, since the
    // wire buffer holds only 1024 bytes.
    CONFIG_PARAM big = SetContext(0x20001, kNew, 0, rec.data(), 1025);
    big.dwTempBufSize = 1025;
    big.lpWireBuffer = wire.data();
    EXPECT_EQ(0, RunFamilies(&big));
    EXPECT_TRUE(exports.calls.empty());
}

TEST(ConfigChain, EveryCommandIsClaimedByExactlyOneSelector)
{
    RecordingExports exports;
    // Takes each command of the shared row tables and offers it to every filled slot in turn, not
    // just up to the first taker, so that a command claimed twice is found. Otherwise the order of
    // the slots would silently decide who serves it.
    for (size_t s = 0; s < kSelectorRowsCount; ++s) {
        for (size_t i = 0; i < kSelectorRows[s].count; ++i) {
            const CmdRow& row = kSelectorRows[s].rows[i];
            for (uint32_t cmd : {row.apiGet, row.apiSet}) {
                // A zero marks a row without a command for that direction.
                if (cmd == 0) {
                    continue;
                }
                SCOPED_TRACE(cmd);
                std::vector<std::string> claimed;
                for (const SelectorSlot& slot : kSelectorSlots) {
                    if (slot.fn == nullptr) {
                        continue;
                    }
                    // Each slot gets a fresh buffer and context, so nothing one selector writes
                    // can influence the answer of the next.
                    Bytes out(sizeof(FLK_PICCFG_EX));
                    // The set size of 1024 is not arbitrary: 0x20001 is claimed with 1024 bytes
                    // but not with 1025, as RowRulesOfTheTable shows, so a larger size would leave
                    // that command without an owner.
                    CONFIG_PARAM c = cmd == row.apiGet ? GetContext(cmd, kV40, 0, out.data(), uint32_t(out.size()))
                                                       : SetContext(cmd, kV40, 0, out.data(), 1024);
                    // Any answer other than SEL_NOT_MINE counts as a claim, including a failure or
                    // a served road. The records are blank here, so success is not expected of
                    // every command.
                    if (slot.fn(&c) != SEL_NOT_MINE) {
                        claimed.push_back(slot.name);
                    } else {
                        // A selector that declines must leave this flag alone, because in the real
                        // walk the same context goes on to the next slot.
                        EXPECT_EQ(0, c.bChanAsCond) << slot.name;
                    }
                }
                ASSERT_EQ(1u, claimed.size());
                EXPECT_EQ(std::string(kSelectorRows[s].selector), claimed[0]);
            }
        }
    }
    // The slots keep their order and hold each name once.
    std::set<std::string> names;
    for (const SelectorSlot& slot : kSelectorSlots) {
        EXPECT_TRUE(names.insert(slot.name).second) << slot.name;
    }
    // The first and last names of both tables are pinned, so a slot added at either end fails here
    // and the change of order has to be a deliberate one.
    EXPECT_STREQ("GetCfgCmdInfo147", kSelectorSlots[0].name);
    EXPECT_STREQ("GetCfgCmdInfoDefault", kSelectorSlots[kSelectorSlotCount - 1].name);
    EXPECT_STREQ("ConvertCfgFamilyEntry", kFamilySlots[0].name);
    EXPECT_STREQ("ConvertVCSParam", kFamilySlots[kFamilySlotCount - 1].name);
}

TEST(ConfigChain, ConfigIdsReachOneBuiltFamilyKeyAtMost)
{
    // Counts, for each row, how many filled family keys match it. Two matches would make the
    // converter depend on the order of the families; none is allowed, since a row may have no
    // family converter.
    for (size_t s = 0; s < kSelectorRowsCount; ++s) {
        for (size_t i = 0; i < kSelectorRows[s].count; ++i) {
            const CmdRow& row = kSelectorRows[s].rows[i];
            int built = 0;
            for (size_t m = 0; m < kFamilyKeyMapCount; ++m) {
                const FamilyKeyMap& map = kFamilyKeyMaps[m];
                for (size_t k = 0; k < map.count; ++k) {
                    // Some families are keyed by the config id and others by the API command, so
                    // the value to compare changes with the map.
                    uint32_t key = map.byConfigId ? row.configIdGet : row.apiGet;
                    if (map.keys[k].key == key && map.keys[k].member != nullptr) {
                        ++built;
                    }
                }
            }
            EXPECT_LE(built, 1) << row.configIdGet;
        }
    }
    // For these ids the weaker limit above is not enough: each must have exactly one filled key
    // across all maps.
    for (uint32_t id : {4123u, 4175u, 4199u, 4262u}) {
        int n = 0;
        for (size_t m = 0; m < kFamilyKeyMapCount; ++m) {
            for (size_t k = 0; k < kFamilyKeyMaps[m].count; ++k) {
                n += kFamilyKeyMaps[m].keys[k].key == id && kFamilyKeyMaps[m].keys[k].member != nullptr;
            }
        }
        EXPECT_EQ(1, n) << id;
    }
}

TEST(ConfigChain, NoRoadReentersItself)
{
    // Follow every road through the older commands it calls; none may lead back.
    for (size_t i = 0; i < kRoadRowCount; ++i) {
        const RoadRow& start = kRoadRows[i];
        SCOPED_TRACE(start.configId);
        // Only the commands of the starting row go in here, and the set never grows. A loop that
        // leaves out the start is not reported for this row, but it is found when one of its own
        // rows is the start.
        std::set<uint32_t> seen{start.apiGet, start.apiSet};
        std::vector<uint32_t> todo{start.olderGet, start.olderSet, start.altGet, start.altSet};
        int steps = 0;
        // The limit ends the walk when it runs into a loop that does not contain the start, which
        // would otherwise keep the list from ever emptying.
        while (!todo.empty() && steps++ < 1000) {
            uint32_t cmd = todo.back();
            todo.pop_back();
            if (cmd == 0) {
                continue;
            }
            ASSERT_EQ(0u, seen.count(cmd)) << "road of " << start.configId << " comes back to " << cmd;
            for (size_t j = 0; j < kRoadRowCount; ++j) {
                const RoadRow& r = kRoadRows[j];
                // Roads can follow one another: 6179 asks 1002 on an older device, and 1002 may in
                // turn ask 200 or 104. A match in either direction adds the commands of both
                // directions, so the walk covers at least every path a real call can take.
                if (r.apiGet == cmd || r.apiSet == cmd) {
                    todo.insert(todo.end(), {r.olderGet, r.olderSet, r.altGet, r.altSet});
                }
            }
        }
    }
}

TEST(ConfigChain, ListingOfWhatIsStillToCome)
{
    // These four counters must all be zero at the end of the test. The remote-control members
    // below are listed as well but have no counter, so an empty one there is printed without
    // failing.
    size_t keys = 0, roads = 0, selectors = 0, families = 0;
    std::cout << "family keys without their converter:";
    for (size_t m = 0; m < kFamilyKeyMapCount; ++m) {
        for (size_t k = 0; k < kFamilyKeyMaps[m].count; ++k) {
            if (kFamilyKeyMaps[m].keys[k].member == nullptr) {
                ++keys;
            }
        }
    }
    std::cout << ' ' << keys << "\nroads without their adapter:";
    for (size_t i = 0; i < kRoadRowCount; ++i) {
        if (!kRoadRows[i].built) {
            std::cout << ' ' << kRoadRows[i].configId << '(' << kRoadRows[i].adapterName << ')';
            ++roads;
        }
    }
    std::cout << "\nselector slots not filled:";
    for (const SelectorSlot& s : kSelectorSlots) {
        if (s.fn == nullptr) {
            std::cout << ' ' << s.name;
            ++selectors;
        }
    }
    std::cout << "\nfamily slots not filled:";
    for (const FamilySlot& f : kFamilySlots) {
        if (f.fn == nullptr) {
            std::cout << ' ' << f.name;
            ++families;
        }
    }
    std::cout << "\nremote-control members not filled:";
    // One index runs over both remote-control tables, so they must keep the same length.
    for (size_t i = 0; i < kRemoteCtrlSlotCount; ++i) {
        if (kRemoteCtrlSlots[i].fn == nullptr) {
            std::cout << ' ' << kRemoteCtrlSlots[i].name;
        }
        if (kRemoteCtrlConverterSlots[i].fn == nullptr) {
            std::cout << ' ' << kRemoteCtrlConverterSlots[i].name;
        }
    }
    // The rows the units still answer with 23 before anything is sent.
    std::cout << "\nrows waiting for their converter:";
    std::set<std::pair<uint32_t, std::string>> pending;
    for (const PendingRow& r : ListPendingRows()) {
        std::cout << ' ' << r.command << '(' << r.what << ')';
        // A pair reported twice fails here, because the set alone would swallow the duplicate
        // before the comparison below.
        EXPECT_TRUE(pending.insert({r.command, r.what}).second) << r.command;
    }
    std::cout << '\n';
    // Exactly the rows whose record, sizing or condition is still open; a row
    // newly answered so is a failure here until it is built or named.
    const std::set<std::pair<uint32_t, std::string>> kKnownBlocked = {
        {9105, "its stream-source record"},
        {1745, "its sizing by the bit"},
        {5205, "the calibration record"},
        {5206, "the calibration record"},
        {6210, "ConvertStreamInfoHostToNet"},
        {6211, "ConvertStreamInfoHostToNet"},
        {183, "the record's converter"},
        {182, "the record's converter"},
        {5078, "the record's converter"},
        {5079, "the record's converter"},
    };
    // The comparison works both ways: a new pending row fails, and so does a listed row that is no
    // longer pending, which keeps the list from going stale.
    EXPECT_EQ(kKnownBlocked, pending);
    EXPECT_STREQ("GetBaseRemoteCtrlCmdInfo", kRemoteCtrlSlots[0].name);
    EXPECT_STREQ("ConvertMatrixRemoteCtrlParamEx", kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount - 1].name);
    // Every family key, road, selector and family slot has its member now.
    EXPECT_EQ(0u, keys + roads + selectors + families);
    // A filled slot walks rows of the shared table or the count rows, unless its
    // unit keeps a table of its own.
    static const char* const kOwnTables[] = {"GetAlarmHostCmdInfo", "GetXVRCmdInfo6214", "GetXVRCmdInfo6218",
                                               "GetVcaParamCmdInfo", "GetMatrixParamCmdInfo",
                                               "GetMatrixBatchCmdInfo", "GetCfg1102CmdInfo", "GetVCSParamCmdInfo"};
    size_t own = 0;
    for (const SelectorSlot& s : kSelectorSlots) {
        for (const char* name : kOwnTables) {
            if (std::string(name) == s.name) {
                EXPECT_NE(nullptr, s.fn) << name;
                ++own;
            }
        }
    }
    // Every name in the list must have matched a slot. A renamed slot would lower the count and so
    // be noticed.
    EXPECT_EQ(sizeof kOwnTables / sizeof kOwnTables[0], own);
    // Each slot belongs to one group: empty, backed by the shared rows, backed by the count rows,
    // or keeping its own table. A new slot breaks this sum until it is entered in one of them.
    EXPECT_EQ(kSelectorSlotCount, selectors + kSelectorRowsCount + kCountSelectorCount + own);
    for (size_t i = 0; i < kCountSelectorCount; ++i) {
        bool filled = false;
        for (const SelectorSlot& s : kSelectorSlots) {
            // Being named in the count list is not enough; the slot of that name must have a
            // function as well.
            filled = filled || (s.fn != nullptr && std::string(s.name) == kCountSelectorNames[i]);
        }
        EXPECT_TRUE(filled) << kCountSelectorNames[i];
    }
}

TEST(ConfigChain, RowRulesOfTheTable)
{
    RecordingExports exports;
    Bytes buf(2048);
    // The rows pin how sizes are treated. 6001 takes 40 bytes exactly and refuses 44, the set 8018
    // replaces a caller's 600 by 532, and 1049 keeps the caller's 9000. For 1062 the selector
    // fills the context although 2048 bytes are far fewer than 50792. The last three numbers are
    // checked only when the result is SEL_FILLED, and are 0 in the other rows.
    struct {
        const char* what;
        uint32_t command;
        bool set;
        uint32_t version;
        uint32_t callerSize;
        uint16_t devType;
        ConfigSupport support;
        uint8_t supportValue;
        int result;
        uint32_t devCommand, wire, apiSize;
    } rows[] = {
        {"104 on the oldest devices", 104, false, 0x010214CE, 868, 0, SUPPORT_A, 0, SEL_FILLED, 0x20200, 196, 868},
        {"104 above", 104, false, 0x010214CF, 868, 0, SUPPORT_A, 0, SEL_FILLED, 0x20200, 532, 868},
        {"exact size", 6001, false, kNew, 40, 0, SUPPORT_A, 0, SEL_FILLED, 0x116001, 36, 40},
        {"exact size refused", 6001, false, kNew, 44, 0, SUPPORT_A, 0, SEL_FAILED, 0, 0, 0},
        {"set sets the API size", 8018, true, kNew, 600, 0, SUPPORT_A, 0, SEL_FILLED, 0x116292, 404, 532},
        {"set keeps the caller's size", 1049, true, kNew, 9000, 0, SUPPORT_A, 0, SEL_FILLED, 0x110151, 4744, 9000},
        {"0x20001 of 1024 bytes", 0x20001, true, kNew, 1024, 0, SUPPORT_A, 0, SEL_FILLED, 0x120001, 1024, 1024},
        {"0x20001 of 1025 bytes", 0x20001, true, kNew, 1025, 0, SUPPORT_A, 0, SEL_NOT_MINE, 0, 0, 0},
        {"1062 on type 2301", 1062, false, kNew, 2048, 2301, SUPPORT_A, 0, SEL_FILLED, 0x110154, 27696, 50792},
        {"1062 with supportB 0x80", 1062, false, kNew, 2048, 7, SUPPORT_B, 0x80, SEL_FILLED, 0x110154, 27696, 50792},
        {"1062 elsewhere takes its road", 1062, false, kNew, 2048, 7, SUPPORT_A, 0, SEL_FAILED, 0, 0, 0},
        {"6122 with supportB 0x10", 6122, false, kNew, 2048, 0, SUPPORT_B, 0x10, SEL_FILLED, 0x116119, 4760, 4760},
        {"6122 without", 6122, false, kNew, 2048, 0, SUPPORT_A, 0, SEL_FILLED, 0x111050, 4760, 4760},
        {"3383 with supportF 0x10", 3383, false, kNew, 2000, 0, SUPPORT_F, 0x10, SEL_FILLED, 0x113311, 2004, 2000},
        {"1161 without supportA 0x08", 1161, false, kNew, 2048, 0, SUPPORT_A, 0, SEL_FAILED, 0, 0, 0},
        {"1161 with it", 1161, false, kNew, 2048, 0, SUPPORT_A, 0x08, SEL_FILLED, 0x111082, 852, 3848},
        {"6181 always by its road", 6181, false, kNew, 2048, 0, SUPPORT_A, 0, SEL_FAILED, 0, 0, 0},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        CONFIG_PARAM c = r.set ? SetContext(r.command, r.version, 1, buf.data(), r.callerSize)
                               : GetContext(r.command, r.version, 1, buf.data(), r.callerSize);
        c.wDevType = r.devType;
        // Rows that do not depend on a support bit pass SUPPORT_A with 0.
        SetConfigSupport(&c, r.support, r.supportValue);
        EXPECT_EQ(r.result, RunSelectors(&c));
        if (r.result == SEL_FILLED) {
            EXPECT_EQ(r.devCommand, c.dwCommToDVR);
            EXPECT_EQ(r.wire, c.dwTempBufSize);
            EXPECT_EQ(r.apiSize, c.dwSdkBufSize);
        } else if (r.result == SEL_FAILED) {
            EXPECT_NE(0u, GetLastErrorNumber());
        }
    }
    // Even the rows that end on a road fail before an older command is asked, so no row leaves a
    // recorded call.
    EXPECT_TRUE(exports.calls.empty());
}

TEST(ConfigChain, LocalRecordVersionGrowsTheWireRecord)
{
    GlobalCtrl* g = GetGlobalCtrl();
    uint8_t level = 102;
    // The level reaches the selector through the global settings and not through the context, so
    // it has to be set before RunSelectors.
    ASSERT_EQ(0, g->SetSDKLocalCfg(LOCAL_CFG_TYPE_ENTRY_COUNT, &level));
    Bytes in(40);
    CONFIG_PARAM c = SetContext(148, kNew, 0, in.data(), 40);
    ASSERT_EQ(SEL_FILLED, RunSelectors(&c));
    EXPECT_EQ(102, c.byConvFlag);
    // With level 102 the set asks for 40 + 12 = 52 wire bytes although the caller still hands in
    // 40. The get below ignores the level, keeps 40 bytes and marks its reply as versioned.
    EXPECT_EQ(40u + 4 * 3, c.dwTempBufSize);
    // The get of the pair keeps its own version.
    CONFIG_PARAM d = GetContext(147, kNew, 0, in.data(), 40);
    ASSERT_EQ(SEL_FILLED, RunSelectors(&d));
    EXPECT_EQ(0, d.byConvFlag);
    EXPECT_EQ(1u, d.dwVersionedReply);
    EXPECT_EQ(40u, d.dwTempBufSize);
}

TEST(ConfigChain, FamilyArgumentListsAsData)
{
    // Searches every map with the given family name and returns the argument form as an int, or -1
    // when the key is absent. A missing key thus appears as a mismatch instead of passing
    // unnoticed.
    auto argsOf = [](const char* family, uint32_t key) {
        for (size_t m = 0; m < kFamilyKeyMapCount; ++m) {
            if (std::strcmp(kFamilyKeyMaps[m].family, family) != 0) {
                continue;
            }
            for (size_t k = 0; k < kFamilyKeyMaps[m].count; ++k) {
                if (kFamilyKeyMaps[m].keys[k].key == key) {
                    return int(kFamilyKeyMaps[m].keys[k].args);
                }
            }
        }
        return -1;
    };
    // The form decides which arguments a converter is called with, so a wrong entry could build
    // and still hand over the wrong values. These rows fix one key for many of the forms.
    struct {
        const char* family;
        uint32_t key;
        FamilyArgs args;
    } rows[] = {
        {"ConvertCfgFamilyA", 4175, ARGS_VERSION},          {"ConvertCfgFamilyA", 4199, ARGS_PLAIN},
        {"ConvertCfgFamilyA", 4262, ARGS_RECORD_VERSION},   {"ConvertCfgFamilyA", 4219, ARGS_SUPPORT_AB},
        {"ConvertCfgFamilyA", 4267, ARGS_RECORD_VERSION_CHANNEL}, {"ConvertCfgFamilyA", 16401, ARGS_A_16401},
        {"ConvertCfgFamilyB", 147, ARGS_USER_CHANNEL_RV},   {"ConvertCfgFamilyB", 0xFFFFFF4, ARGS_RECORD_VERSION},
        {"ConvertCfgFamilyB", 6035, ARGS_COUNT_FIRST_RV_LAST}, {"ConvertCfgFamilyC", 1018, ARGS_COUNT_NO_DIRECTION},
        {"ConvertCfgFamilyC", 9115, ARGS_ALL_ITEMS_FIRST},  {"ConvertCfgFamilyC", 9111, ARGS_ALL_ITEMS_LAST},
        {"ConvertCfgFamilyC", 3403, ARGS_COUNT_RV_STATUS_OFFSET}, {"ConvertCfgFamilyC", 0x10000002, ARGS_COUNT_RV},
        {"ConvertCfgFamilyC", 6190, ARGS_RECORD_VERSION},   {"ConvertCfgFamilyC", 9117, ARGS_9117},
        {"ConvertCfgFamilyUser", 4216, ARGS_USER_FIRST_NEWER_ONLY},
    };
    for (auto& r : rows) {
        EXPECT_EQ(int(r.args), argsOf(r.family, r.key)) << r.family << ' ' << r.key;
    }
    // 1060 on v3.1 built 2009-07-29: the user family declines 4216.
    CONFIG_PARAM c = GetContext(1060, 0x030125DD, 0, nullptr, 0);
    // The family is called directly without a selector, so its key is set by hand. The buffers are
    // null: the version has to be judged before any record is touched.
    c.dwInterCommand = 4216;
    EXPECT_NE(0, ConvertCfgFamilyUser(&c));
}

namespace {

// Stand-ins for adapters that come with their records: they move the older
// record's bytes to the front of the newer one and back.
template <uint32_t N> int MoveFront(uint8_t* older, uint8_t* newer, int direction)
{
    // A nonzero direction copies the older record into the newer one, and 0 copies it back. Only
    // the first N bytes move and nothing is checked, so a field keeps its offset in both records
    // and the tests can look at single bytes.
    direction ? std::memcpy(newer, older, N) : std::memcpy(older, newer, N);
    return 0;
}

} // namespace

TEST(ConfigChain, GetOnlyListRoadsRefuseSetsAndOlderDevices)
{
    // Both commands serve a get from 0x0300209C on and refuse a set even there, but with different
    // errors: 6183 gives 23 in both refusals, while 6185 gives 6 for the older device and 17 for
    // the set.
    const struct {
        uint32_t command;
        bool get;
        uint32_t version;
        int result;
        uint32_t error;
    } rows[] = {
        {6183, true, 0x0300209B, SEL_FAILED, 23}, {6183, false, 0x0300209C, SEL_FAILED, 23},
        {6185, true, 0x0300209B, SEL_FAILED, 6},  {6185, false, 0x0300209C, SEL_FAILED, 17},
        {6183, true, 0x0300209C, SEL_SERVED, 0},  {6185, true, 0x0300209C, SEL_SERVED, 0},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.command << (r.get ? " get on " : " set on ") << std::hex << r.version);
        RecordingExports exports;
        // The older answer has the length its command needs: 2564 bytes for 1050, used by 6183,
        // and 1284 for 1052, used by 6185.
        exports.answers[r.command == 6183 ? 1050 : 1052] = Bytes(r.command == 6183 ? 2564 : 1284, 0);
        Bytes rec(164104, 0);
        CONFIG_PARAM c = r.get ? GetContext(r.command, r.version, 0, rec.data(), uint32_t(rec.size()))
                               : SetContext(r.command, r.version, 0, rec.data(), uint32_t(rec.size()));
        SetLastErrorNumber(0);
        EXPECT_EQ(r.result, RunSelectors(&c));
        EXPECT_EQ(r.error, GetLastErrorNumber());
        // The exact count matters on both sides: one older call when served, and none when
        // refused, so a refusal happens before the device is asked.
        EXPECT_EQ(r.result == SEL_SERVED ? 1u : 0u, exports.calls.size());
    }
}

TEST(ConfigChain, ScheduleCodeRule)
{
    // One row serves the get 1008 and the set 1009. The tests pass it to the road themselves so
    // that they can supply their own adapter.
    const RoadRow* road = FindRoadRow(4202, 1009);
    ASSERT_NE(nullptr, road);
    // Get: a 3 in a code place reads as 13.
    {
        RecordingExports exports;
        Bytes older(508, 0);
        // The first two bytes are the size word of the older record, low byte first: 0x01FC = 508.
        older[0] = 0xFC, older[1] = 0x01;
        // The second place is 40 + 384 + 56 = 480. Offsets 10 and 480 hold codes and must change,
        // while the 3 right behind the first one at 11 must not.
        older[10] = 3, older[40 + 64 * 6 + 8 * 7] = 3, older[11] = 3;
        exports.answers[1004] = older;
        Bytes out(2620);
        CONFIG_PARAM c = GetContext(1008, kNew, 2, out.data(), 2620);
        ASSERT_EQ(SEL_SERVED, RunScheduleCodeRoad(&c, *road, MoveFront<508>));
        EXPECT_EQ(13, out[10]);
        EXPECT_EQ(13, out[40 + 64 * 6 + 8 * 7]);
        EXPECT_EQ(3, out[11]);   // not a code place
    }
    // Without supportA bit 0x80 the code goes out once, as 3. With it the first send carries 13.
    // After success a second send carries 13 again, after error 29 or 11 it carries 3, and after
    // error 10 there is no second send.
    struct {
        uint8_t supportA;
        uint32_t firstError;
        std::vector<uint8_t> sentCodes;   // code at offset 10 of each send
        int result;
    } rows[] = {
        {0x00, 0, {3}, SEL_SERVED},
        {0x80, 0, {13, 13}, SEL_SERVED},
        {0x80, 29, {13, 3}, SEL_SERVED},
        {0x80, 11, {13, 3}, SEL_SERVED},
        {0x80, 10, {13}, SEL_FAILED},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(int(r.supportA) * 100 + int(r.firstError));
        RecordingExports exports;
        Bytes in(2620, 0);
        in[10] = 13;
        CONFIG_PARAM c = SetContext(1009, kNew, 2, in.data(), 2620);
        SetConfigSupport(&c, SUPPORT_A, r.supportA);
        if (r.firstError != 0) {
            // Only the first call of 1005 fails, which leaves the second send free to succeed. An
            // entry in failures would refuse both.
            exports.failOnce[1005] = r.firstError;
        }
        int res;
        res = RunScheduleCodeRoad(&c, *road, MoveFront<508>);
        EXPECT_EQ(r.result, res);
        // This must stop the test on a mismatch, because the loop indexes the recorded calls by
        // the expected count.
        ASSERT_EQ(r.sentCodes.size(), exports.calls.size());
        for (size_t i = 0; i < r.sentCodes.size(); ++i) {
            EXPECT_EQ(1005u, exports.calls[i].command);
            EXPECT_EQ(r.sentCodes[i], exports.calls[i].body[10]);
        }
        EXPECT_EQ(13, in[10]);   // the caller's record is not touched
    }
    // The row's own road runs its adapter: a record without its size word is refused
    // before anything is sent.
    RecordingExports exports;
    // The zeroed record has a size word of 0. MoveFront would let it through, so this refusal with
    // 17 shows that the normal way through the selectors uses the row's real adapter.
    Bytes in(2620);
    CONFIG_PARAM c = SetContext(1009, kNew, 2, in.data(), 2620);
    EXPECT_EQ(SEL_FAILED, RunSelectors(&c));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_TRUE(exports.calls.empty());
}

TEST(ConfigChain, FallbackRoadOf1038)
{
    const RoadRow* road = FindRoadRow(4198, 1038);
    ASSERT_NE(nullptr, road);
    RecordingExports exports;
    // Error 23 from 230 is the one case that leads to the fallback, where 102 is asked for its
    // shorter record.
    exports.failures[230] = 23;
    Bytes old(376, 0x5C);
    exports.answers[102] = old;
    Bytes out(5508);
    CONFIG_PARAM c = GetContext(1038, 0x030125DD, 1, out.data(), 5508);
    // The two adapters belong to the two older records: 1156 bytes for the 230 and 231 pair, 376
    // bytes for 102 and 103.
    ASSERT_EQ(SEL_SERVED, RunFallbackRoad4198(&c, *road, MoveFront<1156>, MoveFront<376>));
    ASSERT_EQ(2u, exports.calls.size());
    EXPECT_EQ(230u, exports.calls[0].command);
    EXPECT_EQ(102u, exports.calls[1].command);
    // Byte 375 is the last one copied from the 376-byte record. Byte 376 keeps the zero it had in
    // the caller's buffer.
    EXPECT_EQ(0x5C, out[375]);
    EXPECT_EQ(0, out[376]);
    // Another error of 230 is not a reason to fall back.
    exports.calls.clear();
    exports.failures[230] = 10;
    CONFIG_PARAM d = GetContext(1038, 0x030125DD, 1, out.data(), 5508);
    EXPECT_EQ(SEL_FAILED, RunFallbackRoad4198(&d, *road, MoveFront<1156>, MoveFront<376>));
    EXPECT_EQ(10u, GetLastErrorNumber());
    EXPECT_EQ(1u, exports.calls.size());
    // Set: 231 unsupported, the 102 record fetched, merged and sent with 103.
    exports.calls.clear();
    exports.failures.erase(230);
    // The answer for 102 is still registered from the get above, and the set needs it: after 231
    // is refused, the current record is fetched before the changed one is sent.
    exports.failures[231] = 23;
    Bytes in(5508, 0x33);
    CONFIG_PARAM s = SetContext(1039, 0x030125DD, 1, in.data(), 5508);
    ASSERT_EQ(SEL_SERVED, RunFallbackRoad4198(&s, *road, MoveFront<1156>, MoveFront<376>));
    ASSERT_EQ(3u, exports.calls.size());
    EXPECT_EQ(231u, exports.calls[0].command);
    EXPECT_EQ(102u, exports.calls[1].command);
    EXPECT_EQ(103u, exports.calls[2].command);
    // MoveFront overwrites all 376 bytes, so nothing of the fetched 0x5C is left. That the record
    // was fetched at all is shown by the order of the three calls.
    EXPECT_EQ(Bytes(376, 0x33), exports.calls[2].body);
}
