// The global functions: versions, SDK state and ability, local addresses against
// the system's own list, the local configuration records, component paths and
// the log's file target.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "Crypto.h"
#include "ExportTestSupport.h"
#include "ProtocolValues.h"
#include "src/base/globalcontrol/SdkVersion.h"

using namespace exporttest;

namespace {

// Checks the library's global calls, one subject per test, on top of the shared Started fixture.
// Output buffers are often filled with a marker byte first, so that a field the library failed to
// write, or a write past the expected end, shows up. Most of the work on configuration records
// goes through RoundTrip and Refused, while SystemAddresses gives an independent list to hold the
// library's addresses against. Settings changed by a test are generally put back at its end. The
// time scale is placed in the environment during static initialisation, before main runs the
// tests.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

class GlobalExport : public Started {};

TEST_F(GlobalExport, VersionsComeFromTheBuildsWordAndLeaveTheLastError)
{
    // One byte per part, major highest: a version 6.1.9 with build 4 would give 0x06010904. The
    // shorter version call is expected to return only major and minor, 0x00060001 for the same
    // example.
    const uint32_t word = (FLK_SDK_VERSION_MAJOR << 24) | (FLK_SDK_VERSION_MINOR << 16) |
                          (FLK_SDK_VERSION_REVISION << 8) | FLK_SDK_VERSION_BUILD;
    // A refused call plants error 17 first. If the version calls reset the error on success, the
    // last check would see 0 instead.
    EXPECT_EQ(FALSE, FLK_GetSDKState(nullptr));
    ASSERT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(static_cast<uint32_t>((FLK_SDK_VERSION_MAJOR << 16) | FLK_SDK_VERSION_MINOR), FLK_GetSDKVersion());
    EXPECT_EQ(word, FLK_GetSDKBuildVersion());
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(GlobalExport, StateIsZeroFilledAndAbilityWritesTwelveWords)
{
    // The buffer is larger than the 84 bytes expected to be written, so byte 84 must still hold
    // 0xAB. The non-zero fill also proves that the zeros were written.
    uint8_t state[100];
    std::memset(state, 0xAB, sizeof state);
    ASSERT_EQ(TRUE, FLK_GetSDKState(reinterpret_cast<SDK_STATE*>(state)));
    for (size_t i = 0; i < 84; ++i) {
        EXPECT_EQ(0, state[i]) << i;
    }
    EXPECT_EQ(0xAB, state[84]);
    // Two words more than the twelve expected; word 12 keeping its 0xCD pattern shows that the
    // write stopped in time.
    uint32_t ability[14];
    std::memset(ability, 0xCD, sizeof ability);
    ASSERT_EQ(TRUE, FLK_GetSDKAbility(reinterpret_cast<SDK_ABILITY*>(ability)));
    const uint32_t expected[12] = {2048, 512, 512, 1024, 512, 512, 512, 512, 512, 512, 100, 10};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(expected[i], ability[i]) << i;
    }
    EXPECT_EQ(0xCDCDCDCDu, ability[12]);
    EXPECT_EQ(0u, FLK_GetLastError());
}

// The system's IPv4 addresses in adapter order, less 127.0.0.1.
std::vector<std::string> SystemAddresses()
{
    int status = -1;
    // With -o each address takes one line, and -4 leaves out IPv6.
    std::string out = RunCapture("ip -o -4 addr show", "", &status);
    EXPECT_EQ(0, status);
    std::vector<std::string> list;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string w, prev;
        while (words >> w) {
            if (prev == "inet") {
                std::string a = w.substr(0, w.find('/'));
                if (a != "127.0.0.1") {
                    list.push_back(a);
                }
            }
            prev = w;
        }
    }
    return list;
}

TEST_F(GlobalExport, LocalAddressesAreTheSystemsInAdapterOrder)
{
    // Sixteen slots of 16 bytes, enough for the longest dotted IPv4 text of 15 characters and its
    // terminator.
    char ips[16][16];
    std::memset(ips, 0x5A, sizeof ips);
    uint32_t count = 99;
    int32_t bind = 7;
    ASSERT_EQ(TRUE, FLK_GetLocalIP(ips, &count, &bind));
    std::vector<std::string> system = SystemAddresses();
    // The library can report no more than the array's sixteen slots, so a longer system list is
    // cut to match.
    if (system.size() > 16) {
        system.resize(16);
    }
    ASSERT_EQ(system.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
        // strnlen keeps the read inside the slot even if the library left out the terminator.
        EXPECT_EQ(system[i], std::string(ips[i], strnlen(ips[i], 16))) << i;
    }
    for (uint32_t i = count; i < 16; ++i) {
        EXPECT_EQ(0, ips[i][0]) << i;
    }
    EXPECT_EQ(0, bind);
    if (count > 0) {
        EXPECT_EQ(TRUE, FLK_SetValidIP(0, TRUE));
        // A null count pointer must be accepted. The bind flag, 0 until now, has to follow the
        // address just enabled, and the address is disabled again afterwards so the choice does
        // not linger.
        ASSERT_EQ(TRUE, FLK_GetLocalIP(ips, nullptr, &bind));
        EXPECT_EQ(TRUE, bind);
        EXPECT_EQ(TRUE, FLK_SetValidIP(0, FALSE));
    }
    // Valid indexes run from 0 to count - 1, so count is the first one refused. This holds with no
    // addresses too, where index 0 is already out of range.
    EXPECT_EQ(FALSE, FLK_SetValidIP(count, FALSE));
    EXPECT_EQ(17u, FLK_GetLastError());
}

template <typename T>
void RoundTrip(uint32_t type, const T& in)
{
    SCOPED_TRACE(type);
    T copy;
    // memcpy rather than assignment, because T can be an array, as with the 128-byte login key
    // record. The setter works on the copy, which leaves the input as an untouched reference.
    std::memcpy(&copy, &in, sizeof copy);
    ASSERT_EQ(TRUE, FLK_SetSDKLocalCfg(type, &copy));
    EXPECT_EQ(0u, FLK_GetLastError());
    T out;
    // Bytes the getter does not write stay 0x77 and spoil the comparison with the input.
    std::memset(&out, 0x77, sizeof out);
    ASSERT_EQ(TRUE, FLK_GetSDKLocalCfg(type, &out));
    EXPECT_EQ(Hex(&in, sizeof in), Hex(&out, sizeof out));
}

template <typename T>
void Refused(uint32_t type, const T& in, uint32_t error = 17)
{
    SCOPED_TRACE(type);
    T copy;
    std::memcpy(&copy, &in, sizeof copy);
    EXPECT_EQ(FALSE, FLK_SetSDKLocalCfg(type, &copy));
    EXPECT_EQ(error, FLK_GetLastError());
}

// The age is in seconds and is subtracted from the current time: 0 gives a record stamped now, 120
// one stamped two minutes ago.
simdev::Bytes FreshKeyRecord(int64_t age)
{
    const simdev::ProtocolValues& v = simdev::DefaultProtocolValues();
    return simdev::MakeLoginKeyRecord(v.loginKey, v.hmacInnerPad, v.hmacOuterPad,
                                      static_cast<uint64_t>(std::time(nullptr) - age), 7);
}

TEST_F(GlobalExport, LocalConfigurationTypesRoundTripWithTheirRefusals)
{
    RoundTrip(LOCAL_CFG_TYPE_TCP_PORT_RANGE, LOCAL_CFG_PORT_RANGE{30100, 30200});
    Refused(LOCAL_CFG_TYPE_TCP_PORT_RANGE, LOCAL_CFG_PORT_RANGE{2000, 1000});
    // A zero start is refused with a non-zero end, yet the pair 0, 0 is accepted below. Ending on
    // that pair also replaces the range set above.
    Refused(LOCAL_CFG_TYPE_TCP_PORT_RANGE, LOCAL_CFG_PORT_RANGE{0, 1000});
    RoundTrip(LOCAL_CFG_TYPE_TCP_PORT_RANGE, LOCAL_CFG_PORT_RANGE{0, 0});
    RoundTrip(LOCAL_CFG_TYPE_UDP_PORT_RANGE, LOCAL_CFG_PORT_RANGE{30300, 30400});
    Refused(LOCAL_CFG_TYPE_UDP_PORT_RANGE, LOCAL_CFG_PORT_RANGE{2000, 1000});
    RoundTrip(LOCAL_CFG_TYPE_UDP_PORT_RANGE, LOCAL_CFG_PORT_RANGE{0, 0});
    RoundTrip(LOCAL_CFG_TYPE_MEM_POOL, LOCAL_CFG_MEM_POOL{4, 60});
    RoundTrip(LOCAL_CFG_TYPE_TIMEOUTS, LOCAL_CFG_TIMEOUTS{1000, 2000, 3000000, 4000});
    // One more than the 3000000 that was just accepted, so the two calls sit on either side of the
    // limit.
    Refused(LOCAL_CFG_TYPE_TIMEOUTS, LOCAL_CFG_TIMEOUTS{1000, 3000001, 0, 0});
    for (uint32_t type : {LOCAL_CFG_TYPE_ABILITY_PARSE, LOCAL_CFG_TYPE_TALK_MODE, LOCAL_CFG_TYPE_ABILITY_VERSION}) {
        RoundTrip(type, uint8_t{1});
        Refused(type, uint8_t{2});
        // 0 goes last, so each of these switches is left off.
        RoundTrip(type, uint8_t{0});
    }
    simdev::Bytes key = FreshKeyRecord(0);
    uint8_t record[128];
    std::memcpy(record, key.data(), 128);
    RoundTrip(LOCAL_CFG_TYPE_LOGIN_KEY, record);
    std::memcpy(record, FreshKeyRecord(120).data(), 128);  // too old
    Refused(LOCAL_CFG_TYPE_LOGIN_KEY, record);
    uint8_t entries = 20;
    EXPECT_EQ(TRUE, FLK_SetSDKLocalCfg(LOCAL_CFG_TYPE_ENTRY_COUNT, &entries));
    // This type can be set but not read back: the getter refuses it with 17, which is why
    // RoundTrip does not fit here.
    EXPECT_EQ(FALSE, FLK_GetSDKLocalCfg(LOCAL_CFG_TYPE_ENTRY_COUNT, &entries));
    EXPECT_EQ(17u, FLK_GetLastError());
    LOCAL_CFG_RTSP rtsp;
    // Clearing the whole record first gives its remaining bytes defined values, since RoundTrip
    // compares all of them.
    std::memset(&rtsp, 0, sizeof rtsp);
    rtsp.dwValue = 5;
    rtsp.byValue = 1;
    RoundTrip(LOCAL_CFG_TYPE_RTSP, rtsp);
    RoundTrip(LOCAL_CFG_TYPE_KEEP_ALIVE, LOCAL_CFG_KEEP_ALIVE{30000, 3});
}

TEST_F(GlobalExport, ARefusedLoginKeyRecordKeepsTheCopiedConfiguration)
{
    SDK_LOCAL_CONFIG c;
    std::memset(&c, 0, sizeof c);
    c.byEnableAbilityParse = 1;
    c.byVoiceComMode = 1;
    std::memcpy(c.byLoginKeyRecord, FreshKeyRecord(120).data(), 128);
    EXPECT_EQ(FALSE, FLK_SetSDKLocalConfig(&c));
    EXPECT_EQ(17u, FLK_GetLastError());
    SDK_LOCAL_CONFIG out;
    std::memset(&out, 0x11, sizeof out);
    // The setter fails over the two-minute-old key, yet the getter must return the entire
    // submitted structure, refused key included. Failure here does not mean that nothing was
    // stored.
    ASSERT_EQ(TRUE, FLK_GetSDKLocalConfig(&out));
    EXPECT_EQ(Hex(&c, sizeof c), Hex(&out, sizeof out));
    std::memset(&c, 0, sizeof c);
    EXPECT_EQ(TRUE, FLK_SetSDKLocalConfig(&c));
}

TEST_F(GlobalExport, ComponentPathsTakeTypes0To4AndBoundedTexts)
{
    for (uint32_t type = 0; type <= 4; ++type) {
        // The path is made up, so success means only that the type and text were accepted, not
        // that a library was loaded.
        EXPECT_EQ(TRUE, FLK_LoadAdditionalLib(type, "/nowhere/libX.so")) << type;
    }
    // The longest accepted text and the first one too long: 256 characters pass, 257 are refused.
    const std::string p256(256, 'p');
    const std::string p257(257, 'p');
    EXPECT_EQ(TRUE, FLK_LoadAdditionalLib(0, p256.c_str()));
    EXPECT_EQ(FALSE, FLK_LoadAdditionalLib(0, p257.c_str()));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_LoadAdditionalLib(5, "libX.so"));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// Names starting with a dot are skipped, which also covers the "." and ".." entries. A folder that
// cannot be opened counts as having no files, so the function can be polled.
bool DirectoryHasFiles(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return false;
    }
    bool any = false;
    while (dirent* e = readdir(d)) {
        any = any || e->d_name[0] != '.';
    }
    closedir(d);
    return any;
}

TEST_F(GlobalExport, TheFileTargetOpensInTheGivenFolderAndLevelZeroClosesIt)
{
    // An array and not a pointer to a literal, because mkdtemp writes the generated name over the
    // X characters.
    char dir[] = "/tmp/flklog-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    ASSERT_EQ(TRUE, FLK_SetLogToFile(3, dir, FALSE));
    EXPECT_EQ(0u, FLK_GetLastError());
    // A failing login writes its lines.
    EXPECT_EQ(-1, FLK_Login_V30("127.0.0.2", 1, kUser, kPassword, nullptr));
    // Polled, so that lines reaching the folder after the login has returned still count.
    EXPECT_TRUE(WaitUntil([&] { return DirectoryHasFiles(dir); }));
    // Level 0 closes the file target before the folder is removed below.
    EXPECT_EQ(TRUE, FLK_SetLogToFile(0, nullptr, FALSE));
    EXPECT_EQ(TRUE, FLK_SetLogPrint(FALSE));
    EXPECT_EQ(TRUE, FLK_SetLogPrintAction(2, 1, FALSE, 0, 0));
    EXPECT_EQ(TRUE, FLK_SetLogPrintAction(9, 7, TRUE, 0, 0));
    EXPECT_EQ(0u, FLK_GetLastError());
    std::string cmd = std::string("rm -rf ") + dir;
    EXPECT_EQ(0, std::system(cmd.c_str()));
}

// While the switch file exists it governs the log, and the switches refuse.
TEST_F(GlobalExport, TheSwitchFileTakesTheLogOverWhileItExists)
{
    char dir[] = "/tmp/flkswitch-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    // The switch file is found through the working directory, so the test moves into a folder of
    // its own and must move back before the folder goes.
    ASSERT_EQ(0, chdir(dir));
    FILE* f = std::fopen("Farlink_Log_Switch.xml", "w");
    ASSERT_NE(nullptr, f);
    std::fputs("<SdkLocal></SdkLocal>", f);
    std::fclose(f);
    // The file is noticed only after a while, hence the polling. Both the refusal and error 103
    // are required, so a refusal for another reason does not end the wait.
    EXPECT_TRUE(WaitUntil([] { return FLK_SetLogToFile(0, nullptr, FALSE) == FALSE && FLK_GetLastError() == 103; }));
    EXPECT_EQ(FALSE, FLK_SetLogToFile(3, nullptr, FALSE));
    EXPECT_EQ(103u, FLK_GetLastError());
    EXPECT_EQ(0, std::remove("Farlink_Log_Switch.xml"));
    // The call that finally succeeds also sets level 0, so the wait leaves the file target closed.
    EXPECT_TRUE(WaitUntil([] { return FLK_SetLogToFile(0, nullptr, FALSE) == TRUE; }));
    EXPECT_EQ(0u, FLK_GetLastError());
    ASSERT_EQ(0, chdir(here));
    // rmdir removes only an empty folder, so this also checks that no log file was left in it.
    EXPECT_EQ(0, rmdir(dir));
}

}  // namespace
