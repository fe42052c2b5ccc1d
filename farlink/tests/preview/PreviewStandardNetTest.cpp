// A live view of a device that streams the standard form: FFmpeg's RTP
// packets of the recording, in 0x24 frames over the private TCP link. The
// standard callback gets FFmpeg's packets as they were sent; the real-data
// callbacks get Remuxlib's header and then the maker's program stream; every
// record type writes that same stream through Remuxlib's file mode, and the
// file plays to the frames FFmpeg decodes from the source.
#include <nettle/md5.h>

#include "PreviewTestSupport.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/player/SoftPlayerDLinker.h"
#include "module/preview/PreviewReply.h"

using namespace linktest;
using namespace previewtest;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

std::string Md5Hex(const uint8_t* data, size_t n)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, n, data);
    uint8_t d[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof d, d);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    }
    return hex;
}

struct Pictures {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> md5;

    // Vidcore hands YV12; FFmpeg's sums are over I420.
    static void OnDecode(char* data, int32_t size, VCX_FRAME_INFO* info, void* user)
    {
        Pictures* p = static_cast<Pictures*>(user);
        if (info == nullptr || info->nType != 3 || size != info->nWidth * info->nHeight * 3 / 2) {
            return;
        }
        size_t y = size_t(info->nWidth) * info->nHeight, c = y / 4;
        Bytes i420(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + y);
        i420.insert(i420.end(), data + y + c, data + y + 2 * c);
        i420.insert(i420.end(), data + y, data + y + c);
        std::lock_guard<std::mutex> g(p->lock);
        p->md5.push_back(Md5Hex(i420.data(), i420.size()));
        p->cv.notify_all();
    }
};

// The recording's packets, as FFmpeg sent them.
std::vector<Bytes> RtpPackets()
{
    const Bytes b = ReadAll(Fixture("nob.rtp"));
    std::vector<Bytes> out;
    for (size_t i = 0; i + 4 <= b.size();) {
        const size_t n = size_t(b[i]) | size_t(b[i + 1]) << 8 | size_t(b[i + 2]) << 16 | size_t(b[i + 3]) << 24;
        if (i + 4 + n > b.size()) {
            break;
        }
        out.emplace_back(b.begin() + i + 4, b.begin() + i + 4 + n);
        i += 4 + n;
    }
    return out;
}

// The last packet the device sends: of a payload type no converter reads, so
// that when the standard callback sees it every packet before it has gone
// through the whole receive path.
Bytes EndMarker()
{
    Bytes p = {0x80, 97, 0, 1, 0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88, 0x80, 0, 0, 0};
    return p;
}

Bytes TcpFrames(const std::vector<Bytes>& packets)
{
    Bytes out;
    for (const Bytes& p : packets) {
        const size_t n = p.size() + 4;
        const uint8_t channel = (p[1] & 0x7F) == 0 ? 2 : 0;
        out.insert(out.end(), {0x24, channel, uint8_t(n), uint8_t(n >> 8)});
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes StandardHeader()
{
    Bytes h(40, 0);
    std::memcpy(h.data(), "ZQWB", 4);
    h[8] = 4;
    h[10] = 0x00;
    h[11] = 0x01;
    h[12] = 0x10;
    h[13] = 0x71;
    h[14] = 1;
    h[15] = 16;
    simdev::PutLe32(&h[16], 8000);
    return h;
}

// Channel 1's main stream over private TCP, answered with the standard header
// and stream format 4, then the frames after a pause long enough for the test
// to ask for its recordings.
simdev::Rule StandardRule(const Bytes& frames)
{
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    const Bytes h = StandardHeader();
    std::copy(h.begin(), h.end(), reply.begin() + 4);
    reply[44] = 4;
    simdev::Rule r = linktest::Answer(0x30000, simdev::ReplySpec::Status(1, reply));
    r.bodyMatch.push_back({0, Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}});
    r.stream.kind = simdev::StreamKind::Content;
    r.stream.content = std::make_shared<const Bytes>(frames);
    r.stream.chunkSize = 4096;
    r.stream.rate = 2000000;
    r.stream.startDelayMs = 2000;
    return r;
}

// What the standard callback was given, packet by packet.
struct StandardSink {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, Bytes>> packets;
    static void Callback(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, uintptr_t user)
    {
        StandardSink* s = reinterpret_cast<StandardSink*>(user);
        std::lock_guard<std::mutex> g(s->lock);
        s->packets.push_back({type, Bytes(buffer, buffer + size)});
        s->cv.notify_all();
    }
};

class PreviewStandard : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string bin = std::getenv("SUITE_BIN_DIR");
        ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath((bin + "/libvidcore.so").c_str()));
        ASSERT_EQ(0, GetGlobalCtrl()->SetRemuxlibPath((bin + "/libRemuxlib.so").c_str()));
        m_engine = GetNetPreviewEngineInstance();
        ASSERT_EQ(0, m_engine->Init());
    }
    CNetPreviewEngine* m_engine = nullptr;
};

TEST_F(PreviewStandard, CallbacksAndEveryRecordTypeGetTheMakersStreamOfTheSourceFrames)
{
    const std::vector<Bytes> packets = RtpPackets();
    ASSERT_GT(packets.size(), 200u);
    std::vector<Bytes> sent = packets;
    sent.push_back(EndMarker());
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StandardRule(TcpFrames(sent)));
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);

    // One view per record type: 0, 2 and 8 have their own converter types,
    // any other number the default one.
    const uint32_t recordTypes[] = {0, 2, 8, 3};
    const size_t views = sizeof recordTypes / sizeof recordTypes[0];
    std::vector<std::unique_ptr<DataSink>> sinks;
    std::vector<std::unique_ptr<StandardSink>> standard;
    std::vector<int32_t> handles;
    std::vector<std::string> files;
    const std::string base = std::string(std::getenv("SUITE_TEST_BIN_DIR")) + "/preview_std_" + std::to_string(getpid());
    for (size_t i = 0; i < views; ++i) {
        sinks.emplace_back(new DataSink);
        standard.emplace_back(new StandardSink);
        PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, sinks.back().get());
        para.fnStdDataCallBack = &StandardSink::Callback;
        para.dwStdUser = reinterpret_cast<uintptr_t>(standard.back().get());
        // A blocking start returns once data flows; this one returns at once,
        // so the recordings are asked for well before the device streams.
        para.bBlocked = 0;
        // As the exports do before each start.
        m_engine->Init();
        int32_t handle = -1;
        ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
        handles.push_back(handle);
        files.push_back(base + "_" + std::to_string(recordTypes[i]) + ".ps");
        ASSERT_EQ(0, m_engine->SaveRealData(handle, files.back().c_str(), recordTypes[i])) << LastError();
    }
    for (size_t i = 0; i < views; ++i) {
        SCOPED_TRACE(recordTypes[i]);
        StandardSink& s = *standard[i];
        {
            std::unique_lock<std::mutex> g(s.lock);
            ASSERT_TRUE(s.cv.wait_for(g, std::chrono::seconds(60), [&] { return s.packets.size() >= sent.size() + 1; }))
                << s.packets.size();
        }
        // The header first, then every packet as FFmpeg sent it, typed by payload type.
        std::lock_guard<std::mutex> g(s.lock);
        ASSERT_EQ(sent.size() + 1, s.packets.size());
        EXPECT_EQ(1u, s.packets[0].first);
        EXPECT_EQ(StandardHeader(), s.packets[0].second);
        for (size_t k = 0; k < sent.size(); ++k) {
            const uint32_t pt = sent[k][1] & 0x7F;
            EXPECT_EQ(pt == 96 ? 4u : pt == 0 ? 5u : 2u, s.packets[k + 1].first) << k;
            EXPECT_EQ(sent[k], s.packets[k + 1].second) << k;
        }
    }
    for (size_t i = 0; i < views; ++i) {
        EXPECT_EQ(0, m_engine->StopSaveRealData(handles[i]));
        EXPECT_EQ(-1, m_engine->StopSaveRealData(handles[i]));
        EXPECT_EQ(12u, LastError());
    }
    // The record files and the real-data callbacks carry one and the same stream.
    Bytes first;
    for (size_t i = 0; i < views; ++i) {
        SCOPED_TRACE(recordTypes[i]);
        const Bytes file = ReadAll(files[i]);
        ASSERT_GT(file.size(), 40u);
        EXPECT_EQ(0, std::memcmp(file.data(), "ZQWB", 4));
        EXPECT_EQ(2, file[8]) << "system format 2";
        DataSink& d = *sinks[i];
        EXPECT_TRUE(d.WaitBytes(file.size() - 40, 30000)) << d.Bytes_() << " of " << file.size() - 40;
        std::lock_guard<std::mutex> g(d.lock);
        EXPECT_EQ(1, d.headers);
        ASSERT_FALSE(d.types.empty());
        EXPECT_EQ((std::vector<uint32_t>{1, 2}), d.types);
        Bytes got = d.header;
        got.insert(got.end(), d.data.begin(), d.data.end());
        size_t same = 0;
        while (same < file.size() && same < got.size() && file[same] == got[same]) {
            ++same;
        }
        EXPECT_TRUE(file == got) << file.size() << " bytes recorded, " << got.size() << " called back, alike up to "
                                 << same;
        if (i == 0) {
            first = file;
        } else {
            EXPECT_TRUE(first == file) << first.size() << " and " << file.size() << " bytes";
        }
    }
    for (int32_t h : handles) {
        EXPECT_EQ(0, m_engine->PreviewStop(h));
    }

    // Vidcore plays the recording to FFmpeg's frames.
    Pictures pics;
    IPlayerInterface* p = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, p) << LastError();
    uintptr_t noWindow[4] = {0, 0, 0, 0};
    ASSERT_EQ(0, p->SetDecCallBack(&Pictures::OnDecode, &pics));
    ASSERT_EQ(0, p->OpenFile(files[0].c_str())) << LastError();
    ASSERT_EQ(0, p->Play(noWindow));
    {
        std::unique_lock<std::mutex> g(pics.lock);
        pics.cv.wait_for(g, std::chrono::seconds(60), [&] { return pics.md5.size() >= expected.size(); });
    }
    EXPECT_EQ(0, p->Stop());
    EXPECT_EQ(0, p->CloseFile());
    EXPECT_EQ(0, DestroySoftDecodePlayer(p));
    for (const std::string& f : files) {
        std::remove(f.c_str());
    }
    std::lock_guard<std::mutex> g(pics.lock);
    EXPECT_EQ(expected, pics.md5);
}

} // namespace
