// The single-record exports and tool commands whose records go through a record
// converter, against the simulated device on devices on both sides of their
// version thresholds: work states, frame formats, the ATM frame format and
// protocol list, camera maintenance, record labels and the recorded time span. Request
// bodies and records against record_export_vectors.py, written from the record
// descriptions apart from the library; then a wrong reply length (6) and a
// missing record (17), with nothing sent for the latter.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "ExportTestSupport.h"
#include "FlkAlarmRecords.h"
#include "FlkConfigRecords.h"
#include "FlkFrameFormat.h"
#include "FlkTools.h"
#include "FlkVcaPtz.h"

using namespace exporttest;

namespace {

// The initializer runs the setenv during static initialisation, before main starts a test, so
// library calls made by the tests already see the variable. The final argument 1 replaces a value
// that the environment already holds.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// Doubles as the dividing line in VersionProfile: a device at or above this number gets the
// challenge login base, one below it the old base.
const uint32_t kVerMain = 0x0300209C;
// Lies below the threshold of the V30 commands, so the rows on it expect the older command of each
// pair, such as 0x40000 where the main version is asked 0x111070.
const uint32_t kVerOld = 0x01061A0D;
const uint32_t kVerDiskForm = 0x010214CE;  // the last version with the 700-byte work state
// A marker rather than a number that reaches the device: VersionProfile tests for it before it
// formats a version line. It must stay different from the real versions in the tables, or their
// profile would be replaced by this one.
const uint32_t kRuleV41Device = 1;          // the main version with capability bit B 0x08

using Vectors = std::map<std::string, std::map<std::string, std::string>>;

// Parses the vector file into case name, then key, then value. A "case" line opens a block, and
// the lines after it are stored under that name. SUITE_FIXTURE_DIR must be set, since a
// std::string cannot be built from a null pointer. A file that does not open yields an empty map,
// and Vec then reports each lookup as a failure.
const Vectors& AllVectors()
{
    // The function-local static reads the file once, at the first lookup, and later calls share
    // the same map. Vec copies strings out of it, so callers may change what they get.
    static const Vectors all = [] {
        Vectors v;
        std::ifstream in(std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/record_export.vec");
        std::string name;
        for (std::string line; std::getline(in, line);) {
            const size_t sp = line.find(' ');
            // A line without a space is a key with an empty value: find gives npos, substr(0,
            // npos) takes the whole line, and val becomes "". That is how a vector can say that
            // something is deliberately empty.
            const std::string key = line.substr(0, sp);
            const std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
            if (key == "case") {
                name = val;
            } else if (key != "end") {
                // An "end" line is skipped without clearing the name, so the next "case" line is
                // what starts a new block. A key repeated inside a block keeps its last value.
                v[name][key] = val;
            }
        }
        return v;
    }();
    return all;
}

// Looks up one hex string. A missing case or key is a test failure, but a key that is present with
// an empty value is not, and the video-platform test relies on that difference for documents that
// cannot be built.
std::string Vec(const std::string& name, const std::string& key)
{
    auto c = AllVectors().find(name);
    if (c == AllVectors().end() || c->second.count(key) == 0) {
        // ADD_FAILURE is not fatal and can be used in a function that returns a value. The caller
        // goes on with an empty string, so one missing vector may show up again as a mismatch
        // further on.
        ADD_FAILURE() << "no vector " << name << "." << key;
        return "";
    }
    return c->second.at(key);
}

// Turns two hex digits into one byte, so "022a" becomes 0x02, 0x2a. An empty string gives an empty
// buffer, which is what marks a get row for the Rec family of wrappers. An odd last digit is
// dropped by the division, and a pair that is not hex reads as 0.
std::vector<uint8_t> Unhex(const std::string& h)
{
    std::vector<uint8_t> out(h.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
    }
    return out;
}

// Builds the text profile from which the simulated device is configured. For 0x0300209C it is
// "base challenge", then "version 0x0300209C", then the account; for 0x01061A0D the first line is
// "base old" instead. The account comes last in both so that the login in Open succeeds with kUser
// and kPassword.
std::string VersionProfile(uint32_t version)
{
    if (version == kRuleV41Device) {
        // This profile carries no version line, so the device keeps the version of its challenge
        // base. The body length of 84 leaves room for byte 64, which is set to 8, the capability
        // bit that moves the position rules to the 0x115033 and 0x115034 commands.
        return "base challenge\nbody-length 84\nbyte 64 8\n" + std::string(kAccount);
    }
    char line[64];
    std::snprintf(line, sizeof line, "version 0x%08X\n", version);
    return (version >= kVerMain ? "base challenge\n" : "base old\n") + std::string(line) + kAccount;
}

// Holds at most one simulated device and one login to it. Nothing is opened automatically: each
// test calls Open with the version it needs, or builds its own device after Close, and the helpers
// below then work on whatever device is current.
class RecordExport : public Started {
protected:
    // Replaces the current device and login with new ones, so the recorder starts without requests
    // from earlier rows. It returns void because ASSERT_GE needs that. A failed assertion leaves
    // only this function, not the test, with m_user still negative.
    void Open(uint32_t version)
    {
        // The old login has to be ended while its device still exists, which is why Close comes
        // before the reset that would destroy that device.
        Close();
        m_device.reset(new simdev::Device(Options(VersionProfile(version))));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    // Can be called at any time and repeatedly: m_user goes back to -1 after the logout, so a
    // second call does not log out twice. Zero is a usable id, hence the test for >= 0.
    void Close()
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
            m_user = -1;
        }
        // The device goes last, since the logout above still talks to it.
        m_device.reset();
    }
    // Ends the login before the base class does its own teardown; the opposite order would log out
    // after the fixture below has already been taken down.
    void TearDown() override
    {
        Close();
        Started::TearDown();
    }
    // Swaps the device's whole script for one rule per pair. A pair of 0xFF1111 and "0102" becomes
    // "cmd=0xff1111 status=1 body=0102", an empty string gives "cmd=... status=1" without a body,
    // and "status=13" is passed through as a refusal.
    void Answer(const std::vector<std::pair<uint32_t, std::string>>& answers)
    {
        // Clearing first keeps a rule of an earlier row or an earlier wrong reply from answering
        // for this one. The recorder is separate: requests already received stay in it.
        m_device->GetScript().Clear();
        for (const auto& a : answers) {
            // The buffer holds only the command and status. The body is appended later as a
            // std::string, because replies run to many thousands of digits and would not fit.
            char rule[64];
            // An answer that starts with its status is a refusal.
            const bool refusal = a.second.compare(0, 7, "status=") == 0;
            // The refusal format ends in a space because the caller's own "status=13" is joined
            // directly to it, while the other format already carries its status.
            std::snprintf(rule, sizeof rule, refusal ? "cmd=0x%x " : "cmd=0x%x status=1", a.first);
            m_device->GetScript().Add(MakeRule(std::string(rule) + (refusal         ? a.second
                                                                    : a.second.empty() ? ""
                                                                                       : " body=" + a.second)));
        }
    }
    std::string LastBody(uint32_t command)
    {
        std::vector<simdev::Request> r = RequestsFor(*m_device, command);
        return r.empty() ? "<none>" : Hex(r.back().body.data(), r.back().body.size());
    }
    // Counts requests of every command. Taking it before and after a call shows that nothing at
    // all went out, which a count for a single command could not.
    size_t RequestCount() { return m_device->GetRecorder().Requests().size(); }

    std::unique_ptr<simdev::Device> m_device;
    // Negative means no login; Close and the row loop both read it that way.
    int32_t m_user = -1;
};

// One export on one device: what the device answers, what it must receive, and
// the caller's record afterwards (or before, for a set).
struct Row {
    const char* name;
    uint32_t version;
    // The command of the first entry is also the one that gets the wrong replies, so a row with
    // wrongReplies needs at least one answer here.
    std::vector<std::pair<uint32_t, std::string>> answers;
    // Gets the login and the buffer. The wrappers below adapt the different export signatures to
    // this one shape, so a single loop can drive the whole table.
    std::function<int32_t(int32_t, std::vector<uint8_t>&)> call;  // the record buffer, filled or to fill
    // Empty for a get. For a set it must be exactly as long as the record, because the wrappers
    // replace a buffer of another size with 0xEE bytes.
    std::string apiIn;                                             // the caller's record of a set
    std::vector<std::pair<uint32_t, std::string>> sent;            // device command, request body
    // Also tells the loop what kind of row it has: if it is empty, the buffer is compared with
    // apiIn instead, to show that the call left it alone.
    std::string apiOut;                                            // the record after a get
    std::vector<std::string> wrongReplies;                         // replies of the wrong length: 6
    // Calls the export with a null record. A row that gives nullptr here gets an empty function,
    // and the loop skips the step.
    std::function<int32_t(int32_t)> nullCall;
    // A row that lists commands here is given a new device, because a request left by an earlier
    // row would look like one of its own.
    std::vector<uint32_t> notSent;  // commands this device must not be asked
};

template <typename T> std::function<int32_t(int32_t, std::vector<uint8_t>&)> Rec(int32_t (*fn)(int32_t, T*))
{
    // A get row arrives with an empty buffer, so it is sized to the record and filled with 0xEE,
    // and a byte the export never wrote stays visible in the comparison. A set row arrives with
    // the vector's bytes at the right size and keeps them. T is deduced from the export, so the
    // size follows the record type.
    return [fn](int32_t u, std::vector<uint8_t>& buf) {
        if (buf.size() != sizeof(T)) {
            buf.assign(sizeof(T), 0xEE);
        }
        return fn(u, reinterpret_cast<T*>(buf.data()));
    };
}

template <typename T>
std::function<int32_t(int32_t, std::vector<uint8_t>&)> NumRec(int32_t (*fn)(int32_t, int32_t, int32_t, T*),
                                                            int32_t channel, int32_t number)
{
    // Channel and number are captured by value, since the returned function is stored in a Row and
    // runs long after this call has ended. The buffer is handled as in Rec: the wrong size is
    // replaced by 0xEE bytes of the record's size, the right size is left as it is.
    return [fn, channel, number](int32_t u, std::vector<uint8_t>& buf) {
        if (buf.size() != sizeof(T)) {
            buf.assign(sizeof(T), 0xEE);
        }
        return fn(u, channel, number, reinterpret_cast<T*>(buf.data()));
    };
}

template <typename T> std::function<int32_t(int32_t, std::vector<uint8_t>&)> ChanRec(int32_t (*fn)(int32_t, int32_t, T*),
                                                                                    int32_t channel)
{
    // Same buffer rule as Rec, for exports that take a channel before the record. On the second
    // call, for a wrong reply, the size already matches, so the 0xEE bytes the loop has put in are
    // kept.
    return [fn, channel](int32_t u, std::vector<uint8_t>& buf) {
        if (buf.size() != sizeof(T)) {
            buf.assign(sizeof(T), 0xEE);
        }
        return fn(u, channel, reinterpret_cast<T*>(buf.data()));
    };
}

// Takes a length in bytes and doubles it for the hex digits, so Cut(reply, 795) of a 796-byte
// reply is one byte short. A length beyond the end gives the whole string.
std::string Cut(const std::string& hex, size_t bytes) { return hex.substr(0, 2 * bytes); }

std::vector<Row> Rows()
{
    // The same channel serves the whole table; the null calls spell it out as 3.
    const int32_t ch = 3;
    // Vectors are looked up while the table is built, before a device is opened, so a missing one
    // is reported outside any row's trace.
    auto v = [](const char* c, const char* k) { return Vec(c, k); };
    // Several exports appear twice, on either side of a threshold, with the commands exchanged:
    // the V30 frame format is asked as 0x110080 on the main version and as 0x40200 on the old one,
    // and notSent names the command of the other side. Wrong replies come in two kinds. Some have
    // the wrong length; others keep the full length but have a changed first word, as where
    // 000003e7 writes 999 there, so that the length stated inside the record is checked as well.
    return {
        {"work state, channel form", kVerMain, {{0x40000, v("ws796", "reply")}}, Rec(&FLK_GetDVRWorkState), "",
         {{0x40000, ""}}, v("ws796", "api"), {Cut(v("ws796", "reply"), 795), v("ws796", "reply") + "00"},
         [](int32_t u) { return FLK_GetDVRWorkState(u, nullptr); }, {}},
        {"work state, disk form", kVerDiskForm, {{0x40000, v("ws700", "reply")}}, Rec(&FLK_GetDVRWorkState), "",
         {{0x40000, ""}}, v("ws700", "api"), {v("ws796", "reply")}, nullptr, {}},
        {"work state V30", kVerMain, {{0x111070, v("wsv30", "reply")}}, Rec(&FLK_GetDVRWorkState_V30), "",
         {{0x111070, ""}}, v("wsv30", "api"), {Cut(v("wsv30", "reply"), 11703)},
         [](int32_t u) { return FLK_GetDVRWorkState_V30(u, nullptr); }, {0x40000}},
        {"work state V30 on an older device", kVerOld, {{0x40000, v("wsv30old", "reply")}},
         Rec(&FLK_GetDVRWorkState_V30), "", {{0x40000, ""}}, v("wsv30old", "api"), {Cut(v("wsv30old", "reply"), 700)},
         nullptr, {0x111070}},
        {"analysis work state", kVerMain, {{0x111240, v("wsvca", "reply")}}, Rec(&FLK_GetVcaDevWorkState), "",
         {{0x111240, ""}}, v("wsvca", "api"), {Cut(v("wsvca", "reply"), 999), "000003e7" + v("wsvca", "reply").substr(8)},
         [](int32_t u) { return FLK_GetVcaDevWorkState(u, nullptr); }, {}},
        {"frame format", kVerMain, {{0x40200, v("frame_get", "reply")}}, Rec(&FLK_ClientGetframeformat), "",
         {{0x40200, ""}}, v("frame_get", "api"), {Cut(v("frame_get", "reply"), 179), "000000b3" + v("frame_get", "reply").substr(8)},
         [](int32_t u) { return FLK_ClientGetframeformat(u, nullptr); }, {}},
        {"set frame format", kVerMain, {{0x40201, ""}}, Rec(&FLK_ClientSetframeformat), v("frame_set", "api"),
         {{0x40201, v("frame_set", "body")}}, "", {}, [](int32_t u) { return FLK_ClientSetframeformat(u, nullptr); },
         {}},
        {"frame format V30", kVerMain, {{0x110080, v("framev30_get", "reply")}}, Rec(&FLK_ClientGetframeformat_V30), "",
         {{0x110080, ""}}, v("framev30_get", "api"), {Cut(v("framev30_get", "reply"), 227)},
         [](int32_t u) { return FLK_ClientGetframeformat_V30(u, nullptr); }, {0x40200}},
        {"frame format V30 on an older device", kVerOld, {{0x40200, v("frame_get", "reply")}},
         Rec(&FLK_ClientGetframeformat_V30), "", {{0x40200, ""}}, v("framev30_get_old", "api"),
         {Cut(v("frame_get", "reply"), 179)}, nullptr, {0x110080}},
        {"set frame format V30", kVerMain, {{0x110081, ""}}, Rec(&FLK_ClientSetframeformat_V30),
         v("framev30_set", "api"), {{0x110081, v("framev30_set", "body")}}, "", {},
         [](int32_t u) { return FLK_ClientSetframeformat_V30(u, nullptr); }, {0x40201}},
        {"set frame format V30 on an older device", kVerOld, {{0x40201, ""}}, Rec(&FLK_ClientSetframeformat_V30),
         v("framev30_set_old", "api"), {{0x40201, v("framev30_set_old", "body")}}, "", {}, nullptr, {0x110081}},
        {"ATM frame format", kVerMain, {{0x110080, v("atm_get", "reply")}}, ChanRec(&FLK_GetAtmFrameFormat_V30, ch), "",
         {{0x110080, v("atm_get", "body")}}, v("atm_get", "api"), {Cut(v("atm_get", "reply"), 1907)},
         [](int32_t u) { return FLK_GetAtmFrameFormat_V30(u, 3, nullptr); }, {0x40200, 0x20A06}},
        {"ATM frame format on an older device", kVerOld,
         {{0x40200, v("atm_get_old", "reply")}, {0x20A06, v("atm_get_old", "second")}},
         ChanRec(&FLK_GetAtmFrameFormat_V30, ch), "", {{0x40200, ""}, {0x20A06, ""}}, v("atm_get_old", "api"), {},
         nullptr, {0x110080}},
        {"set ATM frame format", kVerMain, {{0x110081, ""}}, ChanRec(&FLK_SetAtmFrameFormat_V30, ch),
         v("atm_set", "api"), {{0x110081, v("atm_set", "body")}}, "", {},
         [](int32_t u) { return FLK_SetAtmFrameFormat_V30(u, 3, nullptr); }, {}},
        {"set ATM frame format on an older device", kVerOld, {{0x20A07, ""}, {0x40201, ""}},
         ChanRec(&FLK_SetAtmFrameFormat_V30, ch), v("atm_set_old", "api"),
         {{0x20A07, v("atm_set_old", "body")}, {0x40201, v("atm_set_old", "secondbody")}}, "", {}, nullptr,
         {0x110081}},
        {"ATM protocol list", kVerMain, {{0x110082, v("atmproto", "reply")}}, Rec(&FLK_GetAtmProtocol), "",
         {{0x110082, ""}}, v("atmproto", "api"), {Cut(v("atmproto", "reply"), 36919)},
         [](int32_t u) { return FLK_GetAtmProtocol(u, nullptr); }, {}},
        {"built-in ATM protocol list", kVerOld, {}, Rec(&FLK_GetAtmProtocol), "", {}, v("atmproto_builtin", "api"), {},
         nullptr, {0x110082}},
        {"dead-pixel correction", kVerMain, {{0x111211, ""}}, ChanRec(&FLK_CorrectDeadPixel, ch), v("deadpixel", "api"),
         {{0x111211, v("deadpixel", "body")}}, "", {}, [](int32_t u) { return FLK_CorrectDeadPixel(u, 3, nullptr); },
         {}},
        {"continuous shoot", kVerMain, {{0x1110B6, ""}}, Rec(&FLK_ContinuousShoot), v("shoot", "api"),
         {{0x1110B6, v("shoot", "body")}}, "", {}, [](int32_t u) { return FLK_ContinuousShoot(u, nullptr); }, {}},
        {"shutter", kVerMain, {{0x140002, ""}}, ChanRec(&FLQ_SetShutter, ch), v("shutter", "api"),
         {{0x140002, v("shutter", "body")}}, "", {}, [](int32_t u) { return FLQ_SetShutter(u, 3, nullptr); }, {}},
        {"delete labels", kVerMain, {{0x111157, ""}}, Rec(&FLK_DelRecordLabel), v("dellabel", "api"),
         {{0x111157, v("dellabel", "body")}}, "", {}, [](int32_t u) { return FLK_DelRecordLabel(u, nullptr); }, {}},
        {"rename a label", kVerMain, {{0x111165, ""}}, Rec(&FLK_ModifyRecordLabel), v("modlabel", "api"),
         {{0x111165, v("modlabel", "body")}}, "", {}, [](int32_t u) { return FLK_ModifyRecordLabel(u, nullptr); }, {}},
        {"PTZ position 256", kVerMain, {{0x100091, v("ptz_get", "reply")}}, NumRec(&FLK_GetPtzPosition, ch, 256), "",
         {{0x100091, v("ptz_get", "body")}}, v("ptz_get", "api"), {Cut(v("ptz_get", "reply"), 83)},
         [](int32_t u) { return FLK_GetPtzPosition(u, 3, 256, nullptr); }, {}},
        {"set PTZ position", kVerMain, {{0x100090, ""}}, NumRec(&FLK_SetPtzPosition, ch, 256), v("ptz_set", "api"),
         {{0x100090, v("ptz_set", "body")}}, "", {}, [](int32_t u) { return FLK_SetPtzPosition(u, 3, 1, nullptr); }, {}},
        {"patrol track", kVerMain, {{0x100093, v("patrol_get", "reply")}}, NumRec(&FLK_GetPatrolTrack, ch, 256), "",
         {{0x100093, v("patrol_get", "body")}}, v("patrol_get", "api"),
         {Cut(v("patrol_get", "reply"), 99), "00000063" + v("patrol_get", "reply").substr(8)},
         [](int32_t u) { return FLK_GetPatrolTrack(u, 3, 1, nullptr); }, {}},
        {"set patrol track", kVerMain, {{0x100092, ""}}, NumRec(&FLK_SetPatrolTrack, ch, 256), v("patrol_set", "api"),
         {{0x100092, v("patrol_set", "body")}}, "", {}, [](int32_t u) { return FLK_SetPatrolTrack(u, 3, 1, nullptr); },
         {}},
        {"position limit angle", kVerMain, {{0x100097, v("limit_get", "reply")}},
         NumRec(&FLK_GetPositionLimitAngle, ch, 256), "", {{0x100097, v("limit_get", "body")}}, v("limit_get", "api"),
         {Cut(v("limit_get", "reply"), 55)}, [](int32_t u) { return FLK_GetPositionLimitAngle(u, 3, 1, nullptr); },
         {}},
        {"set position limit angle", kVerMain, {{0x100096, ""}}, NumRec(&FLK_SetPositionLimitAngle, ch, 256),
         v("limit_set", "api"), {{0x100096, v("limit_set", "body")}}, "", {},
         [](int32_t u) { return FLK_SetPositionLimitAngle(u, 3, 1, nullptr); }, {}},
        {"patrol limit angle", kVerMain, {{0x100099, v("limit_get", "reply")}},
         NumRec(&FLK_GetPatrolLimitAngle, ch, 256), "", {{0x100099, v("limit_get", "pbody")}}, v("limit_get", "api"),
         {}, [](int32_t u) { return FLK_GetPatrolLimitAngle(u, 3, 1, nullptr); }, {}},
        {"set patrol limit angle", kVerMain, {{0x100098, ""}}, NumRec(&FLK_SetPatrolLimitAngle, ch, 256),
         v("limit_set", "api"), {{0x100098, v("limit_set", "pbody")}}, "", {},
         [](int32_t u) { return FLK_SetPatrolLimitAngle(u, 3, 1, nullptr); }, {}},
        {"position rule", kVerMain, {{0x100067, v("rule_get", "reply")}}, NumRec(&FLK_GetPositionRule, ch, 256), "",
         {{0x100067, v("rule_get", "body")}}, v("rule_get", "api"),
         {Cut(v("rule_get", "reply"), 1900), "00000770" + v("rule_get", "reply").substr(8)},
         [](int32_t u) { return FLK_GetPositionRule(u, 3, 1, nullptr); }, {}},
        {"set position rule", kVerMain, {{0x100066, ""}}, NumRec(&FLK_SetPositionRule, ch, 256), v("rule_set", "api"),
         {{0x100066, v("rule_set", "body")}}, "", {}, [](int32_t u) { return FLK_SetPositionRule(u, 3, 1, nullptr); },
         {}},
        {"position rule V41 widened from the older form", kVerMain, {{0x100067, v("rule_get", "reply")}},
         NumRec(&FLK_GetPositionRule_V41, ch, 256), "", {{0x100067, v("rule_get", "body")}}, v("rule_get", "v41"),
         {Cut(v("rule_get", "reply"), 1907)}, [](int32_t u) { return FLK_GetPositionRule_V41(u, 3, 1, nullptr); },
         {0x115033}},
        {"position rule V41", kRuleV41Device, {{0x115033, v("rulev41_get", "reply")}},
         NumRec(&FLK_GetPositionRule_V41, ch, 256), "", {{0x115033, v("rulev41_get", "body")}},
         v("rulev41_get", "api"), {Cut(v("rulev41_get", "reply"), 3763)}, nullptr, {0x100067}},
        {"set position rule V41", kRuleV41Device, {{0x115034, ""}}, NumRec(&FLK_SetPositionRule_V41, ch, 256),
         v("rulev41_set", "api"), {{0x115034, v("rulev41_set", "body")}}, "", {},
         [](int32_t u) { return FLK_SetPositionRule_V41(u, 3, 1, nullptr); }, {0x100066}},
        {"set position rule V41 narrowed to the older form", kVerMain, {{0x100066, ""}},
         NumRec(&FLK_SetPositionRule_V41, ch, 256), v("rulev41_set", "api"), {{0x100066, v("rulev41_set", "oldbody")}},
         "", {}, nullptr, {0x115034}},
        {"analysis version", kVerMain, {{0x100034, v("version", "reply")}}, ChanRec(&FLK_GetVCAVersion, ch), "",
         {{0x100034, v("version", "body")}}, v("version", "api"), {Cut(v("version", "reply"), 12)},
         [](int32_t u) { return FLK_GetVCAVersion(u, 3, nullptr); }, {}},
        {"draw mode", kVerMain, {{0x100046, v("draw_get", "reply")}}, ChanRec(&FLK_GetVCADrawMode, ch), "",
         {{0x100046, v("draw_get", "body")}}, v("draw_get", "api"), {Cut(v("draw_get", "reply"), 11)},
         [](int32_t u) { return FLK_GetVCADrawMode(u, 3, nullptr); }, {}},
        {"set draw mode", kVerMain, {{0x100045, ""}}, ChanRec(&FLK_SetVCADrawMode, ch), v("draw_set", "api"),
         {{0x100045, v("draw_set", "body")}}, "", {}, [](int32_t u) { return FLK_SetVCADrawMode(u, 3, nullptr); }, {}},
        {"recorded time span", kVerMain, {{0x116107, v("timespan", "reply")}},
         [](int32_t u, std::vector<uint8_t>& buf) {
             // The inquiry is a second record that the row has no field for, so it is read from
             // the vectors here. The row's buffer stands for the result alone.
             std::vector<uint8_t> q = Unhex(Vec("timespan", "api"));
             // Sizes an empty buffer with 0xEE bytes on the first call. On the later calls the
             // size is already right, and resize changes nothing.
             buf.resize(sizeof(FLK_RECORD_TIME_SPAN), 0xEE);
             return FLK_InquiryRecordTimeSpan(u, 3, reinterpret_cast<FLK_RECORD_TIME_SPAN_INQUIRY*>(q.data()),
                                              reinterpret_cast<FLK_RECORD_TIME_SPAN*>(buf.data()));
         },
         "", {{0x116107, v("timespan", "body")}}, v("timespan", "result"),
         {Cut(v("timespan", "reply"), 87), "00000057" + v("timespan", "reply").substr(8)},
         [](int32_t u) {
             // 68 is a size the export accepts, so the refusal must come from the null result
             // pointer. An inquiry of size 64 is refused for its size in a later test.
             FLK_RECORD_TIME_SPAN_INQUIRY q = {68, 1, {}};
             return FLK_InquiryRecordTimeSpan(u, 3, &q, nullptr);
         },
         {}},
    };
}

// Declared ahead of its definition because the word table needs it before the plate replies do.
std::string Be(uint32_t v);

// A call on a record of type T that the row's buffer holds.
template <typename T>
std::function<int32_t(int32_t, std::vector<uint8_t>&)> On(std::function<int32_t(int32_t, T*)> fn, size_t size = sizeof(T))
{
    // Serves calls with extra fixed arguments, which a lambda supplies. T has to be written out,
    // as in On<FLK_RTSPCFG>, because it cannot be deduced from a lambda. The separate size allows
    // buffers that are not one T long: On<char> with 3 gives the three pass-through bytes.
    return [fn, size](int32_t u, std::vector<uint8_t>& buf) {
        if (buf.size() != size) {
            buf.assign(size, 0xEE);
        }
        return fn(u, reinterpret_cast<T*>(buf.data()));
    };
}

// A call whose arguments are all in the row: nothing for the caller to hold.
std::function<int32_t(int32_t, std::vector<uint8_t>&)> Plain(std::function<int32_t(int32_t)> fn)
{
    // The buffer is ignored and stays empty, so the loop's check that a set left its record alone
    // compares an empty string with an empty string.
    return [fn](int32_t u, std::vector<uint8_t>&) { return fn(u); };
}

// Counts in bytes, two digits to each, so Zeros(54) fills a 60-byte record after its 4-byte size
// and 2-byte port.
std::string Zeros(size_t bytes) { return std::string(2 * bytes, '0'); }

// The exports that send or take plain words and small records.
std::vector<Row> WordRows()
{
    // Words travel with the high byte first, while the caller's record holds them in host order.
    // That is why a reply of W(7) is expected in the caller's buffer as "07000000".
    auto W = [](uint32_t v) { return Be(v); };
    // 8 marked bytes and 56 zeros make 64; with the size word in front the reply is 68 bytes, the
    // number that word states.
    const std::string mobileData = "0102030405060708" + Zeros(56);
    FLK_RTSPCFG rtsp;
    // Clears padding and reserved bytes too, because the whole structure is dumped with Hex into
    // the row and compared byte for byte afterwards.
    std::memset(&rtsp, 0, sizeof rtsp);
    rtsp.dwSize = 60;
    // 554 is 0x022a, the two bytes expected right after the size word in the request.
    rtsp.wPort = 554;
    FLK_SCALECFG scale;
    std::memset(&scale, 0, sizeof scale);
    // 20 bytes are the size, the two scale words and 8 zero bytes, which is how the expected
    // request is put together.
    scale.dwSize = 20;
    scale.dwMajorScale = 2;
    scale.dwMinorScale = 3;
    // Some rows pin down conversions. A scale of 5 goes out as 1, so any such nonzero value is
    // sent as a flag. Port 0x1234 fills the first two bytes of a word, "12340000". The port reply
    // 1f90 reaches the caller as "901f". In the discovery list the count 0x01000001 times 256 is
    // 0x100000100, whose low 32 bits are 256, exactly the bytes left after the count; a check done
    // in 32 bits would accept it.
    return {
        {"get stream port", kVerMain, {{0x20C02, W(60) + "1f90" + Zeros(54)}},
         On<FLK_RTSPCFG>([](int32_t u, FLK_RTSPCFG* r) { return FLK_GetRtspConfig(u, r, sizeof *r); }), "",
         {{0x20C02, ""}}, "3c000000901f" + Zeros(sizeof(FLK_RTSPCFG) - 6), {W(60) + "1f90" + Zeros(53)},
         [](int32_t u) { return FLK_GetRtspConfig(u, nullptr, 60); }, {}},
        {"set stream port", kVerMain, {{0x20C03, ""}},
         On<FLK_RTSPCFG>([](int32_t u, FLK_RTSPCFG* r) { return FLK_SetRtspConfig(u, r, sizeof *r); }),
         Hex(&rtsp, sizeof rtsp), {{0x20C03, W(60) + "022a" + Zeros(54)}}, "", {},
         [](int32_t u) { return FLK_SetRtspConfig(u, nullptr, 60); }, {}},
        {"set scale 5", kVerMain, {{0x20A05, ""}}, Plain([](int32_t u) { return FLK_SetScaleCFG(u, 5); }), "",
         {{0x20A05, W(1)}}, "", {}, nullptr, {}},
        {"set scale 0", kVerMain, {{0x20A05, ""}}, Plain([](int32_t u) { return FLK_SetScaleCFG(u, 0); }), "",
         {{0x20A05, W(0)}}, "", {}, nullptr, {}},
        {"get scale", kVerMain, {{0x20A04, W(7)}}, On<uint32_t>([](int32_t u, uint32_t* w) { return FLK_GetScaleCFG(u, w); }),
         "", {{0x20A04, ""}}, "07000000", {W(7) + "00"}, [](int32_t u) { return FLK_GetScaleCFG(u, nullptr); }, {}},
        {"get scale V30", kVerMain, {{0x110180, W(20) + W(2) + W(3) + Zeros(8)}}, Rec(&FLK_GetScaleCFG_V30), "",
         {{0x110180, ""}}, "14000000" "02000000" "03000000" + Zeros(8), {W(20) + W(2)},
         [](int32_t u) { return FLK_GetScaleCFG_V30(u, nullptr); }, {}},
        {"set scale V30", kVerMain, {{0x110181, ""}}, Rec(&FLK_SetScaleCFG_V30), Hex(&scale, sizeof scale),
         {{0x110181, W(20) + W(2) + W(3) + Zeros(8)}}, "", {}, [](int32_t u) { return FLK_SetScaleCFG_V30(u, nullptr); },
         {}},
        {"set ATM port", kVerMain, {{0x20A07, ""}}, Plain([](int32_t u) { return FLK_SetATMPortCFG(u, 0x1234); }), "",
         {{0x20A07, "12340000"}}, "", {}, [](int32_t u) { return FLK_SetATMPortCFG(u, 0); }, {}},
        {"get ATM port", kVerMain, {{0x20A06, "abcd0000"}},
         On<uint16_t>([](int32_t u, uint16_t* p) { return FLK_GetATMPortCFG(u, p); }), "", {{0x20A06, ""}}, "cdab",
         {"abcd"}, [](int32_t u) { return FLK_GetATMPortCFG(u, nullptr); }, {}},
        {"restart analysis", kVerMain, {{0x10004F, ""}}, Plain([](int32_t u) { return FLK_VCA_RestartLib(u, 3); }), "",
         {{0x10004F, W(3)}}, "", {}, nullptr, {}},
        {"set behaviour key", kVerMain, {{0x10003E, ""}},
         Plain([](int32_t u) { return FLK_SetBehaviorParamKey(u, 1, 2, -3); }), "",
         {{0x10003E, W(1) + W(2) + "fffffffd"}}, "", {}, nullptr, {}},
        {"get behaviour key", kVerMain, {{0x10003F, "fffffffe"}},
         On<int32_t>([](int32_t u, int32_t* v) { return FLK_GetBehaviorParamKey(u, 1, 9, v); }), "",
         {{0x10003F, W(1) + W(9)}}, "feffffff", {"fffffffe00"},
         [](int32_t u) { return FLK_GetBehaviorParamKey(u, 1, 9, nullptr); }, {}},
        {"reset counter", kVerMain, {{0x100088, ""}}, Plain([](int32_t u) { return FLK_ResetCounter(u, 4); }), "",
         {{0x100088, W(4)}}, "", {}, nullptr, {}},
        {"set scene mode", kVerMain, {{0x1000B8, ""}}, Plain([](int32_t u) { return FLK_SetSceneMode(u, 2, 5); }), "",
         {{0x1000B8, W(2) + W(5)}}, "", {}, nullptr, {}},
        {"get scene mode", kVerMain, {{0x1000B9, W(6)}},
         On<uint32_t>([](int32_t u, uint32_t* w) { return FLK_GetSceneMode(u, 2, w); }), "", {{0x1000B9, W(2)}},
         "06000000", {"0006"}, [](int32_t u) { return FLK_GetSceneMode(u, 2, nullptr); }, {}},
        {"update record index", kVerMain, {{0x116108, ""}}, Plain([](int32_t u) { return FLK_UpdateRecordIndex(u, 7); }),
         "", {{0x116108, W(7)}}, "", {}, nullptr, {}},
        {"set pass-through", kVerMain, {{0xFF2222, ""}},
         On<char>([](int32_t u, char* b) { return FLK_SetTransparentParam(u, b, 3); }, 3), "616263",
         {{0xFF2222, "616263"}}, "", {}, [](int32_t u) { return FLK_SetTransparentParam(u, nullptr, 3); }, {}},
        {"get pass-through", kVerMain, {{0xFF1111, "0102"}},
         On<char>([](int32_t u, char* b) {
             // These three bytes are the "616263" expected in the request. The output has room for
             // 8 but the reply brings 2, so the other six must still be 0xEE.
             char send[3] = {'a', 'b', 'c'};
             return FLK_GetTransparentParam(u, send, 3, b, 8);
         }, 8),
         "", {{0xFF1111, "616263"}}, "0102eeeeeeeeeeee", {},
         [](int32_t u) {
             // Input and room are the same as in the good call, which leaves the null output
             // pointer as the difference.
             char send[3] = {'a', 'b', 'c'};
             return FLK_GetTransparentParam(u, send, 3, nullptr, 8);
         },
         {}},
        {"camera protocols", kVerMain, {{0x1110C0, Vec("ipcproto", "reply")}}, Rec(&FLK_GetIPCProtoList), "",
         {{0x1110C0, ""}}, Vec("ipcproto", "api"),
         {Cut(Vec("ipcproto", "reply"), 1015), "000003f7" + Vec("ipcproto", "reply").substr(8)},
         [](int32_t u) { return FLK_GetIPCProtoList(u, nullptr); }, {}},
        // "Not supported": the built-in list, TRUE.
        {"built-in camera protocols", kVerMain, {{0x1110C0, "status=13"}}, Rec(&FLK_GetIPCProtoList), "",
         {{0x1110C0, ""}}, Vec("ipcproto_builtin", "api"), {}, nullptr, {}},
        // Three entries in 160 bytes; one byte more, and a count that wraps to the
        // reply's length in 32 bits, are 6.
        {"disk list", kVerMain, {{0x1110E5, Vec("disklist", "reply")}}, Rec(&FLK_GetDiskList), "", {{0x1110E5, ""}},
         Vec("disklist", "api"), {Vec("disklist", "reply") + "00", "04ec4ec5" + Vec("disklist", "reply").substr(8)},
         [](int32_t u) { return FLK_GetDiskList(u, nullptr); }, {}},
        // Three items; one byte more, and a count that wraps the length check in 32 bits.
        {"discovery list", kVerMain, {{0x1110E6, Vec("scoutlist", "reply")}}, Rec(&FLK_GetScoutInfoList), "",
         {{0x1110E6, ""}}, Vec("scoutlist", "api"),
         {Vec("scoutlist", "reply") + "00", "01000001" + Cut(Vec("scoutlist", "reply").substr(8), 256)},
         [](int32_t u) { return FLK_GetScoutInfoList(u, nullptr); }, {}},
        {"discovery update", kVerMain, {{0x1110E7, ""}},
         [](int32_t u, std::vector<uint8_t>& b) {
             // One buffer carries both records back to back, the condition first, because a Row
             // has a single buffer. The vector's api string has to follow the same order, and the
             // second pointer starts exactly sizeof(FLK_SCOUT_COND) bytes in.
             return FLK_UpdateScoutInfo(u, reinterpret_cast<FLK_SCOUT_COND*>(b.data()),
                                        reinterpret_cast<FLK_SCOUT_INFO*>(b.data() + sizeof(FLK_SCOUT_COND)));
         },
         Vec("scoutupdate", "api"), {{0x1110E7, Vec("scoutupdate", "body")}}, "", {},
         [](int32_t u) {
             // Here the condition pointer is given and the information pointer is the null one.
             FLK_SCOUT_COND cond = {};
             return FLK_UpdateScoutInfo(u, &cond, nullptr);
         },
         {}},
        {"mobile status", kVerMain, {{0x111071, W(68) + mobileData}},
         On<FLK_MOBILE_DEV_STATUS>([](int32_t u, FLK_MOBILE_DEV_STATUS* m) { return FLK_GetMobileDevStatus(u, 3, m); }),
         "", {{0x111071, W(3)}}, "44000000" + mobileData, {W(68) + Zeros(60)},
         [](int32_t u) { return FLK_GetMobileDevStatus(u, 3, nullptr); }, {}},
    };
}

// Makes a get row and a set row for each of the three track modes, which share their commands and
// record type and differ only in their vectors.
std::vector<Row> TrackRows()
{
    std::vector<Row> rows;
    // Row keeps just the pointer, so the names have to be literals; a string put together inside
    // the loop would be gone by the time the row is traced.
    static const char* const names[] = {"track mode 1", "track mode 2", "track mode 3"};
    for (int mode = 1; mode <= 3; ++mode) {
        // Mode 2 reads the cases "track_get_2" and "track_set_2". The names are built here because
        // the vector file has one case for each mode and direction.
        const std::string get = "track_get_" + std::to_string(mode), set = "track_set_" + std::to_string(mode);
        // Both rows of a mode carry the same trace name, so the command in the failure message
        // tells the get from the set.
        rows.push_back({names[mode - 1], kVerMain, {{0x10004A, Vec(get, "reply")}}, ChanRec(&FLK_GetTrackMode, 3), "",
                        {{0x10004A, Vec(get, "body")}}, Vec(get, "api"), {Cut(Vec(get, "reply"), 19)},
                        [](int32_t u) { return FLK_GetTrackMode(u, 3, nullptr); }, {}});
        rows.push_back({names[mode - 1], kVerMain, {{0x100049, ""}}, ChanRec(&FLK_SetTrackMode, 3), Vec(set, "api"),
                        {{0x100049, Vec(set, "body")}}, "", {},
                        [](int32_t u) { return FLK_SetTrackMode(u, 3, nullptr); }, {}});
    }
    return rows;
}

// Runs every row through the same steps: a good call with the request and record compared,
// commands that must not appear, replies of the wrong length, then a null record. The order
// matters, since the checks on sent and notSent read the recorder before the later steps add to
// it.
TEST_F(RecordExport, EachRecordTravelsAsTheDescriptionsSay)
{
    // The three tables are joined into one list so that neighbouring rows on the same version can
    // go on using one login.
    std::vector<Row> rows = Rows();
    for (std::vector<Row> more : {TrackRows(), WordRows()}) {
        rows.insert(rows.end(), more.begin(), more.end());
    }
    // Zero matches no row, and m_user is negative at the start as well, so the first row opens a
    // device in any case.
    uint32_t openVersion = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Rows on the same device share its login; a row that asserts what was
        // never sent gets a fresh device.
        if (m_user < 0 || r.version != openVersion || !r.notSent.empty()) {
            Open(r.version);
            openVersion = r.version;
        }
        // Set after the device is opened, because a new device starts without this row's rules.
        Answer(r.answers);
        // A get's record starts as 0xEE bytes of its size; a set's is the vector's.
        std::vector<uint8_t> buf = Unhex(r.apiIn);
        // With no stale error in place, the check for 0 below would also pass for an export that
        // never touches the last error. The null record keeps this call from sending anything,
        // which matters to rows that forbid command 0x40000.
        FLK_GetDVRWorkState(m_user, nullptr);  // leaves 17 as the last error
        // A failure here ends the whole test, so the rows after it do not run; the trace names the
        // row that stopped it.
        ASSERT_EQ(TRUE, r.call(m_user, buf)) << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        for (const auto& s : r.sent) {
            // Only the newest body of each command is compared. For rows with two commands, such
            // as the ATM format on the old device, this shows that both went out but not in which
            // order.
            EXPECT_EQ(s.second, LastBody(s.first)) << std::hex << s.first;
        }
        if (!r.apiOut.empty()) {
            // Covers the full record, so a byte that the conversion skips shows up as "ee" unless
            // the vector expects it to.
            EXPECT_EQ(r.apiOut, Hex(buf.data(), buf.size()));
        } else {
            EXPECT_EQ(r.apiIn, Hex(buf.data(), buf.size())) << "a set changed the caller's record";
        }
        for (uint32_t c : r.notSent) {
            // Reads everything this device has received, which belongs to this row alone because
            // the row was given a new device above.
            EXPECT_TRUE(RequestsFor(*m_device, c).empty()) << std::hex << c;
        }
        // The byte length goes into the trace, since a row can have several wrong replies under
        // one name.
        for (const std::string& wrong : r.wrongReplies) {
            SCOPED_TRACE(wrong.size() / 2);
            // Replaces the good answer for the row's first command; the other commands of the row
            // are left without a rule. Rows whose list is built in have no answers and no wrong
            // replies, so index 0 is not reached for them.
            Answer({{r.answers[0].first, wrong}});
            // Wipes the record that the good call left. The size stays the same, so the wrapper
            // does not refill it, and the comparison below covers every byte.
            std::fill(buf.begin(), buf.end(), 0xEE);
            EXPECT_EQ(FALSE, r.call(m_user, buf));
            EXPECT_EQ(6u, FLK_GetLastError());
            EXPECT_EQ(std::vector<uint8_t>(buf.size(), 0xEE), buf) << "a refused reply reached the caller";
        }
        // Counting around the call shows that the null pointer is refused before any traffic, not
        // after an exchange whose result is thrown away.
        if (r.nullCall) {
            const size_t before = RequestCount();
            EXPECT_EQ(FALSE, r.nullCall(m_user));
            EXPECT_EQ(17u, FLK_GetLastError());
            EXPECT_EQ(before, RequestCount());
        }
    }
}

// Takes one request count at the start and compares it after five refused calls, so a single stray
// request from any of them fails the test.
TEST_F(RecordExport, RecordsTheirCheckRefuseBeforeAnyTraffic)
{
    Open(kVerMain);
    FLK_FRAMEFORMAT frame;
    std::memset(&frame, 0, sizeof frame);
    // Apart from its size word the record is all zeros, and that content is refused as error 17.
    frame.dwSize = 180;
    const size_t before = RequestCount();
    EXPECT_EQ(FALSE, FLK_ClientSetframeformat(m_user, &frame));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The rows above use 68 for this first member; 64 is refused although the result pointer is
    // good.
    FLK_RECORD_TIME_SPAN_INQUIRY inquiry = {64, 1, {}};
    FLK_RECORD_TIME_SPAN span;
    EXPECT_EQ(FALSE, FLK_InquiryRecordTimeSpan(m_user, 1, &inquiry, &span));
    EXPECT_EQ(17u, FLK_GetLastError());
    FLK_PTZ_POSITION position;
    FLK_PATROL_TRACK patrol;
    // 256 is accepted in the tables, so 257 is the first number past the upper end. The set call
    // below tries -1, past the lower end.
    EXPECT_EQ(FALSE, FLK_GetPtzPosition(m_user, 1, 257, &position));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_SetPatrolTrack(m_user, 1, -1, &patrol));
    EXPECT_EQ(17u, FLK_GetLastError());
    FLK_FRAMEFORMAT_V30 v30;
    std::memset(&v30, 0, sizeof v30);
    // The V30 frame format is checked before sending too: a zeroed record with just its size set
    // is refused in the same way as the older one.
    v30.dwSize = 192;
    EXPECT_EQ(FALSE, FLK_ClientSetframeformat_V30(m_user, &v30));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, RequestCount());
    // A user that is not logged in: the user check's own error, nothing sent.
    std::unique_ptr<FLK_ATM_PROTOCOL> list(new FLK_ATM_PROTOCOL);
    // One past the current login is an id this fixture has not logged in. The exact error is left
    // open, and only a nonzero value is required.
    EXPECT_EQ(FALSE, FLK_GetAtmProtocol(m_user + 1, list.get()));
    EXPECT_NE(0u, FLK_GetLastError());
    EXPECT_EQ(before, RequestCount());
}

// Writes a word as eight hex digits, high byte first, whatever the host's own order: Be(0x1234) is
// "00001234". The casts keep the low eight bits of each shift.
std::string Be(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return Hex(b, 4);
}

// A 220-byte plate result head with picture lengths A, B, D, E, F (no combined
// picture) and a marked word at 8, then the pictures as the lengths say.
std::string PlateReply(uint32_t lenA, const std::string& pictures)
{
    // Counting the parts gives the offsets: the marked word at 8, 32 zero bytes from 12, length A
    // at 44, B at 48, the absent combined picture at 52, a zero word at 56, then D at 60, E at 64
    // and F at 68. A changed part moves all the lengths after it.
    std::string head = Be(220) + "01000000" + Be(0x01020304) + std::string(64, '0') + Be(lenA) + Be(3) + Be(0) +
                       "00000000" + Be(4) + Be(2) + Be(1);
    // The parts above make 72 bytes, or 144 digits, so 296 zeros fill the head up to its 440
    // digits. The pictures must start exactly at byte 220, the size that the first word states.
    head += std::string(2 * 220 - head.size(), '0');
    return head + pictures;
}

// Two commands return the same plate record, so one loop checks both. It starts with a refused
// reply, when nothing may have changed, and then a good one into the same record and buffers.
TEST_F(RecordExport, PlateResultsBringTheirPicturesAndRefuseOverruns)
{
    Open(kVerMain);
    // Fifteen bytes: five A, three B, four D, two E and one F, in the order of the lengths that
    // PlateReply writes. A different letter for each shows when a picture is copied from the wrong
    // offset.
    const std::string pictures = Hex("AAAAABBBDDDDEEF", 15);
    struct Case {
        const char* name;
        uint32_t command;
        std::string body;
        std::function<int32_t(SNAP_PLATE_RESULT*)> call;
        size_t destinations;
    };
    FLK_MANUALSNAP snap;
    std::memset(&snap, 0, sizeof snap);
    snap.byOSDEnable = 1;
    snap.byRes[0] = 9;  // only the first byte goes out
    // The destinations count says how many of the five buffers the command fills: the manual
    // snapshot stops after A, B and D, the stored one fills all five. The expected manual request
    // is 24 bytes, 01 and 23 zeros, without the 9 in byRes.
    const Case cases[] = {
        {"manual snapshot", 0x1110AA, "01" + std::string(46, '0'),
         [&](SNAP_PLATE_RESULT* r) { return FLK_ManualSnap(m_user, &snap, r); }, 3},
        {"stored snapshot", 0x140004, Be(3), [&](SNAP_PLATE_RESULT* r) { return FLK_GetHistoricData(m_user, 3, r); },
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each buffer has 8 bytes, more than the longest picture, so a copy that goes too far
        // overwrites an 0xEE that is checked later.
        uint8_t bufs[5][8];
        std::memset(bufs, 0xEE, sizeof bufs);
        SNAP_PLATE_RESULT r;
        std::memset(&r, 0, sizeof r);
        // A marker: it must still be 77 after the refused reply and become 0x01020304 after the
        // good one.
        r.dwValue8 = 77;
        r.pPicA = bufs[0];
        r.pPicB = bufs[1];
        r.pPicD = bufs[2];
        r.pPicE = bufs[3];
        r.pPicF = bufs[4];
        // A picture that runs past what arrived: 11, nothing copied.
        Answer({{c.command, PlateReply(5000, pictures)}});
        // Length A claims 5000 bytes where 15 arrived. The length is checked before the copying
        // starts, so B, which would have fitted by its own length, is not copied either.
        EXPECT_EQ(FALSE, c.call(&r));
        EXPECT_EQ(11u, FLK_GetLastError());
        EXPECT_EQ(77u, r.dwValue8);
        // All five buffers together are 40 bytes, which is 80 digits "e" if none was touched.
        EXPECT_EQ(std::string(80, 'e'), Hex(bufs, sizeof bufs));

        Answer({{c.command, PlateReply(5, pictures)}});
        ASSERT_EQ(TRUE, c.call(&r)) << FLK_GetLastError();
        EXPECT_EQ(c.body, LastBody(c.command));
        EXPECT_EQ(0x01020304u, r.dwValue8);
        EXPECT_EQ(5u, r.dwPicLenA);
        EXPECT_EQ(1u, r.dwPicLenF);
        EXPECT_EQ(bufs[0], r.pPicA) << "the caller's pointers stay";
        EXPECT_EQ(bufs[4], r.pPicF);
        const char* want[5] = {"AAAAA", "BBB", "DDDD", "EE", "F"};
        // Builds what each buffer should hold, the picture followed by 0xEE up to 8 bytes. B is
        // "BBB" and five 0xEE; for the manual snapshot E and F are emptied first and so become
        // eight 0xEE.
        for (size_t i = 0; i < 5; ++i) {
            std::string expected(want[i]);
            if (i >= c.destinations) {
                expected.clear();
            }
            expected.resize(8, char(0xEE));
            EXPECT_EQ(Hex(expected.data(), 8), Hex(bufs[i], 8)) << "picture " << i;
        }
        const size_t before = RequestCount();
        EXPECT_EQ(FALSE, c.call(nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(before, RequestCount());
    }
}

TEST_F(RecordExport, BinaryAbilitiesAreConvertedByType)
{
    struct Case {
        // The word is what the device must be asked, which is not always the caller's type. 560
        // goes out as 560 from version 0x040028C1 but as 528 one version below, and 624 on
        // 0x040028C0 is asked as 544, with the reply widened to the larger record.
        uint32_t type, version, word;
        const char* vec;
        const char* key;
    } cases[] = {
        {512, kVerMain, 512, "ab512", "api"},       {544, kVerMain, 544, "ab544", "api"},
        {608, 0x04012E05, 608, "ab608", "api"},     {529, kVerMain, 529, "ab529", "api"},
        {528, kVerMain, 528, "ab528", "api"},       {576, kVerMain, 576, "ab576", "api"},
        {560, 0x040028C1, 560, "ab560v41", "api"},  {560, 0x040028C0, 528, "ab560old", "api"},
        {624, 0x040028C0, 544, "ab544", "widened"}, {768, kVerMain, 768, "ab768", "api"},
        {256, kVerMain, 256, "ab256", "api"},       {625, kVerMain, 625, "ab625", "api"},
        {769, kVerMain, 769, "ab769", "api"},       {1536, kVerMain, 1536, "ab1536", "api"},
        {1552, kVerMain, 1552, "ab1552", "api"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " on " << std::hex << c.version);
        // A new device for each case, because the version decides which word is sent.
        Open(c.version);
        const std::string reply = Vec(c.vec, "reply"), api = Vec(c.vec, c.key);
        Answer({{0x11000, reply}});
        // Exactly the size of the expected record, so this also shows that a buffer with no spare
        // byte is accepted.
        std::vector<char> out(api.size() / 2, 'x');
        ASSERT_EQ(TRUE, FLK_GetDeviceAbility(m_user, c.type, nullptr, 0, out.data(), uint32_t(out.size())))
            << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        // The whole request is the four-byte type word, as no condition was given.
        EXPECT_EQ(Be(c.word), LastBody(0x11000));
        EXPECT_EQ(api, Hex(out.data(), out.size()));
        // One byte short of the record: 17 after the exchange (43 from the command
        // layer when the reply itself does not fit), nothing but zeros.
        const size_t before = RequestCount();
        // The buffer starts as "x" and must end as zeros, so the failed call is expected to clear
        // the caller's memory, not to leave it as it was.
        std::vector<char> small(out.size() - 1, 'x');
        EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, c.type, nullptr, 0, small.data(), uint32_t(small.size())));
        EXPECT_EQ(reply.size() / 2 <= small.size() ? 17u : 43u, FLK_GetLastError());
        EXPECT_EQ(std::vector<char>(small.size(), 0), small);
        // Unlike a null pointer, a short buffer is found only after the device has been asked, so
        // the count has to grow.
        EXPECT_LT(before, RequestCount());
    }
}

// Type 272 needs a four-byte condition, which goes to the device with the type word. Both cases
// use one login, and LastBody picks out the newer request.
TEST_F(RecordExport, TheAnalysisChannelAbilityCarriesItsCondition)
{
    Open(kVerMain);
    for (const char* name : {"ab272_1", "ab272_7"}) {
        SCOPED_TRACE(name);
        Answer({{0x11000, Vec(name, "reply")}});
        std::vector<uint8_t> cond = Unhex(Vec(name, "cond"));
        std::vector<char> out(20, 'x');
        ASSERT_EQ(TRUE, FLK_GetDeviceAbility(m_user, 272, reinterpret_cast<char*>(cond.data()), 4, out.data(), 20))
            << FLK_GetLastError();
        EXPECT_EQ(Vec(name, "body"), LastBody(0x11000));
        EXPECT_EQ(Vec(name, "api"), Hex(out.data(), out.size()));
    }
    // Without its condition: 17 before any traffic.
    const size_t before = RequestCount();
    // The output buffer is large enough here, which leaves the absent condition as the reason for
    // the refusal.
    std::vector<char> out(20);
    EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, 272, nullptr, 0, out.data(), 20));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, RequestCount());
}

// The configuration road of 6189 asks the V30 work state through the export the
// library registers for it, on either form of the device, and the caller's
// record is that state expanded as the description expands it; a failed query
// leaves its error in the status word over the expansion of nothing; only a
// get into exactly 490264 bytes is taken.
TEST_F(RecordExport, TheWorkStateRoadGoesThroughTheRegisteredExport)
{
    // The only output size the road accepts; one byte more and one byte less are both tried at the
    // end.
    constexpr uint32_t kRecord = 490264;
    struct Case {
        const char* name;
        uint32_t version, command;
        std::string reply;
        const char* record;
        // Expected in the status word, not as the return value: in the short-reply case the call
        // still returns TRUE, the status is 6, and the record is the expansion of an empty state.
        uint32_t status;
    } cases[] = {
        {"V30", kVerMain, 0x111070, Vec("cfg6189", "reply"), "cfg6189", 0},
        {"short form", kVerOld, 0x40000, Vec("cfg6189old", "reply"), "cfg6189old", 0},
        {"short reply", kVerMain, 0x111070, Cut(Vec("cfg6189", "reply"), 11703), "cfg6189none", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.version);
        Answer({{c.command, c.reply}});
        // Taken after the login, so the loop below looks only at the traffic that this query
        // caused.
        const size_t asked = RequestCount();
        // Neither 0xA5 here nor 0xEEEEEEEE in the status is an expected result, so an output that
        // was left unwritten fails the comparison.
        std::vector<uint8_t> out(kRecord, 0xA5);
        uint32_t status = 0xEEEEEEEE;
        ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 6189, 1, nullptr, 0, &status, out.data(), kRecord))
            << FLK_GetLastError();
        EXPECT_EQ(c.status, status);
        // Compared as a bool because the record makes 980528 hex digits, and EXPECT_EQ would print
        // both strings on a mismatch.
        EXPECT_TRUE(Vec(c.record, "record") == Hex(out.data(), out.size())) << "the expanded record differs";
        EXPECT_EQ(1u, RequestsFor(*m_device, c.command).size());
        const std::vector<simdev::Request> all = m_device->GetRecorder().Requests();
        // Command 0x10200 may turn up between the others and is let through; anything else would
        // mean that the road also asked for other records.
        for (size_t k = asked; k < all.size(); ++k) {
            EXPECT_TRUE(all[k].head.command == c.command || all[k].head.command == 0x10200)
                << "only the work state is asked, not " << std::hex << all[k].head.command;
        }
    }
    // A buffer of another size and a set: 17, nothing asked.
    const size_t before = RequestCount();
    // One byte larger than the record, so that the three sizes passed below all lie inside it.
    std::vector<uint8_t> out(kRecord + 1);
    uint32_t status = 0;
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 6189, 1, nullptr, 0, &status, out.data(), kRecord + 1));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 6189, 1, nullptr, 0, &status, out.data(), kRecord - 1));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_SetDeviceConfig(m_user, 6189, 1, nullptr, 0, &status, out.data(), kRecord));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, RequestCount());
}

// Compression and resolution abilities the device does not support (13: 23;
// 91 alike): the built-in lists, TRUE with last error 0.
TEST_F(RecordExport, RefusedCompressionAbilitiesAnswerWithTheBuiltInLists)
{
    // In both cases the device is really asked and refuses with status 13, and the answer is then
    // taken from the built-in list. The count of one request below keeps a shortcut that never
    // asks from passing.
    Open(kVerMain);
    struct Case {
        uint32_t type, command, status;
        const char* vec;
    } cases[] = {{1024, 0x1110D0, 13, "ab1024_builtin"}, {1026, 0x1110D1, 13, "ab1026_builtin"}};
    uint8_t query[4] = {1, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_device->GetScript().Clear();
        char rule[64];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=%u", c.command, c.status);
        m_device->GetScript().Add(MakeRule(rule));
        const std::string want = Vec(c.vec, "api");
        // The buffer is larger than the list, so only the first want.size() / 2 bytes are compared
        // and the rest is not looked at.
        std::vector<char> out(160232, 'x');
        ASSERT_EQ(TRUE, FLK_GetDeviceAbility(m_user, c.type, reinterpret_cast<char*>(query), 4, out.data(),
                                             uint32_t(out.size())))
            << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ(want, Hex(out.data(), want.size() / 2));
        EXPECT_EQ(1u, RequestsFor(*m_device, c.command).size());
    }
    // Another refusal stays a failure.
    m_device->GetScript().Clear();
    // Status 3 is a refusal of another kind, which must not be covered up by the built-in list.
    // The test asks only for failure and some nonzero error.
    m_device->GetScript().Add(MakeRule("cmd=0x1110d0 status=3"));
    std::vector<char> out(160232);
    EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, 1024, reinterpret_cast<char*>(query), 4, out.data(), 160232));
    EXPECT_NE(0u, FLK_GetLastError());
}

// With the local ability conversion on, the text types 12 to 16 a device refuses
// come back as documents built from its general record (command 1100); with it
// off the refusal stands.
TEST_F(RecordExport, RefusedTextAbilitiesAreBuiltFromTheGeneralRecord)
{
    Open(0x05000000);
    uint8_t on = 1, off = 0;
    // A size word of 180 followed by 176 zero bytes: a general record whose length is right and
    // whose fields are all zero.
    const std::string general = Be(180) + std::string(2 * 176, '0');
    for (uint32_t type : {12u, 13u, 14u, 15u, 16u}) {
        SCOPED_TRACE(type);
        // The picture ability names its channel.
        const std::string text = type == 14 ? "<VideoPicAbility version=\"2.0\"><channelNO>1</channelNO></VideoPicAbility>"
                                            : "<Query/>";
        // The export takes a non-const pointer, hence the cast; the length passed with it leaves
        // out the terminating zero.
        char* query = const_cast<char*>(text.c_str());
        m_device->GetScript().Clear();
        m_device->GetScript().Add(MakeRule("cmd=0x11000 status=13"));
        m_device->GetScript().Add(MakeRule("cmd=0x1110c2 status=1 body=" + general));
        std::vector<char> out(65536, 'x');
        // Off is set at the start of each type, so the first query shows the plain refusal, status
        // 13 reported as 23, before the same query is repeated with the conversion on.
        ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
        EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, type, query, uint32_t(text.size()), out.data(),
                                              uint32_t(out.size())));
        EXPECT_EQ(23u, FLK_GetLastError());
        ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &on));
        // The result is kept and the switch turned off again before anything is asserted about it.
        // The setting belongs to the library, not to the login, so leaving the test early with it
        // on would affect the tests that follow.
        const int32_t ok = FLK_GetDeviceAbility(m_user, type, query, uint32_t(text.size()), out.data(),
                                                uint32_t(out.size()));
        ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
        ASSERT_EQ(TRUE, ok) << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        const std::string doc(out.data());
        int status = -1;
        // xmllint reads the document from standard input and returns 0 if it is well-formed. The
        // status starts at -1 so that a run that never set it cannot pass. The tool must be
        // installed on the test machine.
        RunCapture("xmllint --noout - 2>&1", doc, &status);
        EXPECT_EQ(0, status) << doc.substr(0, 400);
        EXPECT_FALSE(RequestsFor(*m_device, 0x1110C2).empty()) << "the general record was not asked";
    }
}

// A channel-input ability query: the document gets the recording schedule that
// the channel's event ability (analysis detection) and the software capability
// (analysis support) allow; an event document too large for the first buffer is
// asked again in a larger one.
TEST_F(RecordExport, TheChannelInputAbilityGetsItsRecordSchedule)
{
    // The local ability conversion is not switched on here: the recording schedule is added to a
    // channel-input document without it. Each case chooses which of the three ability queries the
    // device answers.
    Open(kVerMain);
    const std::string query = "<ChannelInputAbility version=\"2.0\"><channelNO>3</channelNO></ChannelInputAbility>";
    // The 150000 trailing spaces make the document too large for a first buffer without changing
    // its content, which leads to the second request.
    const std::string events = "<EventAbility version=\"2.0\"><VCADetection/></EventAbility>" +
                               std::string(150000, ' ');
    const std::string software =
        "<DeviceCap><BasicCapability><SoftwareCapability><VCASupport>true</VCASupport></SoftwareCapability>"
        "</BasicCapability></DeviceCap>";
    // The added 00 ends the text in the reply, since the results are read as C strings.
    auto text = [](const std::string& t) { return Hex(t.data(), t.size()) + "00"; };
    auto rule = [&](uint32_t type, const char* start, const std::string& reply) {
        // The word at offset 0 is the ability type and the text after it begins at offset 4, so a
        // rule can tell two queries of type 17 apart. For "<Channel" it matches 00000011 and then
        // 3c4368616e6e656c. An empty reply turns the rule into a refusal.
        std::string r = "cmd=0x11000 match=0:" + Be(type) + " match=4:" + Hex(start, std::strlen(start));
        m_device->GetScript().Add(MakeRule(r + (reply.empty() ? " status=13" : " status=1 body=" + text(reply))));
    };
    struct Case {
        const char* name;
        std::string self, events, software;
        std::string want;  // what the schedule names, empty for none
    } cases[] = {
        {"both", "", events, software, "smartDetection,intelligentRecord"},
        {"detection only", "", events, "", "smartDetection"},
        {"analysis only", "", "", software, "intelligentRecord"},
        {"neither", "", "", "", ""},
        {"the device's own schedule", "<ChannelInputAbility><RecordSchedule/></ChannelInputAbility>", events,
         software, "<kept>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_device->GetScript().Clear();
        rule(17, "<Channel", c.self);
        rule(17, "<EventAb", c.events);
        rule(1, "", c.software);
        // Smaller than the event document of more than 150000 bytes. That document is only an
        // intermediate step and must not be limited by the caller's buffer.
        std::vector<char> out(8192, 'x');
        ASSERT_EQ(TRUE, FLK_GetDeviceAbility(m_user, 17, const_cast<char*>(query.data()), uint32_t(query.size()),
                                             out.data(), uint32_t(out.size())))
            << FLK_GetLastError();
        EXPECT_EQ(0u, FLK_GetLastError());
        const std::string doc(out.data());
        int status = -1;
        RunCapture("xmllint --noout - 2>&1", doc, &status);
        EXPECT_EQ(0, status) << doc;
        // If the device's document already has a schedule, it must come back byte for byte. The
        // other checks look for the locally built document and do not apply.
        if (c.want == "<kept>") {
            EXPECT_EQ(c.self, doc);
            continue;
        }
        // The xmlType "local" marks a document that was made by the library, as the device refused
        // the query in these cases.
        EXPECT_NE(std::string::npos, doc.find("<ChannelInputAbility version=\"2.0\" xmlType=\"local\"")) << doc;
        if (c.want.empty()) {
            EXPECT_EQ(std::string::npos, doc.find("RecordSchedule")) << doc;
        } else {
            // Both entries, if present, stand in one comma-separated list with smartDetection
            // first, so the order is part of the expectation.
            EXPECT_NE(std::string::npos, doc.find("<individuallyRecordType>" + c.want + "</individuallyRecordType>"))
                << doc;
        }
        // The event ability is asked for the query's channel.
        bool asked = false;
        for (const simdev::Request& r : RequestsFor(*m_device, 0x11000)) {
            const std::string body(r.body.begin(), r.body.end());
            asked = asked || body.find("<EventAbility version=\"2.0\"><channelNO>3</channelNO></EventAbility>") !=
                                 std::string::npos;
        }
        EXPECT_TRUE(asked);
    }
}

// With the local ability conversion on, a refused type-17 query of the roots the
// conversion knows comes back built from the general record; a channel-input
// document then gets its recording schedule.
TEST_F(RecordExport, RefusedAllAbilityQueriesAreBuiltFromTheGeneralRecord)
{
    // Unlike the test before, this one needs the general record: each of the four roots is refused
    // by the device and built from that record instead.
    Open(0x05000000);
    uint8_t on = 1, off = 0;
    const std::string general = Be(180) + std::string(2 * 176, '0');
    const std::string events = "<EventAbility version=\"2.0\"><VCADetection/></EventAbility>";
    auto text = [](const std::string& t) { return Hex(t.data(), t.size()) + "00"; };
    for (const char* root : {"ChannelInputAbility", "RecordAbility", "EventAbility", "PTZAbility"}) {
        SCOPED_TRACE(root);
        const std::string query =
            std::string("<") + root + " version=\"2.0\"><channelNO>1</channelNO></" + root + ">";
        m_device->GetScript().Clear();
        // Rules go from narrow to broad, and the first that fits has to answer. The query's own
        // root, known by its first 8 bytes, is refused; other type 17 queries get the event
        // document; every other type is refused. With the order changed, the refusal of the root
        // would never be reached.
        m_device->GetScript().Add(MakeRule("cmd=0x11000 match=0:00000011 match=4:" + Hex(query.data(), 8) +
                                           " status=13"));
        m_device->GetScript().Add(MakeRule("cmd=0x11000 match=0:00000011 status=1 body=" + text(events)));
        m_device->GetScript().Add(MakeRule("cmd=0x11000 status=13"));
        m_device->GetScript().Add(MakeRule("cmd=0x1110c2 status=1 body=" + general));
        std::vector<char> out(65536, 'x');
        ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &on));
        const int32_t ok = FLK_GetDeviceAbility(m_user, 17, const_cast<char*>(query.data()), uint32_t(query.size()),
                                                out.data(), uint32_t(out.size()));
        ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
        ASSERT_EQ(TRUE, ok) << FLK_GetLastError();
        const std::string doc(out.data());
        int status = -1;
        RunCapture("xmllint --noout - 2>&1", doc, &status);
        EXPECT_EQ(0, status) << doc.substr(0, 400);
        EXPECT_NE(std::string::npos, doc.find(std::string("<") + root)) << doc.substr(0, 400);
        EXPECT_FALSE(RequestsFor(*m_device, 0x1110C2).empty());
        // Only this root gets a schedule. It comes from the event document, which the second rule
        // delivers because its start differs from the refused root.
        if (std::string(root) == "ChannelInputAbility") {
            EXPECT_NE(std::string::npos, doc.find("RecordSchedule")) << doc.substr(0, 400);
        }
    }
}

// With the local ability conversion on, the devices the pre-check names are
// answered from their general record without being asked: device types 701,
// 703 and 704 below software 2.0 (up to 2.2 for type 13 and the event and PTZ
// roots), 27 and 28 always, 706 up to 1.5 for types 12 and 13 and those roots.
TEST_F(RecordExport, ThePreCheckAnswersListedDevicesFromTheirGeneralRecord)
{
    // The cases sit on the edges of the ranges. The high byte of the software word is the major
    // number and the next the minor: 704 at 0x02000000 is no longer below 2.0, 703 at 0x02020000
    // still counts for type 13, 0x02030000 does not, and 706 passes at 0x01050000 but not at
    // 0x01060000. 702 is on no list.
    uint8_t on = 1, off = 0;
    struct Case {
        uint32_t devType, software, type;
        const char* query;
        bool local;
    } cases[] = {
        {27, 0x05000000, 12, "<Query/>", true},
        {28, 0x05000000, 15, "<Query/>", true},
        {701, 0x01050000, 12, "<Query/>", true},
        {704, 0x02000000, 12, "<Query/>", false},
        {703, 0x02020000, 13, "<Query/>", true},
        {703, 0x02030000, 13, "<Query/>", false},
        {701, 0x02020000, 17, "<EventAbility version=\"2.0\"><channelNO>1</channelNO></EventAbility>", true},
        {706, 0x01050000, 12, "<Query/>", true},
        {706, 0x01050000, 15, "<Query/>", false},
        {706, 0x01060000, 13, "<Query/>", false},
        {706, 0x00000009, 17, "<PTZAbility version=\"2.0\"><channelNO>1</channelNO></PTZAbility>", true},
        {702, 0x01000000, 12, "<Query/>", false},
    };
    // A document that only the device could have sent, so finding it in the output shows that the
    // query was passed on.
    const std::string answer = "<Answered/>";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.devType << " software " << std::hex << c.software << " type "
                                        << std::dec << c.type);
        Close();
        // Open has no way to give a device type, so the device is built by hand here from a
        // profile with a type16 line. Close runs first, as it would in Open.
        m_device.reset(new simdev::Device(Options("base challenge\nversion 0x05000000\ntype16 " +
                                                  std::to_string(c.devType) + "\n" + kAccount)));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
        // The software word lies at byte 92: 4 bytes of size and 88 zeros come before it, and 84
        // zeros after it bring the record to 180 bytes.
        const std::string general = Be(180) + std::string(2 * 88, '0') + Be(c.software) + std::string(2 * 84, '0');
        m_device->GetScript().Add(MakeRule("cmd=0x1110c2 status=1 body=" + general));
        m_device->GetScript().Add(MakeRule("cmd=0x11000 status=1 body=" + Hex(answer.data(), answer.size()) + "00"));
        std::vector<char> out(65536, 'x');
        ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &on));
        const int32_t ok = FLK_GetDeviceAbility(m_user, c.type, const_cast<char*>(c.query),
                                                uint32_t(std::strlen(c.query)), out.data(), uint32_t(out.size()));
        // Read before the switch is turned back, since that is another library call and could
        // replace the last error.
        const uint32_t error = FLK_GetLastError();
        ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
        ASSERT_EQ(TRUE, ok) << error;
        EXPECT_EQ(0u, error);
        // Holds for both outcomes: even a device that ends up being asked has had its general
        // record read once.
        EXPECT_EQ(1u, RequestsFor(*m_device, 0x1110C2).size());
        const std::string doc(out.data());
        if (!c.local) {
            EXPECT_EQ(answer, doc);
            EXPECT_EQ(1u, RequestsFor(*m_device, 0x11000).size());
            continue;
        }
        // The device was ready to answer the ability query, so an empty list shows that the
        // library decided on its own and did not fall back after a refusal.
        EXPECT_TRUE(RequestsFor(*m_device, 0x11000).empty()) << "the device was asked";
        int status = -1;
        RunCapture("xmllint --noout - 2>&1", doc, &status);
        EXPECT_EQ(0, status) << doc.substr(0, 400);
    }
    // The decoder abilities skip the pre-check.
    m_device->GetScript().Clear();
    m_device->GetScript().Add(MakeRule("cmd=0x11000 status=1 body=" + Vec("ab512", "reply")));
    // The device of the last case is still open and has already been asked for its general record,
    // so the comparison uses a count and not zero.
    const size_t before = RequestsFor(*m_device, 0x1110C2).size();
    std::vector<char> out(Vec("ab512", "api").size() / 2, 'x');
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &on));
    const int32_t ok = FLK_GetDeviceAbility(m_user, 512, nullptr, 0, out.data(), uint32_t(out.size()));
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
    EXPECT_EQ(TRUE, ok) << FLK_GetLastError();
    EXPECT_EQ(before, RequestsFor(*m_device, 0x1110C2).size());
}

// A refused video-platform query with the local conversion on: the document is
// built from the platform ability record, asked as 528 below 0x040028C1 (the
// older 80-entry record, whose boards take their entry numbers as slots) and as
// 560 from it, except for the decode and code sub-systems. The documents are
// those the vectors build from the same reply.
TEST_F(RecordExport, ARefusedVideoPlatformQueryIsBuiltFromItsRecord)
{
    // The list of devices straddles the threshold by one version: 0x040028C0 is asked with word
    // 528, 0x040028C1 with 560, and 0x05000000 shows that the newer form stays in use above it.
    uint8_t on = 1, off = 0;
    const std::string general = Be(180) + std::string(2 * 176, '0');
    struct Device {
        uint32_t version, word;
        const char* vec;
    } devices[] = {{0x040028C0, 528, "vp17old"}, {0x040028C1, 560, "vp17v41"}, {0x05000000, 560, "vp17v41"}};
    // The empty entry asks for the platform as a whole. The other names are used exactly as
    // spelled, in the query sent to the device and in the vector key "doc_" plus the name, so a
    // changed letter here breaks both.
    const char* const kBuilt[] = {"", "InputSubSystemEntry", "OutputSubSystemEntry", "CodeSpitterSubSystemEntry",
                                  "AlarmHostSubSystemEntry", "cascadeSubSystemEntry"};
    for (const Device& d : devices) {
        SCOPED_TRACE(testing::Message() << std::hex << d.version);
        Open(d.version);
        // Runs one query with the conversion on and puts the switch back before returning. The
        // script refuses type 17 and answers only the word this version should use, so asking with
        // the other word brings no document.
        auto ask = [&](const std::string& query, std::vector<char>& out, uint32_t& error) {
            m_device->GetScript().Clear();
            m_device->GetScript().Add(MakeRule("cmd=0x11000 match=0:00000011 status=13"));
            m_device->GetScript().Add(
                MakeRule("cmd=0x11000 match=0:" + Be(d.word) + " status=1 body=" + Vec(d.vec, "reply")));
            m_device->GetScript().Add(MakeRule("cmd=0x1110c2 status=1 body=" + general));
            out.assign(65536, 'x');
            // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be
            // used in a lambda that returns a number.
            EXPECT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &on));
            const int32_t ok = FLK_GetDeviceAbility(m_user, 17, const_cast<char*>(query.c_str()),
                                                    uint32_t(query.size()), out.data(), uint32_t(out.size()));
            error = FLK_GetLastError();
            EXPECT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
            return ok;
        };
        for (const char* entry : kBuilt) {
            SCOPED_TRACE(*entry ? entry : "platform");
            const std::string query = std::string("<VideoPlatformAbility version=\"2.0\">") +
                                      (*entry ? std::string("<") + entry + "/>" : std::string()) +
                                      "</VideoPlatformAbility>";
            // One device serves all the entries, so each looks only at the requests added after
            // this count.
            const size_t before = RequestsFor(*m_device, 0x11000).size();
            std::vector<char> out;
            uint32_t error = 0;
            const int32_t ok = ask(query, out, error);
            std::vector<simdev::Request> sent = RequestsFor(*m_device, 0x11000);
            // Exactly two requests: the refused query, then the platform record. This one is fatal
            // because the lines below index into the list.
            ASSERT_EQ(before + 2, sent.size());
            // The request is the type word followed by the query text, without a terminating zero.
            EXPECT_EQ(Be(17) + Hex(query.data(), query.size()),
                      Hex(sent[before].body.data(), sent[before].body.size()));
            EXPECT_EQ(Be(d.word), Hex(sent.back().body.data(), sent.back().body.size()));
            const std::vector<uint8_t> want = Unhex(Vec(d.vec, *entry ? std::string("doc_") + entry : "doc_platform"));
            // An empty vector means that the reply has no board of this kind. No document is made
            // then, and the device's own refusal, 23, is what the caller sees.
            if (want.empty()) {
                EXPECT_EQ(FALSE, ok);
                EXPECT_EQ(23u, error) << "no board of the kind";
                continue;
            }
            ASSERT_EQ(TRUE, ok) << error;
            EXPECT_EQ(0u, error);
            const std::string doc(out.data());
            // Compared as a whole, so spacing and element order count as well as content.
            EXPECT_EQ(std::string(want.begin(), want.end()), doc);
            int status = -1;
            RunCapture("xmllint --noout - 2>&1", doc, &status);
            EXPECT_EQ(0, status) << doc.substr(0, 400);
        }
        // These two sub-systems are left out of the conversion, so the refused query must be the
        // only request, even with the switch on and a platform record on offer.
        for (const char* entry : {"DecodeSubSystemEntry", "CodeSubSystemEntry"}) {
            SCOPED_TRACE(entry);
            const std::string query =
                std::string("<VideoPlatformAbility version=\"2.0\"><") + entry + "/></VideoPlatformAbility>";
            const size_t before = RequestsFor(*m_device, 0x11000).size();
            std::vector<char> out;
            uint32_t error = 0;
            EXPECT_EQ(FALSE, ask(query, out, error));
            EXPECT_EQ(23u, error);
            EXPECT_EQ(before + 1, RequestsFor(*m_device, 0x11000).size()) << "the platform record was asked";
        }
    }
}

// Encoding abilities with the local conversion on: type 3 refused is asked as
// type 8 (the all-channel query) and converted; when both are refused, the
// 0xff channel list becomes the device's analog channels, each asked for its
// compression ability list, and the document is built from those records.
// With the conversion off the refusal stands.
TEST_F(RecordExport, RefusedEncodingAbilitiesAreCompletedChannelByChannel)
{
    // Works through three situations on one login: both encoding types refused, type 8 answered
    // after type 3 was refused, and the same exchange for types 5 and 9. The recorder keeps
    // growing, so the later parts look at the end of the list or at offsets from a saved count.
    Open(0x05000000);
    uint8_t on = 1, off = 0;
    // Two analog channels from 1; no IP channels (a device without the current
    // IP channel record is read in the 1060 form).
    std::string general = Be(180) + std::string(2 * 176, '0');
    // Byte 124 of the record is digit 248, and four digits set two bytes: 02 for the number of
    // channels and 01 for the first. The rest stays zero.
    general.replace(2 * 124, 4, "0201");
    const std::string ipRecord = Be(6792) + std::string(2 * 6788, '0');
    // A stream list naming the main stream, and its resolution list.
    auto item = [](uint32_t value, const std::string& name) {
        // A value word and a name padded to 48 bytes, 52 in all. The name must not be longer than
        // 48, or the subtraction would wrap around.
        return Be(value) + Hex(name.data(), name.size()) + std::string(2 * (48 - name.size()), '0');
    };
    // After the leading 2 come two groups, each of two words and one item: 8 + 52 = 60 bytes
    // apiece and 124 in total.
    const std::string list = Be(2) + Be(0) + Be(1) + item(0, "Main") + Be(1) + Be(1) + item(3, "1280x720");
    auto text = [](const std::string& t) { return Hex(t.data(), t.size()) + "00"; };
    // Refills the output for each call so that text from the last document cannot be found again
    // by mistake. A null query is sent with length 0, and the error is read before another library
    // call can change it.
    auto call = [&](uint32_t type, const char* query, std::vector<char>& out, uint32_t& error) {
        out.assign(65536, 'x');
        const int32_t ok = FLK_GetDeviceAbility(m_user, type, const_cast<char*>(query),
                                                query ? uint32_t(std::strlen(query)) : 0, out.data(),
                                                uint32_t(out.size()));
        error = FLK_GetLastError();
        return ok;
    };
    std::vector<char> out;
    uint32_t error = 0;

    // Without a match this rule refuses every ability type, so neither type 3 nor type 8 can be
    // answered by the device.
    m_device->GetScript().Add(MakeRule("cmd=0x11000 status=13"));
    m_device->GetScript().Add(MakeRule("cmd=0x1110c2 status=1 body=" + general));
    m_device->GetScript().Add(MakeRule("cmd=0x110152 status=1 body=" + ipRecord));
    m_device->GetScript().Add(MakeRule("cmd=0x1110d0 status=1 body=" + list));
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
    EXPECT_EQ(FALSE, call(3, nullptr, out, error));
    EXPECT_EQ(23u, error);
    // With the switch off the library may not go looking for channel lists after the refusal.
    EXPECT_TRUE(RequestsFor(*m_device, 0x1110D0).empty());

    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &on));
    const int32_t ok = call(8, nullptr, out, error);
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
    ASSERT_EQ(TRUE, ok) << error;
    EXPECT_EQ(0u, error);
    std::string doc(out.data());
    int status = -1;
    RunCapture("xmllint --noout - 2>&1", doc, &status);
    EXPECT_EQ(0, status) << doc.substr(0, 400);
    // The two numbers come from the 0201 put into the general record, first channel 1 and a count
    // of 2; a document for other channels would mean those bytes were read differently.
    for (const char* channel : {"<ChannelNumber>1</ChannelNumber>", "<ChannelNumber>2</ChannelNumber>"}) {
        EXPECT_NE(std::string::npos, doc.find(channel)) << doc.substr(0, 600);
    }
    EXPECT_NE(std::string::npos, doc.find("1280x720")) << doc.substr(0, 600);
    // Type 8 was refused, then type 3 (the word alone), then each channel's list.
    std::vector<simdev::Request> asked = RequestsFor(*m_device, 0x11000);
    // Checked before back() is used, which needs a list that is not empty.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(Be(3), Hex(asked.back().body.data(), asked.back().body.size()));
    std::vector<simdev::Request> lists = RequestsFor(*m_device, 0x1110D0);
    // One list request for each analog channel, in rising order, each with the channel number as
    // its whole body.
    ASSERT_EQ(2u, lists.size());
    EXPECT_EQ(Be(1), Hex(lists[0].body.data(), lists[0].body.size()));
    EXPECT_EQ(Be(2), Hex(lists[1].body.data(), lists[1].body.size()));

    // Type 3 refused, type 8 answered with its all-channel query: converted.
    const std::string v20 = "<AudioVideoCompressInfo version=\"2.0\"><VideoCompressInfo><ChannelList/>"
                            "</VideoCompressInfo></AudioVideoCompressInfo>";
    m_device->GetScript().Clear();
    // The rule for type 8 stands before the general refusal, so type 3 falls through to the second
    // rule and only the replacement query is answered.
    m_device->GetScript().Add(MakeRule("cmd=0x11000 match=0:00000008 status=1 body=" + text(v20)));
    m_device->GetScript().Add(MakeRule("cmd=0x11000 status=13"));
    m_device->GetScript().Add(MakeRule("cmd=0x1110c2 status=1 body=" + general));
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &on));
    const int32_t ok3 = call(3, nullptr, out, error);
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
    ASSERT_EQ(TRUE, ok3) << error;
    doc = out.data();
    RunCapture("xmllint --noout - 2>&1", doc, &status);
    EXPECT_EQ(0, status) << doc.substr(0, 400);
    // The device sent a 2.0 document, so finding 1.0 shows that it was converted to the form that
    // type 3 promises and not handed on as it came.
    EXPECT_NE(std::string::npos, doc.find("version=\"1.0\"")) << doc.substr(0, 400);
    asked = RequestsFor(*m_device, 0x11000);
    // Skips the four bytes of the type word to leave the query text, where 0xff as the channel
    // number stands for all channels.
    const std::string body(asked.back().body.begin() + 4, asked.back().body.end());
    EXPECT_NE(std::string::npos, body.find("<VideoChannelNumber>0xff</VideoChannelNumber>")) << body;

    // The front-end parameters alike: 5 refused is asked as 9 for every channel
    // and given in the older form; 9 refused is asked as 5, the word alone, and
    // with both refused the local template answers.
    const std::string camera = "<CAMERAPARA version=\"2.0\"><ChannelList><ChannelEntry><ChannelNumber>1"
                               "</ChannelNumber><Brightness>50</Brightness></ChannelEntry></ChannelList></CAMERAPARA>";
    m_device->GetScript().Clear();
    m_device->GetScript().Add(MakeRule("cmd=0x11000 match=0:00000009 status=1 body=" + text(camera)));
    m_device->GetScript().Add(MakeRule("cmd=0x11000 status=13"));
    m_device->GetScript().Add(MakeRule("cmd=0x1110c2 status=1 body=" + general));
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &on));
    const int32_t ok5 = call(5, nullptr, out, error);
    // Copied at once, because the next call refills the same buffer. The checks on it wait until
    // the switch is off again.
    const std::string doc5(out.data());
    m_device->GetScript().Clear();
    m_device->GetScript().Add(MakeRule("cmd=0x11000 status=13"));
    m_device->GetScript().Add(MakeRule("cmd=0x1110c2 status=1 body=" + general));
    // Saved after the type 5 call, so the request just before this position is the last one of
    // that call, the type 9 query in place of the refused 5.
    const size_t before9 = RequestsFor(*m_device, 0x11000).size();
    const int32_t ok9 = call(9, nullptr, out, error);
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_PARSE, &off));
    ASSERT_EQ(TRUE, ok5);
    RunCapture("xmllint --noout - 2>&1", doc5, &status);
    EXPECT_EQ(0, status) << doc5;
    EXPECT_NE(std::string::npos, doc5.find("version=\"1.0\"")) << doc5;
    // The value survives the change of form: the device gave 50 for channel 1 in the 2.0 layout
    // and the 1.0 document has to repeat it.
    EXPECT_NE(std::string::npos, doc5.find("<Brightness>50</Brightness>")) << doc5;
    // Both refused: the local template's document.
    EXPECT_EQ(TRUE, ok9) << error;
    RunCapture("xmllint --noout - 2>&1", std::string(out.data()), &status);
    EXPECT_EQ(0, status) << out.data();
    asked = RequestsFor(*m_device, 0x11000);
    // Type 9 and then type 5, both refused. Being fatal, it also protects the indexes used below.
    ASSERT_EQ(before9 + 2, asked.size());
    // The text is exactly 60 characters long, so the count passed to Hex leaves out the
    // terminating zero. The type word 9 stands in front of it.
    EXPECT_EQ(Be(9) + Hex("<CAMERAPARA><ChannelNumber>0xff</ChannelNumber></CAMERAPARA>", 60),
              Hex(asked[before9 - 1].body.data(), asked[before9 - 1].body.size()));
    // In the other direction there is no query text: the request for type 5 ends after its
    // four-byte word.
    EXPECT_EQ(Be(5), Hex(asked.back().body.data(), asked.back().body.size()));
}

}  // namespace
