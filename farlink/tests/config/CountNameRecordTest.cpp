// Audio names, the GB/T 28181 records with their conditions and the preset
// names against the vectors of their own description: batches both ways, an
// entry that fails its head check failing the call with the ones before it
// converted, and preset-name replies whose count lies.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/names/ChannelCfgRecords.h"
#include "module/config/names/ConvertNameRecords.h"
#include "ConfigDriver.h"
#include "VectorFile.h"

using cfgtest::LoadVectors;
using cfgtest::VectorCase;
using Bytes = std::vector<uint8_t>;

namespace {

// Put into the last error before a call; a vector whose error is keep expects to find it there
// afterwards, which shows that the converter set none.
constexpr uint32_t kUntouched = 4242;

uint32_t U(const VectorCase& v, const char* k) { return uint32_t(std::stoul(v.Text(k))); }

} // namespace

// Each vector's kind picks a converter and a direction. The wire buffer comes before the caller's
// in every call, so a get (1) passes src first and a set (0) passes out first.
TEST(CountNameRecords, AgainstTheDescription)
{
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "nm_");
    ASSERT_FALSE(cases.empty()) << "count.vec missing";
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const std::string kind = v.Text("kind");
        const uint32_t count = U(v, "count");
        Bytes src = v.Bytes("src");
        const Bytes want = v.Bytes("out");
        // Zeroed, and compared after failures too: bytes the converter leaves alone must be zero
        // in the vector, and entries done before a bad one must be there.
        Bytes out(want.size(), 0);
        SetLastErrorNumber(kUntouched);
        // A kind matched by no branch keeps this -2, which then differs from a vector's 0 or -1.
        int r = -2;
        if (kind == "audio_get") {
            r = ConvertAudioName(count, src.data(), out.data(), 1);
        } else if (kind == "audio_set") {
            r = ConvertAudioName(count, out.data(), src.data(), 0);
        } else if (kind == "rec324_get") {
            r = ConvertCfg3251(count, src.data(), out.data(), 1);
            Bytes again(want.size(), 0);
            // 3251 and 3253 must read the same record alike, so both run on one source and their
            // results and outputs are compared.
            EXPECT_EQ(r, ConvertCfg3253(count, src.data(), again.data(), 1));
            EXPECT_EQ(out, again);
        } else if (kind == "rec324_set") {
            r = ConvertCfg3253(count, out.data(), src.data(), 0);
        } else if (kind == "chidx") {
            r = ConvertChannelIndex(count, out.data(), src.data(), 0);
        } else if (kind == "gbt") {
            r = ConvertGBT28181AlarmInHostToNet(count, out.data(), src.data(), 0);
        } else if (kind == "preset_set") {
            // This converter takes the byte length of the wire buffer in place of an entry count.
            r = ConverPresetName(out.data(), uint32_t(out.size()), src.data(), 0);
        } else if (kind == "preset_get") {
            r = ConverPresetName(src.data(), uint32_t(src.size()), out.data(), 1);
        }
        EXPECT_EQ(std::stoi(v.Text("result")), r);
        EXPECT_EQ(v.Text("error") == "keep" ? kUntouched : U(v, "error"), GetLastErrorNumber());
        EXPECT_EQ(want, out);
        if (kind == "preset_set" || kind == "preset_get") {
            // The same through the first family, by its configuration id.
            const bool get = kind == "preset_get";
            Bytes again(want.size(), 0);
            CONFIG_PARAM c;
            std::memset(&c, 0, sizeof c);
            c.dwCommand = get ? 3383 : 3382;
            c.dwInterCommand = 16402;
            c.dwDirection = get ? 1 : 0;
            // The wire length travels in a different field per direction: dwDVRReturn for a
            // received reply, dwTempBufSize for a buffer to be filled.
            c.lpWireBuffer = get ? src.data() : again.data();
            (get ? c.dwDVRReturn : c.dwTempBufSize) = uint32_t(get ? src.size() : again.size());
            c.lpSdkBuffer = get ? again.data() : src.data();
            c.dwSdkBufSize = uint32_t(get ? again.size() : src.size());
            SetLastErrorNumber(kUntouched);
            // The chain reports success as 1 and refusal as 0, where the converter itself returns
            // 0 and -1.
            EXPECT_EQ(std::stoi(v.Text("result")) == 0 ? 1 : 0, cfgtest::RunFamilies(&c));
            EXPECT_EQ(v.Text("error") == "keep" ? kUntouched : U(v, "error"), GetLastErrorNumber());
            EXPECT_EQ(want, again);
        }
    }
}

// 4213: four 16-bit values swapped, the target cleared; short records refused.
TEST(CountNameRecords, RectangleOf4213ThroughTheFirstFamily)
{
    // Swapping is per 16-bit value: FF 00 in the last pair becomes 00 FF, and the same tables
    // serve both directions with source and target exchanged.
    const Bytes wire = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF, 0x00};
    const Bytes host = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x00, 0xFF};
    for (bool get : {true, false}) {
        SCOPED_TRACE(get);
        Bytes src = get ? wire : host, out(8, 0xAA);
        CONFIG_PARAM c;
        std::memset(&c, 0, sizeof c);
        c.dwCommand = get ? 293 : 292;
        c.dwInterCommand = 4213;
        c.dwDirection = get ? 1 : 0;
        c.lpWireBuffer = get ? src.data() : out.data();
        (get ? c.dwDVRReturn : c.dwTempBufSize) = 8;
        c.lpSdkBuffer = get ? out.data() : src.data();
        c.dwSdkBufSize = 8;
        EXPECT_EQ(1, cfgtest::RunFamilies(&c));
        EXPECT_EQ(get ? host : wire, out);
        (get ? c.dwDVRReturn : c.dwSdkBufSize) = 7;
        // The source is now one byte short of 8: a short reply gives 6, a short caller record 17.
        SetLastErrorNumber(0);
        EXPECT_EQ(0, cfgtest::RunFamilies(&c));
        EXPECT_EQ(get ? 6u : 17u, GetLastErrorNumber());
    }
}

TEST(CountNameRecords, MembersNeedTheirEntriesOnBothSides)
{
    Bytes wire(2 * kAudioNameSize, 0), api(2 * kAudioNameSize, 0);
    for (int i = 0; i < 2; ++i) {
        // Byte 1 of each entry gets the entry size, the head value that lets both entries through
        // the check.
        wire[kAudioNameSize * i + 1] = kAudioNameSize;
    }
    CONFIG_PARAM c;
    std::memset(&c, 0, sizeof c);
    c.dwCount = 2;
    c.dwDirection = 1;
    EXPECT_EQ(0, MemberAudioName(&c, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}));
    SetLastErrorNumber(0);
    // One byte less than two entries on the wire side refuses the call, although the first entry
    // would still fit.
    EXPECT_EQ(-1, MemberAudioName(&c, WireSpan{wire.data(), wire.size() - 1}, ApiSpan{api.data(), api.size()}));
    EXPECT_EQ(6u, GetLastErrorNumber());
    EXPECT_EQ(-1, MemberCfg3251(&c, WireSpan{wire.data(), wire.size()}, ApiSpan{api.data(), api.size()}));
    EXPECT_EQ(-1, ConvertAudioName(1, nullptr, api.data(), 1));
    // A reply too short for its count word: 6, and the caller's 256 entries are cleared.
    Bytes names(kPresetNamesMax * kPresetNameSize, 0xCC);
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, ConverPresetName(wire.data(), 3, names.data(), 1));
    EXPECT_EQ(6u, GetLastErrorNumber());
    EXPECT_EQ(Bytes(names.size(), 0), names);
}

// The per-channel records beside the names, both ways: their heads (the time
// sign's own length rule, 3380's versioned replies), the date modes, the
// calibration's two forms under 1097 and 1098.
TEST(CountChannelRecords, AgainstTheDescription)
{
    typedef int (*Fn)(uint8_t*, uint8_t*, int);
    // The rec text of a vector selects the function here; a rec missing from the map makes at()
    // throw and the test fail.
    const std::map<std::string, Fn> fns = {
        {"cabinet", ConvertCabinetCfg}, {"timesign", ConvertTimeSignCfg}, {"3380", ConvertCfg3380},
        {"5090", ConvertCfg5090},       {"5092", ConvertCfg5092},         {"5095", ConvertCfg5095},
        {"5096", ConvertCfg5096},       {"3237", ConvertCfg3237},         {"3239", ConvertCfg3239},
        {"testspot", ConvertTestSpot},  {"cal1097", ConvertCalibrateTime}, {"cal1098", ConvertCfg1098},
    };
    constexpr uint32_t kUntouched = 4242;
    const std::vector<VectorCase> cases = LoadVectors("count.vec", "chrec_");
    // The exact count catches vectors lost from the file; it has to change with each one added or
    // removed.
    ASSERT_EQ(85u, cases.size());
    for (const VectorCase& v : cases) {
        SCOPED_TRACE(v.name);
        const Fn fn = fns.at(v.Text("rec"));
        const bool get = v.Text("get") == "1";
        Bytes src = v.Bytes("src");
        const Bytes keep = src, want = v.Bytes("out");
        // The output is as long as the source, so a record can only match its vector if it has the
        // same size on both sides.
        Bytes out(src.size(), 0xA5);
        const Bytes before = out;
        SetLastErrorNumber(kUntouched);
        const int r = get ? fn(src.data(), out.data(), 1) : fn(out.data(), src.data(), 0);
        EXPECT_EQ(std::stoi(v.Text("result")), r);
        EXPECT_EQ(v.Text("error") == "keep" ? kUntouched : uint32_t(std::stoul(v.Text("error"))), GetLastErrorNumber());
        // After a failed set the output is not compared; only the result, the error and the
        // unchanged source are checked.
        if (r == 0) {
            EXPECT_EQ(want, out);
        } else if (get) {
            EXPECT_EQ(before, out);   // a refused reply leaves the caller's record alone
        }
        EXPECT_EQ(keep, src);
    }
}
