// The single-record configuration functions against the simulated device
// beyond the record table's rows: the one-word scale of older devices, the
// lists with their bounds, and abilities by type.
#include <cstdlib>
#include <memory>

#include "ExportTestSupport.h"
#include "FlkConfigRecords.h"
#include "Jobs.h"

using namespace exporttest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

std::string W(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return Hex(b, 4);
}

std::string Zeros(size_t bytes) { return std::string(2 * bytes, '0'); }

class ConfigRecords : public Started {
protected:
    void Open(const std::string& profile)
    {
        m_device.reset(new simdev::Device(ProfileOptions(profile)));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_device.reset();
        Started::TearDown();
    }
    void Answer(uint32_t command, const std::string& body, uint32_t status = 1)
    {
        m_device->GetScript().Clear();
        char rule[64];
        std::snprintf(rule, sizeof rule, "cmd=0x%x status=%u", command, status);
        m_device->GetScript().Add(MakeRule(std::string(rule) + (body.empty() ? "" : " body=" + body)));
    }
    std::string LastBody(uint32_t command)
    {
        std::vector<simdev::Request> r = RequestsFor(*m_device, command);
        return r.empty() ? "<none>" : Hex(r.back().body.data(), r.back().body.size());
    }

    std::unique_ptr<simdev::Device> m_device;
    int32_t m_user = -1;
};

TEST_F(ConfigRecords, OlderDevicesTakeTheOneWordScale)
{
    Open("old");
    Answer(0x20A04, W(9));
    FLK_SCALECFG scale;
    std::memset(&scale, 0xEE, sizeof scale);
    ASSERT_EQ(TRUE, FLK_GetScaleCFG_V30(m_user, &scale)) << FLK_GetLastError();
    EXPECT_EQ("14000000" "09000000" + Zeros(12), Hex(&scale, sizeof scale));
    Answer(0x20A05, "");
    scale.dwMajorScale = 4;
    ASSERT_EQ(TRUE, FLK_SetScaleCFG_V30(m_user, &scale));
    EXPECT_EQ(W(4), LastBody(0x20A05));
    EXPECT_TRUE(RequestsFor(*m_device, 0x110180).empty());
}

TEST_F(ConfigRecords, TheDiskListHoldsWhatTheReplyCountsAndNoMore)
{
    Open("challenge");
    std::string entries;
    for (int i = 0; i < 3; ++i) {
        entries += W(uint32_t(10 + i)) + Hex("disk-name-0123456789abcdefghijkl", 32) + W(uint32_t(1000 * (i + 1))) +
                   Zeros(12);
    }
    std::unique_ptr<FLK_DISKABILITY_LIST> list(new FLK_DISKABILITY_LIST);
    std::memset(list.get(), 0xEE, sizeof *list);
    Answer(0x1110E5, W(3) + entries);
    ASSERT_EQ(TRUE, FLK_GetDiskList(m_user, list.get())) << FLK_GetLastError();
    EXPECT_EQ(13320u, list->dwSize);
    EXPECT_EQ(3u, list->dwNodeNum);
    EXPECT_EQ(12, list->struDescNode[2].iValue);
    EXPECT_EQ(3000u, list->struDescNode[2].dwFreeSpace);
    EXPECT_EQ(0, std::memcmp("disk-name-0123456789abcdefghijkl", list->struDescNode[1].byDescribe, 32));

    // One byte more than three entries, a count beyond the reply, one that
    // wraps to the reply's length in 32 bits, and one above 256 entries.
    const std::string replies[] = {W(3) + entries + "00", W(4) + entries, W(0x04EC4EC5) + W(0),
                                   W(257) + Zeros(257 * 52)};
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply.size() / 2);
        std::memset(list.get(), 0xEE, sizeof *list);
        Answer(0x1110E5, reply);
        EXPECT_EQ(FALSE, FLK_GetDiskList(m_user, list.get()));
        EXPECT_NE(0u, FLK_GetLastError());
        EXPECT_EQ(0xEEEEEEEEu, list->dwSize) << "the caller's record was written";
    }
    Answer(0x1110E5, W(3) + entries + "00");
    EXPECT_EQ(FALSE, FLK_GetDiskList(m_user, list.get()));
    EXPECT_EQ(6u, FLK_GetLastError());
    Answer(0x1110E5, W(0x04EC4EC5) + W(0));
    EXPECT_EQ(FALSE, FLK_GetDiskList(m_user, list.get()));
    EXPECT_EQ(6u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetDiskList(m_user, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

TEST_F(ConfigRecords, TheDiscoveryListIsBoundedLikeTheDiskList)
{
    Open("challenge");
    std::unique_ptr<FLK_SCOUT_INFO_LIST> list(new FLK_SCOUT_INFO_LIST);
    std::memset(list.get(), 0xEE, sizeof *list);
    Answer(0x1110E6, W(2) + Zeros(2 * 256));
    ASSERT_EQ(TRUE, FLK_GetScoutInfoList(m_user, list.get())) << FLK_GetLastError();
    EXPECT_EQ(244748u, list->dwSize);
    EXPECT_EQ(2u, list->wCount);
    for (const std::string& reply : {W(2) + Zeros(2 * 256 + 1), W(0x01000001) + W(0)}) {
        Answer(0x1110E6, reply);
        EXPECT_EQ(FALSE, FLK_GetScoutInfoList(m_user, list.get()));
        EXPECT_EQ(6u, FLK_GetLastError());
    }
    // The update: the 360-byte request of the converted condition and item.
    Answer(0x1110E7, "");
    FLK_SCOUT_COND cond;
    FLK_SCOUT_INFO info;
    std::memset(&cond, 0, sizeof cond);
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(TRUE, FLK_UpdateScoutInfo(m_user, &cond, &info)) << FLK_GetLastError();
    EXPECT_EQ(720u, LastBody(0x1110E7).size());
    EXPECT_EQ(FALSE, FLK_UpdateScoutInfo(m_user, &cond, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// The device's list and the built-in one are rows of the record table; a
// refusal other than "not supported" stays a failure.
TEST_F(ConfigRecords, TheCameraProtocolListFailsOnOtherRefusals)
{
    Open("challenge");
    FLK_IPC_PROTO_LIST list;
    Answer(0x1110C0, "", 3);
    EXPECT_EQ(FALSE, FLK_GetIPCProtoList(m_user, &list));
    EXPECT_NE(0u, FLK_GetLastError());
}

std::string VersionProfile(uint32_t version)
{
    char line[64];
    std::snprintf(line, sizeof line, "base challenge\nversion 0x%08X\n", version);
    return line + std::string(kAccount);
}

class Abilities : public ConfigRecords {
protected:
    void OpenVersion(uint32_t version)
    {
        m_device.reset(new simdev::Device(Options(VersionProfile(version))));
        m_user = FLK_Login_V30("127.0.0.2", m_device->TcpPort(), kUser, kPassword, nullptr);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
};

TEST_F(Abilities, TheTypeWordFollowsTheDeviceVersion)
{
    // A 64-byte output holds none of these records: 17 after the exchange, and
    // nothing but zeros reaches the caller; 624 on devices after 0x040028C0 is
    // the reply as it is.
    struct Case {
        uint32_t version, type, word;
        bool raw;
    } cases[] = {{0x040028C0, 560, 528, false}, {0x040028C1, 560, 560, false}, {0x04012E04, 608, 512, false},
                 {0x04012E05, 608, 608, false}, {0x040028C0, 624, 544, false}, {0x04012E04, 624, 544, true},
                 {0x04012E05, 624, 624, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " on " << std::hex << c.version);
        OpenVersion(c.version);
        Answer(0x11000, "01" + Zeros(15));
        std::vector<char> out(64, 'x');
        if (c.raw) {
            EXPECT_EQ(TRUE, FLK_GetDeviceAbility(m_user, c.type, nullptr, 0, out.data(), uint32_t(out.size())));
            EXPECT_EQ(1, out[0]);
        } else {
            EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, c.type, nullptr, 0, out.data(), uint32_t(out.size())));
            EXPECT_EQ(17u, FLK_GetLastError());
            EXPECT_EQ(std::vector<char>(64, 0), out) << "nothing but zeros reaches the caller";
        }
        EXPECT_EQ(W(c.word), LastBody(0x11000));
        EXPECT_EQ(TRUE, FLK_Logout(m_user));
        m_user = -1;
    }
}

TEST_F(Abilities, TextAbilitiesPassAsTheDeviceGivesThem)
{
    Open("challenge");
    const char query[] = "<AudioVideoCompressInfo/>";
    const std::string doc = "<?xml version=\"1.0\"?><Caps><A>1</A></Caps>";
    Answer(0x11000, Hex(doc.data(), doc.size()));
    std::vector<char> out(256, 'x');
    ASSERT_EQ(TRUE, FLK_GetDeviceAbility(m_user, 3, const_cast<char*>(query), uint32_t(std::strlen(query)),
                                         out.data(), uint32_t(out.size())))
        << FLK_GetLastError();
    EXPECT_EQ(doc, std::string(out.data()));
    EXPECT_EQ(W(3) + Hex(query, std::strlen(query)), LastBody(0x11000));
    // Refused by the device, with the local ability conversion off: its error.
    Answer(0x11000, "", 13);
    EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, 3, const_cast<char*>(query), uint32_t(std::strlen(query)),
                                          out.data(), uint32_t(out.size())));
    EXPECT_EQ(23u, FLK_GetLastError());
    // The video control ability needs 608 output bytes: 17 after the exchange.
    Answer(0x11000, Zeros(8));
    size_t before = RequestsFor(*m_device, 0x11000).size();
    std::vector<char> small(607);
    EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, 1536, nullptr, 0, small.data(), uint32_t(small.size())));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(before + 1, RequestsFor(*m_device, 0x11000).size());
    EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, 3, nullptr, 0, nullptr, 16));
    EXPECT_EQ(17u, FLK_GetLastError());
}

std::string Item(uint32_t value)
{
    return W(value) + Hex("option-text-0123456789abcdefghij", 32) + W(value * 10) + Zeros(12);
}

TEST_F(Abilities, TheCompressionListIsBoundedByItsRecord)
{
    Open("challenge");
    const uint32_t kSize = 160232;
    std::vector<char> out(kSize, 'x');
    uint8_t query[8] = {5, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    // Two entries: kind 8, whose values 1 and 3 become 0 and 1, and kind 2.
    Answer(0x1110D0, W(2) + W(8) + W(2) + Item(1) + Item(3) + W(2) + W(1) + Item(3));
    ASSERT_EQ(TRUE, FLK_GetDeviceAbility(m_user, 1024, reinterpret_cast<char*>(query), 8, out.data(), kSize))
        << FLK_GetLastError();
    EXPECT_EQ("00000005aabbccdd", LastBody(0x1110D0));
    auto word = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, out.data() + at, 4);
        return v;
    };
    EXPECT_EQ(kSize, word(0));
    EXPECT_EQ(2u, word(4));
    EXPECT_EQ(8u, word(8));
    EXPECT_EQ(2u, word(8 + 36));
    EXPECT_EQ(0u, word(8 + 40));
    EXPECT_EQ(1u, word(8 + 40 + 52));
    EXPECT_EQ(30u, word(8 + 40 + 52 + 36));
    EXPECT_EQ(2u, word(8 + 13352));
    EXPECT_EQ(3u, word(8 + 13352 + 40)) << "only kind 8 is remapped";
    EXPECT_EQ(0u, word(8 + 2 * 13352));

    // Thirteen entries, 257 items, items beyond the reply, a record too small.
    std::string thirteen = W(13);
    for (int i = 0; i < 13; ++i) {
        thirteen += W(1) + W(0);
    }
    const std::string refused[] = {thirteen, W(1) + W(1) + W(257) + Zeros(257 * 52), W(1) + W(1) + W(3) + Item(1)};
    for (const std::string& reply : refused) {
        SCOPED_TRACE(reply.size() / 2);
        Answer(0x1110D0, reply);
        EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, 1024, reinterpret_cast<char*>(query), 8, out.data(), kSize));
        EXPECT_EQ(6u, FLK_GetLastError());
    }
    Answer(0x1110D1, W(0));
    EXPECT_EQ(FALSE, FLK_GetDeviceAbility(m_user, 1026, reinterpret_cast<char*>(query), 8, out.data(), kSize - 1));
    EXPECT_EQ(17u, FLK_GetLastError());
}

}  // namespace

// A device's ability document nested 40,000 deep (plainly, or behind a
// declaration whose quoted '>' hides it from a naive count) or of 50 MB is
// refused before it is parsed. The deep ones read as a document that does not
// parse: the channel-input completion starts a local document of its own. The
// 50 MB one is refused too, so the completion asks the device again in its
// growing buffers, which the document never fits: error 43. The client lives
// through all of them and the login keeps answering.
TEST_F(ConfigRecords, HostileAbilityDocumentsAreRefusedAndTheLoginStays)
{
    Open("challenge");
    const std::string query = "<ChannelInputAbility version=\"2.0\"><channelNO>1</channelNO></ChannelInputAbility>";
    const std::string root = "<ChannelInputAbility version=\"2.0\">";
    std::string a40k;
    for (int i = 0; i < 40000; ++i)
        a40k += "<a>";
    const std::string fine = root + "<RecordSchedule/></ChannelInputAbility>";
    const std::string local = "<ChannelInputAbility version=\"2.0\" xmlType=\"local\" />\n";
    const struct {
        const char* name;
        std::string doc;
        int32_t ok;
        uint32_t error;
        std::string out;
    } cases[] = {
        {"not a document", "<ChannelInputAbility <<", TRUE, 0, local},
        {"40,000 deep", root + a40k + "</ChannelInputAbility>", TRUE, 0, local},
        {"40,000 deep behind the declaration", "<?xml version=\"><!--\"?>" + root + a40k + "-->", TRUE, 0, local},
        {"50 MB", root + "<RecordSchedule/><Pad>" + std::string(50 << 20, 'x') + "</Pad></ChannelInputAbility>", FALSE,
         43, ""},
    };
    std::vector<char> out(64 << 20);
    auto ask = [&](const std::string& reply) {
        m_device->GetScript().Clear();
        simdev::Bytes text(reply.begin(), reply.end());
        text.push_back(0);
        // The query itself, the event ability and the software capability the completion asks.
        m_device->GetScript().Add(simdev::AbilityRule(17, text));
        m_device->GetScript().Add(simdev::AbilityRule(1, text));
        std::fill(out.begin(), out.end(), 'x');
        return FLK_GetDeviceAbility(m_user, 17, const_cast<char*>(query.c_str()), uint32_t(query.size()), out.data(),
                                    uint32_t(out.size()));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ok, ask(c.doc));
        EXPECT_EQ(c.error, FLK_GetLastError());
        if (c.ok)
            EXPECT_EQ(c.out, std::string(out.data()));
        // The login answers as before.
        ASSERT_EQ(TRUE, ask(fine)) << FLK_GetLastError();
        EXPECT_EQ(fine, std::string(out.data()));
    }
}
