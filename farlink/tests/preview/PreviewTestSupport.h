// What the live-view engine tests share: the recording fixture, a user logged
// in to the simulated device, a rule that streams the recording, a sink for
// the data callbacks and one for the exceptions.
#pragma once

#include <fstream>
#include <sstream>

#include "Crc32.h"
#include "LinkTestSupport.h"
#include "UserTableTestSupport.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/preview/PreviewEngine.h"

namespace previewtest {

using simdev::Bytes;

inline std::string Fixture(const char* name)
{
    return std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/farlink_live/" + name;
}

inline Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> FrameSums(const std::string& path)
{
    Bytes text = ReadAll(path);
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            std::string s = line.substr(line.rfind(',') + 1);
            out.push_back(s.substr(s.find_first_not_of(' ')));
        }
    }
    return out;
}

// The request of a channel-1 main-stream live view over private TCP, answered
// with the recording's header and then its body at `rate` bytes a second.
inline simdev::Rule StreamRule(const Bytes& rec, uint64_t rate, uint64_t chunks = 0)
{
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
    reply[44] = 1;
    simdev::Rule r = linktest::Answer(0x30000, simdev::ReplySpec::Status(1, reply));
    r.bodyMatch.push_back({0, Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}});
    r.stream.kind = simdev::StreamKind::Content;
    r.stream.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
    r.stream.chunkSize = 8192;
    r.stream.rate = rate;
    r.stream.chunks = chunks;
    return r;
}

// The keep-alive a live view sends on its stream link: the device takes it
// without an answer (an answer would land in the stream).
inline void AddSilentKeepAlive(simdev::Device& dev)
{
    simdev::ReplySpec none;
    none.none = true;
    dev.GetScript().Add(linktest::Answer(0x30006, none));
}

// A device that knows the test's account.
inline simdev::DeviceOptions LiveOptions()
{
    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    o.maxConnections = 4096;
    return o;
}

// A logged-in user whose device streams in the private form.
inline int32_t PrivateUser(const simdev::Device& dev)
{
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    if (user >= 0) {
        GetUserCtrl()->SetStreamProtocolByIndex(user, 0);
    }
    return user;
}

inline PREVIEW_PARA ChannelOne(int32_t user, PREVIEW_DATA_CALLBACK cb, void* sink)
{
    PREVIEW_PARA p{};
    p.lUserID = user;
    p.lChannel = 1;
    p.bBlocked = 1;
    p.fnDataCallBack = cb;
    p.dwUser = reinterpret_cast<uintptr_t>(sink);
    return p;
}

// Everything the real-data callbacks were given.
struct DataSink {
    std::mutex lock;
    std::condition_variable cv;
    Bytes header;
    Bytes data;
    int headers = 0;
    std::vector<size_t> dataAtHeader;  // the data's size when each header came
    std::vector<uint32_t> types;
    std::function<void(int32_t handle)> onHeader;

    static void Callback(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t size, uintptr_t user)
    {
        DataSink* s = reinterpret_cast<DataSink*>(user);
        std::function<void(int32_t)> first;
        {
            std::lock_guard<std::mutex> g(s->lock);
            if (s->types.empty() || s->types.back() != type) {
                s->types.push_back(type);
            }
            if (type == 1) {
                ++s->headers;
                s->dataAtHeader.push_back(s->data.size());
                s->header.assign(buffer, buffer + size);
                first = s->onHeader;
            } else {
                s->data.insert(s->data.end(), buffer, buffer + size);
            }
            s->cv.notify_all();
        }
        if (first) {
            first(handle);
        }
    }
    size_t Bytes_()
    {
        std::lock_guard<std::mutex> g(lock);
        return data.size();
    }
    bool WaitBytes(size_t n, int ms)
    {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return data.size() >= n; });
    }
};

// The exceptions reported, in order.
struct Exceptions {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, int32_t>> list;

    static int32_t Callback(uint32_t type, int32_t, int32_t handle, void* user)
    {
        Exceptions* e = static_cast<Exceptions*>(user);
        std::lock_guard<std::mutex> g(e->lock);
        e->list.push_back({type, handle});
        e->cv.notify_all();
        return 0;
    }
    int Count(uint32_t type)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (auto& x : list) {
            n += x.first == type;
        }
        return n;
    }
    bool WaitCount(uint32_t type, int n, int ms)
    {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] {
            int c = 0;
            for (auto& x : list) {
                c += x.first == type;
            }
            return c >= n;
        });
    }
};

} // namespace previewtest
