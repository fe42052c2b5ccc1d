// Every older-device road of the configuration commands through the exports
// against the simulated device on 127.0.0.2: on the road's side of its version
// threshold or capability bit the device is asked only the older commands, in
// order, with the channel where the older command carries it, and a set sends
// back the older records the get brought; on the other side it is asked the
// current command and none of the older ones.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "ExportTestSupport.h"
#include "Jobs.h"
#include "../config/VectorFile.h"

using namespace exporttest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

const uint32_t kMain = 0x0300209C, kBelowMain = 0x0300209B;
const uint32_t kOldest = 0x0104155D, kAboveOldest = 0x0104155E;
const uint32_t kV31 = 0x030125DE, kBelowV31 = 0x030125DD;
const uint32_t kV40 = 0x040028C1, kBelowV40 = 0x040028C0;
const uint32_t kCipherLogin = 0x02011A0E;

// Capability bytes in the long login reply's body.
enum Cap { A = 63, B = 64, C = 68, D = 65, E = 73, F = 78, G = 79 };

struct Device {
    uint32_t version;
    std::vector<std::pair<int, uint8_t>> caps;
    uint16_t type16 = 0;  // 0: the profile's own
};

std::string Profile(const Device& d)
{
    char line[64];
    std::snprintf(line, sizeof line, "version 0x%08X\n", d.version);
    std::string form = d.version >= kMain           ? "base challenge\n"
                       : d.version >= kCipherLogin ? "base cipher\nsession-mode old\nsession-first 0x10005\n"
                                                   : "base old\n";
    std::string text = form + line;
    if (d.type16 != 0) {
        text += "type16 " + std::to_string(d.type16) + "\n";
    }
    if (!d.caps.empty()) {
        text += "body-length 84\n";
        for (const auto& c : d.caps) {
            text += "byte " + std::to_string(c.first) + " " + std::to_string(c.second) + "\n";
        }
    }
    return text + kAccount;
}

// The wire sizes of the records the device answers (its older and current
// forms); each answer is its size word, then zeros.
const std::map<uint32_t, uint32_t> kWire = {
    {0x20000, 132}, {0x20100, 264}, {0x20110, 680}, {0x2011A, 196}, {0x20120, 1060}, {0x20200, 532}, {0x20210, 28},
    {0x20212, 28}, {0x20218, 36}, {0x20220, 268}, {0x20230, 64}, {0x20232, 556}, {0x20234, 212}, {0x20310, 116},
    {0x20410, 272}, {0x20420, 152}, {0x20600, 24}, {0x20602, 24}, {0x20610, 92}, {0x20700, 36}, {0x20800, 1028},
    {0x20802, 1220}, {0x20900, 132}, {0x90400, 344}, {0x100033, 1740}, {0x100083, 80}, {0x1000B5, 2508},
    {0x1000B7, 1388}, {0x1000F1, 244}, {0x110000, 492}, {0x110010, 1968}, {0x110020, 508}, {0x110030, 7812},
    {0x110040, 116}, {0x110050, 876}, {0x110090, 3588}, {0x110120, 644}, {0x110150, 4744}, {0x110152, 6792},
    {0x110160, 2564}, {0x110170, 1284}, {0x111052, 328}, {0x111070, 11704}, {0x1110D5, 244}, {0x111150, 880},
    {0x11503B, 420}, {0x116017, 264}, {0x111906, 5316}, {0x11000, 1184}, {0x116103, 96},
};

// A byte the set's adapters or converters write otherwise than the get read it,
// or one the device's answer carries.
struct Patch {
    uint32_t command;
    size_t offset;
    uint8_t value;
};

std::string Answer(uint32_t command, const std::vector<Patch>& patches)
{
    const uint32_t n = kWire.at(command);
    std::vector<uint8_t> b(n, 0);
    b[0] = uint8_t(n >> 24), b[1] = uint8_t(n >> 16), b[2] = uint8_t(n >> 8), b[3] = uint8_t(n);
    if (command == 0x110030) {
        // The 32 users need names of their own: zero names read back all alike.
        for (uint32_t u = 0; u < 32; ++u) {
            b[4 + 244 * u] = uint8_t(u + 1);
        }
    }
    for (const Patch& p : patches) {
        if (p.command == command) {
            b.at(p.offset) = p.value;
        }
    }
    return Hex(b.data(), b.size());
}

// What a request of the road carries: nothing, the channel, or the older record
// its get brought (after the channel where the command takes one); a record the
// device refuses is checked by its length.
enum Body { kEmpty, kChannel, kEcho, kChannelEcho, kSized };
struct Step {
    uint32_t command;
    Body body;
    size_t bytes = 0;       // kSized: the record's length
    uint32_t echoOf = 0;    // the get whose answer comes back, when not the command before
};

struct Road {
    const char* name;
    uint32_t get, set, apiSize;
    Device road, current;
    uint32_t currentGet;               // 0: the road is always taken
    std::vector<Step> gets, sets;      // device commands in the order sent
    std::vector<Patch> patches = {};
    std::vector<Patch> replies = {};      // bytes of the device's answers
    std::vector<uint32_t> refused = {};   // commands the device does not know
    uint32_t setError = 0;                // a set the road refuses before sending
};

class ConfigRoadExport : public Started {
protected:
    // first: rules ahead of the table's answers.
    void Open(const Device& d, const std::vector<Patch>& replies = {}, const std::vector<uint32_t>& refused = {},
              const std::vector<simdev::Rule>& first = {})
    {
        Close();
        m_device.reset(new simdev::Device(Options(Profile(d))));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
        for (const simdev::Rule& r : first) {
            m_device->GetScript().Add(r);
        }
        for (uint32_t c : refused) {
            char rule[48];
            std::snprintf(rule, sizeof rule, "cmd=0x%x status=13", c);
            m_device->GetScript().Add(MakeRule(rule));
        }
        char rule[48];
        for (const auto& w : kWire) {
            std::snprintf(rule, sizeof rule, "cmd=0x%x status=1 body=", w.first);
            m_device->GetScript().Add(MakeRule(rule + Answer(w.first, replies)));
        }
        // The set beside each get: the next command, or the one before in the analysis unit.
        for (const auto& w : kWire) {
            for (uint32_t set : {w.first + 1, w.first - 1}) {
                std::snprintf(rule, sizeof rule, "cmd=0x%x status=1", set);
                m_device->GetScript().Add(MakeRule(rule));
            }
        }
    }
    void Close()
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
            m_user = -1;
        }
        m_device.reset();
    }
    void TearDown() override
    {
        Close();
        Started::TearDown();
    }
    size_t Mark() { return m_device->GetRecorder().Requests().size(); }
    // The configuration commands sent since the mark.
    std::vector<simdev::Request> Since(size_t mark)
    {
        std::vector<simdev::Request> out;
        for (const simdev::Request& r : m_device->GetRecorder().RequestsFrom(mark)) {
            if (r.head.kind == simdev::HeadKind::Command && r.head.command != 0x10200) {
                out.push_back(r);
            }
        }
        return out;
    }
    static std::vector<uint32_t> Commands(const std::vector<simdev::Request>& rs)
    {
        std::vector<uint32_t> out;
        for (const simdev::Request& r : rs) {
            out.push_back(r.head.command);
        }
        return out;
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

std::vector<Road> Roads()
{
    const Device below{kBelowMain, {}}, main{kMain, {}}, oldest{kOldest, {}}, aboveOldest{kAboveOldest, {}};
    const Device v31{kV31, {}}, belowV31{kBelowV31, {}}, v40{kV40, {}}, belowV40{kBelowV40, {}};
    const Device none{0, {}};
    return {
        {"4174", 1000, 1001, 1956, below, main, 0x110000,
         {{0x20100, kEmpty}, {0x20110, kEmpty}},
         {{0x20110, kEmpty}, {0x20111, kEcho}, {0x20100, kEmpty}, {0x20101, kEcho}}},
        {"4175", 1002, 1003, 7752, below, main, 0x110010,
         {{0x20232, kChannel}},
         {{0x20233, kChannelEcho}}},
        {"4175 oldest", 1002, 1003, 7752, oldest, main, 0x110010,
         {{0x20200, kChannel}},
         {{0x20201, kChannelEcho}}},
        {"4111", 200, 201, 892, oldest, aboveOldest, 0x20232,
         {{0x20200, kChannel}},
         {{0x20201, kChannelEcho}}},
        {"4176", 1004, 1005, 508, below, main, 0x110020,
         {{0x20220, kChannel}},
         {{0x20221, kChannelEcho}}},
        {"4202", 1008, 1009, 2620, main, {kMain, {{F, 0x08}}}, 0x110022,
         {{0x110020, kChannel}},
         {{0x110021, kChannelEcho}}},
        {"4202 then 4176", 1008, 1009, 2620, below, {kMain, {{F, 0x08}}}, 0x110022,
         {{0x20220, kChannel}},
         {{0x20221, kChannelEcho}}},
        {"4177", 1006, 1007, 25348, below, main, 0x110030,
         {{0x20802, kEmpty}},
         {{0x20803, kEcho}}},
        {"4177 oldest", 1006, 1007, 25348, oldest, main, 0x110030,
         {{0x20800, kEmpty}},
         {{0x20801, kEcho}}},
        {"4120", 202, 203, 5444, oldest, aboveOldest, 0x20802,
         {{0x20800, kEmpty}},
         {{0x20801, kEcho}}},
        {"4266", 6187, 6188, 536584, v40, {kV40, {{C, 0x04}}}, 0x110032,
         {{0x110030, kEmpty}},
         {{0x110031, kEcho}}},
        {"4266 by F", 6187, 6188, 536584, {kV40, {{F, 0x08}}}, {kV40, {{F, 0x80}}}, 0x110032,
         {{0x110030, kEmpty}},
         {{0x110031, kEcho}}},
        {"4208", 1010, 1011, 1900, below, main, 0x110140,
         {{0x2011A, kEmpty}},
         {{0x2011B, kEcho}}},
        {"4180", 1012, 1013, 564, below, main, 0x1100B0,
         {{0x90400, kEmpty}},
         {{0x90401, kEcho}}},
        {"4186", 1024, 1025, 1020, below, main, 0x110050,
         {{0x20410, kChannel}},
         {{0x20411, kChannelEcho}}},
        {"4263", 6181, 6182, 31920, main, none, 0,
         {{0x110050, kChannel}},
         {{0x110051, kChannelEcho}}},
        {"4263 then 4186", 6181, 6182, 31920, below, none, 0,
         {{0x20410, kChannel}},
         {{0x20411, kChannelEcho}}},
        {"4187", 1026, 1027, 280, below, main, 0x1100A0,
         {{0x20420, kChannel}},
         {{0x20421, kChannelEcho}}},
        {"4189", 1028, 1029, 1372, below, main, 0x110110,
         {{0x20700, kEmpty}},
         {{0x20701, kEcho}}},
        {"4191", 1030, 1031, 420, below, main, 0x110130,
         {{0x20234, kChannel}},
         {{0x20235, kChannelEcho}}},
        {"4192", 1032, 1033, 356, below, main, 0x11007C,
         {{0x20610, kEmpty}},
         {{0x20611, kEcho}}},
        {"4193", 1034, 1035, 3204, below, main, 0x110120,
         {{0x20900, kEmpty}},
         {{0x20901, kEcho}}},
        {"4267", 6177, 6178, 530824, main, none, 0,
         {{0x110120, kEmpty}},
         {{0x110121, kEcho}}},
        {"4197", 1036, 1037, 492, below, main, 0x110060,
         {{0x20310, kChannel}},
         {{0x20311, kChannelEcho}}},
        {"4198", 1038, 1039, 5508, belowV31, v31, 0x110090,
         {{0x20120, kEmpty}},
         {{0x20121, kEcho}}},
        {"3392", 3392, 3393, 5380, v31, {kV31, {{E, 0x10}}}, 0x111089,
         {{0x110090, kEmpty}},
         {{0x110091, kEcho}}},
        {"4199", 1040, 1041, 116, below, {0x020224D1, {}}, 0x110040,
         {{0x20218, kChannel}, {0x20212, kChannel}},
         {{0x20219, kChannelEcho}, {0x20213, kChannelEcho}},
         // Stream flags read as "not 1" go out as 3; the event record's unused half as 1.
         {{0x20219, 8, 3}, {0x20219, 24, 3}, {0x20213, 8, 3}, {0x20213, 20, 1}}},
        {"4123", 204, 205, 36, {0x0200191B, {}}, {0x01061A0E, {}}, 0x20218,
         {{0x20210, kChannel}},
         {{0x20211, kChannelEcho}},
         {{0x20211, 8, 3}, {0x20211, 20, 3}}},
        {"4123 oldest", 204, 205, 36, {0x01061A0D, {}}, {0x01061A0E, {}}, 0x20218,
         {{0x20210, kChannel}},
         {{0x20211, kChannelEcho}},
         {{0x20211, 8, 3}, {0x20211, 20, 3}}},
        {"4200", 1042, 1043, 784, below, main, 0x110070,
         {{0x20230, kChannel}},
         {{0x20231, kChannelEcho}}},
        {"4178", 1044, 1045, 288, below, main, 0x110100,
         {{0x20600, kEmpty}},
         {{0x20601, kEcho}}},
        {"4178 second", 1046, 1047, 288, below, main, 0x110102,
         {{0x20602, kEmpty}},
         {{0x20603, kEcho}}},
        {"4264", 6183, 0, 164104, main, none, 0,
         {{0x110160, kEmpty}},
         {}},
        {"4265", 6185, 0, 164104, main, none, 0,
         {{0x110170, kEmpty}},
         {}},
        {"4269", 6192, 6193, 33996, v40, {kV40, {{C, 0x04}}}, 0x111054,
         {{0x111052, kEmpty}},
         {{0x111053, kEcho}}},
        {"4216", 1060, 1061, 10660, belowV31, v31, 0x110152,
         {{0x110150, kEmpty}},
         {{0x110151, kEcho}}},
        {"4221", 1062, 1063, 50792, v31, {kV31, {{B, 0x80}}}, 0x110154,
         {{0x110152, kEmpty}},
         {{0x110153, kEcho}}},
        // The device types that take the current form whatever their bits.
        {"4221 by type", 1062, 1063, 50792, v31, {kV31, {}, 2301}, 0x110154,
         {{0x110152, kEmpty}},
         {{0x110153, kEcho}}},
        {"4221 oldest", 1062, 1063, 50792, belowV31, {kBelowV31, {{B, 0x80}}}, 0x110154,
         {{0x110150, kEmpty}},
         {{0x110151, kEcho}}},
        {"4219", 1100, 1101, 180, belowV40, v40, 0x1110C2,
         {{0x20000, kEmpty}},
         {{0x20001, kEcho}}},
        {"4220", 1114, 1115, 320, main, {kMain, {{B, 0x01}}}, 0x1110D7,
         {{0x1110D5, kEmpty}},
         {{0x1110D6, kEcho}},
         // No mode flag set: the older mode is 2.
         {{0x1110D6, 9, 2}}},
        {"4224", 1161, 1162, 3848, main, {kMain, {{A, 0x08}}}, 0x111082,
         {{0x110000, kEmpty}},
         {{0x110001, kEcho}}},
        {"4224 then 4174", 1161, 1162, 3848, {kBelowMain, {{A, 0x08}}}, {kMain, {{A, 0x08}}}, 0x111082,
         {{0x20100, kEmpty}, {0x20110, kEmpty}},
         {{0x20110, kEmpty}, {0x20111, kEcho}, {0x20100, kEmpty}, {0x20101, kEcho}}},
        {"4262", 6179, 6180, 77140, {kV40, {{C, 0x01}}}, {kV40, {{C, 0x02}}}, 0x110012,
         {{0x110010, kChannel}},
         {{0x110011, kChannelEcho}}},
        // The analysis unit's newer rule records through their older family
        // on devices without supportB bit 0x08.
        {"8240", 5011, 5012, 5004, {kMain, {{B, 0x00}}}, {kMain, {{B, 0x08}}}, 0x115032,
         {{0x100033, kChannel}}, {{0x100032, kChannelEcho, 0, 0x100033}}},
        {"8245", 5013, 5014, 5868, {kMain, {{B, 0x00}}}, {kMain, {{B, 0x08}}}, 0x115035,
         {{0x1000B5, kChannel}}, {{0x1000B4, kChannelEcho, 0, 0x1000B5}}},
        {"8246", 5015, 5016, 4228, {kMain, {{B, 0x00}}}, {kMain, {{B, 0x08}}}, 0x115037,
         {{0x1000B7, kChannel}}, {{0x1000B6, kChannelEcho, 0, 0x1000B7}}},
        // The narrowed 421 and 185 records keep a size word of 0, which the 420 and
        // 184 sets refuse.
        {"8241", 5017, 5018, 596, {kMain, {{B, 0x00}}}, {kMain, {{B, 0x08}}}, 0x115039, {{0x1000F1, kChannel}}, {}, {},
         {}, {}, 17},
        {"8242", 5019, 5020, 468, {kMain, {{B, 0x00}}}, {kMain, {{B, 0x08}}}, 0x11503B, {{0x100083, kChannel}}, {}, {},
         {}, {}, 17},
        // The rules beyond fetch and convert: 1038/1039 through 102/103 where 230/231
        // are unknown, 1010/1011 through 222 and the network record where 274/275 are,
        // and the schedule codes 13 and 3 of 1008/1009.
        {"4198 falling back", 1038, 1039, 5508, belowV31, v31, 0x110090,
         {{0x20120, kEmpty}, {0x20100, kEmpty}},
         {{0x20121, kSized, 1060}, {0x20100, kEmpty}, {0x20101, kEcho}}, {}, {}, {0x20120, 0x20121}},
        {"4208 without 274", 1010, 1011, 1900, below, main, 0x110140,
         {{0x2011A, kEmpty}, {0x20110, kEmpty}, {0x20100, kEmpty}},
         {{0x2011B, kSized, 196}, {0x20100, kEmpty}, {0x20101, kEcho}}, {},
         {{0x20100, 60, 10}, {0x20100, 61, 1}, {0x20100, 62, 2}, {0x20100, 63, 3}}, {0x2011A, 0x2011B}},
        {"4202 codes", 1008, 1009, 2620, {kMain, {{A, 0x00}}}, {kMain, {{F, 0x08}}}, 0x110022,
         {{0x110020, kChannel}},
         {{0x110021, kChannelEcho}}, {}, {{0x110020, 10, 3}, {0x110020, 40 + 64 * 2 + 8 * 3, 3}}},
        // A device that may know 13 gets it first, and as the first send succeeds, twice.
        {"4202 codes, 13 first", 1008, 1009, 2620, {kMain, {{A, 0x80}}}, {kMain, {{F, 0x08}}}, 0x110022,
         {{0x110020, kChannel}},
         {{0x110021, kChannelEcho}, {0x110021, kChannelEcho}},
         {{0x110021, 4 + 10, 13}, {0x110021, 4 + 40 + 64 * 2 + 8 * 3, 13}},
         {{0x110020, 10, 3}, {0x110020, 40 + 64 * 2 + 8 * 3, 3}}},
    };
}

// What a step's request must carry.
std::string Expected(const Step& step, const Road& r, int32_t channel)
{
    const std::vector<Patch>& patches = r.patches;
    char word[9];
    std::snprintf(word, sizeof word, "%08x", uint32_t(channel));
    std::string body = step.body == kChannel || step.body == kChannelEcho ? word : "";
    if (step.body == kEcho || step.body == kChannelEcho) {
        body += Answer(step.echoOf != 0 ? step.echoOf : step.command - 1, r.replies);
    }
    for (const Patch& p : patches) {
        if (p.command == step.command) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02x", p.value);
            body.replace(2 * p.offset, 2, byte);
        }
    }
    return body;
}

TEST_F(ConfigRoadExport, EveryOlderRoadAsksTheOlderCommandsAndOnlyOnItsSide)
{
    const int32_t channel = 2;
    for (const Road& r : Roads()) {
        SCOPED_TRACE(testing::Message() << r.name << ": " << r.get << "/" << r.set << " on " << std::hex
                                        << r.road.version);
        Open(r.road, r.replies, r.refused);
        std::vector<uint8_t> rec(r.apiSize, 0xEE);
        uint32_t returned = 0;
        size_t mark = Mark();
        ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, r.get, channel, rec.data(), r.apiSize, &returned))
            << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ(r.apiSize, returned);
        std::vector<simdev::Request> sent = Since(mark);
        ASSERT_EQ(r.gets.size(), sent.size()) << testing::PrintToString(Commands(sent));
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(r.gets[i].command, sent[i].head.command) << i;
            EXPECT_EQ(Expected(r.gets[i], r, channel), Hex(sent[i].body.data(), sent[i].body.size())) << i;
        }
        if (r.set != 0 && r.setError != 0) {
            std::vector<uint8_t> in = rec;
            mark = Mark();
            EXPECT_EQ(FALSE, FLK_SetDVRConfig(m_user, r.set, channel, in.data(), r.apiSize));
            EXPECT_EQ(r.setError, FLK_GetLastError());
            EXPECT_TRUE(Since(mark).empty());
            EXPECT_EQ(rec, in);
        } else if (r.set != 0) {
            std::vector<uint8_t> in = rec;
            mark = Mark();
            ASSERT_EQ(TRUE, FLK_SetDVRConfig(m_user, r.set, channel, in.data(), r.apiSize)) << FLK_GetLastError();
            EXPECT_EQ(0u, FLK_GetLastError());
            EXPECT_EQ(rec, in) << "the caller's record was written";
            sent = Since(mark);
            ASSERT_EQ(r.sets.size(), sent.size()) << testing::PrintToString(Commands(sent));
            for (size_t i = 0; i < sent.size(); ++i) {
                EXPECT_EQ(r.sets[i].command, sent[i].head.command) << i;
                if (r.sets[i].body == kSized) {
                    EXPECT_EQ(r.sets[i].bytes, sent[i].body.size()) << i;
                    continue;
                }
                const std::string want = Expected(r.sets[i], r, channel);
                const std::string got = Hex(sent[i].body.data(), sent[i].body.size());
                EXPECT_EQ(want.size(), got.size()) << i;
                for (size_t k = 0; k + 1 < std::min(want.size(), got.size()); k += 2) {
                    EXPECT_EQ(want.substr(k, 2), got.substr(k, 2))
                        << std::hex << r.sets[i].command << std::dec << " byte " << k / 2;
                }
            }
        }
        if (r.currentGet == 0) {
            continue;
        }
        // The other side of the threshold or bit: the current command, and no older one.
        Open(r.current);
        mark = Mark();
        FLK_GetDVRConfig(m_user, r.get, channel, rec.data(), r.apiSize, &returned);
        sent = Since(mark);
        ASSERT_EQ(1u, sent.size()) << testing::PrintToString(Commands(sent));
        EXPECT_EQ(r.currentGet, sent[0].head.command);
    }
}


// The list roads that serve gets only, and only from the version after
// 0x0300209B: older devices and sets are refused as their rows say.
TEST_F(ConfigRoadExport, ListRoadsRefuseWhatTheyCannotServe)
{
    struct Refusal {
        uint32_t command;
        bool get;
        uint32_t version;
        uint32_t error;
    };
    const Refusal refusals[] = {
        {6183, true, kBelowMain, 23}, {6183, false, kMain, 23}, {6185, true, kBelowMain, 6}, {6185, false, kMain, 17},
    };
    std::vector<uint8_t> rec(164104, 0);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(testing::Message() << r.command << (r.get ? " get on " : " set on ") << std::hex << r.version);
        Open({r.version, {}});
        const size_t mark = Mark();
        uint32_t returned = 0;
        EXPECT_EQ(FALSE, r.get ? FLK_GetDVRConfig(m_user, r.command, 0, rec.data(), uint32_t(rec.size()), &returned)
                               : FLK_SetDVRConfig(m_user, r.command, 0, rec.data(), uint32_t(rec.size())));
        EXPECT_EQ(r.error, FLK_GetLastError());
        EXPECT_TRUE(Since(mark).empty()) << testing::PrintToString(Commands(Since(mark)));
    }
}

// The counted commands served through other commands: 6190/6191 through
// 1280/1281 for the condition's channel, 3216/3217 through 1040/1041 without
// supportC bit 0x01, 6189 through the work state, one item of 3405/3406
// through 5019/5020 without supportE bit 0x80, 6024/6025 through one item of
// 6017/6018 without supportG bit 0x02, 6162/6163 through 6103/6104 without
// supportD bit 0x02.
struct CountedRoad {
    const char* name;
    uint32_t get, set, condSize, condChannelAt, itemSize;
    Device road, current;
    uint32_t currentGet;
    std::vector<Step> gets, sets;
    std::vector<Patch> patches = {};
    std::vector<Patch> replies = {};
};

TEST_F(ConfigRoadExport, CountedCommandsTakeTheirSingleRecordRoads)
{
    const int32_t channel = 5;
    const Device main{kMain, {{C, 0x00}}};
    const CountedRoad roads[] = {
        {"4268", 6190, 6191, 76, 4, 100148, main, {0, {}}, 0, {{0x111150, kChannel}}, {{0x111151, kChannelEcho}}},
        {"3216", 3216, 3217, 112, 40, 116, main, {kMain, {{C, 0x01}}}, 0x113012, {{0x110040, kChannel}},
         // One stream given: the others come from a fresh read of 1040.
         {{0x110040, kChannel}, {0x110041, kChannelEcho}},
         {{0x110041, 8, 3}, {0x110041, 36, 3}, {0x110041, 64, 3}, {0x110041, 92, 3}}},
        {"6189", 6189, 0, 0, 0, 490264, main, {0, {}}, 0, {{0x111070, kEmpty}}, {}},
        {"3405", 3405, 3406, 72, 4, 960, {kMain, {{E, 0x00}, {B, 0x08}}}, {kMain, {{E, 0x80}}}, 0x113427,
         {{0x11503B, kChannel}}, {{0x11503C, kChannelEcho, 0, 0x11503B}}},
        // 6024/6025 through one item of 6017/6018: its 260-byte record, then its status word.
        {"6024", 6024, 6025, 72, 4, 1020, {kMain, {{G, 0x00}}}, {kMain, {{G, 0x02}}}, 0x116023,
         {{0x116017, kSized, 4 + 72}}, {{0x116018, kSized, 4 + 72 + 260}}, {},
         {{0x116017, 2, 1}, {0x116017, 3, 4}, {0x116017, 263, 1}}},
        // 6162/6163 without supportD bit 0x02: an item whose condition byte is not 0 through 6103/6104.
        {"6162", 6162, 6163, 4, 0, 588, {kMain, {{D, 0x00}}}, {kMain, {{D, 0x02}}}, 0x116282,
         {{0x116103, kEmpty}}, {{0x116104, kEcho, 0, 0x116103}}},
    };
    for (const CountedRoad& r : roads) {
        SCOPED_TRACE(r.name);
        Open(r.road, r.replies);
        std::vector<uint8_t> cond(r.condSize, 0);
        if (r.condSize != 0) {
            // Its own size first, as condition records carry it.
            cond[0] = uint8_t(r.condSize);
            cond[r.condChannelAt] = uint8_t(channel);
        }
        std::vector<uint8_t> rec(r.itemSize, 0xEE), status(4, 0xEE);
        size_t mark = Mark();
        ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, r.get, 1, r.condSize ? cond.data() : nullptr, r.condSize,
                                            status.data(), rec.data(), r.itemSize))
            << FLK_GetLastError();
        EXPECT_EQ(std::vector<uint8_t>(4, 0), status);
        std::vector<simdev::Request> sent = Since(mark);
        ASSERT_EQ(r.gets.size(), sent.size()) << testing::PrintToString(Commands(sent));
        Road plain{r.name, 0, 0, 0, r.road, r.current, 0, {}, {}, r.patches, r.replies};
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(r.gets[i].command, sent[i].head.command);
            if (r.gets[i].body == kSized) {
                EXPECT_EQ(r.gets[i].bytes, sent[i].body.size());
            } else {
                EXPECT_EQ(Expected(r.gets[i], plain, channel), Hex(sent[i].body.data(), sent[i].body.size()));
            }
        }
        if (r.set != 0) {
            std::vector<uint8_t> in = rec;
            status.assign(4, 0xEE);
            mark = Mark();
            ASSERT_EQ(TRUE, FLK_SetDeviceConfig(m_user, r.set, 1, cond.data(), r.condSize, status.data(), in.data(),
                                                r.itemSize))
                << FLK_GetLastError();
            EXPECT_EQ(std::vector<uint8_t>(4, 0), status);
            EXPECT_EQ(rec, in);
            sent = Since(mark);
            ASSERT_EQ(r.sets.size(), sent.size()) << testing::PrintToString(Commands(sent));
            for (size_t i = 0; i < sent.size(); ++i) {
                EXPECT_EQ(r.sets[i].command, sent[i].head.command);
                if (r.sets[i].body == kSized) {
                    EXPECT_EQ(r.sets[i].bytes, sent[i].body.size());
                } else {
                    EXPECT_EQ(Expected(r.sets[i], plain, channel), Hex(sent[i].body.data(), sent[i].body.size()));
                }
            }
            // A set without its condition list is refused before anything is sent.
            mark = Mark();
            EXPECT_EQ(FALSE, FLK_SetDeviceConfig(m_user, r.set, 1, nullptr, 0, status.data(), in.data(), r.itemSize));
            EXPECT_EQ(17u, FLK_GetLastError());
            EXPECT_TRUE(Since(mark).empty());
        }
        if (r.currentGet != 0) {
            Open(r.current);
            mark = Mark();
            FLK_GetDeviceConfig(m_user, r.get, 1, cond.data(), r.condSize, status.data(), rec.data(), r.itemSize);
            sent = Since(mark);
            ASSERT_EQ(1u, sent.size()) << testing::PrintToString(Commands(sent));
            EXPECT_EQ(r.currentGet, sent[0].head.command);
        }
    }
}

// 9117 without supportD bit 0x20 is answered from the matrix status record
// (read with the decoder ability it needs): item n is bit n - 1 of the
// record's byte 5188; the device is not asked 9117 itself.
TEST_F(ConfigRoadExport, TheInputStateIsAnsweredFromTheStatusRecord)
{
    const uint32_t kStatusVersion = 0x04012E05;
    Open({kStatusVersion, {{D, 0x00}}}, {{0x111906, 5188, 0xA5}});
    for (uint32_t item = 1; item <= 8; ++item) {
        SCOPED_TRACE(item);
        std::vector<uint8_t> cond = {uint8_t(item), 0, 0, 0}, out(4, 0xEE), status(4, 0xEE);
        const size_t mark = Mark();
        ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 9117, 1, cond.data(), 4, status.data(), out.data(), 4))
            << FLK_GetLastError();
        const uint8_t bit = (0xA5 >> (item - 1)) & 1;
        EXPECT_EQ((std::vector<uint8_t>{bit, 0, 0, 0}), out);
        EXPECT_EQ((std::vector<uint32_t>{0x11000, 0x111906}), Commands(Since(mark)));
    }
    // Item 0 or 9 names no input: 17.
    for (uint8_t item : {0, 9}) {
        std::vector<uint8_t> cond = {item, 0, 0, 0}, out(4, 0xEE), status(4, 0xEE);
        EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 9117, 1, cond.data(), 4, status.data(), out.data(), 4));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    Open({kStatusVersion, {{D, 0x20}}});
    std::vector<uint8_t> cond = {1, 0, 0, 0}, out(4, 0xEE), status(4, 0xEE);
    const size_t mark = Mark();
    FLK_GetDeviceConfig(m_user, 9117, 1, cond.data(), 4, status.data(), out.data(), 4);
    EXPECT_EQ(std::vector<uint32_t>{0x111944}, Commands(Since(mark)));
}

// 6021/6022 first ask the device with an empty body; only "not supported" (23)
// sends them through 6013/6014 (see the configuration export test), any other
// answer goes on with their own exchange.
TEST_F(ConfigRoadExport, TheStreamStatusProbeKeepsTheOwnCommandUnlessUnknown)
{
    Open({kMain, {}});
    struct Probe {
        uint32_t command;
        const char* answer;
    };
    std::vector<uint8_t> cond(72, 0), item(20, 0), status(4, 0xEE);
    cond[0] = 72;
    item[0] = 20;
    for (const Probe& p : {Probe{0x116021, "status=12"}, Probe{0x116021, "status=1"}, Probe{0x116022, "status=12"},
                           Probe{0x116022, "status=1"}}) {
        SCOPED_TRACE(testing::Message() << std::hex << p.command << " " << p.answer);
        m_device->GetScript().Clear();
        char rule[96];
        std::snprintf(rule, sizeof rule, "cmd=0x%x %s uses=1", p.command, p.answer);
        m_device->GetScript().Add(MakeRule(rule));
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=1 body=%s", p.command,
                      p.command == 0x116021 ? "0000001400000000000000000000000000000000" "00000001" : "00000001");
        m_device->GetScript().Add(MakeRule(rule));
        const size_t mark = Mark();
        const int32_t ok = p.command == 0x116021
                               ? FLK_GetDeviceConfig(m_user, 6021, 1, cond.data(), 72, status.data(), item.data(), 20)
                               : FLK_SetDeviceConfig(m_user, 6022, 1, cond.data(), 72, status.data(), item.data(), 20);
        EXPECT_EQ(TRUE, ok) << FLK_GetLastError();
        const std::vector<simdev::Request> sent = Since(mark);
        ASSERT_EQ((std::vector<uint32_t>{p.command, p.command}), Commands(sent));
        EXPECT_TRUE(sent[0].body.empty());
        // The exchange itself: the count, the condition (and the item of a set).
        EXPECT_EQ(p.command == 0x116021 ? 4u + 72 : 4u + 72 + 20, sent[1].body.size());
    }
}

// A case of the records and bodies the descriptions give the export tests
// (config_export_vectors.py).
cfgtest::VectorCase ExportVector(const std::string& name)
{
    std::ifstream in(std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/config_export.vec");
    cfgtest::VectorCase cur;
    for (std::string line; std::getline(in, line);) {
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp), val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            cur = cfgtest::VectorCase{val, {}};
        } else if (key == "end" && cur.name == name) {
            return cur;
        } else if (key != "end") {
            cur.values[key] = val;
        }
    }
    ADD_FAILURE() << name << " missing";
    return {};
}

simdev::Rule Answering(uint32_t command, const std::vector<uint8_t>& body, uint32_t status = 1)
{
    simdev::Rule r;
    r.command = command;
    r.reply = simdev::ReplySpec::Status(status, body);
    return r;
}

std::vector<uint8_t> Word(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Sent {
    uint32_t command;
    std::vector<uint8_t> body;
};

void ExpectSent(const std::vector<Sent>& want, const std::vector<simdev::Request>& got)
{
    std::vector<uint32_t> commands;
    for (const simdev::Request& r : got) {
        commands.push_back(r.head.command);
    }
    ASSERT_EQ(want.size(), got.size()) << testing::PrintToString(commands);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].command, got[i].head.command) << i;
        EXPECT_EQ(Hex(want[i].body.data(), want[i].body.size()), Hex(got[i].body.data(), got[i].body.size()))
            << std::hex << want[i].command;
    }
}

// What the device reads of a 0x111095 request: its head always announces 184
// bytes (the head's 32 and 152), whatever the body, so the body that reaches
// the device is its first 152 bytes.
std::vector<uint8_t> AsTheDeviceReads111095(std::vector<uint8_t> body)
{
    body.resize(std::min<size_t>(body.size(), 152));
    return body;
}

const uint32_t kCcdVersion = 0x02022D52;
const uint32_t kCmdAbility = 0x11000, kGetCcd = 0x111096, kSetCcd = 0x111095, kGetVtp = 0x1110AF,
               kSetVtp = 0x1110B1;

// 3001/3002 just below the camera record's version: the device is asked the
// CCD record (with the channel only where supportD bit 0x08 says so), the
// snapshot-camera ability and the camera parameters, never 0x113001; the set
// stores the camera parameters, then the CCD record. From the version on, the
// camera record itself.
TEST_F(ConfigRoadExport, TheCameraRecordOfOlderDevicesIsMadeFromTheCcdRecordAndTheCameraParameters)
{
    const int32_t channel = 2;
    for (int mode : {0, 1, 2}) {
        for (uint8_t d : {uint8_t(0x00), uint8_t(0x08)}) {
            SCOPED_TRACE(testing::Message() << "ability byte 10 = " << mode << ", supportD " << int(d));
            const cfgtest::VectorCase g = ExportVector("snap_3001_" + std::to_string(mode));
            const cfgtest::VectorCase st = ExportVector("snap_3002_" + std::to_string(mode));
            const std::vector<uint8_t> ch = d != 0 ? Word(uint32_t(channel)) : std::vector<uint8_t>{};
            Open({kCcdVersion - 1, {{D, d}}}, {}, {},
                 {simdev::AbilityRule(768, g.Bytes("ability")), Answering(kGetCcd, g.Bytes("ccd")),
                  Answering(kGetVtp, g.Bytes("vtp"))});
            std::vector<uint8_t> rec(320, 0xEE);
            uint32_t returned = 0;
            size_t mark = Mark();
            ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 3001, channel, rec.data(), 320, &returned))
                << FLK_GetLastError();
            EXPECT_EQ(0u, FLK_GetLastError());
            EXPECT_EQ(320u, returned);
            EXPECT_EQ(Hex(g.Bytes("out").data(), 320), Hex(rec.data(), rec.size()));
            ExpectSent({{kGetCcd, ch}, {kCmdAbility, Word(768)}, {kGetVtp, {}}}, Since(mark));

            Open({kCcdVersion - 1, {{D, d}}}, {}, {},
                 {simdev::AbilityRule(768, st.Bytes("ability")), Answering(kGetVtp, st.Bytes("vtp")),
                  Answering(kSetVtp, {}), Answering(kSetCcd, {})});
            std::vector<uint8_t> in = st.Bytes("api");
            const std::vector<uint8_t> before = in;
            mark = Mark();
            ASSERT_EQ(TRUE, FLK_SetDVRConfig(m_user, 3002, channel, in.data(), 320)) << FLK_GetLastError();
            EXPECT_EQ(0u, FLK_GetLastError());
            EXPECT_EQ(before, in);
            ExpectSent({{kCmdAbility, Word(768)},
                        {kGetVtp, {}},
                        {kSetVtp, st.Bytes("vtp_body")},
                        {kSetCcd, AsTheDeviceReads111095(Join(ch, st.Bytes("ccd_body")))}},
                       Since(mark));
        }
    }
    // The CCD record unreadable: the get fails with the device's error and asks nothing more.
    Open({kCcdVersion - 1, {{D, 0}}}, {}, {}, {Answering(kGetCcd, {}, 13)});
    std::vector<uint8_t> rec(320, 0xEE);
    uint32_t returned = 0;
    size_t mark = Mark();
    EXPECT_EQ(FALSE, FLK_GetDVRConfig(m_user, 3001, channel, rec.data(), 320, &returned));
    EXPECT_EQ(23u, FLK_GetLastError());
    EXPECT_EQ(std::vector<uint32_t>{kGetCcd}, Commands(Since(mark)));
    // From the version on: 0x113001 alone.
    Open({kCcdVersion, {{D, 0}}});
    mark = Mark();
    FLK_GetDVRConfig(m_user, 3001, channel, rec.data(), 320, &returned);
    EXPECT_EQ(std::vector<uint32_t>{0x113001}, Commands(Since(mark)));
    std::vector<uint8_t> valid = ExportVector("snap_3002_0").Bytes("api");
    mark = Mark();
    FLK_SetDVRConfig(m_user, 3002, channel, valid.data(), 320);
    EXPECT_EQ(std::vector<uint32_t>{0x113002}, Commands(Since(mark)));
}

// 3255/3256 without supportC bit 0x40: the composite record of 3368 inside the
// 2012-byte record at +24. The newer composite comes whole; the older one
// (the CCD part alone) is completed from 3203 and 3354, each of which the
// device may not know; a set stores 3204 and 3355 before the composite.
TEST_F(ConfigRoadExport, TheItsRecordWithoutTheCapabilityTravelsAsTheCompositeRecord)
{
    const int32_t channel = 3;
    const uint32_t kGet3203 = 0x113007, kGet3354 = 0x113207;
    const cfgtest::VectorCase fresh = ExportVector("snap_3255_new"), old = ExportVector("snap_3255_old"),
                              st = ExportVector("snap_3256");
    const std::vector<uint8_t> ch = Word(uint32_t(channel));
    // The older composite where the device does not know 3203: bytes 152 and 153 of the part stay 0.
    std::vector<uint8_t> without3203 = old.Bytes("out");
    without3203[24 + 152] = without3203[24 + 153] = 0;
    struct Case {
        const char* name;
        uint8_t d;
        std::vector<simdev::Rule> rules;
        std::vector<Sent> sent;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {"newer", 0x00, {Answering(kGetCcd, fresh.Bytes("wire"))}, {{kGetCcd, {}}}, fresh.Bytes("out")},
        {"newer, channel by supportD", 0x08, {Answering(kGetCcd, fresh.Bytes("wire"))}, {{kGetCcd, ch}},
         fresh.Bytes("out")},
        {"older",
         0x00,
         {Answering(kGetCcd, old.Bytes("wire")), Answering(kGet3203, old.Bytes("s3203")),
          Answering(kGet3354, old.Bytes("s3354"))},
         {{kGetCcd, {}}, {kGet3203, ch}, {kGet3354, ch}},
         old.Bytes("out")},
        {"older without 3203",
         0x00,
         {Answering(kGetCcd, old.Bytes("wire")), Answering(kGet3203, {}, 13), Answering(kGet3354, old.Bytes("s3354"))},
         {{kGetCcd, {}}, {kGet3203, ch}, {kGet3354, ch}},
         without3203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({kMain, {{C, 0x00}, {D, c.d}}}, {}, {}, c.rules);
        std::vector<uint8_t> rec(2012, 0xEE);
        uint32_t returned = 0;
        const size_t mark = Mark();
        ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 3255, channel, rec.data(), 2012, &returned)) << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ(2012u, returned);
        EXPECT_EQ(Hex(c.out.data(), c.out.size()), Hex(rec.data(), rec.size()));
        ExpectSent(c.sent, Since(mark));
    }
    for (uint8_t d : {uint8_t(0x00), uint8_t(0x08)}) {
        SCOPED_TRACE(testing::Message() << "set, supportD " << int(d));
        Open({kMain, {{C, 0x00}, {D, d}}}, {}, {},
             {Answering(0x113008, {}), Answering(0x113208, {}), Answering(kSetCcd, {})});
        std::vector<uint8_t> in = st.Bytes("api");
        const size_t mark = Mark();
        ASSERT_EQ(TRUE, FLK_SetDVRConfig(m_user, 3256, channel, in.data(), 2012)) << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ(st.Bytes("api"), in);
        ExpectSent({{0x113008, Join(ch, st.Bytes("s3204"))},
                    {0x113208, Join(ch, st.Bytes("s3355"))},
                    {kSetCcd, AsTheDeviceReads111095(Join(d != 0 ? ch : std::vector<uint8_t>{}, st.Bytes("body")))}},
                   Since(mark));
    }
    // With the bit: 0x113041; a set stores 3204 and 3355 from the first part,
    // then 0x113042.
    Open({kMain, {{C, 0x40}}}, {}, {}, {Answering(0x113008, {}), Answering(0x113208, {})});
    std::vector<uint8_t> rec(2012, 0);
    uint32_t returned = 0;
    size_t mark = Mark();
    FLK_GetDVRConfig(m_user, 3255, channel, rec.data(), 2012, &returned);
    EXPECT_EQ(std::vector<uint32_t>{0x113041}, Commands(Since(mark)));
    std::vector<uint8_t> valid = st.Bytes("api");
    for (size_t at : {516, 1008}) {
        valid[at] = 492 & 0xFF, valid[at + 1] = 492 >> 8, valid[at + 2] = valid[at + 3] = 0;
    }
    mark = Mark();
    FLK_SetDVRConfig(m_user, 3256, channel, valid.data(), 2012);
    EXPECT_EQ((std::vector<uint32_t>{0x113008, 0x113208, 0x113042}), Commands(Since(mark)));
}

// 6162/6163 without supportD bit 0x02, entry by entry: a condition whose first
// byte is 0 goes through 134/135 (0x20002/0x20003), any other through
// 6103/6104; each entry's status is its own, and the call holds when one entry
// did.
TEST_F(ConfigRoadExport, TheCompositeSnapshotEntriesTakeTheRecordTheirConditionNames)
{
    const cfgtest::VectorCase g = ExportVector("snap_6162"), st = ExportVector("snap_6163");
    const Device plain{kMain, {{D, 0x00}}};
    Open(plain, {}, {}, {Answering(0x116103, {}, 13), Answering(0x20002, g.Bytes("wire"))});
    std::vector<uint8_t> cond = g.Bytes("cond"), out(2 * 588, 0xEE), status(8, 0xEE);
    size_t mark = Mark();
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 6162, 2, cond.data(), 8, status.data(), out.data(), 2 * 588))
        << FLK_GetLastError();
    EXPECT_EQ((std::vector<uint8_t>{23, 0, 0, 0, 0, 0, 0, 0}), status);
    // The failed entry keeps the caller's bytes; the other is the record of 134 as an entry.
    EXPECT_EQ(std::vector<uint8_t>(588, 0xEE), std::vector<uint8_t>(out.begin(), out.begin() + 588));
    EXPECT_EQ(Hex(g.Bytes("out").data() + 588, 588), Hex(out.data() + 588, 588));
    ExpectSent({{0x116103, {}}, {0x20002, {}}}, Since(mark));

    // Both entries unknown to the device: the call fails with the entries' error.
    std::vector<uint8_t> both = {1, 0, 0, 0, 2, 0, 0, 0};
    status.assign(8, 0xEE);
    mark = Mark();
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 6162, 2, both.data(), 8, status.data(), out.data(), 2 * 588));
    EXPECT_EQ(23u, FLK_GetLastError());
    EXPECT_EQ((std::vector<uint32_t>{0x116103, 0x116103}), Commands(Since(mark)));

    Open(plain, {}, {}, {Answering(0x20003, {}), Answering(0x116104, {})});
    cond = st.Bytes("cond");
    std::vector<uint8_t> in = st.Bytes("api");
    status.assign(8, 0xEE);
    mark = Mark();
    ASSERT_EQ(TRUE, FLK_SetDeviceConfig(m_user, 6163, 2, cond.data(), 8, status.data(), in.data(), 2 * 588))
        << FLK_GetLastError();
    EXPECT_EQ(std::vector<uint8_t>(8, 0), status);
    EXPECT_EQ(st.Bytes("api"), in);
    ExpectSent({{0x20003, st.Bytes("body0")}, {0x116104, st.Bytes("body1")}}, Since(mark));

    // With the bit: the counted command itself.
    Open({kMain, {{D, 0x02}}});
    mark = Mark();
    FLK_GetDeviceConfig(m_user, 6162, 2, cond.data(), 8, status.data(), out.data(), 2 * 588);
    EXPECT_EQ(std::vector<uint32_t>{0x116282}, Commands(Since(mark)));
}

// One record of each of five unit tables through the DVR exports against the
// device: the request body (the channel where the table puts it), the record
// the caller gets and the body of a set, as the unit descriptions give them.
TEST_F(ConfigRoadExport, UnitRecordsTravelAsTheirDescriptionsSay)
{
    struct Unit {
        const char* name;
        uint32_t get, set, devGet, devSet, apiSize;
        bool channelInGet;
    };
    const Unit units[] = {
        {"snap1092", 1092, 1093, 0x1110B4, 0x1110B5, 172, true},
        {"ipc3234", 3234, 3235, 0x113023, 0x113024, 36, true},
        {"misc1173", 1173, 1174, 0x111305, 0x111306, 1836, false},
        {"xvr6214", 6214, 6215, 0x116214, 0x116215, 40, false},
        {"raid1134", 1134, 1135, 0x111121, 0x111122, 48, false},
        {"ipc11001", 11001, 11002, 0x125001, 0x125002, 496, false},
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.name);
        const cfgtest::VectorCase v = ExportVector(std::string("unit_") + u.name);
        const int32_t channel = int32_t(std::strtol(v.Text("channel").c_str(), nullptr, 10));
        Open({kMain, {}}, {}, {}, {Answering(u.devGet, v.Bytes("wire")), Answering(u.devSet, {})});
        std::vector<uint8_t> rec(u.apiSize, 0xEE);
        uint32_t returned = 0;
        size_t mark = Mark();
        ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, u.get, channel, rec.data(), u.apiSize, &returned))
            << FLK_GetLastError();
        EXPECT_EQ(u.apiSize, returned);
        EXPECT_EQ(Hex(v.Bytes("api").data(), u.apiSize), Hex(rec.data(), rec.size()));
        ExpectSent({{u.devGet, u.channelInGet ? Word(uint32_t(channel)) : std::vector<uint8_t>{}}}, Since(mark));
        std::vector<uint8_t> in = v.Bytes("setapi");
        mark = Mark();
        ASSERT_EQ(TRUE, FLK_SetDVRConfig(m_user, u.set, channel, in.data(), u.apiSize)) << FLK_GetLastError();
        EXPECT_EQ(v.Bytes("setapi"), in);
        ExpectSent({{u.devSet, v.Bytes("setbody")}}, Since(mark));
    }
}

}  // namespace
