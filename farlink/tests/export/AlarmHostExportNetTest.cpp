// The alarm-host exports against the simulated device: each command and body
// as alarmhost_request_vectors.py describes them from the wire layout alone,
// the checks before the device is asked, the bounds on the list and
// report-mode replies, and the last error left as it was on success. The rows
// of converted records send and read the images of the records' own
// description (its vectors).
#include "ExportTestSupport.h"
#include "FlkAlarmHost.h"
#include "FlkLongConfig.h"
#include "FlkTools.h"
#include "LongCfgAnswer.h"
#include "../config/VectorFile.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// Set during static initialization, before the first test runs; the last argument overwrites a
// value already in the environment.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// The description's answers for the request lines, one line each.
std::vector<std::string> Described(const std::string& lines)
{
    int status = -1;
    // Runs the script once for all the lines given, with the lines as its input, so a test with
    // many rows starts one process and not one for each.
    const std::string out = RunCapture(
        std::string("python3 ") + SUITE_EXPORT_TEST_DIR + "/alarmhost_request_vectors.py", lines, &status);
    EXPECT_EQ(0, status) << out;
    std::vector<std::string> answers;
    std::istringstream in(out);
    // A newline at the end of the output adds no empty answer, so the number of answers can be
    // compared with the number of requests.
    for (std::string l; std::getline(in, l);) {
        answers.push_back(l);
    }
    return answers;
}

// For a single request. Any other number of answers returns a text naming the request, so the
// caller's comparison fails with a readable message instead of indexing an empty list.
std::string Described1(const std::string& line)
{
    const std::vector<std::string> a = Described(line + "\n");
    return a.size() == 1 ? a[0] : "no answer for " + line;
}

// Holds one simulated device and one user logged in to it. A test scripts a reply with Answer(),
// calls an export with m_user, and compares what the device recorded with the description's text.
class AlarmHostExport : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        simdev::DeviceOptions o = Options(std::string("base cipher\n") + kAccount);
        o.tcp6 = false;
        m_dev.reset(new simdev::Device(o));
        m_user = FLK_Login_V30("127.0.0.2", m_dev->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        // The logout comes first, while the device is still there to talk to and before the base
        // class takes down its part.
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        Started::TearDown();
    }
    // Adds a rule that accepts the command, with the given body or with none. Rules add up, so
    // tests that change the reply to a command clear the script first.
    void Answer(uint32_t command, const Bytes& body = {})
    {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "cmd=0x%X status=1", command);
        m_dev->GetScript().Add(MakeRule(std::string(cmd) + (body.empty() ? "" : " body=" + Hex(body.data(), body.size()))));
    }
    // Tells two cases apart: "none" means the command never reached the device, an empty string
    // means that it came without a body.
    std::string LastBody(uint32_t command)
    {
        std::vector<simdev::Request> r = RequestsFor(*m_dev, command);
        return r.empty() ? "none" : Hex(r.back().body.data(), r.back().body.size());
    }
    // The last request of the command as the description writes it.
    std::string LastRequest(uint32_t command)
    {
        char c[16];
        std::snprintf(c, sizeof c, "0x%X ", command);
        const std::string body = LastBody(command);
        // A request without a body reads like "0x111254 -", and one that was never sent ends in
        // "none", which no description of a request matches.
        return c + (body.empty() ? "-" : body);
    }
    // A device of the given software version in place of the first one.
    void Reopen(uint32_t version)
    {
        // The old user logs out while its device still exists; the reset below destroys that
        // device. The new one starts with an empty script and recorder, so replies must be added
        // after this call, and m_user may have another value.
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        char line[64];
        std::snprintf(line, sizeof line, "base cipher\nversion 0x%08X\n", version);
        simdev::DeviceOptions o = Options(line + std::string(kAccount));
        o.tcp6 = false;
        m_dev.reset(new simdev::Device(o));
        m_user = FLK_Login_V30("127.0.0.2", m_dev->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    // A marker error that a success must leave in place.
    static void Mark() { FLK_GetSDKState(nullptr); }
    std::unique_ptr<simdev::Device> m_dev;
    // Stays -1 until a login succeeds.
    int32_t m_user = -1;
};

TEST_F(AlarmHostExport, TheRowsWithoutRecordsSendTheirWordsAndKeepTheLastError)
{
    struct Row {
        const char* line;
        uint32_t command;
        std::function<int32_t(int32_t)> call;
    };
    // The numbers in each text must be those passed in the call beside it, since the expected
    // bytes are made from the text alone.
    const Row rows[] = {
        {"SetAlarmHostOut a=3 b=1", 0x111234, [](int32_t u) { return FLK_SetAlarmHostOut(u, 3, 1); }},
        {"MatrixAlarmOffMonitor a=7 b=0x10203", 0x111239,
         [](int32_t u) { return FLK_MatrixAlarmOffMonitor(u, 7, 0x10203); }},
        {"ControlGateway a=2 b=5", 0x111244, [](int32_t u) { return FLK_ControlGateway(u, 2, 5); }},
        {"SubSystemSetupAlarmChan a=4", 0x111252, [](int32_t u) { return FLK_AlarmHostSubSystemSetupAlarmChan(u, 4); }},
        {"SubSystemCloseAlarmChan a=4", 0x111253, [](int32_t u) { return FLK_AlarmHostSubSystemCloseAlarmChan(u, 4); }},
        {"ArrayBypass", 0x111254, [](int32_t u) { return FLK_AlarmHostArrayBypass(u); }},
        {"ArrayBypassResume", 0x111255, [](int32_t u) { return FLK_AlarmHostArrayBypassResume(u); }},
        {"ClearAlarm a=9", 0x111262, [](int32_t u) { return FLK_AlarmHostClearAlarm(u, 9); }},
    };
    std::string lines;
    for (const Row& r : rows) {
        lines += std::string(r.line) + "\n";
    }
    const std::vector<std::string> want = Described(lines);
    // Checked before the loop, because the answers are matched to the rows by index.
    ASSERT_EQ(want.size(), sizeof rows / sizeof rows[0]);
    for (size_t i = 0; i < want.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.line);
        Answer(r.command);
        Mark();
        const uint32_t marker = FLK_GetLastError();
        // The marker must not be 0; otherwise an export that clears the error could not be told
        // from one that leaves it.
        ASSERT_NE(0u, marker);
        EXPECT_EQ(TRUE, r.call(m_user));
        EXPECT_EQ(marker, FLK_GetLastError()) << "a success leaves the last error as it was";
        EXPECT_EQ(want[i], LastRequest(r.command));
    }
}

TEST_F(AlarmHostExport, TheAssistantControlByTypeAndItsClearedError)
{
    // Indexed by type - 1: type 1 sends 0x1111D9 and type 4 sends 0x1111DC.
    const uint32_t commands[] = {0x1111D9, 0x1111DA, 0x1111DB, 0x1111DC};
    for (uint32_t type = 1; type <= 4; ++type) {
        SCOPED_TRACE(type);
        Answer(commands[type - 1]);
        Mark();
        EXPECT_EQ(TRUE, FLK_AlarmHostAssistantControl(m_user, type, 6, 0x0A0B));
        // Unlike the exports in the rows above, this one resets the last error on success, so the
        // marker must be gone.
        EXPECT_EQ(0u, FLK_GetLastError());
        EXPECT_EQ(Described1("AssistantControl type=" + std::to_string(type) + " a=6 b=0x0A0B"),
                  LastRequest(commands[type - 1]));
    }
    // The description refuses the same two types with the same error, so the rule is checked on
    // both sides.
    EXPECT_EQ((std::vector<std::string>{"refused 17", "refused 17"}),
              Described("AssistantControl type=0 a=6 b=1\nAssistantControl type=5 a=6 b=1\n"));
    const size_t before = m_dev->GetRecorder().Requests().size();
    for (uint32_t type : {0u, 5u}) {
        EXPECT_EQ(FALSE, FLK_AlarmHostAssistantControl(m_user, type, 6, 1));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    EXPECT_EQ(FALSE, FLK_AlarmHostAssistantControl(2048, 1, 6, 1));
    EXPECT_EQ(17u, FLK_GetLastError());
    // Neither the two wrong types nor the wrong user may have caused a request.
    EXPECT_EQ(before, m_dev->GetRecorder().Requests().size());
}

TEST_F(AlarmHostExport, TheBatteryVoltageIsTheWordInThousandths)
{
    const struct {
        uint32_t word;
        float volts;
    } rows[] = {{12500, 12.5f}, {0, 0.0f}, {1, 0.001f}, {13801, 13.801f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.word);
        // The reply differs in each row, so the rule of the previous row is removed first.
        m_dev->GetScript().Clear();
        Bytes b(4);
        simdev::PutBe32(b.data(), r.word);
        Answer(0x111230, b);
        // Starts at -1, so that for the word 0 the expected 0.0 can only come from the export.
        float v = -1;
        EXPECT_EQ(TRUE, FLK_GetBatteryVoltage(m_user, &v));
        EXPECT_FLOAT_EQ(r.volts, v);
        // EXPECT_FLOAT_EQ tolerates a few units in the last place; comparing the four bytes does
        // not. For 13801 this pins down how the division by 1000 is rounded.
        EXPECT_EQ(Described1("battery word=" + std::to_string(r.word)), Hex(&v, sizeof v)) << "bit for bit";
        EXPECT_EQ(Described1("GetBatteryVoltage"), LastRequest(0x111230));
    }
    EXPECT_EQ(FALSE, FLK_GetBatteryVoltage(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(AlarmHostExport, ListAndReportModeRepliesAreBoundedBeforeAnyEntryIsRead)
{
    // A list reply's count above its 256 entries, or above what came, is error 6.
    const struct {
        uint32_t count;
        size_t entries;  // sent
        uint32_t error;
    } lists[] = {{300, 256, 6}, {257, 256, 6}, {10, 5, 6}, {0xFFFFFFFF, 256, 6}, {3, 2, 6}};
    // Each reply is a 4-byte count and 20 bytes per entry. With a count of 10 and 5 entries it is
    // 104 bytes long, where 204 would be needed.
    for (const auto& l : lists) {
        SCOPED_TRACE(l.count);
        m_dev->GetScript().Clear();
        Bytes b(4 + 20 * l.entries, 0);
        simdev::PutBe32(b.data(), l.count);
        Answer(0x111231, b);
        Answer(0x11122B, b);
        FLK_ALARMHOST_LIST list;
        // Fills the record with a pattern, so that a write made before the refusal would show in
        // dwSize.
        std::memset(&list, 0x5A, sizeof list);
        EXPECT_EQ(FALSE, FLK_GetDeviceTypeList(m_user, &list));
        EXPECT_EQ(l.error, FLK_GetLastError());
        EXPECT_EQ(FALSE, FLK_GetDeviceProtoList(m_user, 0x77, &list));
        EXPECT_EQ(l.error, FLK_GetLastError());
        EXPECT_EQ(0x5A5A5A5Au, list.dwSize) << "the caller's record is left as it was";
    }
    EXPECT_EQ(Described1("GetDeviceProtoList a=0x77"), LastRequest(0x11122B));
    EXPECT_EQ(Described1("GetDeviceTypeList"), LastRequest(0x111231));
    // A report-mode count above the 16 entries of the reply, or above what came, is 6.
    const struct {
        uint8_t count;
        size_t entries;
        uint32_t bufferSize;
        uint32_t error;
    } modes[] = {{17, 16, 2000, 6}, {255, 16, 20000, 6}, {4, 2, 176, 6}, {4, 4, 170, 43}, {4, 3, 176, 6}};
    // The 43 row has a complete reply, but its 4 entries need 4 * 44 = 176 bytes and the caller
    // offers 170. In the rows with 17 and 255 the buffer is large enough, so only the count can be
    // what is refused.
    for (const auto& m : modes) {
        SCOPED_TRACE(int(m.count));
        m_dev->GetScript().Clear();
        // A 4-byte head, whose first byte is the count, then 44 bytes for each entry.
        Bytes b(4 + 44 * m.entries, 0);
        b[0] = m.count;
        Answer(0x111260, b);
        std::vector<uint8_t> buffer(m.bufferSize, 0);
        EXPECT_EQ(FALSE, FLK_AlarmHostGetReportMode(m_user, buffer.data(), m.bufferSize));
        EXPECT_EQ(m.error, FLK_GetLastError());
    }
    // Three records take 3 * 44 = 132 bytes, so a stated size of 131 is one short and refused.
    uint8_t records[132] = {0};
    EXPECT_EQ(FALSE, FLK_AlarmHostSetReportMode(m_user, 3, records, 131));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// The case of a record's description, by name.
cfgtest::VectorCase Vector(const std::string& name, bool required = true)
{
    // The name is compared again here, so only an exact match is returned.
    for (const cfgtest::VectorCase& c : cfgtest::CachedVectors("alarmhost_direct.vec", name)) {
        if (c.name == name) {
            return c;
        }
    }
    // With required false a missing case is no failure: the caller gets a case with an empty name
    // and has to test for that.
    if (required) {
        ADD_FAILURE() << "no vector " << name;
    }
    return cfgtest::VectorCase{};
}

// A number as it goes over the wire, high byte first: 7 becomes 00 00 00 07.
Bytes Word(uint32_t v)
{
    Bytes b(4);
    simdev::PutBe32(b.data(), v);
    return b;
}

// Takes the first part by value, so the caller's own bytes stay as they were unless the result is
// assigned back.
Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(AlarmHostExport, TheChannelListsSendTheirFlagsAsBitsInA96ByteBody)
{
    const cfgtest::VectorCase v = Vector("ConvertAlarmChanList_set_0");
    Bytes flags = v.Bytes("api");
    // One byte for each flag on the caller's side; as bits the 512 flags fill 64 bytes of the
    // 96-byte body.
    ASSERT_EQ(512u, flags.size());
    struct Row {
        const char* name;
        uint32_t command;
        int32_t (*call)(int32_t, void*);
    } rows[] = {
        {"AlarmHostSetupAlarmChan", 0x1111D2, FLK_AlarmHostSetupAlarmChan},
        {"AlarmHostCloseAlarmChan", 0x1111D3, FLK_AlarmHostCloseAlarmChan},
        {"BypassAlarmChan", 0x111232, FLK_BypassAlarmChan},
        {"UnBypassAlarmChan", 0x111233, FLK_UnBypassAlarmChan},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answer(r.command);
        Mark();
        const uint32_t marker = FLK_GetLastError();
        EXPECT_EQ(TRUE, r.call(m_user, flags.data()));
        EXPECT_EQ(marker, FLK_GetLastError());
        EXPECT_EQ(Described1(std::string(r.name) + " flags=" + Hex(flags.data(), flags.size())), LastRequest(r.command));
        // The null list is refused with 17, which also replaces the marker left by the success
        // before it.
        EXPECT_EQ(FALSE, r.call(m_user, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    // The user is checked before the record.
    EXPECT_EQ(FALSE, FLK_BypassAlarmChan(2048, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // This call shows the order of the checks: the ID is in range but not logged in, and the
    // answer is 102 although the null record alone would give 17. With 2048 both checks would give
    // 17.
    EXPECT_EQ(FALSE, FLK_AlarmHostSetupAlarmChan(m_user == 3 ? 4 : 3, nullptr));
    EXPECT_EQ(102u, FLK_GetLastError());
}

TEST_F(AlarmHostExport, TheRecordSetsSendTheNumberAndTheConvertedRecord)
{
    // The conv name picks the vectors: their "api" image is the caller's record, their "wire"
    // image what the device must receive after the number.
    struct Row {
        const char* name;
        const char* conv;
        uint32_t command;
        int32_t (*call)(int32_t, int32_t, void*);
    } rows[] = {
        {"SetAlarmDeviceUser", "ConvertAlarmDeviceUser", 0x111223, FLK_SetAlarmDeviceUser},
        {"SetKeyboardUser", "ConvertKeyboardUser", 0x111225, FLK_SetKeyboardUser},
        {"SetOperateUser", "ConvertOperateUser", 0x111227, FLK_SetOperateUser},
        {"SetAirCondition", "ConvertAirConditionParam", 0x111222,
         [](int32_t u, int32_t n, void* p) { return FLK_SetAirCondition(u, uint32_t(n), p); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < 2; ++i) {
            const cfgtest::VectorCase v = Vector(std::string(r.conv) + "_set_" + std::to_string(i));
            Bytes api = v.Bytes("api");
            Answer(r.command);
            Mark();
            const uint32_t marker = FLK_GetLastError();
            // The numbers 5 and 6 go with the two records, so a fixed number in the request would
            // be noticed.
            EXPECT_EQ(TRUE, r.call(m_user, 5 + i, api.data()));
            EXPECT_EQ(marker, FLK_GetLastError());
            const Bytes wire = v.Bytes("wire");
            EXPECT_EQ(Described1(std::string(r.name) + " a=" + std::to_string(5 + i) + " record=" +
                                 Hex(wire.data(), wire.size())),
                      LastRequest(r.command));
        }
        // A record whose size word is wrong is refused before anything is sent.
        const cfgtest::VectorCase bad = Vector(std::string(r.conv) + "_set_badsize");
        Bytes api = bad.Bytes("api");
        const size_t before = m_dev->GetRecorder().Requests().size();
        EXPECT_EQ(FALSE, r.call(m_user, 1, api.data()));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(FALSE, r.call(m_user, 1, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        // Neither the bad size word nor the null pointer may have led to a request.
        EXPECT_EQ(before, m_dev->GetRecorder().Requests().size());
    }
}

TEST_F(AlarmHostExport, TheRecordGetsConvertTheReplyAndRefuseAWrongOne)
{
    struct Row {
        const char* name;
        const char* conv;
        uint32_t command;
        int32_t (*call)(int32_t, int32_t, void*);
    } rows[] = {
        {"GetAlarmDeviceUser", "ConvertAlarmDeviceUser", 0x111224, FLK_GetAlarmDeviceUser},
        {"GetKeyboardUser", "ConvertKeyboardUser", 0x111226, FLK_GetKeyboardUser},
        {"GetOperateUser", "ConvertOperateUser", 0x111228, FLK_GetOperateUser},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const char* which : {"_get_0", "_get_1", "_get_words"}) {
            // Not every converter has all three cases, so a missing one is skipped here. The
            // "_get_0" case is still required, because it is fetched again below without that
            // allowance.
            const cfgtest::VectorCase v = Vector(std::string(r.conv) + which, false);
            if (v.name.empty()) {
                continue;
            }
            m_dev->GetScript().Clear();
            Answer(r.command, v.Bytes("wire"));
            // The record starts from the "before" image and is compared as a whole with "api", so
            // bytes the conversion should leave alone are checked as well.
            Bytes record = v.Bytes("before");
            Mark();
            const uint32_t marker = FLK_GetLastError();
            EXPECT_EQ(TRUE, r.call(m_user, 9, record.data()));
            EXPECT_EQ(marker, FLK_GetLastError());
            EXPECT_EQ(v.Bytes("api"), record);
            EXPECT_EQ(Described1(std::string(r.name) + " a=9"), LastRequest(r.command));
        }
        // A reply with the wrong length head, or cut short: 6, the record as it was.
        const Bytes good = Vector(std::string(r.conv) + "_get_0").Bytes("wire");
        // Two faults in turn: a reply of its own vector with a wrong length head, and the good
        // reply with its last byte cut off.
        const Bytes replies[] = {Vector(std::string(r.conv) + "_get_badlen").Bytes("wire"),
                                 Bytes(good.begin(), good.end() - 1)};
        for (const Bytes& reply : replies) {
            m_dev->GetScript().Clear();
            Answer(r.command, reply);
            // The size of the caller's record follows from the length of the wire image: 200 bytes
            // belong to a record of 1080, 212 to one of 440, and the remaining type has 116.
            Bytes record(good.size() == 200 ? 1080 : good.size() == 212 ? 440 : 116, 0x33);
            EXPECT_EQ(FALSE, r.call(m_user, 9, record.data()));
            EXPECT_EQ(6u, FLK_GetLastError());
            EXPECT_EQ(Bytes(record.size(), 0x33), record);
        }
        EXPECT_EQ(FALSE, r.call(m_user, 9, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
}

TEST_F(AlarmHostExport, TheListsConvertEveryEntryIntoTheirRecord)
{
    // A short list, an empty one and a full one; 256 is the highest count that is accepted.
    for (uint32_t count : {3u, 0u, 256u}) {
        SCOPED_TRACE(count);
        Bytes reply = Word(count);
        FLK_ALARMHOST_LIST want;
        std::memset(&want, 0, sizeof want);
        // The record's full size: 256 entries of 20 bytes are 5120, and 20 more bytes stand before
        // or around them.
        want.dwSize = 5140;
        want.dwCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            // Five item vectors are used in turn, so entry 7 is built from the third one,
            // "_get_2".
            const cfgtest::VectorCase v = Vector("ConvertDeviceTypeItem_get_" + std::to_string(i % 5));
            reply = Join(reply, v.Bytes("wire"));
            std::memcpy(want.byEntries[i], v.Bytes("api").data(), 20);
        }
        m_dev->GetScript().Clear();
        Answer(0x111231, reply);
        Answer(0x11122B, reply);
        for (int proto = 0; proto < 2; ++proto) {
            FLK_ALARMHOST_LIST list;
            // The pattern makes the full comparison below strict: the unused entries must have
            // been set to zero, not merely left alone.
            std::memset(&list, 0x5A, sizeof list);
            Mark();
            const uint32_t marker = FLK_GetLastError();
            EXPECT_EQ(TRUE, proto ? FLK_GetDeviceProtoList(m_user, 0x41, &list) : FLK_GetDeviceTypeList(m_user, &list));
            EXPECT_EQ(marker, FLK_GetLastError());
            EXPECT_EQ(0, std::memcmp(&want, &list, sizeof list)) << "proto " << proto;
        }
    }
    EXPECT_EQ(Described1("GetDeviceProtoList a=0x41"), LastRequest(0x11122B));
    EXPECT_EQ(FALSE, FLK_GetDeviceTypeList(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(AlarmHostExport, TheReportModesReadAndWriteTheirEntries)
{
    // Four entries into a 176-byte buffer; a wrong entry head stops the read
    // there, the entries before it written.
    Bytes reply(4, 0);
    reply[0] = 4;
    Bytes want;
    for (int i = 0; i < 4; ++i) {
        const cfgtest::VectorCase v = Vector("ConvertAlarmHostReportMode_get_" + std::to_string(i));
        reply = Join(reply, v.Bytes("wire"));
        want = Join(want, v.Bytes("api"));
    }
    Answer(0x111260, reply);
    // Exactly four entries of 44 bytes, the smallest buffer that the reply fits.
    Bytes buffer(176, 0);
    Mark();
    const uint32_t marker = FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_AlarmHostGetReportMode(m_user, buffer.data(), 176));
    EXPECT_EQ(marker, FLK_GetLastError());
    EXPECT_EQ(want, buffer);
    EXPECT_EQ(Described1("GetReportMode"), LastRequest(0x111260));
    m_dev->GetScript().Clear();
    // Entry 2, the third, starts at 4 + 2 * 44 = 92. Its head word becomes 45 while the entry is
    // still 44 bytes long, so the conversion has to fail there.
    simdev::PutBe32(reply.data() + 4 + 2 * 44, 45);
    Answer(0x111260, reply);
    Bytes part(176, 0);
    EXPECT_EQ(FALSE, FLK_AlarmHostGetReportMode(m_user, part.data(), 176));
    EXPECT_EQ(6u, FLK_GetLastError());
    // The two entries before the bad one take 88 bytes and are already converted; the rest of the
    // buffer keeps its zeros. A caller may thus find part of the result after a failure.
    EXPECT_EQ(Bytes(want.begin(), want.begin() + 88), Bytes(part.begin(), part.begin() + 88));
    EXPECT_EQ(Bytes(88, 0), Bytes(part.begin() + 88, part.end()));

    // Three records: the count byte, three zero bytes, the converted entries.
    Bytes records, wires;
    for (int i = 0; i < 3; ++i) {
        const cfgtest::VectorCase v = Vector("ConvertAlarmHostReportMode_set_" + std::to_string(i));
        records = Join(records, v.Bytes("api"));
        wires = Join(wires, v.Bytes("wire"));
    }
    Answer(0x111261);
    Mark();
    EXPECT_EQ(TRUE, FLK_AlarmHostSetReportMode(m_user, 3, records.data(), 132));
    // The marker read earlier still serves, as Mark() makes the same failing call and so sets the
    // same error.
    EXPECT_EQ(marker, FLK_GetLastError());
    EXPECT_EQ(Described1("SetReportMode count=3 records=" + Hex(wires.data(), wires.size())), LastRequest(0x111261));
    // A record of the wrong size is refused before anything is sent.
    const size_t before = m_dev->GetRecorder().Requests().size();
    // The second record starts at byte 44. Its size word is little-endian, as the caller's records
    // are, and 43 is one less than a record's size, so one bad record refuses the whole set.
    simdev::PutLe32(records.data() + 44, 43);
    EXPECT_EQ(FALSE, FLK_AlarmHostSetReportMode(m_user, 3, records.data(), 132));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_AlarmHostSetReportMode(m_user, 1, nullptr, 44));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, m_dev->GetRecorder().Requests().size());
}

TEST_F(AlarmHostExport, ThePanelAbilityReadsThroughItsConverter)
{
    auto cases = cfgtest::CachedVectors("alarmhost_ability.vec", "ability_get_zero");
    ASSERT_EQ(1u, cases.size());
    Answer(0x11000, cases[0].Bytes("wire"));
    // The buffer is larger than the 220 bytes of the result and filled with 'x', which shows that
    // the remaining 80 bytes are cleared too.
    std::vector<char> out(300, 'x');
    ASSERT_EQ(TRUE, FLK_GetDeviceAbility(m_user, 1280, nullptr, 0, out.data(), uint32_t(out.size())))
        << FLK_GetLastError();
    const Bytes want = cases[0].Bytes("api");
    EXPECT_EQ(want, Bytes(out.begin(), out.begin() + 220));
    EXPECT_EQ(Bytes(80, 0), Bytes(out.begin() + 220, out.end()));
    // The request body is the ability number itself: 1280 is 0x500.
    EXPECT_EQ("00000500", LastBody(0x11000));
    // A reply whose length head is wrong: 6.
    m_dev->GetScript().Clear();
    Answer(0x11000, cfgtest::CachedVectors("alarmhost_ability.vec", "ability_get_badlen").at(0).Bytes("wire"));
    EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, 1280, nullptr, 0, out.data(), uint32_t(out.size())));
    EXPECT_EQ(6u, FLK_GetLastError());
}

TEST_F(AlarmHostExport, TheSearchConditionOf2060StartsItsSession)
{
    // The device answers only the body the condition's description gives.
    const cfgtest::VectorCase v = Vector("ConvertAlarmHostCond2060_set_0");
    // The rule is tied to the wire image, so a condition converted wrongly would get no answer
    // from it and the start below would not succeed.
    m_dev->GetScript().Add(
        simdev::LongCfgRule(0x111290, v.Bytes("wire"), {simdev::Send(simdev::LongCfgMessage(1000))}));
    Bytes cond = v.Bytes("api");
    cond.resize(120, 0x77);   // more than the record: only its 108 bytes count
    const int32_t h = FLK_StartRemoteConfig(m_user, 2060, cond.data(), uint32_t(cond.size()), nullptr, nullptr);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    const Bytes wire = v.Bytes("wire");
    EXPECT_EQ(Hex(wire.data(), wire.size()), LastBody(0x111290));
    // The session is ended before the request count is taken for the refusal below.
    EXPECT_EQ(TRUE, FLK_StopRemoteConfig(h));
    // A condition whose size word is not 108 is refused before anything is sent.
    const size_t before = m_dev->GetRecorder().Requests().size();
    Bytes bad = Vector("ConvertAlarmHostCond2060_set_badsize").Bytes("api");
    EXPECT_EQ(-1, FLK_StartRemoteConfig(m_user, 2060, bad.data(), uint32_t(bad.size()), nullptr, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, m_dev->GetRecorder().Requests().size());
}

TEST_F(AlarmHostExport, RemoteControl2036ByVersionAnd2043WithoutABody)
{
    // The caller's record in little-endian: the size word, 32 letters at +4, the number 0x1234 at
    // +36, a byte 5 at +38 and a word at +40.
    uint8_t rec[76] = {0};
    simdev::PutLe32(rec, 76);
    for (int i = 0; i < 32; ++i) {
        rec[4 + i] = uint8_t('a' + i % 26);
    }
    rec[36] = 0x34;
    rec[37] = 0x12;
    rec[38] = 5;
    simdev::PutLe32(rec + 40, 1);
    // Up to 0x04012E04 one sub-system as a word; above it the whole record.
    Reopen(0x04012E04);
    Answer(0x111252);
    Mark();
    const uint32_t marker = FLK_GetLastError();
    ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 2036, rec, sizeof rec)) << FLK_GetLastError();
    EXPECT_EQ(marker, FLK_GetLastError());
    // The single word is the byte at +38. The letters and the number at +36 are not sent to a
    // device of this version.
    EXPECT_EQ("00000005", LastBody(0x111252));
    simdev::PutLe32(rec + 40, 2);
    // With 2 in the word at +40 the older command cannot carry the request, so it is refused, and
    // the count of requests stays at 1.
    EXPECT_EQ(FALSE, FLK_RemoteControl(m_user, 2036, rec, sizeof rec));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(1u, RequestsFor(*m_dev, 0x111252).size());

    // One version higher the same record, still with 2 at +40, is accepted and goes out under
    // another command.
    Reopen(0x04012E05);
    Answer(0x11127F);
    ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 2036, rec, sizeof rec)) << FLK_GetLastError();
    // The wire form has the same layout and length; only the numbers turn to big-endian, so 34 12
    // becomes 12 34, while the letters and the single byte are copied.
    Bytes want(76, 0);
    simdev::PutBe32(want.data(), 76);
    std::memcpy(want.data() + 4, rec + 4, 32);
    want[36] = 0x12;
    want[37] = 0x34;
    want[38] = 5;
    simdev::PutBe32(want.data() + 40, 2);
    EXPECT_EQ(Hex(want.data(), want.size()), LastBody(0x11127F));
    // A size word other than 76, or a shorter buffer: 17, nothing sent.
    simdev::PutLe32(rec, 75);
    EXPECT_EQ(FALSE, FLK_RemoteControl(m_user, 2036, rec, sizeof rec));
    EXPECT_EQ(17u, FLK_GetLastError());
    simdev::PutLe32(rec, 76);
    EXPECT_EQ(FALSE, FLK_RemoteControl(m_user, 2036, rec, 75));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(1u, RequestsFor(*m_dev, 0x11127F).size());
    // 2043 sends no body, whatever the caller gives.
    Answer(0x111258);
    EXPECT_EQ(TRUE, FLK_RemoteControl(m_user, 2043, rec, sizeof rec)) << FLK_GetLastError();
    // An empty string, not "none": the request did arrive, and the 76 bytes of the caller were
    // left out.
    EXPECT_EQ("", LastBody(0x111258));
}

// Like Vector, but for the configuration vectors and without the optional case: a missing name
// fails the test.
cfgtest::VectorCase ConfigVector(const std::string& name)
{
    for (const cfgtest::VectorCase& c : cfgtest::CachedVectors("alarmhost_config.vec", name)) {
        if (c.name == name) {
            return c;
        }
    }
    ADD_FAILURE() << "no vector " << name;
    return cfgtest::VectorCase{};
}

TEST_F(AlarmHostExport, ConfigurationCommandsRunTheUnitsRecordsEndToEnd)
{
    // 1181: the channel as the request, the thousandths 1500 as 1.5.
    const cfgtest::VectorCase g = ConfigVector("cfg16384_get_milli");
    Answer(0x111220, g.Bytes("wire"));
    // Twelve bytes more than the 188 of the record, so that the returned length is seen to be the
    // record's and not the buffer's.
    std::vector<uint8_t> out(200, 0xAB);
    uint32_t returned = 0;
    ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 1181, 2, out.data(), uint32_t(out.size()), &returned))
        << FLK_GetLastError();
    EXPECT_EQ(188u, returned);
    EXPECT_EQ(g.Bytes("api"), Bytes(out.begin(), out.begin() + 188));
    float value = 0;
    std::memcpy(&value, out.data() + 40, 4);
    // Compared exactly, since 1.5 has an exact float value.
    EXPECT_EQ(1.5f, value);
    EXPECT_EQ("00000002", LastBody(0x111220));
    // A reply of the wrong length head: 6.
    m_dev->GetScript().Clear();
    Answer(0x111220, ConfigVector("cfg16384_get_badlen").Bytes("wire"));
    EXPECT_EQ(FALSE, FLK_GetDVRConfig(m_user, 1181, 2, out.data(), uint32_t(out.size()), &returned));
    EXPECT_NE(0u, FLK_GetLastError());

    // 2048: a set carries byte +4 only, behind the channel word.
    const cfgtest::VectorCase s = ConfigVector("cfg2048_set_0");
    Answer(0x111284);
    Bytes in = s.Bytes("api");
    ASSERT_EQ(TRUE, FLK_SetDVRConfig(m_user, 2048, 7, in.data(), uint32_t(in.size()))) << FLK_GetLastError();
    // The channel 7 goes first as a big-endian word, followed by the converted record.
    const Bytes body = Join(Word(7), s.Bytes("wire"));
    EXPECT_EQ(Hex(body.data(), body.size()), LastBody(0x111284));

    // 2072 on a device without the bit: the older flag table with its 0xFF block.
    const cfgtest::VectorCase t = ConfigVector("cfg16391ex_get_0");
    Answer(0x1111D6, t.Bytes("wire"));
    std::vector<uint8_t> table(4132, 0x11);
    ASSERT_EQ(TRUE, FLK_GetDVRConfig(m_user, 2072, 0, table.data(), uint32_t(table.size()), &returned))
        << FLK_GetLastError();
    // The whole table is compared, so nothing of the 0x11 filling may remain unless the vector has
    // it too. The 0xFF block checked next is the 512 bytes from 2596 to 3108.
    EXPECT_EQ(t.Bytes("api"), table);
    EXPECT_EQ(Bytes(512, 0xFF), Bytes(table.begin() + 2596, table.begin() + 3108));
}

TEST_F(AlarmHostExport, TheOlderEntryListTakesItsCountFromTheFirstByte)
{
    // A device before the newer list: every entry at once, 3 in the reply's first byte.
    Reopen(0x04013048);
    const cfgtest::VectorCase three = cfgtest::CachedVectors("alarmhost_lists.vec", "list_old_all_first3")[0];
    Answer(0x111260, three.Bytes("wire"));
    // A count word and 13248 bytes, which is room for 16 entries of 828 bytes.
    std::vector<uint8_t> out(4 + 13248, 0xAB);
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(m_user, 2064, 0xFFFFFFFF, nullptr, 0, nullptr, out.data(), uint32_t(out.size())))
        << FLK_GetLastError();
    uint32_t count = 0;
    // The reply's single count byte reaches the caller as a 32-bit word in the machine's own byte
    // order.
    std::memcpy(&count, out.data(), 4);
    EXPECT_EQ(3u, count);
    const Bytes after = three.Bytes("after");
    // Only the 3 * 828 = 2484 bytes of the entries that came are compared.
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 3 * 828), Bytes(out.begin() + 4, out.begin() + 4 + 3 * 828));
    // Shows that the newer list command was not tried on this device before the older one.
    EXPECT_EQ("none", LastBody(0x111294));
    // 17 in the first byte is more than the caller's record holds: 6.
    m_dev->GetScript().Clear();
    // The limit is the 16 entries computed above, so 17 is the first count that must be refused.
    Answer(0x111260, cfgtest::CachedVectors("alarmhost_lists.vec", "list_old_all_first17")[0].Bytes("wire"));
    EXPECT_EQ(FALSE, FLK_GetDeviceConfig(m_user, 2064, 0xFFFFFFFF, nullptr, 0, nullptr, out.data(), uint32_t(out.size())));
    EXPECT_EQ(6u, FLK_GetLastError());
}

}  // namespace
