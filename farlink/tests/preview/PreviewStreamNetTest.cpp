// A live view over private TCP streaming a real recording from the simulated
// device: the bytes the data callback gets equal the device's count and CRC,
// and a soft player over libvidcore.so fed with them decodes the frames FFmpeg
// decodes.
#include <nettle/md5.h>

#include <fstream>
#include <sstream>

#include "Crc32.h"
#include "LinkTestSupport.h"
#include "base/protocol/LinkRegistry.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/player/SoftPlayerDLinker.h"
#include "module/preview/PreviewLinkToDvr.h"
#include "module/preview/PreviewRecordFile.h"

using namespace linktest;
using simdev::Bytes;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// SUITE_FIXTURE_DIR has to be set before the tests run, since the getenv result goes straight into
// a std::string.
std::string Fixture(const char* name)
{
    return std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/farlink_live/" + name;
}

// Binary mode keeps each byte as stored, which the size and CRC comparisons rely on. A file that
// cannot be opened gives an empty vector rather than an error, so a missing sums file shows up as
// a wrong frame count in the tests.
Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Takes the last comma-separated field of each line that is neither empty nor a '#' comment, in
// file order. A line "0, 5, 5, 1, 152064, ab12" gives "ab12".
std::vector<std::string> FrameSums(const std::string& path)
{
    Bytes text = ReadAll(path);
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            // Without a comma rfind returns npos, and npos + 1 wraps to 0, so the whole line is
            // kept.
            std::string s = line.substr(line.rfind(',') + 1);
            // The field needs at least one character that is not a space; otherwise
            // find_first_not_of gives npos and substr throws.
            out.push_back(s.substr(s.find_first_not_of(' ')));
        }
    }
    return out;
}

// The digits are lower case, because the result is compared as text with the sums from the
// fixture.
std::string Md5Hex(const uint8_t* data, size_t n)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, n, data);
    uint8_t d[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof d, d);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
        // Each call writes two digits and a terminator, and the next call overwrites that
        // terminator. The last one lands in the extra byte that hex has beyond its 32 digits.
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    }
    return hex;
}

// Sums of the decoded pictures in the order they arrived. OnDecode appends under the lock and
// signals cv, and the tests wait on cv until the expected number is there.
struct Pictures {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> md5;
};

// Vidcore hands YV12; FFmpeg's sums are over I420.
void OnDecode(char* data, int32_t size, VCX_FRAME_INFO* info, void* user)
{
    Pictures* p = static_cast<Pictures*>(user);
    // A 4:2:0 picture takes one and a half bytes per pixel, so 352x288 must come as 152064 bytes.
    // Anything else is dropped without a sum, and the test then sees it as a missing picture.
    if (info == nullptr || info->nType != 3 || size != info->nWidth * info->nHeight * 3 / 2) {
        return;
    }
    size_t y = size_t(info->nWidth) * info->nHeight, c = y / 4;
    Bytes i420(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + y);
    // The two chroma planes change places. For 352x288, y is 101376 and c is 25344: the plane at
    // 126720 is copied first and the one at 101376 after it.
    i420.insert(i420.end(), data + y + c, data + y + 2 * c);
    i420.insert(i420.end(), data + y, data + y + c);
    std::lock_guard<std::mutex> g(p->lock);
    p->md5.push_back(Md5Hex(i420.data(), i420.size()));
    p->cv.notify_all();
}

// simdev streaming the recording's body after a reply with its header.
simdev::Rule StreamRule(const Bytes& rec, uint64_t rate)
{
    // The reply is a 4-byte big-endian length of 40, the recording's 40-byte header at offsets 4
    // to 43, and the stream format in byte 44. The recording must therefore hold at least 40
    // bytes.
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
    reply[44] = 1;
    simdev::Rule r = Answer(0x130000, simdev::ReplySpec::Status(1, reply));
    r.stream.kind = simdev::StreamKind::Content;
    // The header has already gone out in the reply, so the stream starts at byte 40. Sending it
    // again would break the byte counts and put a second header in the record file.
    r.stream.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
    r.stream.chunkSize = 8192;
    r.stream.rate = rate;
    return r;
}

// The link's callback writes every piece into the record file, as the
// session's SaveRealStream does, and counts the bytes.
struct RecordingSink {
    CPreviewRecordFile file{0};
    // Borrowed from the link state, which must outlive the callbacks. It is set after the link is
    // made and before receiving is resumed, because Callback reads it without a lock.
    const uint8_t* header = nullptr;
    std::atomic<uint64_t> bytes{0};
    std::atomic<int> failures{0};
    static int32_t Callback(void* user, void* data, uint32_t len, uint32_t error)
    {
        RecordingSink* s = static_cast<RecordingSink*>(user);
        if (error == 0 && data != nullptr) {
            // The header goes along with every piece, since a new recording may have begun between
            // any two pieces and has to start with it.
            if (s->file.Write(static_cast<const uint8_t*>(data), len, s->header, 40) != 0) {
                ++s->failures;
            }
            // Counted after the write and even if the write failed, so a waiting test still
            // reaches its total and reports the failures separately.
            s->bytes += len;
        }
        return 0;
    }
};

// Asks for the stream; the receive loop runs once the caller resumes it.
int32_t StartView(const simdev::Device& dev, LINK_RECV_CALLBACK cb, void* user, PREVIEW_LINK_STATE* s,
                  PREVIEW_PARA* para)
{
    *para = PREVIEW_PARA{};
    para->lChannel = 1;
    // The zero-channel source is what makes the request match the 0x130000 command that StreamRule
    // answers.
    para->dwSourceKind = PREVIEW_SOURCE_ZERO_CHANNEL;
    PREVIEW_LINK_INPUT in{};
    in.para = para;
    in.caps = PREVIEW_DEVICE_CAPS{0x0F0F, 0, 0, 0, 0, 0};
    in.deviceAddr = Param(0, dev.TcpPort()).struDevAddr;
    in.connectTimeoutMs = 3000;
    in.callback = cb;
    in.callbackUser = user;
    InitPreviewLinkState(s);
    return PreviewLinkToDvr(in, s);
}

TEST(PreviewStream, PrivateRecordBeginsWithTheHeaderAndPlaysToTheSourceFrames)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    simdev::Device dev(DeviceOptions());
    dev.GetScript().Add(StreamRule(rec, 4000000));
    const std::string path = std::string(std::getenv("SUITE_TEST_BIN_DIR")) + "/preview_record_" +
                             std::to_string(getpid()) + ".rec";
    RecordingSink sink;
    // Cleared so that the 12 checked below must come from Stop, called here with no recording
    // running.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, sink.file.Stop());
    EXPECT_EQ(12u, LastError());
    EXPECT_EQ(-1, sink.file.Save(nullptr, 0, false));
    EXPECT_EQ(17u, LastError());
    // A path of 257 characters is refused with the same error as a null one.
    EXPECT_EQ(-1, sink.file.Save(std::string(257, 'r').c_str(), 0, false));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-1, sink.file.Save(path.c_str(), 0, true));
    EXPECT_EQ(12u, LastError());
    EXPECT_EQ(-1, sink.file.Save("/nonexistent-dir/x.rec", 0, false));
    EXPECT_EQ(34u, LastError());
    ASSERT_EQ(0, sink.file.Save(path.c_str(), 0, false));
    // The type asked for is not the type stored: 0 is kept as 1 here, and 2 as 5 in the next test.
    EXPECT_EQ(1u, sink.file.RecordType());
    PREVIEW_PARA para;
    PREVIEW_LINK_STATE s;
    ASSERT_EQ(0, StartView(dev, &RecordingSink::Callback, &sink, &s, &para)) << LastError();
    sink.header = s.head.privateHeader;
    ASSERT_EQ(0, SuspendRecvInConnection(s.mainLink, 1));
    const size_t body = rec.size() - 40;
    // Waits at most 30 seconds, 3000 rounds of 10 ms. Since bytes grows after the write, reaching
    // body means the last piece has been through Write.
    for (int i = 0; i < 3000 && sink.bytes.load() < body; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(0, CloseCommandConnection(s.mainLink));
    EXPECT_EQ(0, sink.file.Stop());
    EXPECT_EQ(0, sink.failures.load());
    EXPECT_EQ(rec, ReadAll(path)) << "the 40-byte header, then every byte of the stream";

    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath((std::string(std::getenv("SUITE_BIN_DIR")) + "/libvidcore.so").c_str()));
    Pictures pics;
    IPlayerInterface* p = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, p) << LastError();
    uintptr_t noWindow[4] = {0, 0, 0, 0};
    // Set before Play so that the first picture is not missed.
    ASSERT_EQ(0, p->SetDecCallBack(&OnDecode, &pics));
    ASSERT_EQ(0, p->OpenFile(path.c_str())) << LastError();
    ASSERT_EQ(0, p->Play(noWindow));
    {
        std::unique_lock<std::mutex> g(pics.lock);
        EXPECT_TRUE(pics.cv.wait_for(g, std::chrono::seconds(60), [&] { return pics.md5.size() >= expected.size(); }))
            << pics.md5.size();
    }
    EXPECT_EQ(0, p->Stop());
    EXPECT_EQ(0, p->CloseFile());
    EXPECT_EQ(0, DestroySoftDecodePlayer(p));
    std::remove(path.c_str());
    // Taken after the player is gone. Comparing the whole list checks the order too, and catches
    // pictures beyond the 75 that ended the wait.
    std::lock_guard<std::mutex> g(pics.lock);
    EXPECT_EQ(expected, pics.md5);
}

// Switches the recording on and off while pieces keep arriving. Pieces that come between a Stop
// and the next Save must not count as failed writes, since failures has to stay 0.
TEST(PreviewStream, StopWhileTheStreamIsWritten)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    simdev::Device dev(DeviceOptions());
    // Slow enough that the stream still runs when the last recording starts.
    dev.GetScript().Add(StreamRule(rec, 250000));
    const std::string path = std::string(std::getenv("SUITE_TEST_BIN_DIR")) + "/preview_stop_" +
                             std::to_string(getpid()) + ".rec";
    RecordingSink sink;
    ASSERT_EQ(0, sink.file.Save(path.c_str(), 2, false));
    EXPECT_EQ(5u, sink.file.RecordType());
    PREVIEW_PARA para;
    PREVIEW_LINK_STATE s;
    ASSERT_EQ(0, StartView(dev, &RecordingSink::Callback, &sink, &s, &para)) << LastError();
    sink.header = s.head.privateHeader;
    ASSERT_EQ(0, SuspendRecvInConnection(s.mainLink, 1));
    // Stops and new recordings between the pieces, the last one a stop.
    for (int round = 0; round <= 10; ++round) {
        // Each round waits for one more piece, at most 500 ms. At 250000 bytes a second a piece of
        // 8192 takes about 33 ms.
        const uint64_t seen = sink.bytes.load();
        for (int i = 0; i < 500 && sink.bytes.load() == seen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Rounds 0 to 10 give six stops and five saves. Round 9 starts the last recording, and
        // round 10 waits for a piece before stopping it.
        if (round % 2 == 0) {
            EXPECT_EQ(0, sink.file.Stop());
        } else {
            EXPECT_EQ(0, sink.file.Save(path.c_str(), 8, false));
        }
    }
    EXPECT_EQ(0, CloseCommandConnection(s.mainLink));
    EXPECT_EQ(0, sink.failures.load());
    // The last recording began with the header.
    Bytes written = ReadAll(path);
    // Checked first because std::equal would otherwise read past the end of a shorter file.
    ASSERT_GE(written.size(), 40u);
    EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + 40, written.begin()));
    std::remove(path.c_str());
}

TEST(PreviewStream, PrivateTcpCallbackBytesAndDecodedFrames)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_GT(rec.size(), 40u);
    ASSERT_EQ(75u, expected.size());
    simdev::Device dev(DeviceOptions());
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
    reply[44] = 1;
    simdev::Rule r = Answer(0x130000, simdev::ReplySpec::Status(1, reply));
    // The rule answers only a request whose body begins with these 12 bytes; the leading
    // big-endian 1 is the channel set in para below.
    r.bodyMatch.push_back({0, Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}});
    r.stream.kind = simdev::StreamKind::Content;
    r.stream.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
    r.stream.chunkSize = 8192;
    r.stream.rate = 2000000;
    dev.GetScript().Add(r);

    PREVIEW_PARA para{};
    para.lChannel = 1;
    para.dwSourceKind = PREVIEW_SOURCE_ZERO_CHANNEL;
    Collector col;
    PREVIEW_LINK_INPUT in{};
    in.handle = 0;
    in.para = &para;
    in.caps = PREVIEW_DEVICE_CAPS{0x0F0F, 0, 0, 0, 0, 0};
    in.deviceAddr = Param(0, dev.TcpPort()).struDevAddr;
    in.connectTimeoutMs = 3000;
    in.callback = &Collector::Callback;
    in.callbackUser = &col;
    PREVIEW_LINK_STATE s;
    InitPreviewLinkState(&s);
    ASSERT_EQ(0, PreviewLinkToDvr(in, &s)) << LastError();
    ASSERT_EQ(0, SuspendRecvInConnection(s.mainLink, 1));
    const size_t body = rec.size() - 40;
    EXPECT_TRUE(col.WaitFor(
        [body](const std::vector<Delivery>& l) {
            size_t n = 0;
            for (const Delivery& d : l) {
                n += d.data.size();
            }
            return n >= body;
        },
        30000));
    EXPECT_EQ(0, CloseCommandConnection(s.mainLink));
    Bytes got;
    for (const Delivery& d : col.List()) {
        got.insert(got.end(), d.data.begin(), d.data.end());
    }
    auto totals = dev.AllStreamTotals();
    ASSERT_EQ(1u, totals.size());
    EXPECT_EQ(totals[0].second.bytes, got.size());
    // The CRC runs over the joined pieces, so a lost, repeated or reordered one shows up however
    // the link cut the stream.
    EXPECT_EQ(totals[0].second.crc, simdev::Crc32Update(0, got.data(), got.size()));
    EXPECT_EQ(body, got.size());

    // The stream head and the bytes, as the player gets them.
    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath((std::string(std::getenv("SUITE_BIN_DIR")) + "/libvidcore.so").c_str()));
    Pictures pics;
    IPlayerInterface* p = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, p) << LastError();
    uintptr_t noWindow[4] = {0, 0, 0, 0};
    ASSERT_EQ(0, p->SetStreamOpenMode(1));
    // The collected bytes hold only the body, so the player gets the header here, from the link
    // state.
    ASSERT_EQ(0, p->OpenStream(reinterpret_cast<const char*>(s.head.privateHeader), s.head.privateHeaderLength));
    ASSERT_EQ(0, p->SetDecCallBack(&OnDecode, &pics));
    ASSERT_EQ(0, p->Play(noWindow));
    for (size_t off = 0; off < got.size(); off += 8192) {
        uint32_t n = uint32_t(std::min<size_t>(8192, got.size() - off));
        int tries = 0;
        // A refused piece is offered again after 2 ms, up to 5000 times or about 10 seconds.
        // Skipping it would leave a hole in the stream; tries reaches 5000 only when the last
        // attempt failed too.
        while (p->InputData(reinterpret_cast<const char*>(got.data() + off), n) != 0 && ++tries < 5000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_LT(tries, 5000);
    }
    EXPECT_EQ(0, p->InputData(nullptr, 0xFFFFFFFFu));
    {
        std::unique_lock<std::mutex> g(pics.lock);
        EXPECT_TRUE(pics.cv.wait_for(g, std::chrono::seconds(60), [&] { return pics.md5.size() >= expected.size(); }))
            << pics.md5.size();
    }
    EXPECT_EQ(0, p->Stop());
    EXPECT_EQ(0, p->CloseStream());
    EXPECT_EQ(0, DestroySoftDecodePlayer(p));
    std::lock_guard<std::mutex> g(pics.lock);
    EXPECT_EQ(expected, pics.md5);
}

}  // namespace
