// The decoder, matrix and video-wall exports against the simulated device on
// 127.0.0.2: the requests against the descriptions of matrix_*_vectors.py
// (written apart from the library), the device's replies turned into the
// caller's records, the wrong lengths and the missing records.
#include <sstream>

#include "ExportTestSupport.h"
#include "FlkMatrixStatus.h"
#include "FlkTools.h"

using namespace exporttest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// One answer line of a description script per request line.
std::vector<std::string> Described(const char* script, const std::string& line)
{
    int status = -1;
    const std::string out =
        RunCapture(std::string("python3 ") + SUITE_EXPORT_TEST_DIR + "/" + script, line + "\n", &status);
    EXPECT_EQ(0, status) << out;
    return Words(out);
}

simdev::Bytes FromHex(const std::string& hex)
{
    simdev::Bytes b(hex.size() / 2);
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return b;
}

uint32_t Host32(const void* p, size_t at)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + at, 4);
    return v;
}

// A device of the given profile lines with one user logged in.
class MatrixDevice {
public:
    explicit MatrixDevice(const std::string& lines) : device(ProfileOptions("challenge\n" + lines))
    {
        user = FLK_Login_V30("127.0.0.2", device.TcpPort(), kUser, kPassword, nullptr);
        EXPECT_GE(user, 0) << FLK_GetLastError();
    }
    ~MatrixDevice()
    {
        if (user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(user));
        }
    }
    void Rule(const std::string& text) { device.GetScript().Add(MakeRule(text)); }
    // Requests other than the login and the keep-alive.
    std::vector<simdev::Request> Commands()
    {
        std::vector<simdev::Request> out;
        for (const simdev::Request& r : device.GetRecorder().Requests()) {
            if (r.head.kind == simdev::HeadKind::Command && r.head.command != 0x10200) {
                out.push_back(r);
            }
        }
        return out;
    }

    simdev::Device device;
    int32_t user = -1;
};

class MatrixExports : public Started {};

} // namespace

// The old status: the reply turned into the caller's record field by field, a
// wrong length word, a missing record after the reply.
TEST_F(MatrixExports, DeviceStatusOld)
{
    (void)kScaled;
    MatrixDevice d("version 0x040028C1");
    for (const char* line : {"old seed=3", "old seed=5 word=3491"}) {
        SCOPED_TRACE(line);
        const std::vector<std::string> a = Described("matrix_status_vectors.py", line);
        ASSERT_GE(a.size(), 2u);
        d.device.GetScript().Clear();
        d.Rule("cmd=0x40541 status=1 body=" + a[0]);
        const simdev::Bytes reply = FromHex(a[0]);
        FLK_MATRIX_DEVICE_STATUS rec;
        std::memset(&rec, 0xA5, sizeof rec);
        if (a[1] == "refused") {
            EXPECT_EQ(FALSE, FLK_MatrixGetDeviceStatus(d.user, &rec));
            EXPECT_EQ(17u, FLK_GetLastError());
            continue;
        }
        ASSERT_EQ(TRUE, FLK_MatrixGetDeviceStatus(d.user, &rec)) << FLK_GetLastError();
        EXPECT_EQ(a[1], Hex(&rec, sizeof rec));
        EXPECT_EQ(3492u, rec.dwSize);
        for (uint32_t i : {0u, 31u}) {
            EXPECT_EQ(simdev::GetBe32(&reply[4 + 52 * i + 12]), Host32(rec.byDecChan[i], 12));
            EXPECT_EQ(simdev::GetBe32(&reply[4 + 52 * i + 16]), Host32(rec.byDecChan[i], 16));
            EXPECT_EQ(uint16_t(reply[4 + 52 * i + 20] << 8 | reply[4 + 52 * i + 21]),
                      uint16_t(rec.byDecChan[i][20] | rec.byDecChan[i][21] << 8));
        }
        EXPECT_EQ(0, std::memcmp(rec.byDispChan, &reply[1668], 24 * 68));
        EXPECT_EQ(0, std::memcmp(rec.byTail, &reply[3300], 192));
    }
    EXPECT_EQ(FALSE, FLK_MatrixGetDeviceStatus(d.user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(3u, d.Commands().size());
}

struct StatusRow {
    const char* profile;
    const char* line;
    const char* abilityWord;   // the ability type as the request carries it
    uint32_t command;
    uint32_t error;            // 0: success
};

// The V41 status on the three device generations: the ability read first, the
// compaction of types 27 and 102, the absent marks from the present count on.
TEST_F(MatrixExports, DeviceStatusV41)
{
    const StatusRow kRows[] = {
        // 5 present: entries 5 to 31 marked.
        {"version 0x04012E05\ntype16 3", "v41 version=new type=3 ability=608 seed=1 counts=2,3,0,0", "00000260",
         0x111906, 0},
        // 32 present: none marked.
        {"version 0x04012E05\ntype16 3", "v41 version=new type=3 ability=608 seed=2 counts=8,8,8,8", "00000260",
         0x111906, 0},
        {"version 0x04012E05\ntype16 201", "v41 version=new type=201 ability=624 seed=3 counts=1,1,1,1,1,2",
         "00000270", 0x111906, 0},
        {"version 0x040028C1\ntype16 201", "v41 version=old type=201 ability=624 seed=4 counts=1,2,3,0,0,0",
         "00000220", 0x40541, 0},
        {"version 0x040028C0\ntype16 201", "v41 version=old type=201 ability=544 seed=4 counts=0,2,0,7,0,1",
         "00000220", 0x40541, 0},
        {"version 0x040028C1\ntype16 5", "v41 version=old type=5 ability=512 seed=5 counts=4,4,0,0", "00000200",
         0x40541, 0},
        {"version 0x040028C1\ntype16 27", "v41 version=old type=27 ability=512 seed=6 counts=3,5,0,0", "00000200",
         0x40541, 0},
        {"version 0x040028C1\ntype16 102", "v41 version=old type=102 ability=512 seed=7 counts=16,8,0,0",
         "00000200", 0x40541, 0},
        // The compaction would read or write past the 24 entries of the old table.
        {"version 0x040028C1\ntype16 102", "v41 version=old type=102 ability=512 seed=8 counts=17,8,0,0",
         "00000200", 0x40541, 6},
        {"version 0x040028C1\ntype16 27", "v41 version=old type=27 ability=512 seed=9 counts=0,17,0,0", "00000200",
         0x40541, 6},
    };
    for (const StatusRow& row : kRows) {
        SCOPED_TRACE(row.line);
        const std::vector<std::string> a = Described("matrix_status_vectors.py", row.line);
        ASSERT_GE(a.size(), 3u);
        MatrixDevice d(row.profile);
        d.Rule(std::string("cmd=0x11000 match=0:") + row.abilityWord + " status=1 body=" + a[0]);
        d.Rule("cmd=" + std::to_string(row.command) + " status=1 body=" + a[1]);
        FLK_MATRIX_DEVICE_STATUS_V41 rec;
        std::memset(&rec, 0xA5, sizeof rec);
        const int32_t ok = FLK_MatrixGetDeviceStatus_V41(d.user, &rec);
        const std::vector<simdev::Request> sent = d.Commands();
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(0x11000u, sent[0].head.command);
        EXPECT_EQ(row.abilityWord, Hex(sent[0].body.data(), sent[0].body.size()));
        EXPECT_EQ(row.command, sent[1].head.command);
        EXPECT_TRUE(sent[1].body.empty());
        if (row.error != 0) {
            EXPECT_EQ(FALSE, ok);
            EXPECT_EQ(row.error, FLK_GetLastError());
            EXPECT_EQ("refused", a[2]);
            EXPECT_EQ(0xA5u, rec.byDecChan[0][0]) << "the record was written";
            continue;
        }
        ASSERT_EQ(TRUE, ok) << FLK_GetLastError();
        EXPECT_EQ(a[2], Hex(&rec, sizeof rec));
        EXPECT_EQ(5316u, rec.dwSize);
    }
}

// The absent marks seen from the record itself, and a V41 reply of the wrong length.
TEST_F(MatrixExports, DeviceStatusV41MarksAndLengths)
{
    MatrixDevice d("version 0x04012E05\ntype16 3");
    simdev::Bytes ability(1184, 0);
    ability[2] = 0x04;   // the length word 1184
    ability[3] = 0xA0;
    ability[12] = 2;
    ability[408] = 3;
    d.Rule("cmd=0x11000 status=1 body=" + Hex(ability.data(), ability.size()));
    simdev::Bytes reply(5316, 0);
    reply[2] = 0x14;
    reply[3] = 0xC4;
    d.Rule("cmd=0x111906 uses=1 status=1 body=" + Hex(reply.data(), reply.size()));
    FLK_MATRIX_DEVICE_STATUS_V41 rec;
    ASSERT_EQ(TRUE, FLK_MatrixGetDeviceStatus_V41(d.user, &rec)) << FLK_GetLastError();
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(i < 5 ? 0 : 0xFF, rec.byDispChan[i][1]) << i;
        EXPECT_EQ(0, rec.byDispChan[i][0]) << i;
    }
    // A reply one byte short, and one whose length word is wrong.
    d.Rule("cmd=0x111906 uses=1 status=1 body=" + Hex(reply.data(), reply.size() - 1));
    EXPECT_EQ(FALSE, FLK_MatrixGetDeviceStatus_V41(d.user, &rec));
    EXPECT_EQ(17u, FLK_GetLastError());
    reply[3] = 0xC3;
    d.Rule("cmd=0x111906 uses=1 status=1 body=" + Hex(reply.data(), reply.size()));
    EXPECT_EQ(FALSE, FLK_MatrixGetDeviceStatus_V41(d.user, &rec));
    EXPECT_EQ(17u, FLK_GetLastError());

    // A missing record: nothing asked, nothing sent.
    const size_t before = d.Commands().size();
    EXPECT_EQ(FALSE, FLK_MatrixGetDeviceStatus_V41(d.user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, d.Commands().size());
}

// 9113 to 9117 of the device configuration answered locally from the status
// this export reads: one decode channel by its number, the display channels
// numbered over the ability's groups, and an input bit.
TEST_F(MatrixExports, DeviceConfigMatrixItemsThroughTheStatus)
{
    // Login data bytes 265 and 266 (login reply bytes 53 and 54): 4
    // decode channels numbered from 9.
    MatrixDevice d("version 0x04012E05\ntype16 3\nbyte 53 4\nbyte 54 9");
    simdev::Bytes ability(1184, 0);
    ability[2] = 0x04;
    ability[3] = 0xA0;
    ability[12] = 2;    // group of 2 display channels numbered from 33
    ability[13] = 33;
    d.Rule("cmd=0x11000 status=1 body=" + Hex(ability.data(), ability.size()));
    simdev::Bytes reply(5316, 0);
    reply[2] = 0x14;
    reply[3] = 0xC4;
    for (uint32_t i = 0; i < 32; ++i) {
        reply[4 + 52 * i] = uint8_t(0x40 + i);
        reply[4 + 52 * i + 15] = uint8_t(i);   // the 32-bit field at 12, big-endian
        reply[1668 + 108 * i] = uint8_t(0x80 + i);
    }
    reply[5188] = 0x05;   // inputs 1 and 3
    d.Rule("cmd=0x111906 status=1 body=" + Hex(reply.data(), reply.size()));

    uint32_t want = 11, st = 99;
    uint8_t entry[52];
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(d.user, 9113, 1, &want, 4, &st, entry, sizeof entry)) << FLK_GetLastError();
    EXPECT_EQ(0u, st);
    EXPECT_EQ(0x42, entry[0]);          // the third channel, number 9 + 2
    EXPECT_EQ(2u, Host32(entry, 12));   // turned to host order by the status export
    EXPECT_EQ(11u, Host32(entry, 28));

    uint8_t all[4 + 2 * 108];
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(d.user, 9114, 0xFFFFFFFF, nullptr, 0, &st, all, sizeof all))
        << FLK_GetLastError();
    EXPECT_EQ(2u, Host32(all, 0));
    EXPECT_EQ(0x80, all[4]);
    EXPECT_EQ(0x81, all[4 + 108]);
    EXPECT_EQ(34u, Host32(all, 4 + 108 + 80));

    for (uint32_t input : {1u, 2u, 3u}) {
        uint32_t bit = 7;
        ASSERT_EQ(TRUE, FLK_GetDeviceConfig(d.user, 9117, 1, &input, 4, &st, &bit, 4)) << FLK_GetLastError();
        EXPECT_EQ(input == 2 ? 0u : 1u, bit) << input;
    }
    for (const simdev::Request& r : d.Commands()) {
        EXPECT_TRUE(r.head.command == 0x11000 || r.head.command == 0x111906) << std::hex << r.head.command;
    }
}
