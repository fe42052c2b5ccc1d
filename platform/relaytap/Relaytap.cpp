/*
 * Implements a C interface over rtspcore::RtspSession: integers name sessions in a table, and each
 * start runs its RTSP exchange on a thread of its own. Relaytap_Start copies the global and
 * per-session settings into a config, wraps the caller's function pointers in callbacks and waits
 * on a StartWait record that the thread fills. That record's lock decides whether a failure is
 * returned by Relaytap_Start or reported later as message 62. StopSession takes a start apart
 * again, and a session needs it before a new start unless the last one failed while Relaytap_Start
 * was waiting. Relaytap_InitLib has to come before Relaytap_Start.
 */
#include "Relaytap.h"

#include "Base64.h"
#include "RtspSession.h"
#include "RelaytapHeader.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using rtspcore::ErrorKind;
using rtspcore::Stage;

// Kept per thread, so it has to be read on the thread that made the failing call. The setters
// leave it alone on success; Relaytap_Start clears it.
thread_local int t_lastError = 0;

struct Globals {
    // Guards every other field. Relaytap_Start copies the settings out under it, so a later change
    // does not reach a session already started.
    std::mutex lock;
    int initCount = 0;
    int recvTimeoutMs = 10000;
    std::string ipv4, ipv6;
    int tcpLo = 0, tcpHi = 0, udpLo = 0, udpHi = 0;
    RELAYTAP_LogFun log = nullptr;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
Globals& G()
{
    static Globals g;
    return g;
}

// Copies the pointer under the lock and calls it after release: the mutex is not recursive, so a
// log function that called a setter here would otherwise deadlock.
void WriteLog(int level, const std::string& text)
{
    RELAYTAP_LogFun fn;
    {
        std::lock_guard<std::mutex> l(G().lock);
        fn = G().log;
    }
    if (fn)
        fn(level, text.c_str());
}

// Unset, unparsable, zero and negative values all give 1.0, because atof returns 0 for text that
// is no number.
double TimeScale()
{
    const char* s = getenv("RELAYTAP_TIME_SCALE");
    double v = s ? atof(s) : 1.0;
    return v > 0 ? v : 1.0;
}

// Between Relaytap_Start and the thread that runs the exchange.
struct StartWait {
    std::mutex lock;
    std::condition_variable cv;
    // Set together with error under the lock. It is also the predicate of the wait, which makes
    // spurious wake-ups harmless.
    bool done = false;
    bool abandoned = false; // Start has returned; a late failure is reported as message 62
    bool stopping = false;  // Relaytap_Stop: nothing more is reported
    rtspcore::OpenError error;
};

struct Session {
    int id = -1;
    RELAYTAP_MsgCallBack msg = nullptr;
    RELAYTAP_DataCallBack data = nullptr;
    // Guards ports, params, rtsp, wait and starter. The id and the two callbacks are set before
    // the session enters the table and do not change after, so they are read without it.
    std::mutex lock;
    RELAYTAP_BIND_PORT ports{};
    uint8_t params[5] = {};
    std::shared_ptr<rtspcore::RtspSession> rtsp;
    std::shared_ptr<StartWait> wait;
    std::thread starter;

    ~Session()
    {
        // The starter holds a reference until it ends, so only it can be here
        // while it runs.
        if (starter.joinable()) {
            // A thread cannot join itself, and destroying a std::thread that is still joinable
            // terminates the process, so on its own thread it is detached.
            if (starter.get_id() == std::this_thread::get_id())
                starter.detach();
            else
                starter.join();
        }
    }
};

// The session whose exchange this thread runs. Thread ids are reused once a
// thread has ended, so they cannot tell a starter from a later thread.
thread_local const Session* t_starting = nullptr;

std::mutex g_tableLock;
std::map<int, std::shared_ptr<Session>> g_sessions;
int g_next = 0;

// Returns a counted reference, so the session outlives its removal from the table for as long as
// the caller works on it.
std::shared_ptr<Session> Find(int id)
{
    std::lock_guard<std::mutex> l(g_tableLock);
    auto it = g_sessions.find(id);
    return it == g_sessions.end() ? nullptr : it->second;
}

// Takes no lock, so it can be used in a return statement while one is held.
int Fail(int err)
{
    t_lastError = err;
    return -1;
}

// Builds the number from a base for the stage and an offset for the kind: a reply time-out during
// Setup gives 100420 + 3 = 100423, during Play 100433. Stages other than those two use the
// describe base. Some kinds have one fixed number whatever the stage.
int MapError(const rtspcore::OpenError& e)
{
    int base = e.stage == Stage::Setup ? 100420 : e.stage == Stage::Play ? 100430 : 100410;
    switch (e.kind) {
    case ErrorKind::None: return 0;
    case ErrorKind::BadArgument:
    case ErrorKind::UnsupportedScheme: return RELAYTAP_ERR_PARAM;
    case ErrorKind::ConnectFailed:
        // During Setup a failed connect is reported as a local port that could not be bound, not
        // as an unreachable server.
        return e.stage == Stage::Setup ? RELAYTAP_ERR_PORT : RELAYTAP_ERR_CONNECT;
    case ErrorKind::ConnectTimeout: return RELAYTAP_ERR_CONNECT;
    case ErrorKind::AuthFailed: return RELAYTAP_ERR_UNAUTHORIZED;
    case ErrorKind::NotFound: return RELAYTAP_ERR_NOT_FOUND;
    case ErrorKind::Aborted: return RELAYTAP_ERR_FORCE_STOP;
    case ErrorKind::SendFailed: return base + 2;
    case ErrorKind::ReplyTimeout: return base + 3;
    case ErrorKind::BadReply: return base + 4;
    case ErrorKind::ServerBusy: return e.stage == Stage::Setup ? RELAYTAP_ERR_SETUP_BUSY : base + 6;
    case ErrorKind::Unsupported:
    case ErrorKind::ServerRefused:
    case ErrorKind::Redirect: return e.stage == Stage::Setup ? RELAYTAP_ERR_SETUP_STATUS : base + 6;
    }
    return RELAYTAP_ERR_CONNECT;
}

// Ends the exchange, the stream and the thread that started it. From a callback
// of the session it only asks them to end.
void StopSession(Session& s)
{
    bool onStarter;
    std::shared_ptr<rtspcore::RtspSession> r;
    std::shared_ptr<StartWait> w;
    std::thread starter;
    {
        std::lock_guard<std::mutex> l(s.lock);
        // True when a callback on the starter thread, such as the late message 62, calls
        // Relaytap_Stop. Joining would then be a thread waiting for itself.
        onStarter = t_starting == &s;
        r = s.rtsp;
        w = s.wait;
        // Moving the thread out under the lock gives it to one caller, so two concurrent stops, or
        // a stop and a waiting Relaytap_Start, cannot both join it.
        if (!onStarter)
            starter = std::move(s.starter);
    }
    // Comes before the exchange is ended, so that the failure this causes is not reported as
    // message 62.
    if (w) {
        std::lock_guard<std::mutex> l(w->lock);
        w->stopping = true;
    }
    if (r) {
        if (onStarter)
            r->Abort();
        else
            r->Close();
    }
    // The session lock is free during the join because a callback on the starter may call back
    // into this interface and need it.
    if (starter.joinable())
        starter.join();
    std::lock_guard<std::mutex> l(s.lock);
    // The lock was released in between, so another stop and a new start may have replaced the
    // exchange; that one is left alone. After a stop from a callback the pointers stay set, and
    // Relaytap_Start refuses the session until a stop from elsewhere clears them.
    if (s.rtsp == r && !onStarter && !(r && r->OnReaderThread())) {
        s.rtsp.reset();
        s.wait.reset();
    }
}

} // namespace

extern "C" {

int Relaytap_InitLib(void)
{
    std::lock_guard<std::mutex> l(G().lock);
    ++G().initCount;
    return 0;
}

// Calls are counted against Relaytap_InitLib, and the one that brings the count to zero stops
// every session. A call without a matching init returns -1 and leaves the last error as it was.
int Relaytap_FiniLib(void)
{
    {
        std::lock_guard<std::mutex> l(G().lock);
        if (G().initCount == 0)
            return -1;
        if (--G().initCount > 0)
            return 0;
    }
    // The table is emptied under its lock but the sessions are stopped outside it: stopping joins
    // threads whose callbacks may look up a session and need that lock.
    std::map<int, std::shared_ptr<Session>> all;
    {
        std::lock_guard<std::mutex> l(g_tableLock);
        all.swap(g_sessions);
    }
    for (auto& s : all)
        StopSession(*s.second);
    return 0;
}

// Both ends are inclusive of the limits 0 and 65535, and a range of one port is accepted. The pair
// is stored under one lock, so a start never sees half of a change.
int Relaytap_SetTCPPortRange(int nFirst, int nLast)
{
    if (nFirst < 0 || nLast > 65535 || nFirst > nLast)
        return Fail(RELAYTAP_ERR_PARAM);
    std::lock_guard<std::mutex> l(G().lock);
    G().tcpLo = nFirst;
    G().tcpHi = nLast;
    return 0;
}

int Relaytap_SetUDPPortRange(int nFirst, int nLast)
{
    if (nFirst < 0 || nLast > 65535 || nFirst > nLast)
        return Fail(RELAYTAP_ERR_PARAM);
    std::lock_guard<std::mutex> l(G().lock);
    G().udpLo = nFirst;
    G().udpHi = nLast;
    return 0;
}

// A null pointer turns logging off.
int Relaytap_SetWriteLogFun(RELAYTAP_LogFun pfn)
{
    std::lock_guard<std::mutex> l(G().lock);
    G().log = pfn;
    return 0;
}

// Besides the reply and data time-outs this sets how long Relaytap_Start blocks, which is half of
// it.
int Relaytap_SetRecvTimeout(int nMs)
{
    if (nMs <= 0)
        return Fail(RELAYTAP_ERR_PARAM);
    std::lock_guard<std::mutex> l(G().lock);
    G().recvTimeoutMs = nMs;
    return 0;
}

// The family codes are fixed numbers of this interface and are mapped to the platform's constants,
// since AF_INET6 is not 23 on Linux. The parsed address is discarded; parsing serves as the check,
// and the text is what is stored.
int Relaytap_SetLocalIP(const char* szAddr, int nFamily)
{
    if (!szAddr || (nFamily != 2 && nFamily != 23))
        return Fail(RELAYTAP_ERR_PARAM);
    unsigned char buf[16];
    if (*szAddr && inet_pton(nFamily == 2 ? AF_INET : AF_INET6, szAddr, buf) != 1)
        return Fail(RELAYTAP_ERR_PARAM);
    std::lock_guard<std::mutex> l(G().lock);
    (nFamily == 2 ? G().ipv4 : G().ipv6) = szAddr;
    return 0;
}

// Either callback may be null; the wrappers made in Relaytap_Start test for that. The table lock
// is held from the size check to the insertion, so two callers cannot get the same number.
int Relaytap_CreateSessionEx(RELAYTAP_MsgCallBack pfnMsg, RELAYTAP_DataCallBack pfnData, void* /*pReserved*/)
{
    auto s = std::make_shared<Session>();
    s->msg = pfnMsg;
    s->data = pfnData;
    std::lock_guard<std::mutex> l(g_tableLock);
    if (g_sessions.size() >= 4096)
        return Fail(RELAYTAP_ERR_NOMEM);
    // Skips numbers still in use. With fewer than 4096 sessions a free one is always found.
    while (g_sessions.count(g_next) || g_next < 0)
        g_next = g_next < 0 ? 0 : g_next + 1;
    s->id = g_next++;
    g_sessions[s->id] = s;
    return s->id;
}

int Relaytap_Stop(int nSession)
{
    auto s = Find(nSession);
    if (!s)
        return Fail(RELAYTAP_ERR_PARAM);
    StopSession(*s);
    return 0;
}

// Stops before erasing and without the table lock held. If a callback on the starter thread calls
// this, the starter's own reference keeps the session alive until that thread ends.
int Relaytap_DestroySession(int nSession)
{
    if (!Find(nSession))
        return Fail(RELAYTAP_ERR_PARAM);
    Relaytap_Stop(nSession);
    std::lock_guard<std::mutex> l(g_tableLock);
    g_sessions.erase(nSession);
    return 0;
}

// Takes effect at the next start; a running session keeps the ports it was given.
int Relaytap_SetBindPort(int nSession, const RELAYTAP_BIND_PORT* pPorts)
{
    auto s = Find(nSession);
    if (!s || !pPorts)
        return Fail(RELAYTAP_ERR_PARAM);
    std::lock_guard<std::mutex> l(s->lock);
    s->ports = *pPorts;
    return 0;
}

// Reads exactly 5 bytes, so the caller's record has to be at least that long.
int Relaytap_SetParams(int nSession, const void* pParams)
{
    auto s = Find(nSession);
    if (!s || !pParams)
        return Fail(RELAYTAP_ERR_PARAM);
    std::lock_guard<std::mutex> l(s->lock);
    memcpy(s->params, pParams, sizeof s->params);
    return 0;
}

int Relaytap_Start(int nSession, const char* szUrl, const char* szUserAgent, int nTransport,
                   const char* pCredentials)
{
    auto s = Find(nSession);
    if (!s || !szUrl || nTransport < RELAYTAP_TRANS_TCP || nTransport > RELAYTAP_TRANS_HTTP)
        return Fail(RELAYTAP_ERR_PARAM);
    rtspcore::SessionConfig cfg;
    {
        std::lock_guard<std::mutex> l(G().lock);
        if (G().initCount == 0)
            return Fail(RELAYTAP_ERR_PARAM);
        cfg.timeoutMs = G().recvTimeoutMs;
        cfg.dataTimeoutMs = G().recvTimeoutMs;
        cfg.controlBind.ipv4 = G().ipv4;
        cfg.controlBind.ipv6 = G().ipv6;
        cfg.controlBind.rangeLo = G().tcpLo;
        cfg.controlBind.rangeHi = G().tcpHi;
        cfg.udpRangeLo = G().udpLo;
        cfg.udpRangeHi = G().udpHi;
    }
    {
        std::lock_guard<std::mutex> l(s->lock);
        // Also true for a stream that has ended by itself or failed late, because neither clears
        // the pointer; Relaytap_Stop does.
        if (s->rtsp)
            return Fail(RELAYTAP_ERR_PARAM); // started already
        cfg.controlBind.port = s->ports.wControlTcp;
        cfg.udpPorts[0] = s->ports.wUdp1;
        cfg.udpPorts[1] = s->ports.wUdp2;
    }
    // Transports 0 and 1 both end up as TcpInterleaved. They differ in the packet callback, which
    // adds the head for 1.
    cfg.transport = nTransport == RELAYTAP_TRANS_UDP         ? rtspcore::Transport::Udp
                    : nTransport == RELAYTAP_TRANS_MULTICAST ? rtspcore::Transport::UdpMulticast
                    : nTransport == RELAYTAP_TRANS_HTTP ? rtspcore::Transport::HttpTunnel
                                                        : rtspcore::Transport::TcpInterleaved;
    cfg.timeScale = TimeScale();
    cfg.userAgent = szUserAgent && *szUserAgent ? szUserAgent : "Relaytap/1.0";
    cfg.followRedirects = false; // the caller reconnects to the address it is given
    cfg.log = WriteLog;
    if (pCredentials && *pCredentials) {
        std::string plain;
        if (!rtspcore::Base64Decode(pCredentials, plain))
            return Fail(RELAYTAP_ERR_PARAM);
        // The first colon splits, so "user:a:b" gives the password "a:b". Without a colon the
        // whole text is the user name and the password is empty.
        size_t colon = plain.find(':');
        cfg.haveCredentials = true;
        cfg.user = plain.substr(0, colon);
        cfg.password = colon == std::string::npos ? std::string() : plain.substr(colon + 1);
    }

    const int id = nSession;
    // The callbacks capture the number and the function pointers but not the session, so they hold
    // no reference that would keep it alive.
    RELAYTAP_MsgCallBack msg = s->msg;
    RELAYTAP_DataCallBack data = s->data;
    const bool framed = nTransport == RELAYTAP_TRANS_TCP_FRAMED;
    rtspcore::SessionCallbacks cb;
    cb.redirect = [id, msg](const std::string& location) {
        if (!msg)
            return;
        int len = int(location.size());
        msg(id, RELAYTAP_MSG_DESCRIBE, nullptr, 0, location.c_str(), &len);
    };
    // Sends one message for each track with a known SSRC, then the description. An SSRC of 0x1A2B
    // goes out as "00001A2B" with length 8.
    cb.started = [id, msg](const rtspcore::RtspSession& r) {
        if (!msg)
            return;
        const auto& tracks = r.Tracks();
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (!tracks[i].hasSsrc)
                continue;
            char hex[16];
            int len = snprintf(hex, sizeof hex, "%08X", tracks[i].ssrc);
            msg(id, RELAYTAP_MSG_SSRC, nullptr, int(i), hex, &len);
        }
        RELAYTAP_DESCRIBE_INFO info{};
        info.dwSize = sizeof info;
        info.dwSdpLen = uint32_t(r.Sdp().size());
        std::string hex = relaytap::MediaHeaderHex(rtspcore::ParseSdpTracks(r.Sdp()));
        // The 80 digits fill the field completely and leave no room for a terminator; the zeroed
        // bytes that follow it in the record end the text.
        memcpy(info.szMediaHeader, hex.data(), sizeof info.szMediaHeader);
        info.pSdp = r.Sdp().c_str();
        msg(id, RELAYTAP_MSG_DESCRIBE, &info, 0, nullptr, nullptr);
    };
    // The buffer belongs to the closure and is reused for the next packet, so framed data has to
    // be copied by a receiver that wants to keep it.
    cb.packet = [id, data, framed, buf = std::string()](const rtspcore::Track& t, size_t index, const uint8_t* p,
                                                        size_t len) mutable {
        if (!data)
            return;
        int type = t.sdp.kind == rtspcore::MediaKind::Video ? RELAYTAP_DATA_VIDEO : RELAYTAP_DATA_AUDIO;
        if (!framed) {
            data(id, type, int(index), reinterpret_cast<const char*>(p), int(len));
            return;
        }
        // The length counts the head: a packet of 1400 bytes gives 1404 = 0x057C, written as 7C
        // 05. The largest packet that fits has 65531 bytes.
        size_t total = len + 4;
        if (total > 0xffff)
            return; // does not fit the 16-bit length of the head
        buf.resize(total);
        buf[0] = char(RELAYTAP_FRAME_MARKER);
        buf[1] = char(t.rtpChannel);
        buf[2] = char(total & 0xff);
        buf[3] = char(total >> 8);
        memcpy(&buf[4], p, len);
        data(id, type, int(index), buf.data(), int(total));
    };
    cb.ended = [id, msg](rtspcore::EndReason reason, const std::string& text) {
        if (!msg)
            return;
        int len = int(text.size());
        msg(id, RELAYTAP_MSG_HEARTBEAT_TIMEOUT, nullptr, reason == rtspcore::EndReason::Closed ? 1 : 2,
            text.c_str(), &len);
    };
    auto rtsp = std::make_shared<rtspcore::RtspSession>(cfg, cb);
    auto wait = std::make_shared<StartWait>();
    {
        std::lock_guard<std::mutex> l(s->lock);
        // Checked again because the lock was released while the config was built and another start
        // may have come first. A starter that is still joinable also has to be refused, as
        // assigning over it would terminate the process.
        if (s->rtsp || s->starter.joinable())
            return Fail(RELAYTAP_ERR_PARAM);
        s->rtsp = rtsp;
        s->wait = wait;
        // Created under the session lock, so a concurrent stop finds the exchange, the wait record
        // and the thread together or none of them.
        s->starter = std::thread([s, rtsp, wait, url = std::string(szUrl)] {
            t_starting = s.get();
            rtspcore::OpenError e = rtsp->Open(url, s);
            bool late;
            {
                std::lock_guard<std::mutex> l(wait->lock);
                wait->done = true;
                wait->error = e;
                // Read under the same lock that sets done. Either Relaytap_Start sees done and
                // returns the error, or it has given up and this thread reports it, so a failure
                // is not told twice.
                late = wait->abandoned && !wait->stopping;
                wait->cv.notify_all();
            }
            // An abort comes from a stop the caller asked for, so it is not reported.
            if (late && e.kind != ErrorKind::None && e.kind != ErrorKind::Aborted) {
                int err = MapError(e);
                std::string text = "start failed after its return, error " + std::to_string(err);
                WriteLog(1, text);
                if (s->msg) {
                    bool timedOut = e.kind == ErrorKind::ReplyTimeout || e.kind == ErrorKind::ConnectTimeout;
                    int len = int(text.size());
                    s->msg(s->id, RELAYTAP_MSG_HEARTBEAT_TIMEOUT, nullptr, timedOut ? 2 : 1, text.c_str(), &len);
                }
            }
            t_starting = nullptr;
        });
    }

    // A server that has not finished the exchange within half the receive
    // time-out is left to answer in the background: its description (or
    // message 62) comes later. Half, so that the exchange's own reply time-out
    // always falls after Start has returned.
    rtspcore::OpenError e;
    {
        // With the default 10000 ms and a scale of 1 this is 5000 ms.
        const auto startWait = std::chrono::milliseconds(int(cfg.timeoutMs * cfg.timeScale / 2));
        std::unique_lock<std::mutex> l(wait->lock);
        if (!wait->cv.wait_for(l, startWait, [&] { return wait->done; })) {
            wait->abandoned = true;
            // Released before logging, because the starter needs this lock to finish and the log
            // function is the caller's code.
            l.unlock();
            WriteLog(2, "start goes on in the background");
            t_lastError = 0;
            return 0;
        }
        e = wait->error;
    }
    std::thread starter;
    {
        std::lock_guard<std::mutex> l(s->lock);
        // If a stop and another start have come in between, the thread stored now belongs to that
        // start and is not taken.
        if (s->wait == wait)
            starter = std::move(s->starter);
    }
    if (starter.joinable())
        starter.join();
    if (e.kind != ErrorKind::None) {
        int err = MapError(e);
        WriteLog(1, "start failed, error " + std::to_string(err));
        std::lock_guard<std::mutex> l(s->lock);
        // Clears the failed exchange so the session can be started again without a stop, unless a
        // newer one has taken its place.
        if (s->rtsp == rtsp) {
            s->rtsp.reset();
            s->wait.reset();
        }
        return Fail(err);
    }
    t_lastError = 0;
    return 0;
}

// A failure that comes after Relaytap_Start has returned does not show here; it is told through
// message 62.
int Relaytap_GetLastErrorByTls(void)
{
    return t_lastError;
}

} // extern "C"
