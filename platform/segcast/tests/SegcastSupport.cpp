#include "SegcastSupport.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace segtest {

namespace {

struct Collect {
    std::mutex mx;
    std::vector<Packet> packets;
    Bytes header;
    static int32_t Callback(RMXL_DETAIL_DATA* r, void* user)
    {
        Collect* c = static_cast<Collect*>(user);
        std::lock_guard<std::mutex> g(c->mx);
        if (r->wDataType == RMXL_DATA_HEADER)
            c->header.assign(r->pData, r->pData + r->nLength);
        else if (r->wDataType >= 2 && r->wDataType <= 4)
            c->packets.push_back({Bytes(r->pData, r->pData + r->nLength), r->nTimeStamp, r->wDataType});
        return 0;
    }
};

int g_port = 0;

} // namespace

std::vector<Packet> MakeRtp(const Bytes& recording, Bytes* header)
{
    Collect c;
    RMXL_CREATE_PARAM p{recording.data(), 40, RMXL_TARGET_RTP, 0x80000};
    RMXL_HANDLE h = nullptr;
    if (RMXL_Create(&h, &p) != 0)
        return {};
    RMXL_RegisterDetailDataCallBack(h, &Collect::Callback, &c);
    RMXL_Start(h, 0, 0);
    for (size_t at = 0; at < recording.size(); at += 16384)
        RMXL_InputData(h, 0, recording.data() + at,
                       static_cast<uint32_t>(std::min<size_t>(16384, recording.size() - at)));
    // The header again hands out what is pending.
    RMXL_InputData(h, 0, recording.data(), 40);
    // Wait until the queue is drained: the output stops growing.
    size_t last = 0;
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> g(c.mx);
        if (c.packets.size() == last && last > 0)
            break;
        last = c.packets.size();
    }
    RMXL_Stop(h);
    RMXL_Release(h);
    if (header)
        *header = c.header;
    return c.packets;
}

void PacedFeeder::Start()
{
    thread_ = std::thread([this] {
        if (packets_.empty()) {
            done_ = true;
            return;
        }
        auto start = std::chrono::steady_clock::now();
        const uint32_t t0 = packets_.front().ms;
        for (const Packet& p : packets_) {
            if (stop_)
                break;
            uint32_t at = p.ms - t0;
            if (at > burst_)
                std::this_thread::sleep_until(start + std::chrono::milliseconds(at - burst_));
            Bytes copy = p.data;
            if (SEGCAST_InputData(id_, 0, copy.data(), static_cast<int32_t>(copy.size())) != 0)
                failures_.fetch_add(1);
        }
        done_ = true;
    });
}

void PacedFeeder::Stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

int32_t MakePublish(const std::string& name, const Bytes& header)
{
    SEGCAST_PUBLISH_INFO info{};
    info.headerLength = 40;
    info.header = header.data();
    info.name = name.c_str();
    info.nameLength = static_cast<int32_t>(name.size());
    int32_t id = SEGCAST_CreatePublish(&info);
    if (id < 0)
        return id;
    SEGCAST_PUBLISH_PARAM param{1, 2};
    if (SEGCAST_SetPublishParam(id, 0, &param, sizeof param) != 0 || SEGCAST_StartPublish(id) != 0)
        return -1;
    return id;
}

void ServerEnvironment::SetUp()
{
    // The engine's 60 s idle time-out becomes 6 s.
    setenv("STREAMHUB_TIME_SCALE", "0.1", 1);
    g_port = httptest::FreeTcpPort();
    ASSERT_EQ(0, SEGCAST_Create(0, g_port));
    ASSERT_EQ(0, SEGCAST_Start(10));
}

void ServerEnvironment::TearDown()
{
    EXPECT_EQ(0, SEGCAST_Stop());
    EXPECT_EQ(0, SEGCAST_Destory());
}

int ServerEnvironment::Port() { return g_port; }

Reply Get(int port, const std::string& path, const std::string& method)
{
    return httptest::Request(port, method, path);
}

Playlist ParsePlaylist(const std::string& text)
{
    Playlist p;
    std::istringstream in(text);
    std::string line;
    double extinf = -1;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            p.ok = line == "#EXTM3U";
            first = false;
            continue;
        }
        if (line.rfind("#EXT-X-VERSION:", 0) == 0)
            p.version = atol(line.c_str() + 15);
        else if (line.rfind("#EXT-X-TARGETDURATION:", 0) == 0)
            p.target = atol(line.c_str() + 22);
        else if (line.rfind("#EXT-X-MEDIA-SEQUENCE:", 0) == 0)
            p.sequence = atol(line.c_str() + 22);
        else if (line.rfind("#EXTINF:", 0) == 0)
            extinf = atof(line.c_str() + 8);
        else if (!line.empty() && line[0] != '#') {
            p.segments.emplace_back(extinf, line);
            extinf = -1;
        }
    }
    return p;
}

std::string Run(const std::string& cmd, std::string* errors, int seconds)
{
    char tmpl[] = "/tmp/segcast_err.XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0)
        close(fd);
    std::string out;
    std::string full = "timeout -k 5 " + std::to_string(seconds) + " " + cmd + " 2>" + tmpl;
    if (FILE* p = popen(full.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    if (errors)
        *errors = httptest::ReadText(tmpl);
    unlink(tmpl);
    return out;
}

} // namespace segtest
