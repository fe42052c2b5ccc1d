// The decoder, matrix and video-wall exports against the simulated device on
// 127.0.0.2: the requests against the descriptions of matrix_*_vectors.py
// (written apart from the library), the device's replies turned into the
// caller's records, the wrong lengths and the missing records.
#include <map>
#include <sstream>

#include "ExportTestSupport.h"
#include "FlkMatrixDisplay.h"
#include "FlkMatrixLogo.h"
#include "FlkMatrixResource.h"
#include "FlkMatrixStatus.h"
#include "FlkTools.h"
#include "FlkVideoPlatform.h"
#include "FlkVideoWall.h"

using namespace exporttest;

namespace {

// This file has its own copy, set during static initialisation like any other namespace-scope
// variable and so in place before the first test starts.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

// Splits on runs of white space, so an empty line gives an empty list. The tests use the word
// count to tell whether a description has the form they expect.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// The answers of a description script to request lines, by line: one run of
// the script for all of them.
std::map<std::string, std::vector<std::string>> DescribedAll(const char* script, const std::vector<std::string>& lines)
{
    // Sends the requests on the script's standard input, one to a line, and pairs output lines
    // with them by position. The script must therefore answer with exactly one line per request
    // and in the same order. The map is keyed by the full request text, which callers must repeat
    // letter for letter to find their answer.
    std::string input;
    for (const std::string& l : lines) {
        input += l + "\n";
    }
    int status = -1;
    const std::string out = RunCapture(std::string("python3 ") + SUITE_EXPORT_TEST_DIR + "/" + script, input, &status);
    // This function returns a value, so an ASSERT isn't possible. The tests check the number of
    // words in an answer before they use it, which catches a script that printed nothing.
    EXPECT_EQ(0, status) << out;
    std::map<std::string, std::vector<std::string>> answers;
    std::istringstream in(out);
    std::string answer;
    for (const std::string& l : lines) {
        std::getline(in, answer);
        answers[l] = Words(answer);
    }
    return answers;
}

// Halving the length drops a lone last digit, so the "-" that the descriptions use for an empty
// field gives no bytes at all instead of a failed conversion.
simdev::Bytes FromHex(const std::string& hex)
{
    simdev::Bytes b(hex.size() / 2);
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return b;
}

// Copies instead of casting the pointer, because the records are plain byte arrays and the offset
// need not be aligned. The value is read in host order, as a caller of the library would see it.
uint32_t Host32(const void* p, size_t at)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + at, 4);
    return v;
}

// A device of the given profile lines with one user logged in.
class MatrixDevice {
public:
    // The device is built before the login because it is declared before user. The login is
    // checked with EXPECT since a constructor can't use ASSERT; a failed one leaves a negative
    // user, and the destructor then skips the logout.
    explicit MatrixDevice(const std::string& lines) : device(ProfileOptions("challenge\n" + lines))
    {
        user = FLK_Login_V30("127.0.0.2", device.TcpPort(), kUser, kPassword, nullptr);
        EXPECT_GE(user, 0) << FLK_GetLastError();
    }
    // The body of a destructor runs before the members go, so the logout still finds its device
    // there to answer.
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

    // Must stay in front of user: the login in the constructor needs a running device and its
    // port.
    simdev::Device device;
    int32_t user = -1;
};

// Adds no state. The tests build a MatrixDevice of their own, often several, because version, type
// and capabilities belong to the login and can't change afterwards.
class MatrixExports : public Started {};

} // namespace

// The old status: the reply turned into the caller's record field by field, a
// wrong length word, a missing record after the reply.
TEST_F(MatrixExports, DeviceStatusOld)
{
    (void)kScaled;
    // The second description line carries 3491, one less than the record's 3492, as its length
    // word, and its answer reads "refused".
    MatrixDevice d("version 0x040028C1");
    const std::vector<std::string> lines = {"old seed=3", "old seed=5 word=3491"};
    auto described = DescribedAll("matrix_status_vectors.py", lines);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::vector<std::string>& a = described[line];
        ASSERT_GE(a.size(), 2u);
        // The rules here have no use count, so the reply for the line before has to be cleared
        // away first.
        d.device.GetScript().Clear();
        d.Rule("cmd=0x40541 status=1 body=" + a[0]);
        const simdev::Bytes reply = FromHex(a[0]);
        FLK_MATRIX_DEVICE_STATUS rec;
        // Filling the record with A5 makes a byte that the library leaves alone visible in the
        // comparison with the described record.
        std::memset(&rec, 0xA5, sizeof rec);
        if (a[1] == "refused") {
            EXPECT_EQ(FALSE, FLK_MatrixGetDeviceStatus(d.user, &rec));
            EXPECT_EQ(17u, FLK_GetLastError());
            continue;
        }
        ASSERT_EQ(TRUE, FLK_MatrixGetDeviceStatus(d.user, &rec)) << FLK_GetLastError();
        EXPECT_EQ(a[1], Hex(&rec, sizeof rec));
        EXPECT_EQ(3492u, rec.dwSize);
        // The first and the last of 32 entries of 52 bytes. Two 32-bit fields and one 16-bit field
        // are compared by hand as well, to show that they go from network to host order: for entry
        // 31 the field at 12 is read from 4 + 52 * 31 + 12 = 1628.
        for (uint32_t i : {0u, 31u}) {
            EXPECT_EQ(simdev::GetBe32(&reply[4 + 52 * i + 12]), Host32(rec.byDecChan[i], 12));
            EXPECT_EQ(simdev::GetBe32(&reply[4 + 52 * i + 16]), Host32(rec.byDecChan[i], 16));
            EXPECT_EQ(uint16_t(reply[4 + 52 * i + 20] << 8 | reply[4 + 52 * i + 21]),
                      uint16_t(rec.byDecChan[i][20] | rec.byDecChan[i][21] << 8));
        }
        // The offsets follow from the sizes: 4 + 32 * 52 = 1668, then 24 entries of 68 bytes up to
        // 3300, then 192 bytes up to 3492. Both parts are passed on byte for byte.
        EXPECT_EQ(0, std::memcmp(rec.byDispChan, &reply[1668], 24 * 68));
        EXPECT_EQ(0, std::memcmp(rec.byTail, &reply[3300], 192));
    }
    EXPECT_EQ(FALSE, FLK_MatrixGetDeviceStatus(d.user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // Two calls from the loop and the one without a record: this export asks the device first and
    // finds the missing record only afterwards.
    EXPECT_EQ(3u, d.Commands().size());
}

// One device and what the call must do on it: the profile lines for the login, the request to the
// description script, and the ability type, command and error expected.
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
    // The first rows differ only in their counts: 2 + 3 = 5 present channels against 4 * 8 = 32.
    // The ability word is the type as four big-endian bytes, so 608, which is 0x260, appears as
    // 00000260.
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
    std::vector<std::string> lines;
    for (const StatusRow& row : kRows) {
        lines.push_back(row.line);
    }
    auto described = DescribedAll("matrix_status_vectors.py", lines);
    for (const StatusRow& row : kRows) {
        SCOPED_TRACE(row.line);
        const std::vector<std::string>& a = described[row.line];
        ASSERT_GE(a.size(), 3u);
        // A device per row, because the version and the type are fixed at login.
        MatrixDevice d(row.profile);
        // The match makes the rule depend on the ability type at the start of the request, so a
        // call that asks for another type doesn't get this reply.
        d.Rule(std::string("cmd=0x11000 match=0:") + row.abilityWord + " status=1 body=" + a[0]);
        d.Rule("cmd=" + std::to_string(row.command) + " status=1 body=" + a[1]);
        FLK_MATRIX_DEVICE_STATUS_V41 rec;
        std::memset(&rec, 0xA5, sizeof rec);
        const int32_t ok = FLK_MatrixGetDeviceStatus_V41(d.user, &rec);
        const std::vector<simdev::Request> sent = d.Commands();
        // Exactly two requests in this order: the ability first, because its channel counts are
        // needed to interpret the status that follows.
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(0x11000u, sent[0].head.command);
        EXPECT_EQ(row.abilityWord, Hex(sent[0].body.data(), sent[0].body.size()));
        EXPECT_EQ(row.command, sent[1].head.command);
        EXPECT_TRUE(sent[1].body.empty());
        if (row.error != 0) {
            EXPECT_EQ(FALSE, ok);
            EXPECT_EQ(row.error, FLK_GetLastError());
            EXPECT_EQ("refused", a[2]);
            // The record still shows the A5 fill, so a refused status must not have been converted
            // in part.
            EXPECT_EQ(0xA5u, rec.byDecChan[0][0]) << "the record was written";
            continue;
        }
        ASSERT_EQ(TRUE, ok) << FLK_GetLastError();
        // The whole record is compared, so the bytes of absent channels are checked along with the
        // present ones.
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
    // Two groups with 2 and 3 display channels, together the 5 that the loop below takes as
    // present.
    ability[12] = 2;
    ability[408] = 3;
    d.Rule("cmd=0x11000 status=1 body=" + Hex(ability.data(), ability.size()));
    simdev::Bytes reply(5316, 0);
    // The length word 5316 is 0x14C4, so bytes 2 and 3 hold 0x14 and 0xC4. The rest of the reply
    // is zero, which makes a mark set by the library easy to see.
    reply[2] = 0x14;
    reply[3] = 0xC4;
    d.Rule("cmd=0x111906 uses=1 status=1 body=" + Hex(reply.data(), reply.size()));
    FLK_MATRIX_DEVICE_STATUS_V41 rec;
    ASSERT_EQ(TRUE, FLK_MatrixGetDeviceStatus_V41(d.user, &rec)) << FLK_GetLastError();
    for (uint32_t i = 0; i < 32; ++i) {
        // Channels 0 to 4 keep the zero of the reply in byte 1, and 5 to 31 get 0xFF. Byte 0 must
        // stay zero for the absent ones too, so the mark touches a single byte here.
        EXPECT_EQ(i < 5 ? 0 : 0xFF, rec.byDispChan[i][1]) << i;
        EXPECT_EQ(0, rec.byDispChan[i][0]) << i;
    }
    // A reply one byte short, and one whose length word is wrong.
    d.Rule("cmd=0x111906 uses=1 status=1 body=" + Hex(reply.data(), reply.size() - 1));
    EXPECT_EQ(FALSE, FLK_MatrixGetDeviceStatus_V41(d.user, &rec));
    EXPECT_EQ(17u, FLK_GetLastError());
    // 0x14C3 is 5315 while 5316 bytes are sent: the right size doesn't make up for a wrong length
    // word.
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
// numbered over the ability's groups, the values of 9115 and 9116, an input bit.
TEST_F(MatrixExports, DeviceConfigMatrixItemsThroughTheStatus)
{
    // Login data bytes 265 and 266 (login reply bytes 53 and 54): 4
    // decode channels numbered from 9.
    // Bytes 267 and 268 (reply bytes 55 and 56): 2 values of 9115, 3 of 9116,
    // numbered from 9 as well.
    MatrixDevice d("version 0x04012E05\ntype16 3\nbyte 53 4\nbyte 54 9\nbyte 55 2\nbyte 56 3");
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
        // The pattern makes each entry recognisable: decode entry i starts with 0x40 + i and
        // display entry i with 0x80 + i. Byte 15 is the low byte of the big-endian word at 12, so
        // that word has the value i.
        reply[4 + 52 * i] = uint8_t(0x40 + i);
        reply[4 + 52 * i + 15] = uint8_t(i);   // the 32-bit field at 12, big-endian
        reply[1668 + 108 * i] = uint8_t(0x80 + i);
    }
    // 1668 + 32 * 108 = 5124 starts the values of 9115, one byte each. 32 bytes later, at 5156,
    // come those of 9116, and after 32 more, at 5188, the input bits.
    reply[5124 + 1] = 0x15;   // the second value of 9115 (one byte each)
    reply[5156 + 2] = 0x16;   // the third value of 9116
    reply[5188] = 0x05;   // inputs 1 and 3
    d.Rule("cmd=0x111906 status=1 body=" + Hex(reply.data(), reply.size()));

    // The channels are numbered from 9, so number 11 is index 11 - 9 = 2 and the entry must start
    // with 0x40 + 2. st starts at 99 to show that the call writes it.
    uint32_t want = 11, st = 99;
    uint8_t entry[52];
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(d.user, 9113, 1, &want, 4, &st, entry, sizeof entry)) << FLK_GetLastError();
    EXPECT_EQ(0u, st);
    EXPECT_EQ(0x42, entry[0]);          // the third channel, number 9 + 2
    EXPECT_EQ(2u, Host32(entry, 12));   // turned to host order by the status export
    // The channel number itself is filled in at offset 28 of the entry; the scripted status had
    // zeros there.
    EXPECT_EQ(11u, Host32(entry, 28));

    // Asking for the whole table puts a 32-bit count in front of the entries: 4 bytes and two
    // display channels of 108.
    uint8_t all[4 + 2 * 108];
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(d.user, 9114, 0xFFFFFFFF, nullptr, 0, &st, all, sizeof all))
        << FLK_GetLastError();
    EXPECT_EQ(2u, Host32(all, 0));
    EXPECT_EQ(0x80, all[4]);
    EXPECT_EQ(0x81, all[4 + 108]);
    // The second channel of a group numbered from 33 is 34. Offset 80 is counted within the entry,
    // behind the count word and one whole entry.
    EXPECT_EQ(34u, Host32(all, 4 + 108 + 80));

    // One word for the count and two for the values. Every value widens from one byte on the wire
    // to 32 bits for the caller, so values[2] is the second of them.
    uint32_t values[3] = {};
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(d.user, 9115, 0xFFFFFFFF, nullptr, 0, &st, values, 12)) << FLK_GetLastError();
    EXPECT_EQ(2u, values[0]);
    EXPECT_EQ(0x15u, values[2]);
    // Number 11 again means index 2, here the third value of 9116, the 0x16 set above.
    uint32_t third = 11, value = 0;
    ASSERT_EQ(TRUE, FLK_GetDeviceConfig(d.user, 9116, 1, &third, 4, &st, &value, 4)) << FLK_GetLastError();
    EXPECT_EQ(0u, st);
    EXPECT_EQ(0x16u, value);

    for (uint32_t input : {1u, 2u, 3u}) {
        uint32_t bit = 7;
        ASSERT_EQ(TRUE, FLK_GetDeviceConfig(d.user, 9117, 1, &input, 4, &st, &bit, 4)) << FLK_GetLastError();
        EXPECT_EQ(input == 2 ? 0u : 1u, bit) << input;
    }
    // The items are computed from the ability and the status alone, so no command other than those
    // two may reach the device.
    for (const simdev::Request& r : d.Commands()) {
        EXPECT_TRUE(r.head.command == 0x11000 || r.head.command == 0x111906) << std::hex << r.head.command;
    }
}

namespace {

std::string Body(const simdev::Request& r) { return Hex(r.body.data(), r.body.size()); }

std::string Be32Hex(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return Hex(b, 4);
}

// A record of n bytes whose first word is its size in network order.
std::string SizedReply(uint32_t n, uint8_t fill = 0)
{
    // The length word counts itself, so SizedReply(48) starts with 00000030 and is 96 digits long.
    // n must be at least 4 for the word to fit.
    simdev::Bytes b(n, fill);
    b[0] = uint8_t(n >> 24);
    b[1] = uint8_t(n >> 16);
    b[2] = uint8_t(n >> 8);
    b[3] = uint8_t(n);
    return Hex(b.data(), b.size());
}

} // namespace

namespace {

// One call of the configuration export and the device it is made on. The texts go into the
// description request as they stand, so they must be in the form that the script reads.
struct ItemsRow {
    uint32_t cmd;
    uint32_t count;   // 0xFFFFFFFF: all items
    std::vector<uint32_t> conds;
    uint32_t buf;
    const char* info;   // login data bytes 265 to 268
    uint16_t type;
    const char* ability;
    const char* counts;
    const char* firsts;   // "" for none
    int base;             // -1 for none
};

// Builds the request text for a row. The test calls it twice, once to collect the requests and
// once to find the answer, so the same row must always give the same text.
std::string ItemsLine(const ItemsRow& r)
{
    std::ostringstream s;
    s << "items cmd=" << r.cmd << " count=";
    if (r.count == 0xFFFFFFFF) {
        s << "all";
    } else {
        s << r.count;
    }
    s << " conds=";
    for (size_t i = 0; i < r.conds.size(); ++i) {
        s << (i ? "," : "") << r.conds[i];
    }
    // The seed comes from the row itself: for 9113 with a buffer of 264 bytes it is 92 + 4 = 96.
    // Rows with another item or buffer size therefore mostly get other data without a seed column.
    s << " buf=" << r.buf << " info=" << r.info << " version=new type=" << r.type << " ability=" << r.ability
      << " seed=" << r.cmd % 97 + r.buf % 13 << " counts=" << r.counts;
    // The script is told about firsts and base only where the row has them; leaving the keys out
    // is how "none" is expressed.
    if (*r.firsts != '\0') {
        s << " firsts=" << r.firsts;
    }
    if (r.base >= 0) {
        s << " base=" << r.base;
    }
    return s.str();
}

} // namespace

// 9113 to 9117 through the device configuration export against the
// description of their local answers: the login data and the status the V41
// export reads scripted on the device, the caller's buffer and status words
// compared whole; counts past the status record refused with 6, items the
// device does not have with 17 in their status word, a short buffer with 17.
TEST_F(MatrixExports, DeviceConfigMatrixItemsAgainstTheDescription)
{
    const uint32_t kAll = 0xFFFFFFFF;
    // The rows come in groups per item. For 9113 with 5 channels the full answer takes 4 + 52 * 5
    // = 264 bytes, so the second row with 263 is one short. Numbers 3 to 7 exist there, which is
    // why 99 is the odd one among 4, 99 and 7. Rows with 33 go one past the 32 entries of the
    // status record.
    const ItemsRow kRows[] = {
        {9113, kAll, {}, 4 + 52 * 5, "5,3,0,0", 3, "608", "2,3,0,0", "", -1},
        {9113, kAll, {}, 3 + 52 * 5, "5,3,0,0", 3, "608", "2,3,0,0", "", -1},
        {9113, 3, {4, 99, 7}, 3 * 52, "5,3,0,0", 3, "608", "2,3,0,0", "", -1},
        {9113, 2, {1, 32}, 2 * 52, "32,1,0,0", 3, "608", "2,3,0,0", "", -1},
        {9113, kAll, {}, 4 + 52 * 40, "33,1,0,0", 3, "608", "2,3,0,0", "", -1},
        {9113, 2, {1, 2}, 2 * 52 - 1, "5,1,0,0", 3, "608", "2,3,0,0", "", -1},
        {9114, kAll, {}, 4 + 108 * 6, "0,0,0,0", 3, "608", "2,3,0,1", "1,10,20,30", -1},
        {9114, 4, {11, 1, 30, 5}, 4 * 108, "0,0,0,0", 3, "608", "2,3,0,1", "1,10,20,30", -1},
        {9114, kAll, {}, 4 + 108 * 40, "0,0,0,0", 3, "608", "20,13,0,0", "1,30,0,0", -1},
        {9114, kAll, {}, 4 + 108 * 6, "0,0,0,0", 201, "624", "1,0,2,0,0,3", "0,0,4,0,0,9", 16},
        {9114, 3, {27, 16, 21}, 3 * 108, "0,0,0,0", 201, "624", "1,0,2,0,0,3", "0,0,4,0,0,9", 16},
        {9114, kAll, {}, 4 + 108 * 40, "0,0,0,0", 201, "624", "9,9,9,9,0,0", "0,0,0,0,0,0", 1},
        {9115, kAll, {}, 4 + 4 * 6, "0,1,6,0", 3, "608", "2,3,0,0", "", -1},
        {9115, 2, {2, 40}, 8, "0,1,6,0", 3, "608", "2,3,0,0", "", -1},
        {9115, kAll, {}, 4 + 4 * 40, "0,1,33,0", 3, "608", "2,3,0,0", "", -1},
        {9116, 3, {9, 8, 7}, 12, "0,6,0,4", 3, "608", "2,3,0,0", "", -1},
        {9116, 1, {1}, 4, "0,1,0,33", 3, "608", "2,3,0,0", "", -1},
        {9117, 1, {1}, 4, "0,0,0,0", 3, "608", "2,3,0,0", "", -1},
        {9117, 1, {3}, 4, "0,0,0,0", 3, "608", "2,3,0,0", "", -1},
        {9117, 1, {8}, 4, "0,0,0,0", 3, "608", "2,3,0,0", "", -1},
        {9117, 1, {0}, 4, "0,0,0,0", 3, "608", "2,3,0,0", "", -1},
        {9117, 1, {9}, 4, "0,0,0,0", 3, "608", "2,3,0,0", "", -1},
        {9117, kAll, {}, 4, "0,0,0,0", 3, "608", "2,3,0,0", "", -1},
    };
    std::vector<std::string> lines;
    for (const ItemsRow& row : kRows) {
        // The text is collected for all rows first, so that the script runs once and not per row.
        lines.push_back(ItemsLine(row));
    }
    auto described = DescribedAll("matrix_status_vectors.py", lines);
    for (const ItemsRow& row : kRows) {
        const std::string line = ItemsLine(row);
        SCOPED_TRACE(line);
        const std::vector<std::string>& a = described[line];
        // The six words are the ability reply, the status reply, 1 for success, the error, the
        // caller's buffer and the status words.
        ASSERT_EQ(6u, a.size());
        // A lambda called on the spot lets info be const although it takes a loop to split the
        // text at its commas.
        const std::vector<std::string> info = [&] {
            std::vector<std::string> v;
            std::istringstream in(row.info);
            for (std::string b; std::getline(in, b, ',');) {
                v.push_back(b);
            }
            return v;
        }();
        ASSERT_EQ(4u, info.size());
        // The status export reads the 16-bit device type, the configuration
        // export the 8-bit one.
        std::string profile =
            "version 0x04012E05\ntype16 " + std::to_string(row.type) + "\ntype8 " + std::to_string(row.type);
        // Login data bytes 265 to 268 are bytes 53 to 56 of the login reply, so the four numbers
        // of the row go to consecutive profile lines.
        for (size_t i = 0; i < 4; ++i) {
            profile += "\nbyte " + std::to_string(53 + i) + " " + info[i];
        }
        MatrixDevice d(profile);
        d.Rule("cmd=0x11000 status=1 body=" + a[0]);
        d.Rule("cmd=0x111906 status=1 body=" + a[1]);

        std::vector<uint8_t> out(row.buf, 0xA5);
        const bool all = row.count == kAll;
        // Asking for the whole table has a single status word; a counted request has one for each
        // number asked for.
        std::vector<uint32_t> st(all ? 1 : row.count, 0xEEEEEEEE);
        std::vector<uint32_t> cond = row.conds;
        // A row without numbers passes a null pointer and a length of 0, the way a caller asks for
        // the whole table.
        const int32_t ok = FLK_GetDeviceConfig(d.user, row.cmd, row.count, cond.empty() ? nullptr : cond.data(),
                                               uint32_t(4 * cond.size()), st.data(), out.data(), row.buf);
        // Saved at once, so that the checks below use the error of this call.
        const uint32_t error = FLK_GetLastError();
        // Compared after a refusal as well, so the description also fixes what a refused call
        // leaves in the caller's buffer.
        EXPECT_EQ(a[4], Hex(out.data(), out.size()));
        if (a[2] != "1") {
            EXPECT_EQ(FALSE, ok);
            EXPECT_EQ(a[3], std::to_string(error));
        } else {
            EXPECT_EQ(TRUE, ok) << error;
            // The status word of a whole-table request isn't compared; the per-number words are,
            // including the error of a number that the device doesn't have.
            if (!all) {
                EXPECT_EQ(a[5], Hex(st.data(), 4 * st.size()));
            }
        }
        // Only the status export's two commands reach the device; 9117's
        // argument refusals reach it not at all.
        const std::vector<simdev::Request> sent = d.Commands();
        for (const simdev::Request& r : sent) {
            EXPECT_TRUE(r.head.command == 0x11000 || r.head.command == 0x111906) << std::hex << r.head.command;
        }
        if (row.cmd == 9117 && a[2] != "1") {
            EXPECT_TRUE(sent.empty());
        }
    }
}

// With bit 0x20 of supportD the device answers 9113 itself: its own command
// goes out and the status is not read.
TEST_F(MatrixExports, DeviceConfigMatrixItemsOfADeviceThatAnswersThem)
{
    MatrixDevice d("version 0x04012E05\ntype16 3\nbody-length 84\nbyte 65 0x20");
    // The reply is one entry of 52 bytes with its length word and then a word of zero. There is no
    // rule for 0x11000 or 0x111906, since neither may be asked for here.
    d.Rule("cmd=0x111940 status=1 body=" + SizedReply(52) + "00000000");
    uint32_t want = 11, st = 99;
    uint8_t entry[52];
    const int32_t ok = FLK_GetDeviceConfig(d.user, 9113, 1, &want, 4, &st, entry, sizeof entry);
    const std::vector<simdev::Request> sent = d.Commands();
    // One request in all: compared with the local answers tested above, both the ability and the
    // status request are gone.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x111940u, sent[0].head.command);
    EXPECT_EQ("000000010000000b", Body(sent[0])) << "the count and the channel number, big-endian";
    EXPECT_EQ(TRUE, ok) << FLK_GetLastError();
    EXPECT_EQ(0u, st);
}

// The oldest display record both ways against the description: the switch
// byte decides whether the 16 bytes at 30 travel.
TEST_F(MatrixExports, DisplayCfgOldForm)
{
    MatrixDevice d("version 0x0300209C");
    // The values of b46 and b47 are the wire bytes at these offsets. The switch is wire byte 47,
    // so the first line, with 2, drops the 16 bytes, and the other two, with 1 and 0, carry them.
    const std::vector<std::string> gets = {"get48 seed=1 b46=9 b47=2", "get48 seed=2 b46=9 b47=1",
                                           "get48 seed=3 b46=4 b47=0"};
    const std::vector<std::string> sets = {"set48 seed=4 b46=0 b47=7 channel=3", "set48 seed=5 b46=2 b47=7 channel=3"};
    std::vector<std::string> all = gets;
    all.insert(all.end(), sets.begin(), sets.end());
    auto described = DescribedAll("matrix_display_vectors.py", all);
    for (const std::string& line : gets) {
        SCOPED_TRACE(line);
        const std::vector<std::string>& a = described[line];
        ASSERT_EQ(2u, a.size());
        // The rule has no use count, so the reply of the line before would otherwise stay in
        // force.
        d.device.GetScript().Clear();
        d.Rule("cmd=0x4053b status=1 body=" + a[0]);
        FLK_MATRIX_DISPLAY_CFG rec;
        std::memset(&rec, 0xA5, sizeof rec);
        ASSERT_EQ(TRUE, FLK_MatrixGetDisplayCfg(d.user, 0x105, &rec)) << FLK_GetLastError();
        EXPECT_EQ(a[1], Hex(&rec, sizeof rec));
        const simdev::Bytes reply = FromHex(a[0]);
        // The two bytes change places between wire and record: wire byte 47 becomes the switch at
        // 46, and wire byte 46 the value at 47.
        EXPECT_EQ(reply[47], rec.bySwitch46);
        EXPECT_EQ(reply[46], rec.byValue47);
        EXPECT_EQ(simdev::GetBe32(&reply[8]), rec.dwValue8);
        const bool carried = reply[47] <= 1;
        EXPECT_EQ(carried, std::memcmp(rec.byBlock30, &reply[30], 16) == 0);
        // With a switch above 1 the block isn't left alone but zeroed, which the A5 fill from
        // above would otherwise reveal.
        EXPECT_EQ(!carried, std::string(32, '0') == Hex(rec.byBlock30, 16));
        auto sent = d.Commands();
        EXPECT_EQ("05000000", Body(sent.back())) << "the channel's low byte and three zero bytes";
    }
    // One byte short: 6; no record: 17 once the device has answered.
    FLK_MATRIX_DISPLAY_CFG rec{};
    d.device.GetScript().Clear();
    // 94 digits are 47 bytes, while the length word still says 48. The rule is used up by one
    // call, and the complete reply behind it then serves the call without a record.
    d.Rule("cmd=0x4053b uses=1 status=1 body=" + SizedReply(48).substr(0, 94));
    d.Rule("cmd=0x4053b status=1 body=" + SizedReply(48));
    EXPECT_EQ(FALSE, FLK_MatrixGetDisplayCfg(d.user, 1, &rec));
    EXPECT_EQ(6u, FLK_GetLastError());
    const size_t before = d.Commands().size();
    EXPECT_EQ(FALSE, FLK_MatrixGetDisplayCfg(d.user, 1, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before + 1, d.Commands().size());

    d.Rule("cmd=0x4053c status=1");
    for (const std::string& line : sets) {
        SCOPED_TRACE(line);
        const std::vector<std::string>& a = described[line];
        ASSERT_EQ(2u, a.size());
        simdev::Bytes api = FromHex(a[0]);
        ASSERT_EQ(TRUE, FLK_MatrixSetDisplayCfg(d.user, 3, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG*>(api.data())))
            << FLK_GetLastError();
        // In the request the switch and the other byte cross over again. The two lines have switch
        // values 0 and 2, one on each side of the limit for the 16 bytes.
        EXPECT_EQ(a[1], Body(d.Commands().back()));
    }
    const size_t setsSent = d.Commands().size();
    // One less than the record's 48. The setter checks size and pointer itself, so unlike the read
    // above neither refusal sends anything.
    rec.dwSize = 47;
    EXPECT_EQ(FALSE, FLK_MatrixSetDisplayCfg(d.user, 3, &rec));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_MatrixSetDisplayCfg(d.user, 3, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(setsSent, d.Commands().size());
}

// The V40 and V41 forms by the device version: which command, how long a body,
// and the V41 mode index of type-201 devices.
TEST_F(MatrixExports, DisplayCfgFormsByVersion)
{
    // The commands and body lengths a version must lead to, in the order of the calls below: V40
    // read and write, then V41 read and write.
    struct Row {
        const char* version;
        uint32_t get40, set40, set40Len, get41, set41, set41Len;
    };
    // The lengths are 4 channel bytes and the record: 4 + 48 = 52, 4 + 212 = 216, 4 + 296 = 300.
    // Note the third row: at 0x04012E04 the V41 calls use the oldest pair, although at 0x040028C1
    // they use 0x111324 and 0x111325 like the V40 calls.
    const Row kRows[] = {
        {"0x0300209C", 0x4053B, 0x4053C, 52, 0x4053B, 0x4053C, 52},
        {"0x040028C1", 0x111324, 0x111325, 216, 0x111324, 0x111325, 216},
        {"0x04012E04", 0x111324, 0x111325, 216, 0x4053B, 0x4053C, 52},
        {"0x04012E05", 0x111324, 0x111325, 216, 0x111904, 0x111905, 300},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.version);
        MatrixDevice d(std::string("version ") + row.version);
        // Replies for all three forms are in place, so a call that picks the wrong command still
        // gets an answer and shows up in the command check, not as a failed call.
        d.Rule("cmd=0x4053b status=1 body=" + SizedReply(48));
        d.Rule("cmd=0x111324 status=1 body=" + SizedReply(212));
        d.Rule("cmd=0x111904 status=1 body=" + SizedReply(296));
        for (uint32_t c : {0x4053Cu, 0x111325u, 0x111905u}) {
            d.Rule("cmd=" + std::to_string(c) + " status=1");
        }
        FLK_MATRIX_DISPLAY_CFG_V40 v40;
        FLK_MATRIX_DISPLAY_CFG_V41 v41;
        // The reads have to come first: v40 and v41 aren't initialised, and the writes pass on the
        // records, size words included, that the reads have filled.
        ASSERT_EQ(TRUE, FLK_MatrixGetDisplayCfg_V40(d.user, 2, &v40)) << FLK_GetLastError();
        EXPECT_EQ(312u, v40.dwSize);
        ASSERT_EQ(TRUE, FLK_MatrixSetDisplayCfg_V40(d.user, 2, &v40)) << FLK_GetLastError();
        ASSERT_EQ(TRUE, FLK_MatrixGetDisplayCfg_V41(d.user, 2, &v41)) << FLK_GetLastError();
        EXPECT_EQ(296u, v41.dwSize);
        ASSERT_EQ(TRUE, FLK_MatrixSetDisplayCfg_V41(d.user, 2, &v41)) << FLK_GetLastError();
        const auto sent = d.Commands();
        ASSERT_EQ(4u, sent.size());
        EXPECT_EQ(row.get40, sent[0].head.command);
        EXPECT_EQ(row.set40, sent[1].head.command);
        EXPECT_EQ(row.set40Len, sent[1].body.size());
        EXPECT_EQ(row.get41, sent[2].head.command);
        EXPECT_EQ(row.set41, sent[3].head.command);
        EXPECT_EQ(row.set41Len, sent[3].body.size());
        EXPECT_EQ("02000000", Body(sent[0]));
        // Here a missing record is found before anything is sent, for the read as well; the count
        // of 4 at the end would otherwise have grown.
        EXPECT_EQ(FALSE, FLK_MatrixGetDisplayCfg_V41(d.user, 2, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(FALSE, FLK_MatrixSetDisplayCfg_V40(d.user, 2, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(4u, d.Commands().size());
    }
    // Below the newest form a type-201 device looks the mode code up in the
    // column its record's byte 6 names: 0x0401803C is index 10 in column 2.
    for (const char* type : {"201", "5"}) {
        SCOPED_TRACE(type);
        MatrixDevice d(std::string("version 0x04012E04\ntype16 ") + type);
        d.Rule("cmd=0x4053c status=1");
        FLK_MATRIX_DISPLAY_CFG_V41 v41{};
        v41.dwSize = 296;
        // byBody starts behind the size word, so index 2 is byte 6 of the record and index 4 is
        // byte 8, where the mode code goes.
        v41.byBody[2] = 2;   // byte 6
        const uint32_t code = 0x0401803C;
        std::memcpy(&v41.byBody[4], &code, 4);
        ASSERT_EQ(TRUE, FLK_MatrixSetDisplayCfg_V41(d.user, 2, &v41)) << FLK_GetLastError();
        const auto sent = d.Commands();
        ASSERT_EQ(1u, sent.size());
        ASSERT_EQ(52u, sent[0].body.size());
        // Behind the 4 channel bytes, byte 6 of the wire record holds the result: index 10 for
        // type 201. For type 5 the same record must give 0, so the lookup depends on the device
        // type and not just on the record.
        EXPECT_EQ(std::string(type) == "201" ? 10 : 0, sent[0].body[4 + 6]);
    }
}

// The small bodies against the description; the zoom and the scene control
// leave the last error as it was.
TEST_F(MatrixExports, DisplayControlZoomAndSceneControl)
{
    MatrixDevice d("version 0x04012E05");
    for (uint32_t c : {0x4053Du, 0x111903u, 0x111909u}) {
        d.Rule("cmd=" + std::to_string(c) + " status=1");
    }
    const char* kControl = "control a=0x101 b=2 c=0xFF03";
    const char* kZoom = "zoom values=1,2,3,0x10203,5,0xA0B0C0D,0x11223344";
    const char* kSceneControl = "scenectl a=7 b=0x80000001 c=3";
    // One run of the script for the three requests. Answers are read with at(0) below, which
    // throws if a line came back empty.
    auto described = DescribedAll("matrix_display_vectors.py", {kControl, kZoom, kSceneControl});
    ASSERT_EQ(TRUE, FLK_MatrixDiaplayControl(d.user, 0x101, 2, 0xFF03)) << FLK_GetLastError();
    EXPECT_EQ(described[kControl].at(0), Body(d.Commands().back()));

    uint32_t mode = 0;
    // Sets the last error to 17 on purpose. The zoom and the scene control below succeed and must
    // still leave 17, which shows that they don't clear it.
    EXPECT_EQ(FALSE, FLK_MatrixGetCurrentSceneMode(d.user, nullptr));   // 17, and nothing sent
    EXPECT_EQ(17u, FLK_GetLastError());
    const std::vector<std::string>& z = described[kZoom];
    ASSERT_EQ(2u, z.size());
    simdev::Bytes zoom = FromHex(z[0]);
    // The size byte of the record is made wrong, and the call must still succeed and send the
    // described body.
    zoom[0] = 99;   // not checked
    ASSERT_EQ(TRUE, FLK_ScreenZoomIn(d.user, reinterpret_cast<FLK_MATRIX_ZOOM*>(zoom.data())));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(z[1], Body(d.Commands().back()));
    ASSERT_EQ(TRUE, FLK_MatrixSceneControl(d.user, 7, 0x80000001, 3));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(described[kSceneControl].at(0), Body(d.Commands().back()));
    EXPECT_EQ(FALSE, FLK_ScreenZoomIn(d.user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The control, the zoom and the scene control; the two refusals for a null pointer sent
    // nothing.
    EXPECT_EQ(3u, d.Commands().size());

    d.Rule("cmd=0x11190a uses=1 status=1 body=00000102");
    ASSERT_EQ(TRUE, FLK_MatrixGetCurrentSceneMode(d.user, &mode));
    EXPECT_EQ(0x102u, mode);
    EXPECT_TRUE(d.Commands().back().body.empty());
    // Three bytes where the mode takes four. The reply before it, 00000102, shows that the word is
    // big-endian.
    d.Rule("cmd=0x11190a uses=1 status=1 body=000001");
    EXPECT_EQ(FALSE, FLK_MatrixGetCurrentSceneMode(d.user, &mode));
    EXPECT_EQ(6u, FLK_GetLastError());
}

// Remote-control command 1744 on a device without bit 0x04 of supportF goes
// through the scene control: the record's words at 12 and 36, and a 0.
TEST_F(MatrixExports, RemoteControl1744ThroughTheSceneControl)
{
    MatrixDevice d("version 0x04012E05");
    d.Rule("cmd=0x111909 status=1");
    uint8_t rec[44] = {};
    // The size word is 44 in host order; the other three bytes are already zero. The two words
    // copied below are the ones the scene control picks up.
    rec[0] = 44;
    const uint32_t scene = 0x0A0B0C0D, command = 6;
    std::memcpy(rec + 12, &scene, 4);
    std::memcpy(rec + 36, &command, 4);
    ASSERT_EQ(TRUE, FLK_RemoteControl(d.user, 1744, rec, sizeof rec)) << FLK_GetLastError();
    const auto sent = d.Commands();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x111909u, sent[0].head.command);
    // Three big-endian words: the scene from offset 12, the command from offset 36, and a zero
    // that isn't taken from a field the test sets.
    EXPECT_EQ("0a0b0c0d" "00000006" "00000000", Body(sent[0]));
}

namespace {

// The caller's side of a scene: three arrays in the sizes of the library's records and a head that
// points into them. The head refers to the vectors' own storage, so the arrays must not be
// resized, and a copy of this struct would still point at the original's arrays.
struct SceneArrays {
    std::vector<uint8_t> walls, windows, items;
    FLK_MATRIX_SCENE_CFG head{};
    // In the caller's form a wall takes 2516 bytes, a window 5840 and an item 140. On the wire a
    // window has only 2000, which matters for the offsets in the tests below.
    SceneArrays(uint32_t w, uint32_t n, uint32_t i)
        : walls(size_t(w) * 2516, 0), windows(size_t(n) * 5840, 0), items(size_t(i) * 140, 0)
    {
        head.dwSize = 80;
        head.byWallCount = uint8_t(w);
        head.wWindowCount = uint16_t(n);
        head.wItemCount = uint16_t(i);
        head.pWalls = walls.data();
        head.pWindows = windows.data();
        head.pItems = items.data();
    }
};

} // namespace

// A scene set: the head against the description, the parts' sizes, and the
// layout codes narrowed to the older devices' indexes by each item's kind.
TEST_F(MatrixExports, SceneSet)
{
    const char* kHead = "scenehead scene=7 name=Lobby walls=2 windows=3 items=4 v37=0x1234 v39=5 words=1,2,3";
    const std::vector<std::string> a = DescribedAll("matrix_display_vectors.py", {kHead})[kHead];
    ASSERT_EQ(2u, a.size());
    // The four expected words are the layout fields of the four items as they leave the library:
    // the code itself on the newest version, a small index on the older one.
    struct Row {
        const char* version;
        uint32_t index[4];
    };
    // Items by byte 4: 2 (kind 1), 0 (the kind before), 26 (kind 2), 30 (kind 3).
    const Row kRows[] = {{"0x04012E05", {0x0401803C, 0x0401803C, 0x0401803C, 0x0401803C}}, {"0x04012E04", {3, 3, 10, 22}}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.version);
        MatrixDevice d(std::string("version ") + row.version);
        d.Rule("cmd=0x111907 status=1");
        SceneArrays s(2, 3, 4);
        // Only the first 56 bytes are copied, so the array pointers that SceneArrays put behind
        // them stay valid.
        std::memcpy(&s.head, FromHex(a[0]).data(), 56);
        const uint8_t kinds[4] = {2, 0, 26, 30};
        for (int k = 0; k < 4; ++k) {
            // Byte 4 selects the column for the layout code at offset 12. The second item has 0
            // and takes over the kind of the first, which is why both are expected as index 3 on
            // the older device.
            s.items[140 * k + 4] = kinds[k];
            const uint32_t code = 0x0401803C;
            std::memcpy(&s.items[140 * k + 12], &code, 4);
        }
        ASSERT_EQ(TRUE, FLK_MatrixSetSceneCfg(d.user, 7, &s.head)) << FLK_GetLastError();
        const auto sent = d.Commands();
        ASSERT_EQ(1u, sent.size());
        // 4 for the scene number and 56 for the head, then 2 * 2516 = 5032 for the walls, 3 * 2000
        // = 6000 for the windows and 4 * 140 = 560 for the items: 11652.
        ASSERT_EQ(11652u, sent[0].body.size());
        EXPECT_EQ(a[1], Hex(sent[0].body.data(), 60));
        for (int k = 0; k < 4; ++k) {
            // Steps over the first 60 bytes, the walls and the windows to the items, then to the
            // word at offset 12 of item k.
            EXPECT_EQ(row.index[k], simdev::GetBe32(&sent[0].body[60 + 5032 + 6000 + 140 * k + 12])) << k;
        }
    }
    MatrixDevice d("version 0x04012E04");
    SceneArrays s(0, 0, 1);
    // Byte 4 is 26, which is kind 2, but the code below has an index only in column 1. The scene
    // can't be expressed for this device, so the call is refused before anything is sent.
    s.items[4] = 26;
    const uint32_t noIndex = 0x03212C3C;   // only in column 1
    std::memcpy(&s.items[12], &noIndex, 4);
    EXPECT_EQ(FALSE, FLK_MatrixSetSceneCfg(d.user, 1, &s.head));
    EXPECT_EQ(17u, FLK_GetLastError());
    // The size word must be 80 as SceneArrays sets it; another value is refused without a look at
    // the arrays' contents.
    s.head.dwSize = 68;
    EXPECT_EQ(FALSE, FLK_MatrixSetSceneCfg(d.user, 1, &s.head));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_MatrixSetSceneCfg(d.user, 1, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_TRUE(d.Commands().empty());
}

// A scene read: the head and the parts into the caller's arrays, the older
// devices' layout indexes widened; a head that announces more than came is 6
// before anything is written.
TEST_F(MatrixExports, SceneGet)
{
    MatrixDevice d("version 0x04012E04");
    // Head: 1 wall, 2 windows, 2 items; the items' layout index 3 and 9.
    simdev::Bytes reply(56 + 2516 + 2 * 2000 + 2 * 140, 0);
    reply[3] = 56;
    std::memcpy(&reply[4], "Hall", 4);
    // The counts are at 36 for the walls, one byte, and at 40 and 42 for windows and items, 16
    // bits each in network order; 41 and 43 are their low bytes.
    reply[36] = 1;
    reply[41] = 2;
    reply[43] = 2;
    // Byte 44 comes back as the lowest byte of dwValues[0], so these words are passed on as they
    // came and not turned round like the counts.
    reply[44] = 0x77;
    reply[56 + 2516] = 1;   // a window of one source
    // The layout index is the big-endian word at offset 12 of an item, so its low byte is at 15.
    // Index 3 must come back as 0x0401803C and the 9 of the next item as 0x0642581E.
    reply[56 + 2516 + 4000 + 15] = 3;
    reply[56 + 2516 + 4000 + 140 + 15] = 9;
    reply[56 + 2516 + 4000 + 140 + 133] = 0x21;   // a 16-bit value at 132
    d.Rule("cmd=0x111908 uses=1 status=1 body=" + Hex(reply.data(), reply.size()));
    SceneArrays s(1, 2, 2);
    // The EE fill shows whether the conversion writes a window completely. The second window is
    // all zero on the wire, so its byte 100 must end up 0.
    std::memset(s.windows.data(), 0xEE, s.windows.size());
    ASSERT_EQ(TRUE, FLK_MatrixGetSceneCfg(d.user, 0x0102, &s.head)) << FLK_GetLastError();
    // The scene number is sent as a full 32-bit word; compare the display calls, which send the
    // channel's low byte and three zeros.
    EXPECT_EQ("00000102", Body(d.Commands().back()));
    EXPECT_EQ(80u, s.head.dwSize);
    EXPECT_EQ("Hall", std::string(reinterpret_cast<char*>(s.head.sSceneName)));
    EXPECT_EQ(1, s.head.byWallCount);
    EXPECT_EQ(2, s.head.wWindowCount);
    EXPECT_EQ(2, s.head.wItemCount);
    EXPECT_EQ(0x77u, s.head.dwValues[0]);
    EXPECT_EQ(s.walls.data(), s.head.pWalls) << "the caller's pointers stay";
    EXPECT_EQ(1, s.windows[0]);
    EXPECT_EQ(0, s.windows[5840 + 100]) << "every window converted";
    EXPECT_EQ(0x0401803Cu, Host32(s.items.data(), 12));
    EXPECT_EQ(0x0642581Eu, Host32(s.items.data(), 140 + 12));
    EXPECT_EQ(0x21, s.items[140 + 132]);

    // The head announces a third item that was not sent.
    reply[43] = 3;
    d.Rule("cmd=0x111908 uses=1 status=1 body=" + Hex(reply.data(), reply.size()));
    SceneArrays big(1, 2, 3);
    std::memset(big.walls.data(), 0xEE, big.walls.size());
    EXPECT_EQ(FALSE, FLK_MatrixGetSceneCfg(d.user, 1, &big.head));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(0xEE, big.walls[0]);
    EXPECT_EQ(2, big.head.wWindowCount) << "the head is not written either";
    EXPECT_EQ(FALSE, FLK_MatrixGetSceneCfg(d.user, 1, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

namespace {

// A whole-table reply: the count word, then count zero rows of the wire size.
std::string TableReply(uint32_t count, uint32_t rowSize, uint32_t rowsSent)
{
    // The announced count and the rows sent are separate arguments, so that a test can promise
    // more rows than it delivers. With no rows the reply is the count word alone.
    simdev::Bytes b(4 + size_t(rowsSent) * rowSize, 0);
    b[0] = uint8_t(count >> 24);
    b[1] = uint8_t(count >> 16);
    b[2] = uint8_t(count >> 8);
    b[3] = uint8_t(count);
    return Hex(b.data(), b.size());
}

} // namespace

// The requests of the matrix tables against the description.
TEST_F(MatrixExports, MatrixTableRequests)
{
    MatrixDevice d("version 0x04012E05");
    // Gives each command of the range a reply with count 0, which is enough for the deletes, the
    // controls and the whole-table reads alike. What matters here is the request.
    for (uint32_t c = 0x111501; c <= 0x111527; ++c) {
        d.Rule("cmd=" + std::to_string(c) + " status=1 body=" + TableReply(0, 4, 0));
    }
    for (uint32_t c : {0x1111E4u, 0x1111E6u, 0x11190Cu}) {
        // 40 digits are 20 bytes, the header of the three list commands without any rows.
        d.Rule("cmd=" + std::to_string(c) + " status=1 body=" + std::string(40, '0'));
    }
    std::vector<uint8_t> rows(4096);
    FLK_MATRIX_LIST list{};
    list.pBuffer = rows.data();
    list.dwBufferSize = uint32_t(rows.size());
    uint32_t length = 0;
    // Pairs a request to the description with the call that should produce it. The lambdas capture
    // by reference, so the device, the list and the length must outlive the table.
    struct Row {
        std::string line;
        std::function<int32_t()> call;
    };
    // The trunk control appears with five kinds, among them 0, 4 and 0x101, which has more than
    // its low byte set. The description says which of them are refused, and the loop treats
    // "refused" as an expected outcome with error 17 and nothing sent.
    const Row kRows[] = {
        {"request name=DelCamera id=0x01020304", [&] { return FLK_MatrixDelCamera(d.user, 0x01020304); }},
        {"request name=DelMonitor id=7", [&] { return FLK_MatrixDelMonitor(d.user, 7); }},
        {"request name=DelMatrix id=8", [&] { return FLK_DelMatrix(d.user, 8); }},
        {"request name=DelUser id=9", [&] { return FLK_MatrixDelUser(d.user, 9); }},
        {"request name=DelResourceInfo id=10", [&] { return FLK_MatrixDelResourceInfo(d.user, 10); }},
        {"request name=DelUserGroup id=11", [&] { return FLK_MatrixDelUserGroup(d.user, 11); }},
        {"request name=TrunkCtrl id=12 kind=0x101", [&] { return FLK_MatrixTrunkCtrl(d.user, 12, 0x101); }},
        {"request name=TrunkCtrl id=13 kind=2", [&] { return FLK_MatrixTrunkCtrl(d.user, 13, 2); }},
        {"request name=TrunkCtrl id=14 kind=3", [&] { return FLK_MatrixTrunkCtrl(d.user, 14, 3); }},
        {"request name=TrunkCtrl id=14 kind=4", [&] { return FLK_MatrixTrunkCtrl(d.user, 14, 4); }},
        {"request name=TrunkCtrl id=14 kind=0", [&] { return FLK_MatrixTrunkCtrl(d.user, 14, 0); }},
        {"request name=GetAllCameraInfo", [&] { return FLK_MatrixGetAllCameraInfo(d.user, &list); }},
        {"request name=GetAllMonitorInfo", [&] { return FLK_MatrixGetAllMonitorInfo(d.user, &list); }},
        {"request name=GetAllMatrixInfo", [&] { return FLK_MatrixGetAllMatrixInfo(d.user, &list); }},
        {"request name=GetAllTrunkInfo", [&] { return FLK_MatrixGetAllTrunkInfo(d.user, &list); }},
        {"request name=GetCameraListInfo a=1 b=0x20000", [&] { return FLK_GetCameraListInfo(d.user, 1, 0x20000, &list); }},
        {"request name=GetMonitorListInfo a=3 b=4", [&] { return FLK_GetMonitorListInfo(d.user, 3, 4, &list); }},
        {"request name=GetTrunkListInfo a=5 b=6", [&] { return FLK_GetTrunkListInfo(d.user, 5, 6, &list, &length); }},
    };
    std::vector<std::string> lines;
    for (const Row& r : kRows) {
        lines.push_back(r.line);
    }
    auto described = DescribedAll("matrix_resource_vectors.py", lines);
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.line);
        const std::vector<std::string>& want = described[r.line];
        ASSERT_EQ(2u, want.size());
        const size_t before = d.Commands().size();
        const int32_t ok = r.call();
        if (want[0] == "refused") {
            EXPECT_EQ(FALSE, ok);
            EXPECT_EQ(17u, FLK_GetLastError());
            EXPECT_EQ(before, d.Commands().size());
            continue;
        }
        EXPECT_EQ(TRUE, ok) << FLK_GetLastError();
        const auto sent = d.Commands();
        ASSERT_EQ(before + 1, sent.size());
        // The first word of an answer is the command in hexadecimal, the second the body, with "-"
        // for none.
        EXPECT_EQ(std::stoul(want[0], nullptr, 16), sent.back().head.command);
        EXPECT_EQ(want[1] == "-" ? "" : want[1], Body(sent.back()));
    }
    // Left over from the list calls of the table: they write the record's own size, though the
    // test never set it.
    EXPECT_EQ(40u, list.dwSize);
    EXPECT_EQ(20u, length) << "the reply's length, head and no rows";
}

// The list rows converted by the exports themselves, field by field against
// the description; the trunk list's size query; the header's own checks.
TEST_F(MatrixExports, MatrixListRows)
{
    MatrixDevice d("version 0x04012E05");
    const char* kMonitors = "monitorlist seed=3 count=3";
    const char* kTrunks = "trunklist seed=4 count=2";
    auto described = DescribedAll("matrix_resource_vectors.py", {kMonitors, kTrunks});
    const std::vector<std::string>& m = described[kMonitors];
    const std::vector<std::string>& t = described[kTrunks];
    ASSERT_EQ(2u, m.size());
    ASSERT_EQ(2u, t.size());
    // No use count, so the same reply serves the call with enough room and the one that is a byte
    // short.
    d.Rule("cmd=0x1111e6 status=1 body=" + m[0]);
    d.Rule("cmd=0x11190c status=1 body=" + t[0]);
    std::vector<uint8_t> rows(3 * 244, 0xA5);
    FLK_MATRIX_LIST list{};
    list.pBuffer = rows.data();
    list.dwBufferSize = 3 * 244;
    ASSERT_EQ(TRUE, FLK_GetMonitorListInfo(d.user, 0, 0, &list)) << FLK_GetLastError();
    EXPECT_EQ(3u, list.dwCount);
    EXPECT_EQ(m[1], Hex(rows.data(), rows.size()));
    const simdev::Bytes wire = FromHex(m[0]);
    // The second row in both forms: on the wire behind a header of 20 bytes and one row of 124,
    // for the caller behind one row of 244.
    EXPECT_EQ(simdev::GetBe32(&wire[20 + 124 + 4]), Host32(rows.data(), 244 + 4));
    list.dwBufferSize = 3 * 244 - 1;
    // The buffer is one byte too small for three rows. The count is given nonetheless, so a caller
    // can work out the size and call again.
    EXPECT_EQ(FALSE, FLK_GetMonitorListInfo(d.user, 0, 0, &list));
    EXPECT_EQ(43u, FLK_GetLastError());
    EXPECT_EQ(3u, list.dwCount) << "the count is written before the refusal";

    // The size query: no rows, the reply's length.
    FLK_MATRIX_LIST query{};
    uint32_t length = 0;
    // With neither a buffer nor a size the call succeeds and reports 20 + 2 * 300 = 620 bytes.
    // dwCount stays 0, because no rows were handed over.
    ASSERT_EQ(TRUE, FLK_GetTrunkListInfo(d.user, 0, 0, &query, &length)) << FLK_GetLastError();
    EXPECT_EQ(20u + 2 * 300, length);
    EXPECT_EQ(0u, query.dwCount);
    std::vector<uint8_t> trunks(600, 0xA5);
    query.pBuffer = trunks.data();
    query.dwBufferSize = 600;
    ASSERT_EQ(TRUE, FLK_GetTrunkListInfo(d.user, 0, 0, &query, &length)) << FLK_GetLastError();
    EXPECT_EQ(t[1], Hex(trunks.data(), trunks.size()));
    EXPECT_EQ(620u, length);
    // A buffer without a length, a length without a buffer.
    query.dwBufferSize = 0;
    EXPECT_EQ(FALSE, FLK_GetTrunkListInfo(d.user, 0, 0, &query, &length));
    EXPECT_EQ(17u, FLK_GetLastError());
    query.pBuffer = nullptr;
    query.dwBufferSize = 600;
    EXPECT_EQ(FALSE, FLK_GetTrunkListInfo(d.user, 0, 0, &query, &length));
    EXPECT_EQ(17u, FLK_GetLastError());
    list.pBuffer = nullptr;
    EXPECT_EQ(FALSE, FLK_GetMonitorListInfo(d.user, 0, 0, &list));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_MatrixGetAllCameraInfo(d.user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// The camera table's bounds: the caller's buffer, the bytes received.
TEST_F(MatrixExports, MatrixTableBounds)
{
    MatrixDevice d("version 0x04012E05");
    // A thousand rows of 108 bytes on the wire become rows of 128 bytes for the caller, so the
    // buffer must hold 128000 bytes; 127999 gives 43.
    d.Rule("cmd=0x111501 status=1 body=" + TableReply(1000, 108, 1000));
    std::vector<uint8_t> rows(1000 * 128);
    FLK_MATRIX_LIST list{};
    list.pBuffer = rows.data();
    list.dwBufferSize = 1000 * 128 - 1;
    EXPECT_EQ(FALSE, FLK_MatrixGetAllCameraInfo(d.user, &list));
    EXPECT_EQ(43u, FLK_GetLastError());
    list.dwBufferSize = 1000 * 128;
    ASSERT_EQ(TRUE, FLK_MatrixGetAllCameraInfo(d.user, &list)) << FLK_GetLastError();
    EXPECT_EQ(1000u, list.dwCount);
    EXPECT_EQ(40u, list.dwSize);

    // Five rows announced, three sent: 6 and no row written.
    d.device.GetScript().Clear();
    // Three rows of 72 bytes come where five are announced. The count is checked against the bytes
    // received before the first row is written, as the untouched A5 shows.
    d.Rule("cmd=0x111526 status=1 body=" + TableReply(5, 72, 3));
    std::vector<uint8_t> trunks(5 * 72, 0xA5);
    list.pBuffer = trunks.data();
    list.dwBufferSize = uint32_t(trunks.size());
    EXPECT_EQ(FALSE, FLK_MatrixGetAllTrunkInfo(d.user, &list));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(0xA5, trunks[0]);
    // More rows than the reply buffer of the matrix table could hold: 43.
    d.Rule("cmd=0x111527 status=1 body=" + TableReply(40, 256, 0));
    std::vector<uint8_t> matrices(40 * 396);
    list.pBuffer = matrices.data();
    list.dwBufferSize = uint32_t(matrices.size());
    EXPECT_EQ(FALSE, FLK_MatrixGetAllMatrixInfo(d.user, &list));
    EXPECT_EQ(43u, FLK_GetLastError());
    list.dwBufferSize = 0;
    EXPECT_EQ(FALSE, FLK_MatrixGetAllTrunkInfo(d.user, &list));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// Single rows both ways through their converters (a row sent, then read back
// from what was sent, then sent again the same), the bulk additions' checks,
// and the members that leave the last error alone.
TEST_F(MatrixExports, MatrixSingleRows)
{
    MatrixDevice d("version 0x04012E05");
    // Describes one table: the two commands, the size of the caller's record, and whether the
    // write takes the id as an argument. If it does, the id travels as four bytes in front of the
    // record.
    struct Row {
        const char* name;
        uint32_t get, set;
        uint32_t apiSize;
        bool setTakesId;
        std::function<int32_t(uint32_t, void*)> read, write;
    };
    const int32_t u = d.user;
    const Row kRows[] = {
        {"camera", 0x111502, 0x111504, 128, false, [u](uint32_t id, void* p) { return FLK_MatrixGetSingleCameraInfo(u, id, p); },
         [u](uint32_t, void* p) { return FLK_MatrixModCameraInfo(u, p); }},
        {"monitor", 0x111507, 0x111509, 124, false, [u](uint32_t id, void* p) { return FLK_MatrixGetSingleMonitorInfo(u, id, p); },
         [u](uint32_t, void* p) { return FLK_MatrixModMonitorInfo(u, p); }},
        {"matrix", 0x11150B, 0x11150D, 396, false, [u](uint32_t id, void* p) { return FLK_GetSingleMatrixInfo(u, id, p); },
         [u](uint32_t, void* p) { return FLK_ModMatrixInfo(u, p); }},
        {"uart", 0x11150F, 0x111510, 68, true, [u](uint32_t id, void* p) { return FLK_MatrixGetUartParam(u, id, p); },
         [u](uint32_t id, void* p) { return FLK_MatrixSetUartParam(u, id, p); }},
        {"user", 0x111513, 0x111515, 72, true, [u](uint32_t id, void* p) { return FLK_MatrixGetUserInfo(u, id, p); },
         [u](uint32_t id, void* p) { return FLK_MatrixModUserInfo(u, id, p); }},
        {"resource", 0x111517, 0x111519, 2108, true, [u](uint32_t id, void* p) { return FLK_MatrixGetResourceInfo(u, id, p); },
         [u](uint32_t id, void* p) { return FLK_MatrixModResourceInfo(u, id, p); }},
        {"group", 0x11151B, 0x11151D, 1108, true, [u](uint32_t id, void* p) { return FLK_MatrixGetUserGroupInfo(u, id, p); },
         [u](uint32_t id, void* p) { return FLK_MatrixModUserGroupInfo(u, id, p); }},
        {"trunk", 0x11151F, 0x111521, 72, false, [u](uint32_t id, void* p) { return FLK_MatrixGetTrunkInfo(u, id, p); },
         [u](uint32_t, void* p) { return FLK_MatrixModTrunkInfo(u, p); }},
    };
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        d.Rule("cmd=" + std::to_string(r.set) + " status=1");
        std::vector<uint8_t> rec(r.apiSize, 0);
        for (size_t i = 4; i < rec.size(); ++i) {
            // Gives letters from a to w, so no byte is zero and a text field isn't cut short by an
            // end mark on its way through the converter.
            rec[i] = uint8_t('a' + i % 23);   // text-like, so that the account texts survive
        }
        // The size word goes in last, in host order; without it the writes would see letters as
        // the record size.
        std::memcpy(rec.data(), &r.apiSize, 4);
        ASSERT_EQ(TRUE, r.write(0x31, rec.data())) << FLK_GetLastError();
        // A copy, needed for the second comparison after the read.
        simdev::Bytes first = d.Commands().back().body;
        const size_t at = r.setTakesId ? 4 : 0;
        if (r.setTakesId) {
            EXPECT_EQ("00000031", Hex(first.data(), 4));
        }
        // Without the id this is the bare wire row, which is exactly what the device would send
        // back for a read.
        const std::string wire = Hex(first.data() + at, first.size() - at);
        d.Rule("cmd=" + std::to_string(r.get) + " uses=1 status=1 body=" + wire);
        std::vector<uint8_t> back(r.apiSize, 0xA5);
        // Reads with 0x32 and writes with 0x31, so that a request body shows which id the call
        // passed on.
        ASSERT_EQ(TRUE, r.read(0x32, back.data())) << FLK_GetLastError();
        EXPECT_EQ("00000032", Body(d.Commands().back()));
        EXPECT_EQ(r.apiSize, Host32(back.data(), 0));
        ASSERT_EQ(TRUE, r.write(0x31, back.data())) << FLK_GetLastError();
        EXPECT_EQ(Hex(first.data(), first.size()), Body(d.Commands().back())) << "the row read back sends the same";
        // The wrong length: one byte short.
        d.Rule("cmd=" + std::to_string(r.get) + " uses=1 status=1 body=" + wire.substr(0, wire.size() - 2));
        EXPECT_EQ(FALSE, r.read(0x32, back.data()));
        // The error isn't the same for each table, so only a nonzero value is asked for here.
        // MatrixSingleRowsAgainstTheDescription compares the exact number.
        EXPECT_NE(0u, FLK_GetLastError());
        EXPECT_EQ(FALSE, r.read(0x32, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(FALSE, r.write(0x31, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
    }

    // The bulk additions: the lengths they must see, and the bodies.
    d.Rule("cmd=0x111503 status=1");
    d.Rule("cmd=0x111508 status=1");
    std::vector<uint8_t> cams(3 * 128, 0), mons(3 * 124, 0);
    const size_t before = d.Commands().size();
    // 383 is one less than 3 * 128. The length must match the count, and a count of 0 is refused
    // even though its length of 0 would match.
    EXPECT_EQ(FALSE, FLK_MatrixAddCamera(d.user, 3, cams.data(), 383));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_MatrixAddCamera(d.user, 0, cams.data(), 0));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_MatrixAddMonitor(d.user, 3, mons.data(), 3 * 124 - 1));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, d.Commands().size());
    ASSERT_EQ(TRUE, FLK_MatrixAddCamera(d.user, 3, cams.data(), 384)) << FLK_GetLastError();
    // The body holds the count word and the rows in wire size: 4 + 3 * 108 = 328 for cameras and 4
    // + 3 * 104 = 316 for monitors.
    EXPECT_EQ(4u + 3 * 108, d.Commands().back().body.size());
    EXPECT_EQ("00000003", Hex(d.Commands().back().body.data(), 4));
    ASSERT_EQ(TRUE, FLK_MatrixAddMonitor(d.user, 3, mons.data(), 3 * 124)) << FLK_GetLastError();
    EXPECT_EQ(4u + 3 * 104, d.Commands().back().body.size());

    // A successful delete leaves the last error as it was; the bulk addition clears it.
    d.Rule("cmd=0x111505 status=1");
    // A refusal that leaves 17 as the last error. The delete after it succeeds and must not change
    // that, while the addition after that resets it to 0.
    EXPECT_EQ(FALSE, FLK_MatrixAddCamera(d.user, 3, cams.data(), 383));
    ASSERT_EQ(TRUE, FLK_MatrixDelCamera(d.user, 5));
    EXPECT_EQ(17u, FLK_GetLastError());
    ASSERT_EQ(TRUE, FLK_MatrixAddCamera(d.user, 3, cams.data(), 384));
    EXPECT_EQ(0u, FLK_GetLastError());

    // The reply is a 32-bit word, but the caller gets one byte: 0x102 arrives as 2, its low byte.
    d.Rule("cmd=0x111525 uses=1 status=1 body=00000102");
    uint8_t status = 0;
    ASSERT_EQ(TRUE, FLK_MatrixTrunkStatusQuery(d.user, 4, &status));
    EXPECT_EQ(2, status);
    EXPECT_EQ(FALSE, FLK_MatrixTrunkStatusQuery(d.user, 4, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

namespace {

// A counted list reply: the count, then rowsSent entries of the given bytes.
std::string CountedReply(uint32_t count, const simdev::Bytes& entry, uint32_t rowsSent)
{
    // Like TableReply, but with an entry of the caller's choice repeated, since these lists have
    // entries whose own length words are checked.
    simdev::Bytes b(4, 0);
    b[0] = uint8_t(count >> 24);
    b[1] = uint8_t(count >> 16);
    b[2] = uint8_t(count >> 8);
    b[3] = uint8_t(count);
    for (uint32_t i = 0; i < rowsSent; ++i) {
        b.insert(b.end(), entry.begin(), entry.end());
    }
    return Hex(b.data(), b.size());
}

} // namespace

// The window list: the request, 10 windows in 440 bytes, 11 refused with 43,
// entries past the bytes received.
TEST_F(MatrixExports, VideoWallWindows)
{
    MatrixDevice d("version 0x04012E05");
    const char* kReq = "winlist w4=0x0203";
    auto described = DescribedAll("matrix_wall_vectors.py", {kReq});
    simdev::Bytes win(44, 0);
    win[0] = 0;
    win[3] = 44;
    win[4] = 7;
    // Three replies with one use each, so that three calls in a row see 10 complete windows, then
    // 11, then 10 announced with 9 sent.
    d.Rule("cmd=0x1119a2 uses=1 status=1 body=" + CountedReply(10, win, 10));
    d.Rule("cmd=0x1119a2 uses=1 status=1 body=" + CountedReply(11, win, 11));
    d.Rule("cmd=0x1119a2 uses=1 status=1 body=" + CountedReply(10, win, 9));
    // Room for exactly 10 windows of 44 bytes.
    std::vector<uint8_t> buf(440, 0xA5);
    FLK_VCS_LIST list{};
    list.wValue = 0x0203;
    list.pBuffer = buf.data();
    list.dwBufferSize = 440;
    ASSERT_EQ(TRUE, FLK_GetAllValidWinInfo(d.user, &list)) << FLK_GetLastError();
    EXPECT_EQ(described[kReq].at(0), Body(d.Commands().back()));
    EXPECT_EQ(10u, list.dwCount);
    EXPECT_EQ(40u, list.dwSize);
    EXPECT_EQ(0u, FLK_GetLastError());
    // Byte 4 of the last window, at 9 * 44 + 4 = 400: the conversion reached the end of the
    // buffer.
    EXPECT_EQ(7, buf[9 * 44 + 4]);
    EXPECT_EQ(FALSE, FLK_GetAllValidWinInfo(d.user, &list));
    EXPECT_EQ(43u, FLK_GetLastError());
    // The count of the refused reply is written, so the caller learns that there are 11 windows.
    EXPECT_EQ(11u, list.dwCount);
    EXPECT_EQ(FALSE, FLK_GetAllValidWinInfo(d.user, &list));
    EXPECT_EQ(6u, FLK_GetLastError());
    // The size is still 440 here, so a size without a buffer isn't taken as a count query by this
    // call.
    list.pBuffer = nullptr;
    EXPECT_EQ(FALSE, FLK_GetAllValidWinInfo(d.user, &list));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// One list export behind a common call. wireEntry and apiEntry are the entry sizes on the wire and
// in the caller's buffer; a call returns the count through its last argument.
struct WallListRow {
    const char* name;
    uint32_t command;
    uint32_t wireEntry, apiEntry;
    std::function<int32_t(int32_t user, uint8_t* buffer, uint32_t size, uint32_t* count)> call;
};

// The four lists with their count-only form: the count (and the screen
// list's needed size) with no buffer, a short buffer refused with 43, a buffer
// and no size (or a size and no buffer) refused with 17, too many entries 6.
TEST_F(MatrixExports, VideoWallCountedLists)
{
    MatrixDevice d("version 0x04012E05");
    // Written by the lambdas below after each call, so the loop can check fields that the common
    // signature has no place for.
    uint32_t lastSizeWord = 0, lastBufferSize = 0;
    // Builds the call for either of the two exports that take the extended list. plan is captured
    // by value, because it is a parameter of ex and gone by the time the returned lambda runs.
    auto ex = [&](bool plan) {
        return [&, plan](int32_t user, uint8_t* buffer, uint32_t size, uint32_t* count) {
            FLK_VCS_LIST_EX l{};
            l.dwSize = sizeof l;
            l.pBuffer = buffer;
            l.dwBufferSize = size;
            const int32_t ok = plan ? FLK_GetPlanList(user, 0, &l) : FLK_GetInputSignalList(user, 5, &l);
            *count = l.dwCount;
            lastSizeWord = l.dwSize;
            return ok;
        };
    };
    const WallListRow kRows[] = {
        {"input signals", 0x1119B2, 344, 584, ex(false)},
        {"plans", 0x1119AC, 1608, 1608, ex(true)},
        {"devices", 0x1119C1, 1780, 2500,
         [&](int32_t user, uint8_t* buffer, uint32_t size, uint32_t* count) {
             FLK_VCS_DEV_LIST l{};
             l.pBuffer = buffer;
             l.dwBufferSize = size;
             const int32_t ok = FLK_GetDevList(user, &l);
             *count = l.dwCount;
             lastSizeWord = l.dwSize;
             return ok;
         }},
        {"screens", 0x1119C8, 28, 28,
         [&](int32_t user, uint8_t* buffer, uint32_t size, uint32_t* count) {
             FLK_VCS_LIST l{};
             l.pBuffer = buffer;
             l.dwBufferSize = size;
             const int32_t ok = FLK_GetScreenList(user, &l);
             *count = l.dwCount;
             lastSizeWord = l.dwSize;
             lastBufferSize = l.dwBufferSize;
             return ok;
         }},
    };
    for (const WallListRow& r : kRows) {
        SCOPED_TRACE(r.name);
        d.device.GetScript().Clear();
        // Each entry starts with its length in network order, as the converters want.
        simdev::Bytes entry(r.wireEntry, 0);
        // 344 is 0x0158, so bytes 2 and 3 hold 0x01 and 0x58. The first two bytes of the length
        // word stay zero, as every entry here is shorter than 65536 bytes.
        entry[2] = uint8_t(r.wireEntry >> 8);
        entry[3] = uint8_t(r.wireEntry);
        if (r.wireEntry == 344) {
            // The nested record starts at offset 48 and has its own length word, 252, which fits
            // into the last of its four bytes.
            entry[48 + 3] = 252;   // the input signal's stream source has a head of its own
        }
        if (r.wireEntry == 1780) {
            entry[14] = 4;   // a device kind without channel records
        }
        d.Rule("cmd=" + std::to_string(r.command) + " status=1 body=" + CountedReply(3, entry, 3));
        uint32_t count = 0;
        // The count-only form: a null buffer with size 0 is a success and not a missing argument.
        ASSERT_EQ(TRUE, r.call(d.user, nullptr, 0, &count)) << FLK_GetLastError();
        EXPECT_EQ(3u, count);
        if (r.command == 0x1119C1) {
            EXPECT_EQ(2500u, lastSizeWord);
        }
        if (r.command == 0x1119C8) {
            EXPECT_EQ(3u * 28, lastBufferSize) << "the size the entries need";
        }
        std::vector<uint8_t> buf(3 * r.apiEntry);
        // One byte less than three entries need. The rule has no use count, so this and the
        // following calls get the same complete reply.
        EXPECT_EQ(FALSE, r.call(d.user, buf.data(), uint32_t(buf.size() - 1), &count));
        EXPECT_EQ(43u, FLK_GetLastError());
        ASSERT_EQ(TRUE, r.call(d.user, buf.data(), uint32_t(buf.size()), &count)) << FLK_GetLastError();
        EXPECT_EQ(FALSE, r.call(d.user, buf.data(), 0, &count));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(FALSE, r.call(d.user, nullptr, 100, &count));
        EXPECT_EQ(17u, FLK_GetLastError());
        // Three announced, two sent.
        d.device.GetScript().Clear();
        d.Rule("cmd=" + std::to_string(r.command) + " status=1 body=" + CountedReply(3, entry, 2));
        // The buffer is large enough, so the 6 comes from the reply, which ends after the second
        // entry.
        EXPECT_EQ(FALSE, r.call(d.user, buf.data(), uint32_t(buf.size()), &count));
        EXPECT_EQ(6u, FLK_GetLastError());
    }
    // More plans than the table holds.
    d.device.GetScript().Clear();
    d.Rule("cmd=0x1119ac status=1 body=" + CountedReply(33, simdev::Bytes(1608, 0), 0));
    // Room for 33 plans, so the refusal can't be put down to the caller's buffer, which would give
    // 43.
    std::vector<uint8_t> plans(33 * 1608);
    FLK_VCS_LIST_EX l{};
    l.dwSize = sizeof l;
    l.pBuffer = plans.data();
    l.dwBufferSize = uint32_t(plans.size());
    EXPECT_EQ(FALSE, FLK_GetPlanList(d.user, 0, &l));
    EXPECT_EQ(6u, FLK_GetLastError());
    // The size word of these two lists must be the record's: 6.
    l.dwSize = 84;
    EXPECT_EQ(FALSE, FLK_GetPlanList(d.user, 0, &l));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetInputSignalList(d.user, 0, &l));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetDevList(d.user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// The screen list's entries fixed by the export, against the description;
// the old input-signal table with no count; the small bodies.
TEST_F(MatrixExports, VideoWallEntriesAndBodies)
{
    const char* kScreens = "screens seed=2 count=3";
    const char* kRelation = "relation w4=0x0102 b6=3 w8=0x01020304";
    const char* kText = "text value=0x0A0B seed=5";
    const char* kPlanReq = "bytelist b=9";
    const char* kPic = "pic a=1 b=2 c=255";
    auto described = DescribedAll("matrix_wall_vectors.py", {kScreens, kRelation, kText, kPlanReq, kPic});
    {
        MatrixDevice d("version 0x04012E05");
        d.Rule("cmd=0x1119c8 status=1 body=" + described[kScreens].at(0));
        for (uint32_t c : {0x1119C9u, 0x1119CAu, 0x11131Bu}) {
            d.Rule("cmd=" + std::to_string(c) + " status=1");
        }
        d.Rule("cmd=0x1119ac status=1 body=00000000");
        // Five bytes more than the three entries need. The call must bring dwBufferSize down to 3
        // * 28 = 84, so on success the field tells the size used and not the size given.
        std::vector<uint8_t> buf(3 * 28 + 5, 0xA5);
        FLK_VCS_LIST l{};
        l.byValue = 9;
        l.pBuffer = buf.data();
        l.dwBufferSize = uint32_t(buf.size());
        l.dwBufferSize = uint32_t(buf.size());
        ASSERT_EQ(TRUE, FLK_GetScreenList(d.user, &l)) << FLK_GetLastError();
        EXPECT_EQ(described[kScreens].at(1), Hex(buf.data(), 3 * 28));
        EXPECT_EQ(3u * 28, l.dwBufferSize) << "the size the entries need";
        EXPECT_EQ(described[kPlanReq].at(0), Body(d.Commands().back()));
        FLK_VCS_LIST_EX plans{};
        plans.dwSize = sizeof plans;
        plans.byValue = 9;
        ASSERT_EQ(TRUE, FLK_GetPlanList(d.user, 0, &plans)) << FLK_GetLastError();
        // The same description as for the screen list: both requests carry the value 9 in the same
        // form.
        EXPECT_EQ(described[kPlanReq].at(0), Body(d.Commands().back()));

        simdev::Bytes rel = FromHex(described[kRelation].at(0));
        ASSERT_EQ(TRUE, FLK_SetScreenRelation(d.user, rel.data())) << FLK_GetLastError();
        EXPECT_EQ(described[kRelation].at(1), Body(d.Commands().back()));
        simdev::Bytes text = FromHex(described[kText].at(0));
        ASSERT_EQ(TRUE, FLK_TextShowCtrl(d.user, 0x0A0B, text.data())) << FLK_GetLastError();
        EXPECT_EQ(described[kText].at(1), Body(d.Commands().back()));
        ASSERT_EQ(TRUE, FLK_PicControl(d.user, 1, 2, 255));
        EXPECT_EQ(described[kPic].at(0), Body(d.Commands().back()));
        const size_t sent = d.Commands().size();
        // The first byte is the low byte of the size word. Changing it gives a wrong size in an
        // otherwise good record, so the call refuses it with 17 and sends nothing; the text record
        // is treated the same way below.
        rel[0] = 27;
        EXPECT_EQ(FALSE, FLK_SetScreenRelation(d.user, rel.data()));
        EXPECT_EQ(17u, FLK_GetLastError());
        text[0] = 41;
        EXPECT_EQ(FALSE, FLK_TextShowCtrl(d.user, 1, text.data()));
        EXPECT_EQ(17u, FLK_GetLastError());
        // The members that do not clear the last error.
        ASSERT_EQ(TRUE, FLK_PicControl(d.user, 1, 2, 3));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(sent + 1, d.Commands().size());

        // The network signal: 104 result bytes or 17 before anything is sent.
        uint8_t signal[592] = {};
        const uint32_t signalSize = 592;
        std::memcpy(signal, &signalSize, 4);
        uint8_t result[104];
        // One byte less than the result record, refused before the signal is sent.
        EXPECT_EQ(FALSE, FLK_AddNetSignal(d.user, signal, result, 103));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(sent + 1, d.Commands().size());
        // The result's length word, 104, fits into byte 3. Byte 8 is a marker to look for in the
        // caller's copy.
        simdev::Bytes res(104, 0);
        res[3] = 104;
        res[8] = 0x42;
        d.Rule("cmd=0x1119cd status=1 body=" + Hex(res.data(), res.size()));
        // Kept as a bool so that the result is looked at only after a success, while the request
        // itself is checked either way.
        const bool sentNet = FLK_AddNetSignal(d.user, signal, result, 104) == TRUE;
        EXPECT_TRUE(sentNet) << FLK_GetLastError();
        const auto all = d.Commands();
        ASSERT_EQ(sent + 2, all.size()) << "with 104 it proceeds";
        EXPECT_EQ(0x1119CDu, all.back().head.command);
        EXPECT_EQ(352u, all.back().body.size());
        if (sentNet) {
            EXPECT_EQ(0x42, result[8]);
        }
    }
    // Below 0x040028C1 the reply has no count: 224 entries whatever it holds.
    MatrixDevice old("version 0x040028C0");
    // 224 * 344 = 77056, and 8 further bytes stay zero. Every entry needs its length word and the
    // one of the nested record at 48, or the converter would refuse it.
    simdev::Bytes table(77064, 0);
    for (size_t k = 0; k < 224; ++k) {
        table[344 * k + 2] = 344 >> 8;
        table[344 * k + 3] = 344 & 0xFF;
        table[344 * k + 48 + 3] = 252;
    }
    // Zero already; the line marks the place where the newer form has its count and where this one
    // starts with the length word of the first entry.
    table[0] = 0;   // the first entry's head where a count would be
    old.Rule("cmd=0x1119b2 status=1 body=" + Hex(table.data(), table.size()));
    FLK_VCS_LIST_EX l{};
    l.dwSize = sizeof l;
    // The count-only form again: 224 is reported without a buffer, although the reply holds no
    // such number.
    ASSERT_EQ(TRUE, FLK_GetInputSignalList(old.user, 3, &l)) << FLK_GetLastError();
    EXPECT_EQ(224u, l.dwCount);
    EXPECT_EQ("00000003", Body(old.Commands().back()));
    std::vector<uint8_t> signals(224 * 584);
    l.pBuffer = signals.data();
    l.dwBufferSize = uint32_t(signals.size());
    EXPECT_EQ(TRUE, FLK_GetInputSignalList(old.user, 3, &l)) << FLK_GetLastError();
    // One byte below 224 * 584, which gives 43 as in the newer form.
    l.dwBufferSize -= 1;
    EXPECT_EQ(FALSE, FLK_GetInputSignalList(old.user, 3, &l));
    EXPECT_EQ(43u, FLK_GetLastError());
}

// The window and screen controls and the input states through their converters.
TEST_F(MatrixExports, VideoWallControls)
{
    MatrixDevice d("version 0x04012E05");
    d.Rule("cmd=0x1119a4 status=1");
    d.Rule("cmd=0x1119b3 status=1");
    uint8_t win[44] = {};
    win[0] = 44;
    win[4] = 5;
    ASSERT_EQ(TRUE, FLK_ScreenWinCtrl(d.user, 2, 0x10, win)) << FLK_GetLastError();
    auto sent = d.Commands();
    // Two words for the arguments and the window of 44 bytes: 8 + 44 = 52. The screen control
    // below has one word in front of its 80 bytes, which makes 84.
    ASSERT_EQ(52u, sent.back().body.size());
    EXPECT_EQ("00000002" "00000010", Hex(sent.back().body.data(), 8));
    uint8_t ctl[80] = {};
    ctl[0] = 80;
    ASSERT_EQ(TRUE, FLK_ScreenCtrl(d.user, 4, ctl)) << FLK_GetLastError();
    sent = d.Commands();
    ASSERT_EQ(84u, sent.back().body.size());
    EXPECT_EQ("00000004", Hex(sent.back().body.data(), 4));
    // The low byte of the size word: 79 where the record has 80.
    ctl[0] = 79;
    EXPECT_EQ(FALSE, FLK_ScreenCtrl(d.user, 4, ctl));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_ScreenWinCtrl(d.user, 2, 0x10, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());

    simdev::Bytes status(80, 0x11);
    d.Rule("cmd=0x1119af uses=1 status=1 body=" + CountedReply(2, status, 2));
    // Only the count of 225 is sent. The buffer has room for that many entries, so the refusal is
    // due to the limit of 224.
    d.Rule("cmd=0x1119af uses=1 status=1 body=" + CountedReply(225, status, 0));
    std::vector<uint8_t> buf(225 * 80);
    FLK_VCS_LIST l{};
    l.pBuffer = buf.data();
    // Exactly two entries of 80 bytes, enough for the first reply.
    l.dwBufferSize = 160;
    ASSERT_EQ(TRUE, FLK_GetScreenInputStatus(d.user, &l)) << FLK_GetLastError();
    EXPECT_EQ(2u, l.dwCount);
    EXPECT_EQ("00000000", Body(d.Commands().back()));
    l.dwBufferSize = uint32_t(buf.size());
    EXPECT_EQ(FALSE, FLK_GetScreenInputStatus(d.user, &l));
    EXPECT_EQ(43u, FLK_GetLastError()) << "more than 224 entries";
}

namespace {

// Counts login requests and not logins: one login may take more than one exchange, so LogoUploads
// compares multiples of the first number.
size_t Logins(simdev::Device& d)
{
    size_t n = 0;
    for (const simdev::Request& r : d.GetRecorder().Requests()) {
        n += r.head.kind == simdev::HeadKind::Login ? 1 : 0;
    }
    return n;
}

} // namespace

// The logo uploads: the headers against the description, the data only after
// status 1, a refusal's status as the error, one re-login for status 30, and
// every upload connection closed.
TEST_F(MatrixExports, LogoUploads)
{
    const char* kOld = "logo chan=3 v0=0x01020304 v4=5 w8=0x0607 w10=8 f16=9 f17=10 length=6";
    const char* kNew = "logonew number=0x0B length=6";
    auto described = DescribedAll("matrix_logo_vectors.py", {kOld, kNew});
    MatrixDevice d("version 0x04012E05");
    // Five letters and the terminating zero make the 6 bytes that the headers announce and the
    // rule waits for.
    char data[] = "LOGO!";
    // Sixteen bytes: the length 0x10, status 1 and eight zero bytes. The device sends this after
    // the data, separately from its answer to the header.
    const std::string accepted = "00000010" "00000001" "0000000000000000";

    d.Rule("cmd=0x4053e status=1 content=raw:6 content-reply=" + accepted);
    simdev::Bytes rec = FromHex(described[kOld].at(0));
    ASSERT_EQ(TRUE, FLK_UploadLogo(d.user, 3, reinterpret_cast<FLK_MATRIX_LOGO*>(rec.data()), data))
        << FLK_GetLastError();
    auto headers = RequestsFor(d.device, 0x4053E);
    ASSERT_EQ(1u, headers.size());
    EXPECT_EQ(described[kOld].at(1), Body(headers[0]));
    // The device records the data on its own time, so the test waits for it. It is looked up by
    // the connection that carried the header, which shows that both went the same way.
    EXPECT_TRUE(WaitUntil([&] {
        for (const simdev::Request& r : d.device.GetRecorder().Requests()) {
            if (r.note == "content" && r.conn == headers[0].conn) {
                return std::string(reinterpret_cast<const char*>(r.raw.data()), r.raw.size()) == std::string(data, 6);
            }
        }
        return false;
    }));

    // The new form: 44 is not its size; nothing is opened.
    const size_t connections = Connections(d.device);
    FLK_MATRIX_LOGO_V2 logo{};
    logo.dwSize = 44;
    logo.dwDataLength = 6;
    EXPECT_EQ(FALSE, FLK_UploadLogo_NEW(d.user, 0x0B, &logo, data));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_UploadLogo(d.user, 3, nullptr, data));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(connections, Connections(d.device));

    // A header refused with status 5: no data, the status converted as any
    // refused command's is (the logo switch refused the same way shows it).
    logo.dwSize = 40;
    d.Rule("cmd=0x111945 uses=1 status=5");
    d.Rule("cmd=0x40542 uses=1 status=5");
    // The logo switch is refused with the same status first, and its error serves as the expected
    // value. The test thus needs no number for the converted status 5.
    EXPECT_EQ(FALSE, FLK_LogoSwitch(d.user, 1, 2));
    const uint32_t refused = FLK_GetLastError();
    EXPECT_NE(0u, refused);
    EXPECT_EQ(FALSE, FLK_UploadLogo_NEW(d.user, 0x0B, &logo, data));
    EXPECT_EQ(refused, FLK_GetLastError());
    headers = RequestsFor(d.device, 0x111945);
    ASSERT_EQ(1u, headers.size());
    EXPECT_EQ(described[kNew].at(0), Body(headers[0]));
    // Counts what came over the header's connection. The header is the only request there, so no
    // data followed the refusal.
    size_t onConnection = 0;
    for (const simdev::Request& r : d.device.GetRecorder().Requests()) {
        onConnection += r.conn == headers[0].conn ? 1 : 0;
    }
    EXPECT_EQ(1u, onConnection) << "nothing after the refused header";

    // Status 30 (the device forgot the session): one re-login, then the upload
    // again on a new connection.
    const size_t logins = Logins(d.device);
    d.device.Reboot();
    // The device answers 30 before it looks at its script, which may count a use.
    d.Rule("cmd=0x111945 uses=1 status=1 content=raw:6 content-reply=" + accepted);
    d.Rule("cmd=0x111945 uses=1 status=1 content=raw:6 content-reply=" + accepted);
    ASSERT_EQ(TRUE, FLK_UploadLogo_NEW(d.user, 0x0B, &logo, data)) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    // Twice the earlier number means exactly one more complete login.
    EXPECT_EQ(2 * logins, Logins(d.device)) << "one more login exchange than the user's own";
    // One header refused with 5 before the reboot, one answered with 30, and the one that went
    // through.
    EXPECT_EQ(3u, RequestsFor(d.device, 0x111945).size());
    // One of the two rules may still be unused, and its status 1 would answer the next upload in
    // place of the rule below.
    d.device.GetScript().Clear();
    // A data reply whose status is not 1 fails with it converted.
    d.Rule("cmd=0x111945 uses=1 status=1 content=raw:6 content-reply=00000010" "00000005" "0000000000000000");
    // Here the header is accepted and the data sent; the status 5 comes with the second answer and
    // must end as the same error as a refused header.
    EXPECT_EQ(FALSE, FLK_UploadLogo_NEW(d.user, 0x0B, &logo, data));
    EXPECT_EQ(refused, FLK_GetLastError());

    d.Rule("cmd=0x40542 status=1");
    ASSERT_EQ(TRUE, FLK_LogoSwitch(d.user, 0x102, 0x0A0B0C0D)) << FLK_GetLastError();
    EXPECT_EQ("02000000" "0a0b0c0d", Body(d.Commands().back()));
    // Every upload connection is closed by the library.
    for (const simdev::Request& r : d.device.GetRecorder().Requests()) {
        if (r.head.command == 0x4053E || r.head.command == 0x111945) {
            EXPECT_TRUE(WaitUntil([&] {
                for (const simdev::ConnEvent& e : d.device.GetRecorder().Events()) {
                    if (e.conn == r.conn && e.what == "peer closed") {
                        return true;
                    }
                }
                return false;
            })) << "connection " << r.conn;
        }
    }
}

// The PTZ protocol list: the device's entries field by field, a count of 0, a
// count above the record's 200, and the built-in list when the platform is offline.
TEST_F(MatrixExports, PtzProtocolList)
{
    const char* kTwo = "ptz seed=1 count=2";
    const char* kNone = "ptz seed=1 count=0";
    const char* kTooMany = "ptz seed=1 count=201";
    const char* kBuiltIn = "builtin";
    auto described = DescribedAll("matrix_logo_vectors.py", {kTwo, kNone, kTooMany, kBuiltIn});
    MatrixDevice d("version 0x04012E05");
    // One use each, so the three calls below get the replies in this order: two entries, none, and
    // one more than the record can hold.
    d.Rule("cmd=0x4055d uses=1 status=1 body=" + described[kTwo].at(0));
    d.Rule("cmd=0x4055d uses=1 status=1 body=" + described[kNone].at(0));
    d.Rule("cmd=0x4055d uses=1 status=1 body=" + described[kTooMany].at(0));
    FLK_PTZ_PROTOCOL_LIST list;
    std::memset(&list, 0xA5, sizeof list);
    ASSERT_EQ(TRUE, FLK_GetPTZProtocol_Ex(d.user, 7, &list)) << FLK_GetLastError();
    EXPECT_EQ("00000007", Body(d.Commands().back()));
    EXPECT_EQ(described[kTwo].at(1), Hex(&list, sizeof list));
    EXPECT_EQ(1001u, list.struPtz[1].dwType);
    std::memset(&list, 0xA5, sizeof list);
    // A count of 0 is a success. The A5 fill and the whole comparison show what the unused entries
    // must contain.
    ASSERT_EQ(TRUE, FLK_GetPTZProtocol_Ex(d.user, 7, &list)) << FLK_GetLastError();
    EXPECT_EQ(4016u, list.dwSize);
    EXPECT_EQ(described[kNone].at(1), Hex(&list, sizeof list));
    std::memset(&list, 0xA5, sizeof list);
    EXPECT_EQ(FALSE, FLK_GetPTZProtocol_Ex(d.user, 7, &list));
    EXPECT_EQ(6u, FLK_GetLastError());
    // Even the size word keeps the fill, so the count is checked before the record is touched.
    EXPECT_EQ(0xA5A5A5A5u, list.dwSize) << "nothing copied";

    // 89 from the device: the built-in list, and 89 again.
    d.Rule("cmd=0x4055d status=89");
    std::memset(&list, 0xA5, sizeof list);
    const int32_t ok = FLK_GetPTZProtocol_Ex(d.user, 7, &list);
    // The call returns FALSE and yet fills the list, so a caller who looks only at the result
    // would miss the built-in entries. The other branch reports the error that came instead.
    if (FLK_GetLastError() == 89) {
        EXPECT_EQ(FALSE, ok);
        EXPECT_EQ(described[kBuiltIn].at(0), Hex(&list, sizeof list));
        EXPECT_EQ(61u, list.dwPtzNum);
        EXPECT_EQ(8u, list.struPtz[8].dwType);
        EXPECT_EQ("PELCO-P", std::string(reinterpret_cast<char*>(list.struPtz[8].byDescribe)));
    } else {
        ADD_FAILURE() << "status 89 gave error " << FLK_GetLastError();
    }
    EXPECT_EQ(FALSE, FLK_GetPTZProtocol_Ex(d.user, 7, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// The platform's own record conversions against the description: the code
// splitter and its association, the alarm show mode, the switch request, the
// united matrix table in its 24972-byte request; each read back from what was
// sent sends the same again.
TEST_F(MatrixExports, VideoPlatformRecords)
{
    const char* kSplitter = "splitter seed=1 ip=10.1.2.3 index=3";
    const char* kAssociate = "splitter seed=2 ip=10.1.2.300 index=0 assoc=1";
    const char* kShow = "showmode seed=3";
    const char* kSwitch = "switch seed=4";
    const char* kUnited = "united seed=5 ip=192.168.0.9";
    const char* kDecoding = "associate seed=6 ip=172.16.5.4 ip2=bad chan=0x102";
    const char* kLoopPlan = "loopplan seed=7 ip=10.20.30.40 ip2=1.2.3.256 index=0x105";
    auto described = DescribedAll("matrix_platform_vectors.py",
                                  {kSplitter, kAssociate, kShow, kSwitch, kUnited, kDecoding, kLoopPlan});
    MatrixDevice d("version 0x04012E05");
    for (uint32_t c : {0x40556u, 0x40560u, 0x40552u, 0x111209u, 0x111201u, 0x111204u, 0x111208u, 0x40559u, 0x4055Au,
                       0x40558u, 0x40554u}) {
        d.Rule("cmd=" + std::to_string(c) + " status=1");
    }
    // A record with its setter and its reader. prefix is the number of argument bytes that a set
    // puts in front of the record: 4 for one argument, 8 for two, 0 for none.
    struct Row {
        const char* line;
        uint32_t get;
        std::function<int32_t(void*)> set, read;
        size_t prefix;   // bytes in front of the wire record in a set's body
    };
    // The lambdas copy the handle, so they don't depend on the device object.
    const int32_t u = d.user;
    const Row kRows[] = {
        {kSplitter, 0x40557, [u](void* p) { return FLK_MatrixSetCodeSplitter(u, 3, p); },
         [u](void* p) { return FLK_MatrixGetCodeSplitter(u, 3, p); }, 4},
        {kAssociate, 0x40561, [u](void* p) { return FLK_SetCodeSplitterAssociate(u, 1, 2, p); },
         [u](void* p) { return FLK_GetCodeSplitterAssociate(u, 1, 2, p); }, 8},
        {kShow, 0x40553, [u](void* p) { return FLK_MatrixSetAlarmShowMode(u, p); },
         [u](void* p) { return FLK_MatrixGetAlarmShowMode(u, p); }, 0},
        {kUnited, 0x111200, [u](void* p) { return FLK_MatrixSetUnitedMatrixInfo(u, p); },
         [u](void* p) { return FLK_MatrixGetUnitedMatrixInfo(u, p); }, 0},
        {kLoopPlan, 0x40555, [u](void* p) { return FLK_MatrixSetLoopPlanArray(u, 0x105, p); },
         [u](void* p) { return FLK_MatrixGetLoopPlanArray(u, 0x105, p); }, 4},
    };
    // The round trip: send the described record, cut the wire form out of that request, let the
    // device return it, and send what was read. Equal bodies at the end show that reading loses
    // nothing that writing sends.
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.line);
        const std::vector<std::string>& a = described[r.line];
        ASSERT_EQ(2u, a.size());
        simdev::Bytes rec = FromHex(a[0]);
        ASSERT_EQ(TRUE, r.set(rec.data())) << FLK_GetLastError();
        const simdev::Request sent = d.Commands().back();
        EXPECT_EQ(a[1], Body(sent));
        std::string wire = Hex(sent.body.data() + r.prefix, sent.body.size() - r.prefix);
        if (r.get == 0x111200) {
            // Two digits for a byte: the reply has the 2692 bytes of the table, while the request
            // is padded to 24972.
            wire = wire.substr(0, 2 * 2692);   // the table without the request's zero tail
        }
        d.Rule("cmd=" + std::to_string(r.get) + " uses=1 status=1 body=" + wire);
        simdev::Bytes back(rec.size(), 0xA5);
        ASSERT_EQ(TRUE, r.read(back.data())) << FLK_GetLastError();
        EXPECT_EQ(uint32_t(rec.size()), Host32(back.data(), 0));
        ASSERT_EQ(TRUE, r.set(back.data())) << FLK_GetLastError();
        EXPECT_EQ(a[1], Body(d.Commands().back())) << "the record read back sends the same";
        // One byte short: 6.
        d.Rule("cmd=" + std::to_string(r.get) + " uses=1 status=1 body=" + wire.substr(0, wire.size() - 2));
        EXPECT_EQ(FALSE, r.read(back.data()));
        EXPECT_EQ(6u, FLK_GetLastError());
        EXPECT_EQ(FALSE, r.read(nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    // The united matrix request: 24972 bytes, zero past the table's 2692.
    simdev::Bytes table = FromHex(described[kUnited].at(0));
    ASSERT_EQ(TRUE, FLK_MatrixSetUnitedMatrixInfo(d.user, table.data()));
    const simdev::Bytes body = d.Commands().back().body;
    ASSERT_EQ(24972u, body.size());
    EXPECT_EQ(std::string(2 * (24972 - 2692), '0'), Hex(body.data() + 2692, 24972 - 2692));

    // This record is only ever sent, as there is no read for it, so it is checked outside the
    // loop. Its request has the channel 0x102 and a second address that is no address.
    simdev::Bytes decoding = FromHex(described[kDecoding].at(0));
    ASSERT_EQ(TRUE, FLK_MatrixStartDynamicAssociateDecode(d.user, 0x102, decoding.data())) << FLK_GetLastError();
    EXPECT_EQ(described[kDecoding].at(1), Body(d.Commands().back()));
    EXPECT_EQ(FALSE, FLK_MatrixStartDynamicAssociateDecode(d.user, 1, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());

    simdev::Bytes sw = FromHex(described[kSwitch].at(0));
    ASSERT_EQ(TRUE, FLK_MatrixStartSwitch(d.user, sw.data())) << FLK_GetLastError();
    EXPECT_EQ(described[kSwitch].at(1), Body(d.Commands().back()));
    uint8_t span[64];
    for (int i = 0; i < 64; ++i) {
        // Each byte holds its own offset, so a byte that moved or changed can be named at once.
        // Only byte 32 may differ in the request.
        span[i] = uint8_t(i);
    }
    ASSERT_EQ(TRUE, FLK_MatrixSpanSwitch(d.user, 0xEE, span)) << FLK_GetLastError();
    simdev::Bytes spanSent = d.Commands().back().body;
    ASSERT_EQ(64u, spanSent.size());
    EXPECT_EQ(0xEE, spanSent[32]);
    EXPECT_EQ(33, spanSent[33]);
    span[32] = 0xEE;   // the record as it goes, with the caller's value in byte 32
    EXPECT_EQ(Hex(span, 64), Hex(spanSent.data(), 64));
    ASSERT_EQ(TRUE, FLK_AlarmJoinedRecord(d.user, 1, 2, 3, 0x04050607));
    EXPECT_EQ("00000001" "00000002" "00000003" "04050607", Body(d.Commands().back()));
    ASSERT_EQ(TRUE, FLK_MatrixAlarmShowControl(d.user, 0x105, 9));
    // 0x105 goes out as its low byte and three zeros, while the value behind it is a full
    // big-endian word.
    EXPECT_EQ("05000000" "00000009", Body(d.Commands().back()));
    ASSERT_EQ(TRUE, FLK_MatrixAlarmTurn(d.user, 2, 0x0A0B0C0D));
    EXPECT_EQ(0x4055Au, d.Commands().back().head.command);
    EXPECT_EQ("02000000" "0a0b0c0d", Body(d.Commands().back()));
}

// The join tables: the old device's entries widened with byte 37 numbering an
// entry in use and 255 for the others; the newer form as it came.
TEST_F(MatrixExports, VideoPlatformJoinTables)
{
    // Three entries in use: the first, one in the middle and the last number the old table is
    // asked for here, 79.
    const char* kOld = "joinold seed=6 used=0,3,79";
    auto described = DescribedAll("matrix_platform_vectors.py", {kOld});
    MatrixDevice old("version 0x040028C0");
    old.Rule("cmd=0x4055e status=1 body=" + described[kOld].at(0));
    std::vector<uint8_t> v40(12532, 0xA5);
    ASSERT_EQ(TRUE, FLK_MatrixGetSubDecSystemJoinInfo_V40(old.user, v40.data())) << FLK_GetLastError();
    EXPECT_EQ(described[kOld].at(1), Hex(v40.data(), v40.size()));
    // Entries of 104 bytes follow the size word, so byte 37 of entry 3 is at 4 + 312 + 37 = 353.
    // Entry 3 is in use and gets its own index; entry 4 isn't and gets 255.
    EXPECT_EQ(3, v40[4 + 104 * 3 + 37]);
    EXPECT_EQ(255, v40[4 + 104 * 4 + 37]);
    std::vector<uint8_t> join(3532);
    ASSERT_EQ(TRUE, FLK_MatrixGetSubDecSystemJoinInfo(old.user, join.data())) << FLK_GetLastError();
    EXPECT_EQ(3532u, Host32(join.data(), 0));
    // The plain form passes the old table on unchanged; just the size word is turned to host
    // order, which is why it is left out of the comparison.
    EXPECT_EQ(0, std::memcmp(join.data() + 4, FromHex(described[kOld].at(0)).data() + 4, 3528));
    EXPECT_EQ(0x4055Eu, old.Commands().back().head.command);
    EXPECT_TRUE(old.Commands().back().body.empty());

    MatrixDevice d("version 0x040028C1");
    // The fill 0x3C tells passing on from converting: the size word is 0x30F4, which is 12532, and
    // byte 37 of entry 4 must keep 0x3C where the old form would have 255.
    simdev::Bytes newer(12532, 0x3C);
    newer[0] = 0;
    newer[1] = 0;
    newer[2] = 0x30;
    newer[3] = 0xF4;
    d.Rule("cmd=0x111323 uses=1 status=1 body=" + Hex(newer.data(), newer.size()));
    d.Rule("cmd=0x111323 uses=1 status=1 body=" + Hex(newer.data(), newer.size() - 1));
    ASSERT_EQ(TRUE, FLK_MatrixGetSubDecSystemJoinInfo_V40(d.user, v40.data())) << FLK_GetLastError();
    EXPECT_EQ(12532u, Host32(v40.data(), 0));
    EXPECT_EQ(0x3C, v40[4 + 104 * 4 + 37]);
    EXPECT_TRUE(std::equal(newer.begin() + 4, newer.end(), v40.begin() + 4)) << "the newer table as it came";
    EXPECT_TRUE(RequestsFor(d.device, 0x111323).back().body.empty());
    EXPECT_EQ(FALSE, FLK_MatrixGetSubDecSystemJoinInfo_V40(d.user, v40.data()));
    EXPECT_EQ(6u, FLK_GetLastError());

    // V41: the newest devices' table as it came; one byte short is 6; a device
    // below the newest form is refused before anything is sent.
    MatrixDevice v41dev("version 0x04012E05");
    simdev::Bytes newest(85492);
    for (size_t i = 4; i < newest.size(); ++i) {
        // A pattern that changes from byte to byte, so that shifted data can't compare equal the
        // way a constant fill would. The size word after it is 0x00014DF4, which is 85492.
        newest[i] = uint8_t(i * 7 + 1);
    }
    newest[0] = 0x00;
    newest[1] = 0x01;
    newest[2] = 0x4D;
    newest[3] = 0xF4;
    v41dev.Rule("cmd=0x11190b uses=1 status=1 body=" + Hex(newest.data(), newest.size()));
    v41dev.Rule("cmd=0x11190b uses=1 status=1 body=" + Hex(newest.data(), newest.size() - 1));
    std::vector<uint8_t> v41(85492, 0xA5);
    ASSERT_EQ(TRUE, FLK_MatrixGetSubDecSystemJoinInfo_V41(v41dev.user, v41.data())) << FLK_GetLastError();
    EXPECT_EQ(85492u, Host32(v41.data(), 0));
    EXPECT_TRUE(std::equal(newest.begin() + 4, newest.end(), v41.begin() + 4));
    EXPECT_TRUE(RequestsFor(v41dev.device, 0x11190B).back().body.empty());
    EXPECT_EQ(FALSE, FLK_MatrixGetSubDecSystemJoinInfo_V41(v41dev.user, v41.data()));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_TRUE(std::all_of(v41.begin(), v41.end(), [](uint8_t b) { return b == 0; })) << "zeroed on failure";
    const size_t before = d.Commands().size();
    // Filled again, so that the zero found below must come from this call. The record is cleared
    // although the device is never asked.
    std::fill(v41.begin(), v41.end(), 0xA5);
    EXPECT_EQ(FALSE, FLK_MatrixGetSubDecSystemJoinInfo_V41(d.user, v41.data()));
    EXPECT_EQ(23u, FLK_GetLastError());
    EXPECT_EQ(before, d.Commands().size());
    EXPECT_EQ(0, v41[100]);
}

// The sub-system table both ways on the two device generations: a table read
// back from what was sent sends the same again.
TEST_F(MatrixExports, VideoPlatformSubSystems)
{
    for (const char* version : {"0x040028C0", "0x040028C1"}) {
        SCOPED_TRACE(version);
        MatrixDevice d(std::string("version ") + version);
        const bool newer = std::string(version) == "0x040028C1";
        d.Rule("cmd=0x40551 status=1");
        d.Rule("cmd=0x111321 status=1");
        std::vector<uint8_t> table(53772, 0);
        // 53772 is 0xD20C, written low byte first because the caller's record is in host order.
        table[0] = 0x0C;
        table[1] = 0xD2;   // 53772
        // Entries start behind the size word and take 672 bytes. The address text is at offset 8
        // of the first; the 0x34 is a 16-bit field at 152, and the x lies in the second entry.
        std::memcpy(&table[4 + 8], "10.9.8.7", 8);
        table[4 + 152] = 0x34;
        table[4 + 672 + 448] = 'x';
        ASSERT_EQ(TRUE, FLK_MatrixSetSubSystemInfo(d.user, table.data())) << FLK_GetLastError();
        simdev::Bytes sent = d.Commands().back().body;
        ASSERT_EQ(24972u, sent.size());
        // In the wire entry the address stays at offset 8 but is four reversed bytes, and the
        // 16-bit field moves from 152 to 32 and turns big-endian.
        EXPECT_EQ("0708090a", Hex(&sent[4 + 8], 4));
        EXPECT_EQ("0034", Hex(&sent[4 + 32], 2));
        // What was sent is used as the reply without change, because the request and the reply of
        // this table have the same 24972 bytes.
        d.Rule("cmd=0x40550 uses=1 status=1 body=" + Hex(sent.data(), sent.size()));
        std::vector<uint8_t> back(53772, 0xA5);
        ASSERT_EQ(TRUE, FLK_MatrixGetSubSystemInfo(d.user, back.data())) << FLK_GetLastError();
        EXPECT_EQ("10.9.8.7", std::string(reinterpret_cast<char*>(&back[4 + 8])));
        ASSERT_EQ(TRUE, FLK_MatrixSetSubSystemInfo(d.user, back.data()));
        EXPECT_EQ(Hex(sent.data(), sent.size()), Body(d.Commands().back()));

        // The V40 form by version: 0x111320/0x111321 with 44652 bytes, else the older pair.
        std::vector<uint8_t> v40(87852, 0);
        const uint32_t v40Size = 87852;
        std::memcpy(v40.data(), &v40Size, 4);
        ASSERT_EQ(TRUE, FLK_MatrixSetSubSystemInfo_V40(d.user, v40.data())) << FLK_GetLastError();
        sent = d.Commands().back().body;
        EXPECT_EQ(newer ? 0x111321u : 0x40551u, d.Commands().back().head.command);
        EXPECT_EQ(newer ? 44652u : 24972u, sent.size());
        // The reply goes to the command that belongs to the version; a call that picked the other
        // one would find no rule of its own size here.
        d.Rule(std::string("cmd=") + (newer ? "0x111320" : "0x40550") + " uses=1 status=1 body=" +
               Hex(sent.data(), sent.size()));
        ASSERT_EQ(TRUE, FLK_MatrixGetSubSystemInfo_V40(d.user, v40.data())) << FLK_GetLastError();
        EXPECT_EQ(87852u, Host32(v40.data(), 0));
        EXPECT_EQ(FALSE, FLK_MatrixGetSubSystemInfo(d.user, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
}

// The configuration file both ways, and the global counts.
TEST_F(MatrixExports, VideoPlatformConfigFileAndCounts)
{
    MatrixDevice d("version 0x04012E05");
    // The fields are two words, one byte and three reserved bytes.
    FLK_MATRIX_CONFIG_FILE_HEAD head{0x01020304, 5, 6, {}};
    char data[] = "platform";
    // The device doesn't answer the header: it waits for 8 bytes of file and only then sends the
    // 12-byte answer with status 1.
    d.Rule("cmd=0x1111ed no-reply content=raw:8 uses=1 content-reply=0000000c0000000100000000");
    ASSERT_EQ(TRUE, FLK_MatrixSetConfigFile(d.user, &head, data, 8)) << FLK_GetLastError();
    // The head, then the file, two exchanges on one connection.
    std::vector<simdev::Request> onLink;
    const auto heads = RequestsFor(d.device, 0x1111ED);
    ASSERT_EQ(1u, heads.size());
    // Collected by connection, so that the login and other traffic stay out of the count.
    for (const simdev::Request& r : d.device.GetRecorder().Requests()) {
        if (r.conn == heads[0].conn) {
            onLink.push_back(r);
        }
    }
    ASSERT_EQ(2u, onLink.size());
    // Two big-endian words, the byte 6 with three zeros behind it, and the length of the file.
    EXPECT_EQ("01020304" "00000005" "06000000" "00000008", Body(onLink[0]));
    EXPECT_EQ("platform", std::string(onLink[1].raw.begin(), onLink[1].raw.end()));
    EXPECT_EQ(FALSE, FLK_MatrixSetConfigFile(d.user, &head, data, 0));
    EXPECT_EQ(17u, FLK_GetLastError());

    uint32_t length = 99;
    char buffer[64];
    const size_t before = d.Commands().size();
    // Three incomplete requests: a buffer without a size, a size without a buffer, and no place
    // for the length. None may reach the device.
    EXPECT_EQ(FALSE, FLK_MatrixGetConfigFile(d.user, &head, buffer, 0, &length));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_MatrixGetConfigFile(d.user, &head, nullptr, 100, &length));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_MatrixGetConfigFile(d.user, &head, buffer, 64, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before, d.Commands().size());
    // Sixteen bytes with a length word of 16, so there is nothing behind the head.
    const std::string bare = "0000001001020304050607080900aabb";
    d.Rule("cmd=0x1111ec uses=2 status=1 body=" + bare);
    d.Rule("cmd=0x1111ec uses=2 status=1 body=" + bare + "c0ffee");
    // Each reply is read twice, once into the buffer and once as a length query with a null
    // pointer and size 0; that is why the rules have two uses. length is reset to 99 to show that
    // the call writes the 0.
    for (char* b : {buffer, static_cast<char*>(nullptr)}) {
        length = 99;
        ASSERT_EQ(TRUE, FLK_MatrixGetConfigFile(d.user, &head, b, b ? 64 : 0, &length)) << FLK_GetLastError();
        EXPECT_EQ(0u, length) << "a bare head is no file";
    }
    EXPECT_EQ("01020304" "00000005" "06000000", Body(d.Commands().back()));
    for (char* b : {buffer, static_cast<char*>(nullptr)}) {
        ASSERT_EQ(TRUE, FLK_MatrixGetConfigFile(d.user, &head, b, b ? 64 : 0, &length)) << FLK_GetLastError();
        // The head of 16 bytes and 3 of file. The query gives the same number as the read, so a
        // caller can size the buffer with it; the file itself starts at offset 16.
        EXPECT_EQ(19u, length);
    }
    EXPECT_EQ(0, std::memcmp(buffer + 16, "\xc0\xff\xee", 3));

    const size_t sent = d.Commands().size();
    uint32_t first = 0, second = 0;
    EXPECT_EQ(FALSE, FLK_GetGlobalNum(d.user, &first, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetGlobalNum(d.user, nullptr, &second));
    // Both outputs are required, and a call that lacks one sends nothing.
    EXPECT_EQ(sent, d.Commands().size());
    d.Rule("cmd=0xb0002 status=1 body=0000000700000102");
    ASSERT_EQ(TRUE, FLK_GetGlobalNum(d.user, &first, &second)) << FLK_GetLastError();
    EXPECT_EQ(7u, first);
    EXPECT_EQ(0x102u, second);
    // The encode joint: no record is FALSE with the last error left alone.
    EXPECT_EQ(FALSE, FLK_GetGlobalNum(d.user, nullptr, &second));
    EXPECT_EQ(FALSE, FLK_MatrixGetEncodeJoint(d.user, 1, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// One united matrix: thirteen entries through their converter, the 32 bytes
// behind them, and a reply one byte short.
TEST_F(MatrixExports, VideoPlatformUnitedMatrix)
{
    MatrixDevice d("version 0x04012E05");
    simdev::Bytes reply(608, 0);
    // 608 is 0x0260. The entries take 43 bytes each from offset 4, and the text sits at the very
    // end, at 576.
    reply[2] = 0x02;
    reply[3] = 0x60;
    // Marks byte 6 of the second entry and, below, the last byte of the thirteenth. In the
    // caller's record the entries are 163 bytes long, so they are looked for at 4 + 163 + 6 and 4
    // + 163 * 12 + 162.
    reply[4 + 43 + 6] = 0x77;
    reply[4 + 43 * 12 + 42] = 0x5A;
    std::memset(&reply[576], 'T', 32);
    d.Rule("cmd=0x11120a uses=1 status=1 body=" + Hex(reply.data(), reply.size()));
    d.Rule("cmd=0x11120a uses=1 status=1 body=" + Hex(reply.data(), reply.size() - 1));
    std::vector<uint8_t> out(2168, 0xA5);
    ASSERT_EQ(TRUE, FLK_GetUnitedMatrixInfo(d.user, out.data())) << FLK_GetLastError();
    EXPECT_TRUE(d.Commands().back().body.empty());
    EXPECT_EQ(2168u, Host32(out.data(), 0));
    EXPECT_EQ(0x77, out[4 + 163 + 6]);
    EXPECT_EQ(0x5A, out[4 + 163 * 12 + 162]);
    EXPECT_EQ(std::string(32, 'T'), std::string(reinterpret_cast<char*>(&out[2136]), 32));
    EXPECT_EQ(FALSE, FLK_GetUnitedMatrixInfo(d.user, out.data()));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetUnitedMatrixInfo(d.user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

namespace {

// The answers of matrix_record_vectors.py, which describes the records that
// travel through the configuration converters.
std::map<std::string, std::vector<std::string>> Records(const std::vector<std::string>& lines)
{
    return DescribedAll("matrix_record_vectors.py", lines);
}

// The descriptions write "-" for an empty field so that it still counts as a word; Body gives an
// empty text for the same thing.
std::string Dash(const std::string& hex) { return hex == "-" ? "" : hex; }

// Empty when the two hex texts are equal, else where they first differ (in bytes) and
// a few bytes of each from there: the tables are too long to print whole.
std::string FirstDifference(const std::string& want, const std::string& got)
{
    // The result is meant for EXPECT_EQ with an empty text, so that a failure prints the place and
    // not two whole tables.
    if (want == got) {
        return "";
    }
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) {
        ++at;
    }
    // Two digits make a byte, so the position goes back to an even digit: a difference at digit 9
    // is reported as byte 4. at never passes the end of either text, which keeps substr from
    // throwing when one text is just longer.
    at &= ~size_t(1);
    return "sizes " + std::to_string(want.size() / 2) + "/" + std::to_string(got.size() / 2) + ", byte " +
           std::to_string(at / 2) + ": want " + want.substr(at, 16) + " got " + got.substr(at, 16);
}

using RecordCall = std::function<int32_t(int32_t user, void* record)>;

// The line must state the same id as the call behind it, because the description computes the
// request body from the text and the library from the argument.
struct RecordRow {
    std::string line;
    uint32_t command;
    RecordCall call;
};

} // namespace

// Every single row of the matrix tables: a read turns the device's row into
// the caller's record field by field, a write sends the described body.
TEST_F(MatrixExports, MatrixSingleRowsAgainstTheDescription)
{
    // Ids are 0x32 for the reads and 0x31 for the writes. The matrix row appears with more than
    // one kind, as its conversion is described separately for them.
    const RecordRow kGets[] = {
        {"get FLK_MatrixGetSingleCameraInfo id=0x32 seed=1", 0x111502,
         [](int32_t u, void* p) { return FLK_MatrixGetSingleCameraInfo(u, 0x32, p); }},
        {"get FLK_MatrixGetSingleMonitorInfo id=0x32 seed=2", 0x111507,
         [](int32_t u, void* p) { return FLK_MatrixGetSingleMonitorInfo(u, 0x32, p); }},
        {"get FLK_GetSingleMatrixInfo id=0x32 seed=3 kind=0", 0x11150B,
         [](int32_t u, void* p) { return FLK_GetSingleMatrixInfo(u, 0x32, p); }},
        {"get FLK_GetSingleMatrixInfo id=0x32 seed=4 kind=1", 0x11150B,
         [](int32_t u, void* p) { return FLK_GetSingleMatrixInfo(u, 0x32, p); }},
        {"get FLK_GetSingleMatrixInfo id=0x32 seed=5 kind=2", 0x11150B,
         [](int32_t u, void* p) { return FLK_GetSingleMatrixInfo(u, 0x32, p); }},
        {"get FLK_MatrixGetUartParam id=0x32 seed=6", 0x11150F,
         [](int32_t u, void* p) { return FLK_MatrixGetUartParam(u, 0x32, p); }},
        {"get FLK_MatrixGetUserInfo id=0x32 seed=7", 0x111513,
         [](int32_t u, void* p) { return FLK_MatrixGetUserInfo(u, 0x32, p); }},
        {"get FLK_MatrixGetResourceInfo id=0x32 seed=8", 0x111517,
         [](int32_t u, void* p) { return FLK_MatrixGetResourceInfo(u, 0x32, p); }},
        {"get FLK_MatrixGetUserGroupInfo id=0x32 seed=9", 0x11151B,
         [](int32_t u, void* p) { return FLK_MatrixGetUserGroupInfo(u, 0x32, p); }},
        {"get FLK_MatrixGetTrunkInfo id=0x32 seed=10", 0x11151F,
         [](int32_t u, void* p) { return FLK_MatrixGetTrunkInfo(u, 0x32, p); }},
    };
    const RecordRow kSets[] = {
        {"set FLK_MatrixModCameraInfo id=0x31 seed=11", 0x111504,
         [](int32_t u, void* p) { return FLK_MatrixModCameraInfo(u, p); }},
        {"set FLK_MatrixModMonitorInfo id=0x31 seed=12", 0x111509,
         [](int32_t u, void* p) { return FLK_MatrixModMonitorInfo(u, p); }},
        {"set FLK_AddMatrix id=0x31 seed=13 kind=1", 0x11150C, [](int32_t u, void* p) { return FLK_AddMatrix(u, p); }},
        {"set FLK_ModMatrixInfo id=0x31 seed=14 kind=2", 0x11150D,
         [](int32_t u, void* p) { return FLK_ModMatrixInfo(u, p); }},
        {"set FLK_ModMatrixInfo id=0x31 seed=15 kind=3", 0x11150D,
         [](int32_t u, void* p) { return FLK_ModMatrixInfo(u, p); }},
        {"set FLK_MatrixSetUartParam id=0x31 seed=16", 0x111510,
         [](int32_t u, void* p) { return FLK_MatrixSetUartParam(u, 0x31, p); }},
        {"set FLK_MatrixAddUser id=0x31 seed=17", 0x111514,
         [](int32_t u, void* p) { return FLK_MatrixAddUser(u, 0x31, p); }},
        {"set FLK_MatrixModUserInfo id=0x31 seed=18", 0x111515,
         [](int32_t u, void* p) { return FLK_MatrixModUserInfo(u, 0x31, p); }},
        {"set FLK_MatrixAddResourceInfo id=0x31 seed=19", 0x111518,
         [](int32_t u, void* p) { return FLK_MatrixAddResourceInfo(u, 0x31, p); }},
        {"set FLK_MatrixModResourceInfo id=0x31 seed=20", 0x111519,
         [](int32_t u, void* p) { return FLK_MatrixModResourceInfo(u, 0x31, p); }},
        {"set FLK_MatrixAddUserGroupInfo id=0x31 seed=21", 0x11151C,
         [](int32_t u, void* p) { return FLK_MatrixAddUserGroupInfo(u, 0x31, p); }},
        {"set FLK_MatrixModUserGroupInfo id=0x31 seed=22", 0x11151D,
         [](int32_t u, void* p) { return FLK_MatrixModUserGroupInfo(u, 0x31, p); }},
        {"set FLK_MatrixAddTrunk id=0x31 seed=23", 0x111520, [](int32_t u, void* p) { return FLK_MatrixAddTrunk(u, p); }},
        {"set FLK_MatrixModTrunkInfo id=0x31 seed=24", 0x111521,
         [](int32_t u, void* p) { return FLK_MatrixModTrunkInfo(u, p); }},
    };
    std::vector<std::string> lines;
    for (const RecordRow& r : kGets) {
        lines.push_back(r.line);
        // The same row with a wrong length; its third word is the error to expect and not a
        // record.
        lines.push_back(r.line + " bad=1");
    }
    for (const RecordRow& r : kSets) {
        lines.push_back(r.line);
    }
    auto described = Records(lines);
    MatrixDevice d("version 0x04012E05");
    for (const RecordRow& r : kGets) {
        SCOPED_TRACE(r.line);
        const std::vector<std::string>& a = described[r.line];
        ASSERT_EQ(3u, a.size());
        d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1 body=" + a[1]);
        // The buffer has exactly the size of the described record, so its length is checked
        // against the description as well.
        std::vector<uint8_t> rec(a[2].size() / 2, 0xA5);
        ASSERT_EQ(TRUE, r.call(d.user, rec.data())) << FLK_GetLastError();
        // A copy, because the list that Commands returns ends with the statement.
        const simdev::Request sent = d.Commands().back();
        EXPECT_EQ(r.command, sent.head.command);
        EXPECT_EQ("", FirstDifference(a[0], Body(sent)));
        EXPECT_EQ("", FirstDifference(a[2], Hex(rec.data(), rec.size())));
        // The wrong length, with the error the row gives.
        const std::vector<std::string>& bad = described[r.line + " bad=1"];
        ASSERT_EQ(3u, bad.size());
        d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1 body=" + bad[1]);
        EXPECT_EQ(FALSE, r.call(d.user, rec.data()));
        EXPECT_EQ(bad[2], std::to_string(FLK_GetLastError()));
    }
    for (const RecordRow& r : kSets) {
        SCOPED_TRACE(r.line);
        const std::vector<std::string>& a = described[r.line];
        ASSERT_EQ(2u, a.size());
        d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1");
        simdev::Bytes rec = FromHex(a[0]);
        // Kept to show that the conversion to network order is done on a copy and not in the
        // caller's memory.
        const simdev::Bytes before = rec;
        ASSERT_EQ(TRUE, r.call(d.user, rec.data())) << FLK_GetLastError();
        const simdev::Request sent = d.Commands().back();
        EXPECT_EQ(r.command, sent.head.command);
        EXPECT_EQ("", FirstDifference(a[1], Body(sent)));
        EXPECT_TRUE(before == rec) << "the caller's record is not written";
        const size_t count = d.Commands().size();
        EXPECT_EQ(FALSE, r.call(d.user, nullptr));
        EXPECT_EQ(17u, FLK_GetLastError());
        EXPECT_EQ(count, d.Commands().size());
    }
}

// The bulk additions and the whole-table reads with rows in them, against the
// description row by row.
TEST_F(MatrixExports, MatrixTablesAgainstTheDescription)
{
    MatrixDevice d("version 0x04012E05");
    const char* kCams = "bulk FLK_MatrixAddCamera count=3 seed=1";
    const char* kMons = "bulk FLK_MatrixAddMonitor count=2 seed=2";
    // The first four table reads fit the signature as they are; the camera list needs a lambda to
    // fix its two extra arguments to those in its line.
    struct TableRow {
        std::string line;
        uint32_t command;
        std::function<int32_t(int32_t, FLK_MATRIX_LIST*)> call;
    };
    const TableRow kTables[] = {
        {"table FLK_MatrixGetAllCameraInfo count=3 seed=3", 0x111501, FLK_MatrixGetAllCameraInfo},
        {"table FLK_MatrixGetAllMonitorInfo count=3 seed=4", 0x111506, FLK_MatrixGetAllMonitorInfo},
        {"table FLK_MatrixGetAllMatrixInfo count=4 seed=5", 0x111527, FLK_MatrixGetAllMatrixInfo},
        {"table FLK_MatrixGetAllTrunkInfo count=2 seed=6", 0x111526, FLK_MatrixGetAllTrunkInfo},
        {"table FLK_GetCameraListInfo count=2 seed=7 a=1 b=0x20000", 0x1111E4,
         [](int32_t u, FLK_MATRIX_LIST* l) { return FLK_GetCameraListInfo(u, 1, 0x20000, l); }},
    };
    std::vector<std::string> lines = {kCams, kMons};
    for (const TableRow& t : kTables) {
        lines.push_back(t.line);
    }
    auto described = Records(lines);

    d.Rule("cmd=0x111503 status=1");
    d.Rule("cmd=0x111508 status=1");
    simdev::Bytes cams = FromHex(described[kCams].at(0));
    // The length argument comes from the described record, so count and length fit together.
    ASSERT_EQ(TRUE, FLK_MatrixAddCamera(d.user, 3, cams.data(), uint32_t(cams.size()))) << FLK_GetLastError();
    EXPECT_EQ("", FirstDifference(described[kCams].at(1), Body(d.Commands().back())));
    simdev::Bytes mons = FromHex(described[kMons].at(0));
    ASSERT_EQ(TRUE, FLK_MatrixAddMonitor(d.user, 2, mons.data(), uint32_t(mons.size()))) << FLK_GetLastError();
    EXPECT_EQ("", FirstDifference(described[kMons].at(1), Body(d.Commands().back())));

    for (const TableRow& t : kTables) {
        SCOPED_TRACE(t.line);
        const std::vector<std::string>& a = described[t.line];
        ASSERT_EQ(3u, a.size());
        d.Rule("cmd=" + std::to_string(t.command) + " uses=1 status=1 body=" + a[1]);
        // Sized to the described rows without a spare byte, which is the smallest buffer the calls
        // accept.
        std::vector<uint8_t> rows(a[2].size() / 2, 0xA5);
        FLK_MATRIX_LIST list{};
        list.pBuffer = rows.data();
        list.dwBufferSize = uint32_t(rows.size());
        ASSERT_EQ(TRUE, t.call(d.user, &list)) << FLK_GetLastError();
        const simdev::Request sent = d.Commands().back();
        EXPECT_EQ(t.command, sent.head.command);
        EXPECT_EQ(Dash(a[0]), Body(sent));
        EXPECT_EQ("", FirstDifference(a[2], Hex(rows.data(), rows.size())));
        EXPECT_EQ(40u, list.dwSize);
    }
}

// The V40 and V41 display forms on each device generation: the command, the
// request and the device's record turned into the caller's, and the body a
// caller's record becomes (type-201 devices map the mode code by byte 6).
TEST_F(MatrixExports, DisplayFormsAgainstTheDescription)
{
    struct Row {
        const char* version;
        uint16_t type;
        const char* extra;
    };
    // Covers both sides of the version limits and both type 201 and another type. sw is the switch
    // byte, b6 the column byte for the mode code, and wide asks for the channel as a full word.
    const Row kRows[] = {
        {"0x0300209C", 5, " sw=0"},  {"0x0300209C", 5, " sw=1"},  {"0x040028C1", 5, " sw=0"},
        {"0x040028C1", 201, " sw=0 b6=3"}, {"0x04012E04", 201, " sw=0 b6=2"}, {"0x04012E04", 5, " sw=3"},
        {"0x04012E05", 5, " sw=0"},  {"0x04012E05", 201, " sw=9 b6=1"},
        // Capability bits B with 0x40: the channel as 32 bits.
        {"0x040028C1", 5, " sw=1 wide=1"}, {"0x04012E05", 5, " sw=0 wide=1"},
    };
    const char* kExports[] = {"FLK_MatrixGetDisplayCfg_V40", "FLK_MatrixSetDisplayCfg_V40", "FLK_MatrixGetDisplayCfg_V41",
                              "FLK_MatrixSetDisplayCfg_V41"};
    std::vector<std::string> lines;
    // Builds the request text from a row, an export and a seed. It is used when collecting and
    // again when looking up, so both passes must call it with equal arguments.
    auto line = [](const Row& r, const char* name, int seed) {
        return std::string("display ") + name + " version=" + r.version + " type=" + std::to_string(r.type) +
               " chan=0x102 seed=" + std::to_string(seed) + r.extra;
    };
    int seed = 0;
    for (const Row& r : kRows) {
        for (const char* name : kExports) {
            lines.push_back(line(r, name, ++seed));
            lines.push_back(lines.back() + " bad=1");
        }
    }
    auto described = Records(lines);
    // Counting starts again, and both loops run in the same order, so every line gets the seed it
    // had in the first pass.
    seed = 0;
    for (const Row& r : kRows) {
        const bool wide = std::string(r.extra).find("wide=1") != std::string::npos;
        MatrixDevice d(std::string("version ") + r.version + "\ntype16 " + std::to_string(r.type) +
                       (wide ? "\nbody-length 84\nbyte 64 0x40" : ""));
        for (const char* name : kExports) {
            const std::string l = line(r, name, ++seed);
            SCOPED_TRACE(l);
            const std::vector<std::string>& a = described[l];
            // The command is the first word of the description, so the test doesn't repeat the
            // rules for choosing it.
            const uint32_t command = uint32_t(std::stoul(a.at(0), nullptr, 16));
            const bool get = std::string(name).find("Get") != std::string::npos;
            const bool v41 = std::string(name).find("V41") != std::string::npos;
            int32_t ok;
            std::string record;
            if (get) {
                // A read has four words: command, request, reply and record. A write has three:
                // command, record and body.
                ASSERT_EQ(4u, a.size());
                d.Rule("cmd=" + std::to_string(command) + " uses=1 status=1 body=" + a[2]);
                std::vector<uint8_t> rec(v41 ? 296 : 312, 0xA5);
                ok = v41 ? FLK_MatrixGetDisplayCfg_V41(d.user, 0x102, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V41*>(rec.data()))
                         : FLK_MatrixGetDisplayCfg_V40(d.user, 0x102, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V40*>(rec.data()));
                record = Hex(rec.data(), rec.size());
                ASSERT_EQ(TRUE, ok) << FLK_GetLastError();
                EXPECT_EQ("", FirstDifference(a[3], record));
                EXPECT_EQ("", FirstDifference(a[1], Body(d.Commands().back())));
                // The wrong length, then no record once the device has answered.
                const std::vector<std::string>& bad = described[l + " bad=1"];
                ASSERT_EQ(4u, bad.size());
                // The record from the successful read is used again, since only the error matters
                // now.
                d.Rule("cmd=" + std::to_string(command) + " uses=1 status=1 body=" + bad[2]);
                ok = v41 ? FLK_MatrixGetDisplayCfg_V41(d.user, 0x102, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V41*>(rec.data()))
                         : FLK_MatrixGetDisplayCfg_V40(d.user, 0x102, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V40*>(rec.data()));
                EXPECT_EQ(FALSE, ok);
                EXPECT_EQ(bad[3], std::to_string(FLK_GetLastError()));
                EXPECT_EQ(FALSE, v41 ? FLK_MatrixGetDisplayCfg_V41(d.user, 0x102, nullptr)
                                     : FLK_MatrixGetDisplayCfg_V40(d.user, 0x102, nullptr));
                EXPECT_EQ(17u, FLK_GetLastError());
            } else {
                ASSERT_EQ(3u, a.size());
                d.Rule("cmd=" + std::to_string(command) + " uses=1 status=1");
                simdev::Bytes rec = FromHex(a[1]);
                ok = v41 ? FLK_MatrixSetDisplayCfg_V41(d.user, 0x102, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V41*>(rec.data()))
                         : FLK_MatrixSetDisplayCfg_V40(d.user, 0x102, reinterpret_cast<FLK_MATRIX_DISPLAY_CFG_V40*>(rec.data()));
                ASSERT_EQ(TRUE, ok) << FLK_GetLastError();
                EXPECT_EQ("", FirstDifference(a[2], Body(d.Commands().back())));
                const size_t sent = d.Commands().size();
                EXPECT_EQ(FALSE, v41 ? FLK_MatrixSetDisplayCfg_V41(d.user, 0x102, nullptr)
                                     : FLK_MatrixSetDisplayCfg_V40(d.user, 0x102, nullptr));
                EXPECT_EQ(17u, FLK_GetLastError());
                EXPECT_EQ(sent, d.Commands().size());
            }
            // Checked after the refusals too: the last command seen must still be the described
            // one.
            EXPECT_EQ(command, d.Commands().back().head.command);
        }
    }
}

// A scene both ways, head, walls, windows and items against the description,
// on the newest devices and on one that keeps layout indexes.
TEST_F(MatrixExports, SceneAgainstTheDescription)
{
    const std::vector<std::string> lines = {
        "sceneget version=0x04012E05 seed=1 walls=2 windows=3 items=2",
        "sceneget version=0x04012E04 seed=2 walls=1 windows=3 items=3",
        "sceneset version=0x04012E05 seed=3 walls=2 windows=3 items=4",
        "sceneset version=0x04012E04 seed=4 walls=1 windows=3 items=6",
    };
    auto described = Records(lines);
    for (const std::string& l : lines) {
        SCOPED_TRACE(l);
        const std::vector<std::string>& a = described[l];
        ASSERT_EQ(5u, a.size());
        // The version follows the 8 characters of "version=" in the second word of the line.
        const std::string version = Words(l).at(1).substr(8);
        MatrixDevice d("version " + version);
        if (l.compare(0, 8, "sceneget") == 0) {
            d.Rule("cmd=0x111908 uses=1 status=1 body=" + a[0]);
            const simdev::Bytes head = FromHex(a[1]);
            // The counts come from the described head. It is in the caller's form, so the 16-bit
            // counts are put together low byte first, unlike in the wire head of SceneGet.
            SceneArrays s(head[36], uint16_t(head[40] | head[41] << 8), uint16_t(head[42] | head[43] << 8));
            std::memset(s.walls.data(), 0xA5, s.walls.size());
            std::memset(s.windows.data(), 0xA5, s.windows.size());
            std::memset(s.items.data(), 0xA5, s.items.size());
            ASSERT_EQ(TRUE, FLK_MatrixGetSceneCfg(d.user, 9, &s.head)) << FLK_GetLastError();
            EXPECT_EQ("00000009", Body(d.Commands().back()));
            // Stops at 56, because the pointers behind it belong to the caller and differ from run
            // to run.
            EXPECT_EQ("", FirstDifference(a[1], Hex(&s.head, 56)));
            EXPECT_EQ("", FirstDifference(a[2], Hex(s.walls.data(), s.walls.size())));
            EXPECT_EQ("", FirstDifference(a[3], Hex(s.windows.data(), s.windows.size())));
            EXPECT_EQ("", FirstDifference(a[4], Hex(s.items.data(), s.items.size())));
            EXPECT_EQ(s.walls.data(), s.head.pWalls);
        } else {
            d.Rule("cmd=0x111907 uses=1 status=1");
            const simdev::Bytes head = FromHex(a[0]);
            SceneArrays s(head[36], uint16_t(head[40] | head[41] << 8), uint16_t(head[42] | head[43] << 8));
            std::memcpy(&s.head, head.data(), 56);
            const simdev::Bytes walls = FromHex(Dash(a[1])), windows = FromHex(Dash(a[2])), items = FromHex(Dash(a[3]));
            // The sizes are made certain before the copies below, which would otherwise write past
            // the arrays of SceneArrays.
            ASSERT_EQ(s.walls.size(), walls.size());
            ASSERT_EQ(s.windows.size(), windows.size());
            ASSERT_EQ(s.items.size(), items.size());
            std::copy(walls.begin(), walls.end(), s.walls.begin());
            std::copy(windows.begin(), windows.end(), s.windows.begin());
            std::copy(items.begin(), items.end(), s.items.begin());
            ASSERT_EQ(TRUE, FLK_MatrixSetSceneCfg(d.user, 7, &s.head)) << FLK_GetLastError();
            EXPECT_EQ("", FirstDifference(a[4], Body(d.Commands().back())));
        }
    }
}

// The video wall's lists and controls whose entries go through the
// converters: the requests, each entry field by field, the bodies sent.
TEST_F(MatrixExports, VideoWallAgainstTheDescription)
{
    const char* kWindows = "wall FLK_GetAllValidWinInfo count=3 seed=1 value=0x0203";
    const char* kStatus = "wall FLK_GetScreenInputStatus count=2 seed=2";
    const char* kSignals = "wall FLK_GetInputSignalList count=2 seed=3 value=0x0A0B0C0D";
    const char* kPlans = "wall FLK_GetPlanList count=3 seed=4 value=9";
    const char* kDevices = "wall FLK_GetDevList count=3 seed=5";
    const char* kWinCtrl = "wallset FLK_ScreenWinCtrl seed=6 a=2 b=0x10";
    const char* kScreenCtrl = "wallset FLK_ScreenCtrl seed=7 a=4 b=5";
    const char* kScreenCtrl3 = "wallset FLK_ScreenCtrl seed=8 a=4 b=3";
    const char* kNet = "wallset FLK_AddNetSignal seed=9";
    const char* kNetBad = "wallset FLK_AddNetSignal seed=9 bad=1";
    auto described = Records(
        {kWindows, kStatus, kSignals, kPlans, kDevices, kWinCtrl, kScreenCtrl, kScreenCtrl3, kNet, kNetBad});
    MatrixDevice d("version 0x04012E05");
    // As in WallListRow, but without a user argument: the lambdas hold the handle, and the line
    // states the values that they put into the list record.
    struct ListRow {
        const char* line;
        uint32_t command;
        std::function<int32_t(uint8_t*, uint32_t, uint32_t*)> call;
    };
    const int32_t u = d.user;
    const ListRow kLists[] = {
        {kWindows, 0x1119A2,
         [u](uint8_t* b, uint32_t n, uint32_t* count) {
             FLK_VCS_LIST l{};
             l.wValue = 0x0203;
             l.pBuffer = b;
             l.dwBufferSize = n;
             const int32_t ok = FLK_GetAllValidWinInfo(u, &l);
             *count = l.dwCount;
             return ok;
         }},
        {kStatus, 0x1119AF,
         [u](uint8_t* b, uint32_t n, uint32_t* count) {
             FLK_VCS_LIST l{};
             l.pBuffer = b;
             l.dwBufferSize = n;
             const int32_t ok = FLK_GetScreenInputStatus(u, &l);
             *count = l.dwCount;
             return ok;
         }},
        {kSignals, 0x1119B2,
         [u](uint8_t* b, uint32_t n, uint32_t* count) {
             FLK_VCS_LIST_EX l{};
             l.dwSize = sizeof l;
             l.pBuffer = b;
             l.dwBufferSize = n;
             const int32_t ok = FLK_GetInputSignalList(u, 0x0A0B0C0D, &l);
             *count = l.dwCount;
             return ok;
         }},
        {kPlans, 0x1119AC,
         [u](uint8_t* b, uint32_t n, uint32_t* count) {
             FLK_VCS_LIST_EX l{};
             l.dwSize = sizeof l;
             l.byValue = 9;
             l.pBuffer = b;
             l.dwBufferSize = n;
             const int32_t ok = FLK_GetPlanList(u, 0, &l);
             *count = l.dwCount;
             return ok;
         }},
        {kDevices, 0x1119C1,
         [u](uint8_t* b, uint32_t n, uint32_t* count) {
             FLK_VCS_DEV_LIST l{};
             l.pBuffer = b;
             l.dwBufferSize = n;
             const int32_t ok = FLK_GetDevList(u, &l);
             *count = l.dwCount;
             return ok;
         }},
    };
    for (const ListRow& r : kLists) {
        SCOPED_TRACE(r.line);
        const std::vector<std::string>& a = described[r.line];
        ASSERT_EQ(3u, a.size());
        d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1 body=" + a[1]);
        // Exactly as long as the described entries, so a call that needs more room than its
        // entries take would be refused.
        std::vector<uint8_t> entries(a[2].size() / 2, 0xA5);
        uint32_t count = 0;
        ASSERT_EQ(TRUE, r.call(entries.data(), uint32_t(entries.size()), &count)) << FLK_GetLastError();
        // The count the caller gets is the first big-endian word of the reply.
        EXPECT_EQ(simdev::GetBe32(FromHex(a[1]).data()), count);
        const simdev::Request sent = d.Commands().back();
        EXPECT_EQ(r.command, sent.head.command);
        EXPECT_EQ(Dash(a[0]), Body(sent));
        EXPECT_EQ("", FirstDifference(a[2], Hex(entries.data(), entries.size())));
    }

    d.Rule("cmd=0x1119a4 status=1");
    d.Rule("cmd=0x1119b3 status=1");
    simdev::Bytes win = FromHex(described[kWinCtrl].at(0));
    ASSERT_EQ(TRUE, FLK_ScreenWinCtrl(d.user, 2, 0x10, win.data())) << FLK_GetLastError();
    EXPECT_EQ("", FirstDifference(described[kWinCtrl].at(1), Body(d.Commands().back())));
    // Two records for the same call, described with b as 5 and 3, so the body depends on the
    // record's contents and not just on the first argument.
    for (const char* l : {kScreenCtrl, kScreenCtrl3}) {
        SCOPED_TRACE(l);
        simdev::Bytes ctl = FromHex(described[l].at(0));
        ASSERT_EQ(TRUE, FLK_ScreenCtrl(d.user, 4, ctl.data())) << FLK_GetLastError();
        EXPECT_EQ("", FirstDifference(described[l].at(1), Body(d.Commands().back())));
    }
    const std::vector<std::string>& net = described[kNet];
    // Record, request, reply and the caller's result, in this order. For the bad form the fourth
    // word is the error.
    ASSERT_EQ(4u, net.size());
    d.Rule("cmd=0x1119cd uses=1 status=1 body=" + net[2]);
    simdev::Bytes signal = FromHex(net[0]);
    std::vector<uint8_t> result(104, 0xA5);
    ASSERT_EQ(TRUE, FLK_AddNetSignal(d.user, signal.data(), result.data(), 104)) << FLK_GetLastError();
    EXPECT_EQ("", FirstDifference(net[1], Body(d.Commands().back())));
    EXPECT_EQ("", FirstDifference(net[3], Hex(result.data(), result.size())));
    // A result whose length word is wrong.
    const std::vector<std::string>& bad = described[kNetBad];
    ASSERT_EQ(4u, bad.size());
    d.Rule("cmd=0x1119cd uses=1 status=1 body=" + bad[2]);
    EXPECT_EQ(FALSE, FLK_AddNetSignal(d.user, signal.data(), result.data(), 104));
    EXPECT_EQ(bad[3], std::to_string(FLK_GetLastError()));
}

// The platform's tables and records read and written, against the
// description: the sub-system table in its three forms, one united matrix, the
// encode joint, and the records whose writes are described with their bodies
// (code splitter, association, show mode, united table, loop plan) read back.
TEST_F(MatrixExports, VideoPlatformAgainstTheDescription)
{
    struct Row {
        std::string line;
        const char* version;
        uint32_t command;
        size_t apiSize;
        std::function<int32_t(int32_t, void*)> call;
        // Doubles as the mark for the direction: a text, even an empty one, is the body a read
        // must send, and nullptr makes the row a write.
        const char* request;   // nullptr for a write
    };
    // The show mode's reply length is not checked: the rest refuse a wrong length word.
    auto lengthChecked = [](const std::string& line) { return line.find("AlarmShowMode") == std::string::npos; };
    // The V40 sub-system rows run on both sides of 0x040028C1. On the older device they use the
    // commands of the plain form, with the larger record of 87852 bytes on the caller's side.
    const Row kRows[] = {
        {"sub FLK_MatrixGetSubSystemInfo version=0x040028C0 seed=1", "0x040028C0", 0x40550, 53772,
         FLK_MatrixGetSubSystemInfo, ""},
        {"sub FLK_MatrixSetSubSystemInfo version=0x040028C0 seed=2", "0x040028C0", 0x40551, 53772,
         FLK_MatrixSetSubSystemInfo, nullptr},
        {"sub FLK_MatrixGetSubSystemInfo_V40 version=0x040028C0 seed=3", "0x040028C0", 0x40550, 87852,
         FLK_MatrixGetSubSystemInfo_V40, ""},
        {"sub FLK_MatrixGetSubSystemInfo_V40 version=0x040028C1 seed=4", "0x040028C1", 0x111320, 87852,
         FLK_MatrixGetSubSystemInfo_V40, ""},
        {"sub FLK_MatrixSetSubSystemInfo_V40 version=0x040028C0 seed=5", "0x040028C0", 0x40551, 87852,
         FLK_MatrixSetSubSystemInfo_V40, nullptr},
        {"sub FLK_MatrixSetSubSystemInfo_V40 version=0x040028C1 seed=6", "0x040028C1", 0x111321, 87852,
         FLK_MatrixSetSubSystemInfo_V40, nullptr},
        {"platget FLK_GetUnitedMatrixInfo seed=7", "0x04012E05", 0x11120A, 2168, FLK_GetUnitedMatrixInfo, ""},
        {"platget FLK_MatrixGetEncodeJoint seed=8", "0x04012E05", 0x111241, 176,
         [](int32_t u, void* p) { return FLK_MatrixGetEncodeJoint(u, 0x0102, p); }, "00000102"},
        {"platget FLK_MatrixGetCodeSplitter seed=9", "0x04012E05", 0x40557, 220,
         [](int32_t u, void* p) { return FLK_MatrixGetCodeSplitter(u, 3, p); }, "03000000"},
        {"platget FLK_GetCodeSplitterAssociate seed=10", "0x04012E05", 0x40561, 220,
         [](int32_t u, void* p) { return FLK_GetCodeSplitterAssociate(u, 1, 2, p); }, "0000000100000002"},
        {"platget FLK_MatrixGetAlarmShowMode seed=11", "0x04012E05", 0x40553, 20, FLK_MatrixGetAlarmShowMode, ""},
        {"platget FLK_MatrixGetUnitedMatrixInfo seed=12", "0x04012E05", 0x111200, 5572,
         FLK_MatrixGetUnitedMatrixInfo, ""},
        {"platget FLK_MatrixGetLoopPlanArray seed=13", "0x04012E05", 0x40555, 31512,
         [](int32_t u, void* p) { return FLK_MatrixGetLoopPlanArray(u, 0x105, p); }, "05000000"},
    };
    std::vector<std::string> lines;
    for (const Row& r : kRows) {
        lines.push_back(r.line);
        if (r.request != nullptr && lengthChecked(r.line)) {
            lines.push_back(r.line + " bad=1");
        }
    }
    auto described = Records(lines);
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.line);
        const std::vector<std::string>& a = described[r.line];
        ASSERT_EQ(2u, a.size());
        MatrixDevice d(std::string("version ") + r.version);
        if (r.request != nullptr) {
            // One use, so the wrong reply added further down is the one that answers the second
            // call.
            d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1 body=" + a[0]);
            std::vector<uint8_t> rec(r.apiSize, 0xA5);
            ASSERT_EQ(TRUE, r.call(d.user, rec.data())) << FLK_GetLastError();
            EXPECT_EQ(r.request, Body(d.Commands().back()));
            EXPECT_EQ("", FirstDifference(a[1], Hex(rec.data(), rec.size())));
            // A reply whose length word is not the record's.
            if (lengthChecked(r.line)) {
                const std::vector<std::string>& bad = described[r.line + " bad=1"];
                ASSERT_EQ(2u, bad.size());
                d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1 body=" + bad[0]);
                EXPECT_EQ(FALSE, r.call(d.user, rec.data()));
                EXPECT_EQ(bad[1], std::to_string(FLK_GetLastError()));
            }
        } else {
            d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1");
            simdev::Bytes rec = FromHex(a[0]);
            ASSERT_EQ(TRUE, r.call(d.user, rec.data())) << FLK_GetLastError();
            // The second word is the record for a read but the body for a write, so it is compared
            // with the request here.
            EXPECT_EQ("", FirstDifference(a[1], Body(d.Commands().back())));
        }
        EXPECT_EQ(r.command, d.Commands().back().head.command);
    }
}

// The small requests of the platform, the logo switch and header, the trunk
// state and the scene mode against the description: the body sent and what
// the caller's output holds after the reply.
TEST_F(MatrixExports, SmallBodiesAgainstTheDescription)
{
    struct Row {
        std::string line;
        uint32_t command;
        bool wide;   // capability bits B with 0x40
        // The call; out receives the caller's output bytes for the reads.
        std::function<int32_t(int32_t user, const simdev::Bytes& record, std::string* out)> call;
    };
    const Row kRows[] = {
        {"small FLK_LogoSwitch chan=0x102 value=0x0A0B0C0D", 0x40542, false,
         [](int32_t u, const simdev::Bytes&, std::string*) { return FLK_LogoSwitch(u, 0x102, 0x0A0B0C0D); }},
        {"small FLK_LogoSwitch chan=0x102 value=0x0A0B0C0D wide=1", 0x40542, true,
         [](int32_t u, const simdev::Bytes&, std::string*) { return FLK_LogoSwitch(u, 0x102, 0x0A0B0C0D); }},
        {"small FLK_AlarmJoinedRecord a=1 b=0x20000 c=3 d=0x04050607", 0x111208, false,
         [](int32_t u, const simdev::Bytes&, std::string*) { return FLK_AlarmJoinedRecord(u, 1, 0x20000, 3, 0x04050607); }},
        {"small FLK_MatrixAlarmShowControl chan=0x105 value=9", 0x40559, true,
         [](int32_t u, const simdev::Bytes&, std::string*) { return FLK_MatrixAlarmShowControl(u, 0x105, 9); }},
        {"small FLK_MatrixAlarmTurn chan=2 value=0x0A0B0C0D", 0x4055A, false,
         [](int32_t u, const simdev::Bytes&, std::string*) { return FLK_MatrixAlarmTurn(u, 2, 0x0A0B0C0D); }},
        {"small FLK_MatrixSpanSwitch value=0xEE seed=1", 0x111204, false,
         [](int32_t u, const simdev::Bytes& rec, std::string*) {
             // FLK_MatrixSpanSwitch takes a pointer that isn't const, so it gets a copy of the
             // described record.
             simdev::Bytes span = rec;
             return FLK_MatrixSpanSwitch(u, 0xEE, span.data());
         }},
        {"small FLK_MatrixGetConfigFile v1=0x01020304 v2=5 b=6", 0x1111EC, false,
         [](int32_t u, const simdev::Bytes&, std::string*) {
             // The reserved bytes hold AA to show whether they reach the wire; the described body
             // says what must be there.
             FLK_MATRIX_CONFIG_FILE_HEAD head{0x01020304, 5, 6, {0xAA, 0xAA, 0xAA}};
             char buffer[64];
             uint32_t length = 0;
             return FLK_MatrixGetConfigFile(u, &head, buffer, sizeof buffer, &length);
         }},
        {"small FLK_GetGlobalNum seed=2", 0xB0002, false,
         [](int32_t u, const simdev::Bytes&, std::string* out) {
             uint32_t v[2] = {};
             const int32_t ok = FLK_GetGlobalNum(u, &v[0], &v[1]);
             *out = Hex(v, sizeof v);
             return ok;
         }},
        {"small FLK_MatrixTrunkStatusQuery id=4 seed=3", 0x111525, false,
         [](int32_t u, const simdev::Bytes&, std::string* out) {
             uint8_t status = 0;
             const int32_t ok = FLK_MatrixTrunkStatusQuery(u, 4, &status);
             *out = Hex(&status, 1);
             return ok;
         }},
        {"small FLK_MatrixGetCurrentSceneMode seed=4", 0x11190A, false,
         [](int32_t u, const simdev::Bytes&, std::string* out) {
             uint32_t mode = 0;
             const int32_t ok = FLK_MatrixGetCurrentSceneMode(u, &mode);
             *out = Hex(&mode, 4);
             return ok;
         }},
    };
    std::vector<std::string> lines;
    for (const Row& r : kRows) {
        lines.push_back(r.line);
    }
    auto described = Records(lines);
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.line);
        const std::vector<std::string>& a = described[r.line];
        MatrixDevice d(std::string("version 0x04012E05") + (r.wide ? "\nbody-length 84\nbyte 64 0x40" : ""));
        std::string out;
        // The number of words tells what kind of row it is: three for request, reply and output,
        // two for the record and the body it becomes, one for the body alone.
        if (a.size() == 3) {
            // A read: the request, the reply, the caller's output.
            d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1 body=" + a[1]);
            // The empty braces are an empty record, since the reads take none.
            ASSERT_EQ(TRUE, r.call(d.user, {}, &out)) << FLK_GetLastError();
            EXPECT_EQ(Dash(a[0]), Body(d.Commands().back()));
            EXPECT_EQ(a[2], out);
        } else if (a.size() == 2) {
            d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1");
            ASSERT_EQ(TRUE, r.call(d.user, FromHex(a[0]), &out)) << FLK_GetLastError();
            EXPECT_EQ(a[1], Body(d.Commands().back()));
        } else {
            ASSERT_EQ(1u, a.size());
            // The reply body is there for the configuration file read, which is among these rows;
            // its result isn't compared here, only that the call succeeds and what it sent.
            d.Rule("cmd=" + std::to_string(r.command) + " uses=1 status=1 body=00000010");
            ASSERT_EQ(TRUE, r.call(d.user, {}, &out)) << FLK_GetLastError();
            EXPECT_EQ(a[0], Body(d.Commands().back()));
        }
        EXPECT_EQ(r.command, d.Commands().back().head.command);
    }
    // The configuration file's head and content, the two exchanges of one write.
    const char* kFile = "small FLK_MatrixSetConfigFile v1=0x01020304 v2=5 b=6 data=platform";
    const std::vector<std::string> file = Records({kFile})[kFile];
    ASSERT_EQ(2u, file.size());
    MatrixDevice d("version 0x04012E05");
    d.Rule("cmd=0x1111ed no-reply content=raw:8 uses=1 content-reply=0000000c0000000100000000");
    FLK_MATRIX_CONFIG_FILE_HEAD head{0x01020304, 5, 6, {0xAA, 0xAA, 0xAA}};
    char data[] = "platform";
    ASSERT_EQ(TRUE, FLK_MatrixSetConfigFile(d.user, &head, data, 8)) << FLK_GetLastError();
    const auto heads = RequestsFor(d.device, 0x1111ED);
    ASSERT_EQ(1u, heads.size());
    EXPECT_EQ(file[0], Body(heads[0]));
    // The file content is recorded as a separate request on the header's connection, marked with
    // the note "content".
    std::string content;
    for (const simdev::Request& r : d.device.GetRecorder().Requests()) {
        if (r.conn == heads[0].conn && r.note == "content") {
            content = Hex(r.raw.data(), r.raw.size());
        }
    }
    EXPECT_EQ(file[1], content);

    // The logo header's channel field on a device with the wide channel capability.
    const char* kLogo = "logo chan=0x103 v0=0x01020304 v4=5 w8=0x0607 w10=8 f16=9 f17=10 length=6 wide=1";
    const std::vector<std::string> logo = DescribedAll("matrix_logo_vectors.py", {kLogo})[kLogo];
    ASSERT_EQ(2u, logo.size());
    MatrixDevice wide("version 0x04012E05\nbody-length 84\nbyte 64 0x40");
    wide.Rule("cmd=0x4053e status=1 content=raw:6 content-reply=00000010" "00000001" "0000000000000000");
    simdev::Bytes rec = FromHex(logo[0]);
    char picture[] = "LOGO!";
    ASSERT_EQ(TRUE, FLK_UploadLogo(wide.user, 0x103, reinterpret_cast<FLK_MATRIX_LOGO*>(rec.data()), picture))
        << FLK_GetLastError();
    const auto headers = RequestsFor(wide.device, 0x4053E);
    ASSERT_EQ(1u, headers.size());
    EXPECT_EQ(logo[1], Body(headers[0]));
}

// Every record-taking member without its record: 17, and nothing reaches the
// device.
TEST_F(MatrixExports, MissingRecordsAreRefused)
{
    MatrixDevice d("version 0x04012E05");
    char data[] = "x";
    FLK_MATRIX_CONFIG_FILE_HEAD head{};
    // The other arguments are given values that fit wherever the call has any to check, for
    // example the 128 bytes of one camera or the 592 of a signal, so that the missing pointer is
    // what the call has to notice.
    const std::pair<const char*, std::function<int32_t(int32_t)>> kCalls[] = {
        {"SetSubSystemInfo", [](int32_t u) { return FLK_MatrixSetSubSystemInfo(u, nullptr); }},
        {"GetSubSystemInfo_V40", [](int32_t u) { return FLK_MatrixGetSubSystemInfo_V40(u, nullptr); }},
        {"SetSubSystemInfo_V40", [](int32_t u) { return FLK_MatrixSetSubSystemInfo_V40(u, nullptr); }},
        {"GetSubDecSystemJoinInfo", [](int32_t u) { return FLK_MatrixGetSubDecSystemJoinInfo(u, nullptr); }},
        {"GetSubDecSystemJoinInfo_V40", [](int32_t u) { return FLK_MatrixGetSubDecSystemJoinInfo_V40(u, nullptr); }},
        {"GetSubDecSystemJoinInfo_V41", [](int32_t u) { return FLK_MatrixGetSubDecSystemJoinInfo_V41(u, nullptr); }},
        {"SetLoopPlanArray", [](int32_t u) { return FLK_MatrixSetLoopPlanArray(u, 1, nullptr); }},
        {"SetCodeSplitter", [](int32_t u) { return FLK_MatrixSetCodeSplitter(u, 1, nullptr); }},
        {"SetCodeSplitterAssociate", [](int32_t u) { return FLK_SetCodeSplitterAssociate(u, 1, 2, nullptr); }},
        {"SetAlarmShowMode", [](int32_t u) { return FLK_MatrixSetAlarmShowMode(u, nullptr); }},
        {"SetUnitedMatrixInfo", [](int32_t u) { return FLK_MatrixSetUnitedMatrixInfo(u, nullptr); }},
        {"SpanSwitch", [](int32_t u) { return FLK_MatrixSpanSwitch(u, 1, nullptr); }},
        {"StartSwitch", [](int32_t u) { return FLK_MatrixStartSwitch(u, nullptr); }},
        {"SetConfigFile head", [&](int32_t u) { return FLK_MatrixSetConfigFile(u, nullptr, data, 1); }},
        {"SetConfigFile data", [&](int32_t u) { return FLK_MatrixSetConfigFile(u, &head, nullptr, 1); }},
        {"GetConfigFile head", [](int32_t u) {
             uint32_t length = 0;
             return FLK_MatrixGetConfigFile(u, nullptr, nullptr, 0, &length);
         }},
        {"GetAllMonitorInfo", [](int32_t u) { return FLK_MatrixGetAllMonitorInfo(u, nullptr); }},
        {"GetAllMatrixInfo", [](int32_t u) { return FLK_MatrixGetAllMatrixInfo(u, nullptr); }},
        {"GetAllTrunkInfo", [](int32_t u) { return FLK_MatrixGetAllTrunkInfo(u, nullptr); }},
        {"GetCameraListInfo", [](int32_t u) { return FLK_GetCameraListInfo(u, 0, 0, nullptr); }},
        {"GetTrunkListInfo", [](int32_t u) {
             uint32_t length = 0;
             return FLK_GetTrunkListInfo(u, 0, 0, nullptr, &length);
         }},
        {"AddCamera", [](int32_t u) { return FLK_MatrixAddCamera(u, 1, nullptr, 128); }},
        {"AddMonitor", [](int32_t u) { return FLK_MatrixAddMonitor(u, 1, nullptr, 124); }},
        {"AddMatrix", [](int32_t u) { return FLK_AddMatrix(u, nullptr); }},
        {"UploadLogo_NEW", [&](int32_t u) { return FLK_UploadLogo_NEW(u, 1, nullptr, data); }},
        {"UploadLogo data", [](int32_t u) {
             FLK_MATRIX_LOGO logo{};
             return FLK_UploadLogo(u, 1, &logo, nullptr);
         }},
        {"GetScreenInputStatus", [](int32_t u) { return FLK_GetScreenInputStatus(u, nullptr); }},
        {"ScreenCtrl", [](int32_t u) { return FLK_ScreenCtrl(u, 1, nullptr); }},
        {"GetInputSignalList", [](int32_t u) { return FLK_GetInputSignalList(u, 1, nullptr); }},
        {"GetPlanList", [](int32_t u) { return FLK_GetPlanList(u, 0, nullptr); }},
        {"GetScreenList", [](int32_t u) { return FLK_GetScreenList(u, nullptr); }},
        {"SetScreenRelation", [](int32_t u) { return FLK_SetScreenRelation(u, nullptr); }},
        {"TextShowCtrl", [](int32_t u) { return FLK_TextShowCtrl(u, 1, nullptr); }},
        {"AddNetSignal record", [](int32_t u) {
             uint8_t result[104];
             return FLK_AddNetSignal(u, nullptr, result, sizeof result);
         }},
        {"AddNetSignal result", [](int32_t u) {
             uint8_t signal[592] = {};
             // 592 is 0x0250, stored low byte first: a valid size word, so that the call gets as
             // far as the missing result.
             signal[0] = 0x50;
             signal[1] = 0x02;
             return FLK_AddNetSignal(u, signal, nullptr, 104);
         }},
    };
    // Uploads and the configuration file use connections of their own, so an empty command list
    // wouldn't be enough to show that nothing was opened.
    const size_t connections = Connections(d.device);
    for (const auto& c : kCalls) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(FALSE, c.second(d.user));
        EXPECT_EQ(17u, FLK_GetLastError());
    }
    // Checked once after the loop: a single request from any of the calls would fail it.
    EXPECT_TRUE(d.Commands().empty());
    EXPECT_EQ(connections, Connections(d.device));
}
