// A seeded mutation fuzz of the device-to-caller converters of the counted
// calls and their sessions: counts, lengths and heads that lie, replies cut
// short. Bounded by rounds and time; every buffer is exactly as large as its
// caller says, so a read or write past it shows under ASan.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "base/protocol/WireBytes.h"
#include "module/config/count/ConvertDecoderConds.h"
#include "module/config/count/ConvertRemoteConfigCond.h"
#include "module/config/detect/ConvertDetectRecords.h"
#include "module/config/names/ConvertNameRecords.h"
#include "module/config/decoder/BaseDecoderRecords.h"
#include "module/config/names/ChannelCfgRecords.h"
#include "module/config/ptz/ConvertPtzRecords.h"
#include "module/config/remote/RemoteCtrlRecords.h"
#include "module/config/stream/ConvertStreamRecords.h"
#include "module/config/vqd/ConvertVqdRecords.h"
#include "module/longcfg/LongCfgConverters.h"

using Bytes = std::vector<uint8_t>;

namespace {

// A plausible reply, then a few bytes changed and perhaps cut.
Bytes Mutated(std::mt19937& rng, size_t size, uint32_t lengthAt, uint32_t lengthValue)
{
    Bytes b(size);
    for (uint8_t& x : b) {
        x = uint8_t(rng());
    }
    if (lengthAt + 4 <= size) {
        wire::PutBe32(b.data() + lengthAt, lengthValue);
    }
    for (int k = int(rng() % 5); k > 0 && !b.empty(); --k) {
        b[rng() % b.size()] = uint8_t(rng());
    }
    if (!b.empty() && rng() % 3 == 0) {
        b.resize(rng() % b.size());
    }
    return b;
}

} // namespace

TEST(CountFuzz, DeviceRepliesThatLie)
{
    std::mt19937 rng(0x5eed92);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    const LongCfgConv items[] = {LongCfgConv::GetIpv6ListCfg, LongCfgConv::GetEctChannelState, LongCfgConv::VqdPlan,
                                 LongCfgConv::MonitorIdVqd, LongCfgConv::Cfg0x116281};
    Bytes names(kPresetNamesMax * kPresetNameSize);
    for (int round = 0; round < 3000 && std::chrono::steady_clock::now() < until; ++round) {
        // Long-configuration items with the received bytes as they came.
        {
            Bytes w = Mutated(rng, 320, 0, 0);
            Bytes api(rng() % 2 ? 1028 : rng() % 1100);
            const LONGCFG_RECORD_CONVERTER fn = GetLongCfgConverter(items[rng() % 5]);
            ASSERT_NE(nullptr, fn);
            const int r = fn(WireSpan{w.empty() ? nullptr : w.data(), w.size()}, ApiSpan{api.data(), api.size()});
            EXPECT_TRUE(r == 0 || r == -1);
        }
        // The monitoring record: a data length that may exceed what arrived.
        {
            const uint32_t length = rng() % 3 == 0 ? uint32_t(rng()) : uint32_t(rng() % 600);
            Bytes w = Mutated(rng, 76 + rng() % 600, 36, length);
            if (w.size() >= 4) {
                wire::PutBe32(w.data(), 72);
            }
            static Bytes api(kRecordInfoApiSize);
            const uint32_t got = uint32_t(w.size());
            Bytes holder = w.empty() ? Bytes(1) : w;
            const int r = ConvertMonitorRecordInfo(1, holder.data(), got, api.data(), 1);
            if (r == 0) {
                uint32_t stated;
                std::memcpy(&stated, api.data() + 36, 4);
                EXPECT_LE(uint64_t(stated) + 76, got);
            }
        }
        // Preset names: the reply's count against its length.
        {
            const uint32_t count = rng() % 4 == 0 ? uint32_t(rng()) : uint32_t(rng() % 300);
            Bytes w = Mutated(rng, 4 + 104 * (rng() % 260), 0, count);
            Bytes holder = w.empty() ? Bytes(1) : w;
            const int r = ConverPresetName(holder.data(), uint32_t(w.size()), names.data(), 1);
            EXPECT_TRUE(r == 0 || r == -1);
        }
        // Batches of the counted gets within the reply a member was given.
        {
            CONFIG_PARAM c;
            std::memset(&c, 0, sizeof c);
            c.dwCount = rng() % 2 ? rng() % 8 : uint32_t(rng());
            c.dwDirection = 1;
            Bytes w = Mutated(rng, rng() % 2000, 0, 0);
            Bytes api(rng() % 2400);
            Bytes wh = w.empty() ? Bytes(1) : w, ah = api.empty() ? Bytes(1) : api;
            WireSpan ws{wh.data(), w.size()};
            ApiSpan as{ah.data(), api.size()};
            for (auto member : {MemberAudioName, MemberCfg3251, MemberCfg3253, MemberMonitorVqd, MemberFaceDetect,
                                MemberRoiDetectNum, MemberCfg3356, MemberCfg3364, MemberStreamRecordPlan,
                                MemberStreamRecordStatus, MemberMutiStreamCompression, MemberStreamSourceCfg,
                                MemberPresetCfg, MemberPtzCruiseCfg, MemberBatchIOOutCfg, MemberCfg20597,
                                MemberCfg6501, MemberCfg9013, MemberCfg1724, MemberCfg9009, MemberCabinetCfg,
                                MemberTimeSignCfg, MemberCfg3380, MemberCfg5090, MemberCalibrateTime, MemberCfg1098,
                                MemberCfg6147}) {
                const int r = member(&c, ws, as);
                EXPECT_TRUE(r == 0 || r == -1);
            }
        }
        // The decoder conditions and the remote-configuration condition read back.
        {
            Bytes w = Mutated(rng, 72, 0, rng() % 2 ? 56 : uint32_t(rng()));
            w.resize(72);
            uint8_t api[240];
            ConvertCond1724(w.data(), api, 1);
            ConvertCond9009(w.data(), api, 1, uint8_t(rng()));
            ConvertCond9010(w.data(), api, 1);
            ConvertCfg6202(w.data(), api, 1);
        }
    }
}
