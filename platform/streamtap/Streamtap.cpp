#include "Streamtap.h"

#include "RtspSession.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

using rtspcore::ErrorKind;

double TimeScale()
{
    const char* s = getenv("STREAMTAP_TIME_SCALE");
    double v = s ? atof(s) : 1.0;
    return v > 0 ? v : 1.0;
}

void DebugLine(int level, const std::string& text)
{
    static const bool on = getenv("STREAMTAP_DEBUG") != nullptr;
    if (on)
        fprintf(stderr, "Streamtap[%d] %s\n", level, text.c_str());
}

struct Client : std::enable_shared_from_this<Client> {
    int handle = -1;
    std::string url;
    std::mutex lock;
    int timeoutMs = 5000;
    int mode = STAP_MODE_TCP;
    int port = 0;
    STAP_MsgCallBack msgCb = nullptr;
    void* msgUser = nullptr;
    std::shared_ptr<rtspcore::RtspSession> session;
};

std::mutex g_lock;
std::map<int, std::shared_ptr<Client>> g_clients;
int g_next = 1;

std::shared_ptr<Client> Find(int h)
{
    std::lock_guard<std::mutex> l(g_lock);
    auto it = g_clients.find(h);
    return it == g_clients.end() ? nullptr : it->second;
}

int MapError(ErrorKind k)
{
    switch (k) {
    case ErrorKind::None: return 0;
    case ErrorKind::UnsupportedScheme:
    case ErrorKind::Unsupported: return int(STAP_ERR_PROTOCOL_UNSUPP);
    case ErrorKind::ConnectFailed: return int(STAP_ERR_CONNECT);
    case ErrorKind::ConnectTimeout:
    case ErrorKind::ReplyTimeout: return int(STAP_ERR_TIMEOUT);
    case ErrorKind::AuthFailed: return int(STAP_ERR_AUTH);
    case ErrorKind::BadArgument:
    case ErrorKind::Aborted: return int(STAP_ERR_PARAM);
    default: return int(STAP_ERR_SERVER);
    }
}

} // namespace

extern "C" {

int STAP_Create(const char* szUrl, int /*nReserved*/)
{
    if (!szUrl || !*szUrl)
        return -1;
    auto c = std::make_shared<Client>();
    c->url = szUrl;
    std::lock_guard<std::mutex> l(g_lock);
    if (g_clients.size() >= 4096)
        return -1;
    while (g_clients.count(g_next) || g_next <= 0)
        g_next = g_next <= 0 ? 1 : g_next + 1;
    c->handle = g_next++;
    g_clients[c->handle] = c;
    return c->handle;
}

int STAP_SetTimeout(int hSession, int nTimeoutMs)
{
    auto c = Find(hSession);
    if (!c || nTimeoutMs <= 0)
        return -1;
    std::lock_guard<std::mutex> l(c->lock);
    c->timeoutMs = nTimeoutMs;
    return 0;
}

int STAP_SetTransmitMode(int hSession, int nMode, int nPort)
{
    auto c = Find(hSession);
    if (!c || nMode < STAP_MODE_TCP || nMode > STAP_MODE_HTTP || nPort < 0 || nPort > 65535)
        return -1;
    std::lock_guard<std::mutex> l(c->lock);
    c->mode = nMode;
    c->port = nPort;
    return 0;
}

int STAP_SetMsgCallBack(int hSession, STAP_MsgCallBack pfn, void* pUser)
{
    auto c = Find(hSession);
    if (!c)
        return -1;
    std::lock_guard<std::mutex> l(c->lock);
    c->msgCb = pfn;
    c->msgUser = pUser;
    return 0;
}

int STAP_Open(int hSession, STAP_DataCallBack pfn, void* pUser)
{
    auto c = Find(hSession);
    if (!c)
        return int(STAP_ERR_PARAM);
    rtspcore::SessionConfig cfg;
    {
        std::lock_guard<std::mutex> l(c->lock);
        if (c->session)
            return int(STAP_ERR_PARAM); // open already; close first
        cfg.transport = c->mode == STAP_MODE_UDP    ? rtspcore::Transport::Udp
                        : c->mode == STAP_MODE_HTTP ? rtspcore::Transport::HttpTunnel
                                                    : rtspcore::Transport::TcpInterleaved;
        cfg.httpPort = c->port;
        cfg.timeoutMs = c->timeoutMs;
    }
    cfg.timeScale = TimeScale();
    cfg.userAgent = "Streamtap/1.0";
    cfg.log = DebugLine;

    const int h = hSession;
    Client* raw = c.get();
    rtspcore::SessionCallbacks cb;
    cb.started = [h, pfn, pUser](const rtspcore::RtspSession& s) {
        if (pfn)
            pfn(h, STAP_DATA_SDP, const_cast<char*>(s.Sdp().c_str()), int(s.Sdp().size()), pUser);
    };
    cb.packet = [h, pfn, pUser](const rtspcore::Track& t, size_t, const uint8_t* data, size_t len) {
        if (pfn)
            pfn(h, t.sdp.kind == rtspcore::MediaKind::Video ? STAP_DATA_VIDEO : STAP_DATA_AUDIO,
                reinterpret_cast<char*>(const_cast<uint8_t*>(data)), int(len), pUser);
    };
    cb.ended = [h, raw](rtspcore::EndReason reason, const std::string& text) {
        STAP_MsgCallBack fn;
        void* user;
        {
            std::lock_guard<std::mutex> l(raw->lock);
            fn = raw->msgCb;
            user = raw->msgUser;
        }
        if (fn)
            fn(h, reason == rtspcore::EndReason::Closed ? STAP_MSG_CLOSED : STAP_MSG_LOST, text.c_str(), 0,
               user);
    };
    auto session = std::make_shared<rtspcore::RtspSession>(cfg, cb);
    {
        std::lock_guard<std::mutex> l(c->lock);
        if (c->session)
            return int(STAP_ERR_PARAM);
        c->session = session;
    }
    rtspcore::OpenError e = session->Open(c->url, c);
    if (e.kind != ErrorKind::None) {
        DebugLine(1, "open failed, kind " + std::to_string(int(e.kind)) + " status " + std::to_string(e.status));
        std::lock_guard<std::mutex> l(c->lock);
        if (c->session == session)
            c->session.reset();
    }
    return MapError(e.kind);
}

int STAP_Close(int hSession)
{
    auto c = Find(hSession);
    if (!c)
        return -1;
    std::shared_ptr<rtspcore::RtspSession> s;
    {
        std::lock_guard<std::mutex> l(c->lock);
        s = c->session;
    }
    if (s)
        s->Close();
    std::lock_guard<std::mutex> l(c->lock);
    // Leave the session to the reader thread when closed from inside a callback.
    if (c->session == s && !(s && s->OnReaderThread()))
        c->session.reset();
    return 0;
}

int STAP_Destroy(int hSession)
{
    auto c = Find(hSession);
    if (!c)
        return -1;
    STAP_Close(hSession);
    std::lock_guard<std::mutex> l(g_lock);
    g_clients.erase(hSession);
    return 0;
}

} // extern "C"
