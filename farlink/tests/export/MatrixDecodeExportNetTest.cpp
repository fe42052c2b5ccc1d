// The one-shot decoder-device exports against the simulated device: every
// call of matrix_decode_vectors.py, a description written apart from the
// library, on eight devices (four software versions around the thresholds,
// with and without capability bits E bit 0, B 0x40 and C 0x20): the command
// and body sent, the device's answer turned into the caller's record, the
// refusals that send nothing, the missing record before or after the reply,
// and a reply with a wrong length word.
#include <map>
#include <set>

#include "ExportTestSupport.h"
#include "FlkMatrixDecode.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// Setting the variable from a namespace-scope initialiser puts it in the environment before main
// runs, and so before a test can start the library. The last argument 1 replaces a value that is
// already set. kScaled is true when setenv returned 0.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// One case of the description: its name and the key and value texts that follow it. A key that is
// absent carries meaning too, because Run chooses its checks by asking Has, for example "cmd" for
// a call that must send something.
struct Vec {
    std::string name;
    std::map<std::string, std::string> v;
    bool Has(const std::string& k) const { return v.count(k) != 0; }
    // Base 0 lets std::stoul take both "0x40521" and "12"; a leading 0 without the x would be read
    // as octal. A missing key gives the fallback, while text that is no number throws and ends the
    // test.
    uint32_t Num(const std::string& k, uint32_t otherwise = 0) const
    {
        return Has(k) ? uint32_t(std::stoul(v.at(k), nullptr, 0)) : otherwise;
    }
    // A missing key and the text "-" both give an empty body. The loop stops at i + 1 < size, so
    // "0302010a" gives the four bytes 3, 2, 1, 10 and a single digit left over at the end would be
    // dropped.
    Bytes Hex(const std::string& k) const
    {
        Bytes out;
        if (!Has(k) || v.at(k) == "-") {
            return out;
        }
        const std::string& h = v.at(k);
        for (size_t i = 0; i + 1 < h.size(); i += 2) {
            out.push_back(uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
        }
        return out;
    }
};

// One simulated device to open and the cases to run on it. The line is kept as text for the
// failure trace; b, e and c are 0 or 1 and become capability bytes in DeviceProfile.
struct DeviceCases {
    std::string line;
    uint32_t version = 0;
    int b = 0, e = 0, c = 0;
    std::vector<Vec> cases;
};

// Runs the script once and reads its output as lines of a key, a space and a value. "device" opens
// a new entry, "case" starts a case, "end" stores it in the newest device, and other keys go into
// the current case. A device line must come before the first "end", because devices.back() needs
// an entry.
std::vector<DeviceCases> Described()
{
    int status = -1;
    const std::string out =
        RunCapture(std::string("python3 ") + SUITE_EXPORT_TEST_DIR + "/matrix_decode_vectors.py 114", "", &status);
    // An ASSERT macro can't be used in a function that returns a value, so a failed script is only
    // recorded here. The test then stops on its own check of the number of devices.
    EXPECT_EQ(0, status);
    std::vector<DeviceCases> devices;
    std::istringstream in(out);
    Vec cur;
    for (std::string line; std::getline(in, line);) {
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp), value = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "device") {
            DeviceCases d;
            d.line = value;
            unsigned version = 0;
            // The format consumes the 0x itself and %x needs an unsigned int, so the version is
            // read into a local and copied to the uint32_t afterwards.
            std::sscanf(value.c_str(), "version=0x%x b=%d e=%d c=%d", &version, &d.b, &d.e, &d.c);
            d.version = version;
            devices.push_back(d);
        } else if (key == "case") {
            // Starting from a fresh Vec drops the keys of the case before; otherwise an old "want"
            // or "null" would switch on checks for this case as well.
            cur = Vec{value, {}};
        } else if (key == "end") {
            devices.back().cases.push_back(cur);
        } else {
            cur.v[key] = value;
        }
    }
    return devices;
}

// (user, case, record, out value) -> result. `nullOut`: the pointer a missing
// record stands for is the output value.
struct Export {
    // One signature for exports of different shapes: the lambdas below take from the case, the
    // record and the output value what their export needs and ignore the rest.
    std::function<int32_t(int32_t, const Vec&, void*, uint32_t*)> call;
    bool nullOut = false;
};

// These macros build an Export in braces around a lambda without captures. They hand the record on
// as void*, so an export with a typed record needs a lambda written out with a static_cast, since
// C++ doesn't convert void* to another pointer type by itself.
#define REC(fn) {[](int32_t u, const Vec& c, void* r, uint32_t*) { return fn(u, c.Num("chan"), r); }}
#define REC_NOCHAN(fn) {[](int32_t u, const Vec&, void* r, uint32_t*) { return fn(u, r); }}
#define CHAN_A(fn) {[](int32_t u, const Vec& c, void*, uint32_t*) { return fn(u, c.Num("chan"), c.Num("a")); }}
// These calls have no record at all. The trailing true sets nullOut, so that the missing-pointer
// step of Run passes null for the output value instead.
#define OUT(fn) {[](int32_t u, const Vec& c, void*, uint32_t* o) { return fn(u, c.Num("chan"), o); }, true}

const std::map<std::string, Export>& Exports()
{
    // Built on the first call and shared by later ones. The keys must be spelled as the "fn"
    // values of the description, because Run looks the export up by that text and the test
    // compares the number of entries with the names it has seen.
    static const std::map<std::string, Export> m = {
        {"FLK_StartDecode", REC(FLK_StartDecode)},
        {"FLK_StopDecode", {[](int32_t u, const Vec& c, void*, uint32_t*) { return FLK_StopDecode(u, c.Num("chan")); }}},
        {"FLK_GetDecoderState",
         {[](int32_t u, const Vec& c, void* r, uint32_t*) {
             return FLK_GetDecoderState(u, c.Num("chan"), static_cast<FLK_DECODER_STATE*>(r));
         }}},
        {"FLK_SetDecInfo", REC(FLK_SetDecInfo)},
        {"FLK_GetDecInfo", REC(FLK_GetDecInfo)},
        {"FLK_SetDecTransPort", REC_NOCHAN(FLK_SetDecTransPort)},
        {"FLK_GetDecTransPort", REC_NOCHAN(FLK_GetDecTransPort)},
        {"FLK_DecPlayBackCtrl",
         {[](int32_t u, const Vec& c, void* r, uint32_t* o) {
             // This call takes the output value and the record together. nullOut stays false, so
             // the missing-pointer step nulls the record and still passes a valid output pointer.
             return FLK_DecPlayBackCtrl(u, c.Num("chan"), c.Num("a"), c.Num("b"), o, r);
         }}},
        {"FLK_StartDecSpecialCon", REC(FLK_StartDecSpecialCon)},
        {"FLK_StopDecSpecialCon", REC(FLK_StopDecSpecialCon)},
        {"FLK_DecCtrlDec", CHAN_A(FLK_DecCtrlDec)},
        {"FLK_DecCtrlScreen", CHAN_A(FLK_DecCtrlScreen)},
        {"FLK_GetDecCurLinkStatus", REC(FLK_GetDecCurLinkStatus)},
        {"FLK_MatrixGetDecChanStatus", REC(FLK_MatrixGetDecChanStatus)},
        {"FLK_MatrixSetDecChanEnable", CHAN_A(FLK_MatrixSetDecChanEnable)},
        {"FLK_MatrixSetVideoStandard", CHAN_A(FLK_MatrixSetVideoStandard)},
        {"FLK_MatrixSetLoopDecChanEnable", CHAN_A(FLK_MatrixSetLoopDecChanEnable)},
        {"FLK_MatrixGetDecChanEnable", OUT(FLK_MatrixGetDecChanEnable)},
        {"FLK_MatrixGetVideoStandard", OUT(FLK_MatrixGetVideoStandard)},
        {"FLK_MatrixGetLoopDecChanEnable", OUT(FLK_MatrixGetLoopDecChanEnable)},
        {"FLK_MatrixGetLoopDecEnable",
         {[](int32_t u, const Vec&, void*, uint32_t* o) { return FLK_MatrixGetLoopDecEnable(u, o); }, true}},
        {"FLK_MatrixGetDecChanCfg",
         {[](int32_t u, const Vec& c, void* r, uint32_t*) {
             return FLK_MatrixGetDecChanCfg(u, c.Num("chan"), static_cast<FLK_DECCHAN_CFG*>(r));
         }}},
        {"FLK_MatrixSetDecChanCfg",
         {[](int32_t u, const Vec& c, void* r, uint32_t*) {
             return FLK_MatrixSetDecChanCfg(u, c.Num("chan"), static_cast<FLK_DECCHAN_CFG*>(r));
         }}},
        {"FLK_MatrixPicAdjust",
         {[](int32_t u, const Vec& c, void*, uint32_t*) {
             return FLK_MatrixPicAdjust(u, c.Num("chan"), c.Num("a"), c.Num("b"));
         }}},
        {"FLK_MatrixSetTranInfo", REC_NOCHAN(FLK_MatrixSetTranInfo)},
        {"FLK_MatrixGetTranInfo", REC_NOCHAN(FLK_MatrixGetTranInfo)},
        {"FLK_MatrixSetTranInfo_V30", REC_NOCHAN(FLK_MatrixSetTranInfo_V30)},
        {"FLK_MatrixGetTranInfo_V30", REC_NOCHAN(FLK_MatrixGetTranInfo_V30)},
        {"FLK_MatrixSetRemotePlay", REC(FLK_MatrixSetRemotePlay)},
        {"FLK_MatrixSetRemotePlay_V41", REC(FLK_MatrixSetRemotePlay_V41)},
        {"FLK_MatrixSetRemotePlayControl",
         {[](int32_t u, const Vec& c, void*, uint32_t* o) {
             return FLK_MatrixSetRemotePlayControl(u, c.Num("chan"), c.Num("a"), c.Num("b"), o);
         },
          true}},
        {"FLK_MatrixGetRemotePlayStatus",
         {[](int32_t u, const Vec& c, void* r, uint32_t*) {
             return FLK_MatrixGetRemotePlayStatus(u, c.Num("chan"), static_cast<FLK_REMOTE_PLAY_STATUS*>(r));
         }}},
        {"FLK_MatrixStartDynamic", REC(FLK_MatrixStartDynamic)},
        {"FLK_MatrixStartDynamic_V30", REC(FLK_MatrixStartDynamic_V30)},
        {"FLK_MatrixStartDynamic_EX", REC(FLK_MatrixStartDynamic_EX)},
        {"FLK_MatrixStartDynamic_V41", REC(FLK_MatrixStartDynamic_V41)},
        {"FLK_MatrixStopDynamic",
         {[](int32_t u, const Vec& c, void*, uint32_t*) { return FLK_MatrixStopDynamic(u, c.Num("chan")); }}},
        {"FLK_MatrixSetLoopDecChanInfo", REC(FLK_MatrixSetLoopDecChanInfo)},
        {"FLK_MatrixGetLoopDecChanInfo", REC(FLK_MatrixGetLoopDecChanInfo)},
        {"FLK_MatrixSetLoopDecChanInfo_V30", REC(FLK_MatrixSetLoopDecChanInfo_V30)},
        {"FLK_MatrixGetLoopDecChanInfo_V30", REC(FLK_MatrixGetLoopDecChanInfo_V30)},
        {"FLK_MatrixSetLoopDecChanInfo_EX", REC(FLK_MatrixSetLoopDecChanInfo_EX)},
        {"FLK_MatrixGetLoopDecChanInfo_EX", REC(FLK_MatrixGetLoopDecChanInfo_EX)},
        {"FLK_MatrixSetLoopDecChanInfo_V41", REC(FLK_MatrixSetLoopDecChanInfo_V41)},
        {"FLK_MatrixGetLoopDecChanInfo_V41", REC(FLK_MatrixGetLoopDecChanInfo_V41)},
        {"FLK_MatrixGetDecChanInfo", REC(FLK_MatrixGetDecChanInfo)},
        {"FLK_MatrixGetDecChanInfo_V30", REC(FLK_MatrixGetDecChanInfo_V30)},
        {"FLK_MatrixGetDecChanInfo_V41", REC(FLK_MatrixGetDecChanInfo_V41)},
        {"FLK_MatrixPassiveDecodeControl",
         {[](int32_t u, const Vec& c, void* r, uint32_t*) {
             return FLK_MatrixPassiveDecodeControl(u, c.Num("chan"), static_cast<FLK_PASSIVE_CTRL_PARAM*>(r));
         }}},
    };
    return m;
}

std::string DeviceProfile(uint32_t version, int b, int e, int c)
{
    // Long login bodies carry capability bits B, E and C in bytes 64, 65 and 68.
    char text[160];
    // The values are printed in decimal: with b set, 0x40 becomes "byte 64 64", and with c set,
    // 0x20 becomes "byte 68 32". The body length of 84 is what makes bytes 64, 65 and 68 part of
    // the login body.
    std::snprintf(text, sizeof text, "base cipher\nversion 0x%08X\nbody-length 84\nbyte 64 %d\nbyte 65 %d\nbyte 68 %d\n",
                  version, b ? 0x40 : 0, e ? 0x01 : 0, c ? 0x20 : 0);
    // Devices before the new login version number their sessions the old way.
    return text + std::string(kAccount) + (version < 0x0300209C ? "session-mode old\nsession-first 0x10005\n" : "");
}

// Holds one device and one login at a time. A test may call Open again to move on to another
// device; TearDown ends whatever the last Open left.
class MatrixDecodeExport : public Started {
protected:
    // The old user logs out while its device still exists to answer, and only then is the device
    // replaced. The ASSERT at the end returns from Open alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Open(uint32_t version, int b, int e, int c)
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        simdev::DeviceOptions o = Options(DeviceProfile(version, b, e, c));
        o.tcp6 = false;
        m_dev.reset(new simdev::Device(o));
        m_user = FLK_Login_V30("127.0.0.2", m_dev->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    // The order matters: the logout needs the device, and the base class cleans up once both are
    // gone. A failed login leaves m_user negative and is skipped.
    void TearDown() override
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_dev.reset();
        Started::TearDown();
    }
    // Clearing first leaves this rule as the only one, so a reply from an earlier step can't
    // answer the next call. An empty body leaves out the body key altogether and the device
    // answers with the status alone.
    void Answer(uint32_t command, const Bytes& body)
    {
        m_dev->GetScript().Clear();
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "cmd=0x%X status=1", command);
        m_dev->GetScript().Add(MakeRule(cmd + (body.empty() ? std::string() : " body=" + Hex(body.data(), body.size()))));
    }
    // Counts whatever the recorder holds, the login included, so the number is useful only as a
    // difference between two moments.
    size_t Requests() { return m_dev->GetRecorder().Requests().size(); }
    // When the command was never received this gives the single byte EE, not an empty body; a case
    // that expects an empty body then fails instead of passing for lack of a request.
    Bytes LastBody(uint32_t command)
    {
        std::vector<simdev::Request> r = RequestsFor(*m_dev, command);
        return r.empty() ? Bytes{0xEE} : r.back().body;
    }
    // Made for the last error it leaves behind. Run reads that value straight afterwards as the
    // marker which a call with the "keep" key must not change.
    static void Mark() { FLK_GetSDKState(nullptr); }

    void Run(const Vec& c);

    std::unique_ptr<simdev::Device> m_dev;
    // Negative means that nobody is logged in, which Open and TearDown test before they log out.
    int32_t m_user = -1;
};

// Plays one case: install the reply, set the marker, make the call, then check by the keys the
// case has. Without "cmd" it stops after the refusal checks; "want", "out", "badlen" and "null"
// each add a step, and the last two install their reply again and call once more.
void MatrixDecodeExport::Run(const Vec& c)
{
    auto it = Exports().find(c.v.at("fn"));
    ASSERT_NE(it, Exports().end()) << c.v.at("fn");
    const Export& ex = it->second;
    const uint32_t error = c.Num("error");
    const Bytes input = c.Hex("input");
    Bytes record = input;
    // At least one byte, because data() of an empty vector may be null, and a null record is a
    // situation of its own that the "null" step covers.
    record.resize(std::max<size_t>(record.size(), 1));
    uint32_t out = 0xA5A5A5A5;
    const uint32_t command = c.Num("cmd");
    Answer(command, c.Hex("reply"));
    Mark();
    const uint32_t marker = FLK_GetLastError();
    const size_t before = Requests();
    const int32_t r = ex.call(m_user, c, record.data(), &out);
    if (!c.Has("cmd")) {
        // Refused before anything is sent.
        EXPECT_EQ(FALSE, r);
        EXPECT_EQ(error, FLK_GetLastError());
        EXPECT_EQ(before, Requests()) << "nothing is sent";
        return;
    }
    EXPECT_EQ(error == 0 ? TRUE : FALSE, r) << FLK_GetLastError();
    // Three outcomes: a described error must be the last error; a success with "keep" must leave
    // the marker; another success must leave 0.
    EXPECT_EQ(error != 0 ? error : c.Has("keep") ? marker : 0u, FLK_GetLastError());
    EXPECT_EQ(Hex(c.Hex("request").data(), c.Hex("request").size()), Hex(LastBody(command).data(), LastBody(command).size()));
    if (c.Has("want")) {
        const Bytes want = c.Hex("want");
        // An ASSERT, since the loop below indexes the record up to the size of the expected bytes
        // and the record is only known to be as long as the input.
        ASSERT_EQ(want.size(), input.size());
        // Field by field: the first offset that differs names the field.
        size_t at = 0;
        while (at < want.size() && want[at] == record[at]) {
            ++at;
        }
        EXPECT_EQ(want.size(), at) << "first difference at offset " << at;
    }
    if (c.Has("out")) {
        // Hex is given the four bytes as they lie in memory, so the described text follows the
        // host's byte order and not the network's.
        EXPECT_EQ(c.v.at("out"), Hex(&out, 4));
    }
    if (c.Has("badlen")) {
        // The same reply with its length word off by one: 6 (17 for the V41
        // records), the record as it was.
        Bytes reply = c.Hex("reply");
        // Byte 3 is the low byte of the big-endian length word. Flipping its lowest bit turns
        // 1224, 0x04C8, into 1225, while the number of bytes sent stays the same, so only the word
        // is wrong.
        reply[3] ^= 1;
        Answer(command, reply);
        Bytes again = input;
        EXPECT_EQ(FALSE, ex.call(m_user, c, again.data(), &out));
        // A "badlen" of 1 stands for error 6; another value is the expected error itself.
        EXPECT_EQ(c.Num("badlen") == 1 ? 6u : c.Num("badlen"), FLK_GetLastError());
        EXPECT_TRUE(again == input) << "a refused reply leaves the record as it was";
    }
    if (c.Has("null")) {
        const std::string when = c.v.at("null");
        Answer(command, c.Hex("reply"));
        const size_t sent = RequestsFor(*m_dev, command).size();
        // Nulls the one pointer this export can miss: the output value where nullOut is set,
        // otherwise the record.
        const int32_t n = ex.nullOut ? ex.call(m_user, c, record.data(), nullptr) : ex.call(m_user, c, nullptr, &out);
        if (when == "ok") {
            EXPECT_EQ(TRUE, n) << "the output is optional";
            EXPECT_EQ(sent + 1, RequestsFor(*m_dev, command).size());
        } else {
            EXPECT_EQ(FALSE, n);
            EXPECT_EQ(17u, FLK_GetLastError());
            // "after" means the call reached the device before it noticed the missing pointer, so
            // one more request is expected; any other refusal must have sent none.
            EXPECT_EQ(sent + (when == "after" ? 1 : 0), RequestsFor(*m_dev, command).size())
                << "the missing record is found " << when << " the reply";
        }
    }
}

}  // namespace

TEST_F(MatrixDecodeExport, EveryCallOnEveryDeviceAsTheDescriptionHasIt)
{
    (void)kScaled;
    const std::vector<DeviceCases> devices = Described();
    ASSERT_EQ(8u, devices.size());
    std::set<std::string> seen;
    for (const DeviceCases& d : devices) {
        SCOPED_TRACE(d.line);
        // Open reports failure through an ASSERT of its own, which would only leave Open; without
        // this wrapper the cases would run with no valid login.
        ASSERT_NO_FATAL_FAILURE(Open(d.version, d.b, d.e, d.c));
        for (const Vec& c : d.cases) {
            SCOPED_TRACE(c.name);
            seen.insert(c.v.at("fn"));
            Run(c);
        }
    }
    // Run fails on a name that isn't in the table, so equal sizes mean that the description has at
    // least one case for each entry of Exports.
    EXPECT_EQ(Exports().size(), seen.size()) << "every export has its rows";
}

// The IPv4 rule of these records: 10.1.2.3 goes out as 3, 2, 1, 10 and reads
// back; a part above 255 or fewer than four parts give 0.
TEST_F(MatrixDecodeExport, Ipv4TextsOnTheWire)
{
    ASSERT_NO_FATAL_FAILURE(Open(0x0300209B, 0, 0, 0));
    // The caller's table: a size word in host order, then entries of 76 bytes from offset 8 with
    // the address text at offset 4 of an entry. The second text therefore starts at 8 + 76 + 4 =
    // 88.
    std::vector<uint8_t> table(1224, 0);
    const uint32_t size = 1224;
    std::memcpy(table.data(), &size, 4);
    const char* texts[] = {"10.1.2.3", "10.1.2.300", "10.1.2", "255.255.255.255"};
    for (int i = 0; i < 4; ++i) {
        std::strncpy(reinterpret_cast<char*>(table.data() + 8 + 76 * i + 4), texts[i], 16);
    }
    Answer(0x40521, {});
    ASSERT_EQ(TRUE, FLK_MatrixSetLoopDecChanInfo(m_user, 3, table.data())) << FLK_GetLastError();
    const Bytes body = LastBody(0x40521);
    // 1052 is the channel word of 4 bytes and a wire table of 1048. Its entries take 64 bytes, not
    // 76, because an address shrinks from a 16-byte text to 4 bytes.
    ASSERT_EQ(1052u, body.size());
    const std::string wire[] = {"0302010a", "00000000", "00000000", "ffffffff"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wire[i], Hex(body.data() + 4 + 8 + 64 * i + 4, 4)) << texts[i];
    }
    // Read back: the four bytes 3, 2, 1, 10 give the text again.
    Bytes reply(body.begin() + 4, body.end());
    Answer(0x40520, reply);
    std::vector<uint8_t> back(1224, 0xEE);
    ASSERT_EQ(TRUE, FLK_MatrixGetLoopDecChanInfo(m_user, 3, back.data())) << FLK_GetLastError();
    EXPECT_STREQ("10.1.2.3", reinterpret_cast<char*>(back.data() + 8 + 4));
    EXPECT_STREQ("0.0.0.0", reinterpret_cast<char*>(back.data() + 8 + 76 + 4));
}

// The V41 start on a device without the V41 commands: the channel byte stands
// in for a 32-bit channel outside 1..255.
TEST_F(MatrixDecodeExport, StartDynamicV41FallbackTakesTheChannelByte)
{
    ASSERT_NO_FATAL_FAILURE(Open(0x04012E05, 1, 0, 0));
    uint8_t r[372] = {};
    // 300 lies outside 1 to 255, so the call must fall back to the channel byte, which is set to 5
    // at offset 214 below.
    const uint32_t size = 372, wide = 300;
    std::memcpy(r, &size, 4);
    r[4] = 1;
    std::strcpy(reinterpret_cast<char*>(r + 12), "10.1.2.3");
    std::strcpy(reinterpret_cast<char*>(r + 148), "10.9.8.7");
    std::memcpy(r + 120, &wide, 4);
    r[214] = 5;
    Answer(0x40534, {});
    ASSERT_EQ(TRUE, FLK_MatrixStartDynamic_V41(m_user, 2, r)) << FLK_GetLastError();
    const Bytes body = LastBody(0x40534);
    ASSERT_EQ(256u, body.size());
    EXPECT_EQ(5, body[4 + 130]) << "the channel byte of the V30 record";
    EXPECT_EQ("0708090a", Hex(body.data() + 4 + 104, 4));
    // Mode 3 without capability bits C 0x20: 23 and no traffic.
    r[4] = 3;
    const size_t before = Requests();
    EXPECT_EQ(FALSE, FLK_MatrixStartDynamic_V41(m_user, 2, r));
    EXPECT_EQ(23u, FLK_GetLastError());
    EXPECT_EQ(before, Requests());
}
