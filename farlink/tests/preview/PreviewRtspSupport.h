// One live view of a device that streams over RTSP: the RTSP port comes from
// the device's 0x20C04 answer, the stream from GStreamer's RTSP server on the
// device's address and path, with Digest authentication by the login's
// account. The standard callback gets the server's RTP packets (header first)
// and the real-data callbacks Remuxlib's header and the maker's program
// stream, which Vidcore plays to a run of FFmpeg's decode of what the server
// encoded.
#pragma once

#include <nettle/md5.h>

#include <functional>
#include <memory>

#include "PreviewTestSupport.h"
#include "RtspTestSupport.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/player/SoftPlayerDLinker.h"

namespace previewtest {

// The device's answer to 0x20C04: the RTSP port at byte 4; its own address
// as the mapped one at byte 8, so that RTSP over HTTP takes the mapped HTTP
// port at byte 34 (without a mapped address it would be 80).
inline simdev::Rule RtspPortRule(uint16_t port, const std::string& self = "127.0.0.2")
{
    Bytes body(60, 0);
    body[4] = uint8_t(port >> 8);
    body[5] = uint8_t(port);
    in_addr a{};
    inet_pton(AF_INET, self.c_str(), &a);
    std::memcpy(&body[8], &a, 4);
    body[34] = uint8_t(port >> 8);
    body[35] = uint8_t(port);
    return linktest::Answer(0x20C04, simdev::ReplySpec::Status(1, body));
}

struct Packets {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, Bytes>> got;
    int video = 0, audio = 0;
    static void Callback(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, uintptr_t user)
    {
        Packets* s = reinterpret_cast<Packets*>(user);
        std::lock_guard<std::mutex> g(s->lock);
        s->got.push_back({type, Bytes(buffer, buffer + size)});
        s->video += type == 4;
        s->audio += type == 5;
        s->cv.notify_all();
    }
};

// The decoded pictures' MD5 sums over I420 (Vidcore hands YV12).
struct Frames {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> md5;
    static void OnDecode(char* data, int32_t size, VCX_FRAME_INFO* info, void* user)
    {
        Frames* f = static_cast<Frames*>(user);
        if (info == nullptr || info->nType != 3 || size != info->nWidth * info->nHeight * 3 / 2) {
            return;
        }
        size_t y = size_t(info->nWidth) * info->nHeight, c = y / 4;
        Bytes i420(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + y);
        i420.insert(i420.end(), data + y + c, data + y + 2 * c);
        i420.insert(i420.end(), data + y, data + y + c);
        md5_ctx ctx;
        md5_init(&ctx);
        md5_update(&ctx, i420.size(), i420.data());
        uint8_t d[MD5_DIGEST_SIZE];
        md5_digest(&ctx, sizeof d, d);
        char hex[2 * MD5_DIGEST_SIZE + 1];
        for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
            std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
        }
        std::lock_guard<std::mutex> g(f->lock);
        f->md5.push_back(hex);
        f->cv.notify_all();
    }
};

inline void SetRtspComponents()
{
    const std::string bin = std::getenv("SUITE_BIN_DIR");
    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath((bin + "/libvidcore.so").c_str()));
    ASSERT_EQ(0, GetGlobalCtrl()->SetRemuxlibPath((bin + "/libRemuxlib.so").c_str()));
    ASSERT_EQ(0, GetGlobalCtrl()->SetRelaytapPath((bin + "/libRelaytap.so").c_str()));
}

struct RtspRun {
    int32_t previewMode = 0;  // the link mode asked for; the road turns it into the RTSP kind
    bool multicast = false;   // the server hands out multicast groups
    std::string address = "127.0.0.2";  // the device's and the server's address
    // Makes the device (a namespace may need it made elsewhere); null: here.
    std::function<std::unique_ptr<simdev::Device>(const simdev::DeviceOptions&)> makeDevice;
    // Checks made while the stream flows.
    std::function<void()> whileStreaming;
};

inline void CheckRtspLiveView(CNetPreviewEngine* engine, const RtspRun& run)
{
    rtsptest::GstServer server;
    server.SetSsrc("0x55667788");
    server.extraArgs = {"--address", run.address, "--mount", "/mpeg4/ch01/main/av_stream", "--user", "kq8user",
                        "--password", "Tb7pw-52x", "--frames", "250"};
    // The server writes what it encodes for its first client: FFmpeg's reference.
    const std::string dump = rtsptest::TempDir();
    ASSERT_TRUE(server.Start("digest", dump, 100, run.multicast));
    simdev::DeviceOptions o = LiveOptions();
    o.ipv4 = run.address;
    std::unique_ptr<simdev::Device> made =
        run.makeDevice ? run.makeDevice(o) : std::unique_ptr<simdev::Device>(new simdev::Device(o));
    ASSERT_TRUE(made);
    simdev::Device& dev = *made;
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(RtspPortRule(uint16_t(server.Port()), run.address));
    const int32_t user = usertest::LoginUser(run.address.c_str(), dev.TcpPort());
    ASSERT_GE(user, 0);
    // The main stream's protocol code 1: the RTSP road.
    ASSERT_EQ(0, GetUserCtrl()->SetStreamProtocolByIndex(user, 0x0100));

    DataSink sink;
    Packets standard;
    PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
    para.nPreviewMode = run.previewMode;
    para.fnStdDataCallBack = &Packets::Callback;
    para.dwStdUser = reinterpret_cast<uintptr_t>(&standard);
    engine->Init();
    int32_t handle = -1;
    ASSERT_EQ(0, engine->PreviewStart(&para, &handle)) << linktest::LastError();
    {
        std::unique_lock<std::mutex> g(standard.lock);
        EXPECT_TRUE(standard.cv.wait_for(g, std::chrono::seconds(30),
                                         [&] { return standard.video >= 100 && standard.audio >= 50; }))
            << standard.video << " video, " << standard.audio << " audio";
    }
    EXPECT_TRUE(sink.WaitBytes(20000, 30000)) << sink.Bytes_();
    if (run.whileStreaming) {
        run.whileStreaming();
    }
    EXPECT_EQ(0, engine->PreviewStop(handle));
    GetUserCtrl()->DelUser(user);
    {
        std::lock_guard<std::mutex> g(standard.lock);
        ASSERT_FALSE(standard.got.empty());
        EXPECT_EQ(1u, standard.got[0].first);
        // The session description follows as the extra header bytes.
        ASSERT_GE(standard.got.size(), 2u);
        EXPECT_EQ(6u, standard.got[1].first);
        const std::string sdp(standard.got[1].second.begin(), standard.got[1].second.end());
        EXPECT_NE(std::string::npos, sdp.find("m=video")) << sdp;
        for (size_t k = 2; k < standard.got.size(); ++k) {
            const Bytes& p = standard.got[k].second;
            ASSERT_GE(p.size(), 12u) << k;
            EXPECT_EQ(2, p[0] >> 6) << k;
            EXPECT_EQ((Bytes{0x55, 0x66, 0x77, 0x88}), Bytes(p.begin() + 8, p.begin() + 12)) << k;
            const uint32_t pt = p[1] & 0x7F;
            EXPECT_EQ(pt == 96 ? 4u : pt == 0 ? 5u : 2u, standard.got[k].first) << k;
        }
    }
    // The maker's program stream, header first, plays in Vidcore.
    Bytes stream;
    {
        std::lock_guard<std::mutex> g(sink.lock);
        EXPECT_EQ(1, sink.headers);
        EXPECT_EQ((std::vector<uint32_t>{1, 2}), sink.types);
        ASSERT_EQ(40u, sink.header.size());
        EXPECT_EQ(0, std::memcmp(sink.header.data(), "ZQWB", 4));
        EXPECT_EQ(2, sink.header[8]);
        stream = sink.header;
        stream.insert(stream.end(), sink.data.begin(), sink.data.end());
    }
    const std::string path = std::string(std::getenv("SUITE_TEST_BIN_DIR")) + "/preview_rtsp_" +
                             std::to_string(getpid()) + ".ps";
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    Frames frames;
    IPlayerInterface* p = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, p) << linktest::LastError();
    uintptr_t noWindow[4] = {0, 0, 0, 0};
    ASSERT_EQ(0, p->SetDecCallBack(&Frames::OnDecode, &frames));
    ASSERT_EQ(0, p->OpenFile(path.c_str())) << linktest::LastError();
    ASSERT_EQ(0, p->Play(noWindow));
    {
        std::unique_lock<std::mutex> g(frames.lock);
        EXPECT_TRUE(frames.cv.wait_for(g, std::chrono::seconds(30), [&] { return frames.md5.size() >= 25; }))
            << frames.md5.size();
    }
    EXPECT_EQ(0, p->Stop());
    EXPECT_EQ(0, p->CloseFile());
    EXPECT_EQ(0, DestroySoftDecodePlayer(p));
    std::remove(path.c_str());
    // The pictures are a run of FFmpeg's decode of what the server encoded.
    server.Stop(SIGTERM);
    const std::vector<std::string> ref = rtsptest::DecodeFileVideo(dump + "/video.h264", dump);
    {
        std::lock_guard<std::mutex> g(frames.lock);
        EXPECT_TRUE(rtsptest::IsRunOf(frames.md5, ref)) << frames.md5.size() << " pictures, " << ref.size()
                                                        << " in the reference";
    }
    rtsptest::RemoveDir(dump);
}

} // namespace previewtest
