/*
 * Runs one RTSP client session from connect to teardown. Open does the whole handshake on the
 * caller's thread (OPTIONS, DESCRIBE, a SETUP per track, PLAY) and then starts ReaderMain, which
 * owns the connection from there: it delivers packets, sends keep-alives and watches for loss.
 * Both sides parse input through TakeMessage, since replies and interleaved media can share one
 * connection. Abort only signals, Close also waits for the reader, and Finish releases the sockets
 * once, whoever gets there first. A session is opened at most once.
 */
#include "RtspSession.h"
#include "RtspText.h"

#include "Base64.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rtspcore {

namespace {

// Log lines never carry credentials, even where a server echoed them in a URL.
std::string ForLog(const std::string& url)
{
    size_t sep = url.find("://");
    if (sep == std::string::npos)
        return url;
    size_t start = sep + 3;
    size_t slash = url.find('/', start);
    size_t at = url.rfind('@', slash == std::string::npos ? url.size() : slash);
    if (at == std::string::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

// Walks the packets of a compound RTCP datagram, as a BYE usually follows a report. The length
// field counts 32-bit words less one, so a value of 6 means a step of 28 bytes; the step is at
// least 4, which ends the loop. Anything that is not version 2 stops the search.
bool IsRtcpBye(const uint8_t* p, size_t len)
{
    size_t off = 0;
    while (off + 4 <= len) {
        if ((p[off] >> 6) != 2)
            return false;
        if (p[off + 1] == 203)
            return true;
        size_t words = (size_t(p[off + 2]) << 8 | p[off + 3]) + 1;
        off += words * 4;
    }
    return false;
}

// Compares addresses only, not ports. An IPv4 address and its IPv4-mapped IPv6 form count as
// equal, because the control connection and a UDP socket may report the same host in different
// forms.
bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b)
{
    auto v4 = [](const sockaddr_storage& s, in_addr& out) {
        if (s.ss_family == AF_INET) {
            out = reinterpret_cast<const sockaddr_in&>(s).sin_addr;
            return true;
        }
        const auto& s6 = reinterpret_cast<const sockaddr_in6&>(s);
        if (s.ss_family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&s6.sin6_addr)) {
            memcpy(&out, s6.sin6_addr.s6_addr + 12, 4);
            return true;
        }
        return false;
    };
    in_addr x{}, y{};
    if (v4(a, x) && v4(b, y))
        return x.s_addr == y.s_addr;
    if (a.ss_family == AF_INET6 && b.ss_family == AF_INET6)
        return memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                      &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, 16) == 0;
    return false;
}

OpenError Fail(ErrorKind kind, Stage stage, int status = 0)
{
    OpenError e;
    e.kind = kind;
    e.stage = stage;
    e.status = status;
    return e;
}

// The same I/O result means different things by direction: a timeout while sending is a failed
// send, while waiting for an answer it is a missing reply.
ErrorKind FromIo(IoResult r, bool sending)
{
    switch (r) {
    case IoResult::Aborted: return ErrorKind::Aborted;
    case IoResult::Timeout: return sending ? ErrorKind::SendFailed : ErrorKind::ReplyTimeout;
    case IoResult::Closed: return ErrorKind::BadReply;
    default: return sending ? ErrorKind::SendFailed : ErrorKind::BadReply;
    }
}

} // namespace

// Returns the first match whatever its case. A missing header and an empty one look the same to
// the caller.
std::string RtspSession::Reply::Header(const std::string& name) const
{
    std::string n = Lower(name);
    for (auto& h : headers)
        if (Lower(h.first) == n)
            return h.second;
    return std::string();
}

// Keeps each occurrence in order, which WWW-Authenticate needs: a server may offer Basic and
// Digest in separate headers.
std::vector<std::string> RtspSession::Reply::Headers(const std::string& name) const
{
    std::vector<std::string> out;
    std::string n = Lower(name);
    for (auto& h : headers)
        if (Lower(h.first) == n)
            out.push_back(h.second);
    return out;
}

RtspSession::RtspSession(const SessionConfig& config, const SessionCallbacks& callbacks)
    : m_config(config), m_cb(callbacks)
{
    // Once Abort has written to it, the descriptor stays readable, as the reader loop never drains
    // it, so each later wait that includes it wakes at once. If it cannot be created, Open refuses
    // to run.
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

RtspSession::~RtspSession()
{
    Close();
    // Close does not join when it runs on the reader thread, and destroying a std::thread that is
    // still joinable would terminate the process.
    if (m_thread.joinable())
        m_thread.detach(); // only when the reader thread itself dropped the last owner
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

bool RtspSession::OnReaderThread() const
{
    // Not m_thread: Open may be assigning it on another thread.
    std::thread::id reader = m_readerId.load();
    // The default id means that no reader has registered, so a Close before that point takes the
    // joining path.
    return reader != std::thread::id() && reader == std::this_thread::get_id();
}

// Scales a configured time and keeps at least 1 ms, so a small factor cannot turn a wait into
// none: 10000 at 0.5 gives 5000, 1 at 0.5 gives 1.
int RtspSession::Scaled(int ms) const
{
    double v = ms * m_config.timeScale;
    return v < 1 ? 1 : int(v);
}

void RtspSession::Log(int level, const std::string& text) const
{
    if (m_config.log)
        m_config.log(level, text);
}

void RtspSession::Abort()
{
    // The flag goes up before the descriptor is written, so a thread woken by the write already
    // sees m_stop. No lock is taken, which lets Abort run while Open or Finish is busy.
    m_stop = true;
    uint64_t one = 1;
    if (m_stopFd >= 0)
        (void)!::write(m_stopFd, &one, sizeof one);
}

void RtspSession::Close()
{
    // Must come before the lock: a running Open holds m_openLock for its whole handshake, and this
    // signal is what makes it return early.
    Abort();
    if (OnReaderThread())
        return; // the reader finishes by itself once the callback returns
    std::lock_guard<std::mutex> openDone(m_openLock);
    if (m_thread.joinable()) {
        m_thread.join();
        m_readerId.store(std::thread::id()); // a later thread may get the same id
    }
    // After a join the reader has already done this and the call returns at once; it does the work
    // when no reader was ever started.
    Finish();
}

OpenError RtspSession::Open(const std::string& url, std::shared_ptr<void> keepAlive)
{
    std::lock_guard<std::mutex> lock(m_openLock);
    if (m_stopFd < 0)
        return Fail(ErrorKind::BadArgument, Stage::Connect);
    // One session, one Open: after an Abort, a Close or a failed attempt the object cannot be used
    // again.
    if (m_stop || m_thread.joinable() || m_finished)
        return Fail(ErrorKind::Aborted, Stage::Connect);
    std::string current = url;
    OpenError err;
    for (int hop = 0;; ++hop) {
        std::string redirectTo;
        err = OpenOnce(current, redirectTo);
        if (err.kind != ErrorKind::Redirect)
            break;
        // Hops 0, 1 and 2 may be followed, so at most four servers are tried. The redirect
        // callback runs with m_openLock held: it may call Abort, but Close would wait for that
        // lock on the same thread.
        if (!m_config.followRedirects || hop >= 3 || redirectTo.empty()) {
            err.location = redirectTo;
            if (m_cb.redirect && !redirectTo.empty())
                m_cb.redirect(redirectTo);
            break;
        }
        Log(2, "redirected to " + ForLog(redirectTo));
        // The next attempt must not inherit connections, a session id or buffered frames. The
        // tracks own no sockets yet, because redirects are followed only from OPTIONS and
        // DESCRIBE, which come before SETUP.
        m_ctrl.Close();
        m_get.Close();
        m_sessionId.clear();
        m_tracks.clear();
        m_early.clear();
        current = redirectTo;
    }
    if (err.kind != ErrorKind::None) {
        Finish();
        return err;
    }
    // keepAlive moves into the thread, so whatever it owns lives until ReaderMain returns, even if
    // the caller lets go of it earlier. The thread starts last, so the handshake and the reader
    // never use the connection together.
    m_thread = std::thread(&RtspSession::ReaderMain, this, std::move(keepAlive));
    return err;
}

// A plain session needs one connection. The HTTP tunnel needs two, a GET on m_get that brings data
// from the server and a POST on m_ctrl that carries requests to it, and the server pairs them by
// the same x-sessioncookie. One deadline covers both.
OpenError RtspSession::ConnectControl(Clock::time_point deadline)
{
    auto connectFail = [](IoResult r) {
        return Fail(r == IoResult::Timeout   ? ErrorKind::ConnectTimeout
                    : r == IoResult::Aborted ? ErrorKind::Aborted
                                             : ErrorKind::ConnectFailed,
                    Stage::Connect);
    };
    if (m_config.transport != Transport::HttpTunnel) {
        IoResult r = m_ctrl.Connect(m_url.host, m_url.port, deadline, m_stopFd, m_config.controlBind);
        return r == IoResult::Ok ? OpenError() : connectFail(r);
    }
    int port = m_config.httpPort > 0 ? m_config.httpPort : m_url.port;
    std::mt19937 rng(std::random_device{}());
    m_cookie.clear();
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int i = 0; i < 22; ++i)
        m_cookie += chars[rng() % 62];
    IoResult r = m_get.Connect(m_url.host, port, deadline, m_stopFd, m_config.controlBind);
    if (r != IoResult::Ok)
        return connectFail(r);
    std::string get = "GET " + m_url.path + " HTTP/1.0\r\nUser-Agent: " + m_config.userAgent +
                      "\r\nx-sessioncookie: " + m_cookie +
                      "\r\nAccept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\n"
                      "Cache-Control: no-cache\r\n\r\n";
    r = m_get.SendAll(get, deadline, m_stopFd);
    if (r != IoResult::Ok)
        return Fail(FromIo(r, true), Stage::Connect);
    size_t end;
    // Reads until the blank line that ends the HTTP head, and gives up above 64 KiB so that a
    // server which never ends it cannot fill memory.
    while ((end = m_get.in.find("\r\n\r\n")) == std::string::npos) {
        if (m_get.in.size() > 65536)
            return Fail(ErrorKind::BadReply, Stage::Connect);
        r = m_get.Fill(deadline, m_stopFd);
        if (r != IoResult::Ok)
            return Fail(FromIo(r, false), Stage::Connect);
    }
    std::string head = m_get.in.substr(0, end);
    // Bytes behind the head already belong to the tunnelled RTSP stream and stay in the buffer for
    // TakeMessage.
    m_get.in.erase(0, end + 4);
    int status = 0;
    if (head.compare(0, 5, "HTTP/") == 0) {
        size_t sp = head.find(' ');
        status = sp == std::string::npos ? 0 : int(ParseNumber(head.c_str() + sp + 1, 0, 999, 0));
    }
    if (status == 401)
        return Fail(ErrorKind::AuthFailed, Stage::Connect, status);
    if (status == 404)
        return Fail(ErrorKind::NotFound, Stage::Connect, status);
    if (status != 200)
        return Fail(status ? ErrorKind::ServerRefused : ErrorKind::BadReply, Stage::Connect, status);
    LocalBind postBind = m_config.controlBind;
    // The GET connection may hold the configured local port, and a second connection to the same
    // server and port cannot share it, so the system picks one.
    postBind.port = 0;
    r = m_ctrl.Connect(m_url.host, port, deadline, m_stopFd, postBind);
    if (r != IoResult::Ok)
        return connectFail(r);
    std::string post = "POST " + m_url.path + " HTTP/1.0\r\nUser-Agent: " + m_config.userAgent +
                       "\r\nx-sessioncookie: " + m_cookie +
                       "\r\nContent-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\n"
                       "Cache-Control: no-cache\r\nContent-Length: 32767\r\n"
                       "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n";
    // No HTTP reply to the POST is awaited; the RTSP answers arrive on the GET connection.
    r = m_ctrl.SendAll(post, deadline, m_stopFd);
    if (r != IoResult::Ok)
        return Fail(FromIo(r, true), Stage::Connect);
    return OpenError();
}

std::string RtspSession::SessionHeader() const
{
    return m_sessionId.empty() ? std::string() : "Session: " + m_sessionId + "\r\n";
}

bool RtspSession::SendRaw(const std::string& text, Clock::time_point deadline)
{
    // During Finish the stop descriptor is usually signalled already and would cut the TEARDOWN
    // off at once, so from then on only the deadline limits the send.
    int stopFd = m_finished ? -1 : m_stopFd;
    if (m_config.transport == Transport::HttpTunnel)
        return m_ctrl.SendAll(Base64Encode(text), deadline, stopFd) == IoResult::Ok;
    return m_ctrl.SendAll(text, deadline, stopFd) == IoResult::Ok;
}

OpenError RtspSession::SendRequest(Stage stage, const std::string& method, const std::string& uri,
                                   const std::string& extra, int& cseq)
{
    // Each request takes a new number, repeats after a 401 included, so that Request can tell its
    // reply from a late one.
    cseq = ++m_cseq;
    std::string req = method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) +
                      "\r\nUser-Agent: " + m_config.userAgent + "\r\n";
    // Computed anew each time because a Digest answer covers the method, the URI and a running
    // count.
    if (m_auth.Active())
        req += "Authorization: " + m_auth.Header(method, uri) + "\r\n";
    req += SessionHeader() + extra + "\r\n";
    Log(3, method + " " + ForLog(uri));
    auto deadline = Clock::now() + std::chrono::milliseconds(Scaled(m_config.timeoutMs));
    // SendRaw reports only success or failure; m_stop tells a requested abort from a broken
    // connection.
    if (!SendRaw(req, deadline))
        return Fail(m_stop ? ErrorKind::Aborted : ErrorKind::SendFailed, stage);
    return OpenError();
}

// Takes one item off the front of buf. Need leaves the buffer as it was, so the caller reads more
// and calls again; Junk means bytes were thrown away and another call may find something. An
// interleaved frame starts with '$', a reply or request with an upper-case letter.
RtspSession::Parse RtspSession::TakeMessage(std::string& buf, Reply* reply, int& channel,
                                            std::string& frame)
{
    if (buf.empty())
        return Parse::Need;
    if (buf[0] == '$') {
        if (buf.size() < 4)
            return Parse::Need;
        // The 4-byte prefix holds '$', the channel and a big-endian length: 24 00 05 78 in
        // hexadecimal is channel 0 with 1400 bytes, complete once 1404 are buffered.
        size_t len = size_t((unsigned char)buf[2]) << 8 | (unsigned char)buf[3];
        if (buf.size() < 4 + len)
            return Parse::Need;
        channel = (unsigned char)buf[1];
        frame.assign(buf, 4, len);
        buf.erase(0, 4 + len);
        return Parse::Frame;
    }
    if (!isupper((unsigned char)buf[0])) {
        // Lost in the stream: skip to the next '$' or drop it all. The first byte is not '$' here,
        // so at least one byte goes and the caller's loop moves on.
        size_t next = buf.find('$');
        buf.erase(0, next == std::string::npos ? buf.size() : next);
        return Parse::Junk;
    }
    size_t end = buf.find("\r\n\r\n");
    size_t sepLen = 4;
    size_t lf = buf.find("\n\n");
    // Some servers end lines with a bare LF. Whichever blank line comes first ends the head, so a
    // later one in a body is not mistaken for it.
    if (lf != std::string::npos && (end == std::string::npos || lf < end)) {
        end = lf;
        sepLen = 2;
    }
    if (end == std::string::npos) {
        // A head that runs past 64 KiB without a blank line is dropped, which bounds the buffer.
        if (buf.size() > 65536) {
            buf.clear();
            return Parse::Junk;
        }
        return Parse::Need;
    }
    Reply r;
    std::string head = buf.substr(0, end);
    size_t pos = 0;
    bool first = true;
    while (pos <= head.size()) {
        size_t eol = head.find('\n', pos);
        std::string line = head.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            // The status stays 0 unless the first line starts with RTSP/ and has a readable
            // number; callers take 0 as a request sent by the server. "RTSP/1.0 200 OK" gives 200
            // and the reason "OK".
            if (line.compare(0, 5, "RTSP/") == 0) {
                size_t sp = line.find(' ');
                if (sp != std::string::npos) {
                    r.status = int(ParseNumber(line.c_str() + sp + 1, 0, 999, 0));
                    size_t sp2 = line.find(' ', sp + 1);
                    if (sp2 != std::string::npos)
                        r.reason = line.substr(sp2 + 1);
                }
            }
            first = false;
        } else {
            size_t colon = line.find(':');
            if (colon != std::string::npos)
                r.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        if (eol == std::string::npos)
            break;
        pos = eol + 1;
    }
    const std::string lengthText = r.Header("Content-Length");
    // A missing length means no body. More than 1 MiB or an unreadable number drops the whole
    // buffer, because the start of the next message is then unknown.
    long length = lengthText.empty() ? 0 : ParseNumber(lengthText.c_str(), 0, 1 << 20, -1);
    if (length < 0 || length > 1 << 20) {
        buf.clear();
        return Parse::Junk;
    }
    // Nothing is removed until the body is complete, so the head is parsed again on the next call.
    if (buf.size() < end + sepLen + size_t(length))
        return Parse::Need;
    r.body = buf.substr(end + sepLen, size_t(length));
    buf.erase(0, end + sepLen + size_t(length));
    if (reply)
        *reply = std::move(r);
    return Parse::Message;
}

// Returns the next reply, whichever request it answers; matching CSeq is left to the caller. The
// buffer is emptied before more is read, since the answer may already be in it.
OpenError RtspSession::ReadReply(Stage stage, Reply& reply, Clock::time_point deadline)
{
    TcpConn& conn = RecvConn();
    int stopFd = m_finished ? -1 : m_stopFd;
    for (;;) {
        int channel = 0;
        std::string frame;
        Reply r;
        Parse p = TakeMessage(conn.in, &r, channel, frame);
        if (p == Parse::Frame) {
            // Media can arrive before the PLAY reply. Up to 256 frames are kept for ReaderMain to
            // deliver first; later ones are dropped so that a slow reply cannot grow the list
            // without end.
            if (m_early.size() < 256)
                m_early.emplace_back(channel, std::move(frame));
            continue;
        }
        if (p == Parse::Message) {
            if (r.status == 0)
                continue; // a request from the server; nothing here answers it
            reply = std::move(r);
            return OpenError();
        }
        if (p == Parse::Junk)
            continue;
        IoResult io = conn.Fill(deadline, stopFd);
        if (io != IoResult::Ok)
            return Fail(FromIo(io, false), stage);
    }
}

OpenError RtspSession::Request(Stage stage, const std::string& method, const std::string& uri,
                               const std::string& extra, Reply& reply)
{
    // Counts the challenges answered. Refused credentials cost two requests, the plain one and the
    // answered one; with stale nonces the limit of 3 allows four requests in all.
    int retries = 0;
    for (;;) {
        int cseq = 0;
        OpenError e = SendRequest(stage, method, uri, extra, cseq);
        if (e.kind != ErrorKind::None)
            return e;
        auto deadline = Clock::now() + std::chrono::milliseconds(Scaled(m_config.timeoutMs));
        for (;;) {
            e = ReadReply(stage, reply, deadline);
            if (e.kind != ErrorKind::None)
                return e;
            std::string cs = reply.Header("CSeq");
            // A different CSeq belongs to an earlier request and is skipped under the same
            // deadline. A reply without the header is taken as ours.
            if (cs.empty() || ParseNumber(cs.c_str(), 0, 0x7FFFFFFF, -1) == cseq)
                break;
        }
        if (reply.status != 401)
            break;
        // One answer per challenge; a stale nonce earns a few more.
        if (!m_auth.HasCredentials() || !m_auth.TakeChallenges(reply.Headers("WWW-Authenticate")) ||
            (retries > 0 && !m_auth.Stale()) || retries >= 3)
            return Fail(ErrorKind::AuthFailed, stage, 401);
        ++retries;
    }
    int s = reply.status;
    if (s >= 200 && s < 300)
        return OpenError();
    if (s >= 300 && s < 400) {
        OpenError e = Fail(ErrorKind::Redirect, stage, s);
        // The target is only passed up; OpenOnce and Open decide whether it is followed.
        e.location = reply.Header("Location");
        return e;
    }
    if (s == 404)
        return Fail(ErrorKind::NotFound, stage, s);
    if (s == 453 || s == 503)
        return Fail(ErrorKind::ServerBusy, stage, s);
    if (s == 461)
        return Fail(ErrorKind::Unsupported, stage, s);
    return Fail(s ? ErrorKind::ServerRefused : ErrorKind::BadReply, stage, s);
}

// Binds RTP to an even port and RTCP to the next one, the pair announced in the SETUP request. The
// track is filled in only on success, and a failed try closes both its sockets.
bool RtspSession::OpenUdpPair(Track& t, int fixedPort)
{
    // The media sockets use the address family of the control connection, because the server is
    // expected to send from that same address.
    int family = RecvConn().Family() == AF_INET6 ? AF_INET6 : AF_INET;
    const std::string& ip = family == AF_INET6 ? m_config.controlBind.ipv6 : m_config.controlBind.ipv4;
    auto bindAt = [&](int fd, int port) {
        sockaddr_storage ss{};
        socklen_t len;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_any;
            if (!ip.empty())
                inet_pton(AF_INET6, ip.c_str(), &a->sin6_addr);
            a->sin6_port = htons(uint16_t(port));
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_ANY);
            if (!ip.empty())
                inet_pton(AF_INET, ip.c_str(), &a->sin_addr);
            a->sin_port = htons(uint16_t(port));
            len = sizeof *a;
        }
        return ::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0;
    };
    auto tryPair = [&](int port) {
        int rtp = socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int rtcp = socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (rtp < 0 || rtcp < 0 || !bindAt(rtp, port)) {
            if (rtp >= 0) ::close(rtp);
            if (rtcp >= 0) ::close(rtcp);
            return false;
        }
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        // With port 0 the system chose the port, so it has to be read back before the RTCP
        // neighbour can be bound.
        getsockname(rtp, reinterpret_cast<sockaddr*>(&ss), &len);
        int got = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(ss).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(ss).sin_port);
        // An odd port cannot start a pair and 65535 has no neighbour; a neighbour already in use
        // fails in the bind.
        if ((got & 1) || got >= 65535 || !bindAt(rtcp, got + 1)) {
            ::close(rtp);
            ::close(rtcp);
            return false;
        }
        // Asks for 1 MiB so that a burst, such as a large key frame, is less likely to overflow
        // the socket; a refusal or a smaller grant is accepted.
        int size = 1 << 20;
        setsockopt(rtp, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        t.rtpFd = rtp;
        t.rtcpFd = rtcp;
        t.clientPort = got;
        return true;
    };
    if (fixedPort > 0)
        return tryPair(fixedPort);
    if (m_config.udpRangeLo > 0 && m_config.udpRangeHi > m_config.udpRangeLo) {
        // The lower bound is rounded up to an even port and both ports must lie in the range: 5001
        // to 5006 tries 5002 and 5004.
        for (int p = (m_config.udpRangeLo + 1) & ~1; p + 1 <= m_config.udpRangeHi; p += 2)
            if (tryPair(p))
                return true;
        return false;
    }
    // The system may hand out an odd port or one with a busy neighbour, so a failed pair is simply
    // tried again, up to 50 times.
    for (int i = 0; i < 50; ++i)
        if (tryPair(0))
            return true;
    return false;
}

OpenError RtspSession::SetupTrack(size_t index)
{
    Track& t = m_tracks[index];
    std::string transport;
    if (m_config.transport == Transport::Udp) {
        // Fixed ports exist for the first two tracks only; the others take the range or a free
        // pair.
        int fixed = index < 2 ? m_config.udpPorts[index] : 0;
        if (!OpenUdpPair(t, fixed))
            return Fail(ErrorKind::ConnectFailed, Stage::Setup);
        transport = "RTP/AVP;unicast;client_port=" + std::to_string(t.clientPort) + "-" +
                    std::to_string(t.clientPort + 1);
    } else if (m_config.transport == Transport::UdpMulticast) {
        transport = "RTP/AVP;multicast";
    } else {
        // Proposes channels 0 and 1 for the first track, 2 and 3 for the second; the reply below
        // may change them.
        t.rtpChannel = int(index * 2);
        t.rtcpChannel = int(index * 2 + 1);
        transport = "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(t.rtpChannel) + "-" +
                    std::to_string(t.rtcpChannel);
    }
    Reply reply;
    OpenError e = Request(Stage::Setup, "SETUP", t.url, "Transport: " + transport + "\r\n", reply);
    if (e.kind != ErrorKind::None)
        return e;
    std::string session = reply.Header("Session");
    if (!session.empty()) {
        size_t semi = session.find(';');
        // "12345678;timeout=60" gives the id 12345678 and 60 seconds. The next SETUP already sends
        // the id, which puts all tracks into one server session.
        m_sessionId = Trim(session.substr(0, semi));
        if (semi != std::string::npos) {
            std::string params = Lower(session.substr(semi + 1));
            size_t p = params.find("timeout=");
            // A day at most: the keep-alive period is computed from it.
            const long timeout = p == std::string::npos ? 0 : ParseNumber(params.c_str() + p + 8, 1, 86400, 0);
            if (timeout > 0)
                m_sessionTimeout = int(timeout);
        }
    }
    std::string tr = reply.Header("Transport");
    std::string group;
    int groupPort = 0;
    size_t pos = 0;
    // Goes through the semicolon-separated fields of the reply, names compared in lower case; a
    // field without '=' gets an empty value.
    while (pos <= tr.size()) {
        size_t semi = tr.find(';', pos);
        std::string item = Trim(tr.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
        std::string key = Lower(item.substr(0, item.find('=')));
        std::string value = item.find('=') == std::string::npos ? std::string() : item.substr(item.find('=') + 1);
        if (key == "destination")
            group = value;
        else if (key == "port")
            groupPort = int(ParseNumber(value.c_str(), 0, 65535, 0));
        if (key == "interleaved" && (m_config.transport == Transport::TcpInterleaved ||
                                     m_config.transport == Transport::HttpTunnel)) {
            // The server's channels win over the proposed ones, since its frames carry them. "4-5"
            // gives 4 and 5, a lone "4" also gives 4 and 5.
            t.rtpChannel = int(ParseNumber(value.c_str(), 0, 255, -1));
            size_t dash = value.find('-');
            t.rtcpChannel = dash == std::string::npos ? t.rtpChannel + 1 : int(ParseNumber(value.c_str() + dash + 1, 0, 255, -1));
        } else if (key == "ssrc" && !value.empty()) {
            // The SSRC is written in hexadecimal. hasSsrc is separate because 0 is a valid value.
            t.ssrc = uint32_t(strtoul(value.c_str(), nullptr, 16));
            t.hasSsrc = true;
        }
        if (semi == std::string::npos)
            break;
        pos = semi + 1;
    }
    if (m_config.transport == Transport::UdpMulticast) {
        // The group address and port come from the server alone, so without both there is nothing
        // to join.
        if (group.empty() || groupPort <= 0)
            return Fail(ErrorKind::Unsupported, Stage::Setup);
        if (!JoinGroup(t, group, groupPort))
            return Fail(ErrorKind::ConnectFailed, Stage::Setup);
    }
    return OpenError();
}

// Opens one socket for RTP on port and one for RTCP on port + 1, both members of the group. IPv4
// groups only; port 65535 is refused because it has no successor.
bool RtspSession::JoinGroup(Track& t, const std::string& group, int port)
{
    in_addr addr{};
    if (inet_pton(AF_INET, group.c_str(), &addr) != 1 || !IN_MULTICAST(ntohl(addr.s_addr)) || port >= 65535)
        return false;
    in_addr local{};
    local.s_addr = htonl(INADDR_ANY);
    if (!m_config.controlBind.ipv4.empty())
        inet_pton(AF_INET, m_config.controlBind.ipv4.c_str(), &local);
    int fds[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int one = 1;
        // Lets several receivers on one host bind the same group and port. If socket failed, this
        // call fails too and the check below catches the -1.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Bound to the group address and not to any address, which on Linux keeps datagrams for
        // other destinations on the same port out.
        a.sin_addr = addr;
        a.sin_port = htons(uint16_t(port + k));
        ip_mreq mreq{};
        mreq.imr_multiaddr = addr;
        mreq.imr_interface = local;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
            if (fd >= 0)
                ::close(fd);
            // When the second socket fails the first is already open and must go too; in the first
            // round fds[0] is still -1.
            if (fds[0] >= 0)
                ::close(fds[0]);
            return false;
        }
        fds[k] = fd;
    }
    int size = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    t.rtpFd = fds[0];
    t.rtcpFd = fds[1];
    t.clientPort = port;
    return true;
}

// One attempt against one server. redirectTo is set only when OPTIONS or DESCRIBE is redirected;
// the caller clears up after a failure.
OpenError RtspSession::OpenOnce(const std::string& url, std::string& redirectTo)
{
    UrlResult ur = ParseRtspUrl(url, m_url);
    if (ur == UrlResult::UnsupportedScheme)
        return Fail(ErrorKind::UnsupportedScheme, Stage::Connect);
    if (ur != UrlResult::Ok)
        return Fail(ErrorKind::BadArgument, Stage::Connect);
    // A fresh object drops the nonce and scheme of the server before a redirect. Configured
    // credentials take precedence over those in the URL.
    m_auth = RtspAuth();
    if (m_config.haveCredentials)
        m_auth.SetCredentials(m_config.user, m_config.password);
    else if (m_url.hasUserInfo)
        m_auth.SetCredentials(m_url.user, m_url.password);
    const std::string requestUrl = m_url.RequestUri();
    Log(2, "connecting to " + requestUrl);

    auto deadline = Clock::now() + std::chrono::milliseconds(Scaled(m_config.timeoutMs));
    OpenError e = ConnectControl(deadline);
    if (e.kind != ErrorKind::None)
        return e;
    // Keeps the server's address for DeliverUdp, which accepts datagrams from that host only.
    getpeername(RecvConn().Fd(), reinterpret_cast<sockaddr*>(&m_server), &m_serverLen);

    Reply reply;
    e = Request(Stage::Options, "OPTIONS", requestUrl, std::string(), reply);
    if (e.kind == ErrorKind::Redirect) {
        redirectTo = e.location;
        return e;
    }
    if (e.kind == ErrorKind::None) {
        // Remembered for the keep-alive, which uses GET_PARAMETER when the server lists it and
        // OPTIONS otherwise.
        m_getParameter = reply.Header("Public").find("GET_PARAMETER") != std::string::npos;
    } else if (e.kind != ErrorKind::ServerRefused && e.kind != ErrorKind::NotFound) {
        return e; // servers that do not know OPTIONS still get a DESCRIBE
    }

    e = Request(Stage::Describe, "DESCRIBE", requestUrl, "Accept: application/sdp\r\n", reply);
    if (e.kind == ErrorKind::Redirect) {
        redirectTo = e.location;
        return e;
    }
    if (e.kind != ErrorKind::None)
        return e;
    m_sdp = reply.body;
    // Control URLs in the SDP may be relative. The base is Content-Base, then Content-Location,
    // then the request URL; tracks resolve against the session URL built from it.
    m_base = reply.Header("Content-Base");
    if (m_base.empty())
        m_base = reply.Header("Content-Location");
    if (m_base.empty())
        m_base = requestUrl;
    SdpTracks tracks = ParseSdpTracks(m_sdp);
    std::string sessionUrl = ResolveControl(m_base, tracks.sessionControl);
    m_tracks.clear();
    for (const SdpTrack& st : tracks.tracks) {
        if (st.kind == MediaKind::Other)
            continue;
        Track t;
        t.sdp = st;
        t.url = ResolveControl(sessionUrl, st.control);
        m_tracks.push_back(t);
    }
    if (m_tracks.empty())
        return Fail(ErrorKind::Unsupported, Stage::Describe);

    for (size_t i = 0; i < m_tracks.size(); ++i) {
        e = SetupTrack(i);
        if (e.kind != ErrorKind::None)
            return e;
    }
    // One PLAY on the session URL starts all tracks, so it has to follow the last SETUP.
    e = Request(Stage::Play, "PLAY", sessionUrl, "Range: npt=0.000-\r\n", reply);
    if (e.kind != ErrorKind::None)
        return e;
    m_playUrl = sessionUrl;
    // From here on Finish sends a TEARDOWN.
    m_played = true;
    Log(2, "playing " + ForLog(sessionUrl));
    return OpenError();
}

// Finds the track by channel number. False means a BYE arrived, which ends the whole session
// whichever track it came on; frames on unknown channels are ignored. RTP alone refreshes
// m_lastData, so a server that sends only RTCP still runs into the data timeout.
bool RtspSession::DeliverFrame(int channel, const std::string& frame)
{
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        const Track& t = m_tracks[i];
        if (channel == t.rtpChannel) {
            m_lastData = Clock::now();
            if (m_cb.packet)
                m_cb.packet(t, i, reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
            return true;
        }
        if (channel == t.rtcpChannel) {
            if (IsRtcpBye(reinterpret_cast<const uint8_t*>(frame.data()), frame.size())) {
                m_endReason = EndReason::Closed;
                m_endText = "stream ended by the server";
                return false;
            }
            return true;
        }
    }
    return true;
}

bool RtspSession::DeliverUdp(size_t index, int fd, bool rtcp)
{
    uint8_t buf[65536];
    // At most 64 datagrams a call, so that one busy socket cannot keep the others and the
    // keep-alive waiting. The sockets do not block, so an empty one ends the loop through the
    // negative length.
    for (int n = 0; n < 64; ++n) {
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        ssize_t len = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (len < 0)
            return true;
        if (!SameHost(from, m_server))
            continue; // only the server we set up may feed this session
        if (rtcp) {
            if (IsRtcpBye(buf, size_t(len))) {
                m_endReason = EndReason::Closed;
                m_endText = "stream ended by the server";
                return false;
            }
            continue;
        }
        m_lastData = Clock::now();
        // The packet callback gets a pointer into buf, which the next datagram overwrites.
        if (m_cb.packet)
            m_cb.packet(m_tracks[index], index, buf, size_t(len));
        // The callback may have called Close or Abort, after which no more packets should follow.
        if (m_stop)
            return true;
    }
    return true;
}

void RtspSession::ReaderMain(std::shared_ptr<void> keepAlive)
{
    (void)keepAlive;
    // Stored before any callback runs, so that a Close made inside one sees it is on the reader
    // thread and does not try to join itself.
    m_readerId.store(std::this_thread::get_id());
    if (!m_stop && m_cb.started)
        m_cb.started(*this);
    m_lastData = Clock::now();
    // Half the session timeout: 60 s gives a keep-alive each 30 s. The floor of 500 ms holds for
    // very short timeouts.
    auto keepAliveEvery = std::chrono::milliseconds(Scaled(std::max(500, m_sessionTimeout * 500)));
    auto nextKeepAlive = Clock::now() + keepAliveEvery;
    bool ended = false;
    // Frames that came in during the handshake are older than anything still buffered, so they go
    // first to keep the order.
    for (auto& f : m_early) {
        if (m_stop)
            break;
        if (!DeliverFrame(f.first, f.second)) {
            ended = true;
            break;
        }
    }
    m_early.clear();
    TcpConn& conn = RecvConn();
    while (!m_stop && !ended) {
        int channel = 0;
        std::string frame;
        Reply reply;
        // Whatever is buffered has to be used up before the wait below, because poll reports only
        // data still in the socket.
        Parse p = TakeMessage(conn.in, &reply, channel, frame);
        if (p == Parse::Frame) {
            if (!DeliverFrame(channel, frame))
                ended = true;
            continue;
        }
        if (p == Parse::Message) {
            // Any reply counts as a sign of life, whatever its status; requests from the server
            // have status 0 and do not.
            if (reply.status && m_pendingKeepAlive > 0)
                --m_pendingKeepAlive;
            continue;
        }
        if (p == Parse::Junk)
            continue;

        auto now = Clock::now();
        if (m_config.dataTimeoutMs > 0 &&
            now - m_lastData > std::chrono::milliseconds(Scaled(m_config.dataTimeoutMs))) {
            m_endReason = EndReason::Lost;
            m_endText = "no data from the server";
            ended = true;
            break;
        }
        if (now >= nextKeepAlive) {
            // With a 60 s session the requests go out at 30 and 60 s, and if both stay unanswered
            // the session is given up at 90 s.
            if (m_pendingKeepAlive >= 2) {
                m_endReason = EndReason::Lost;
                m_endText = "keep-alive unanswered";
                ended = true;
                break;
            }
            int cseq = 0;
            OpenError e = SendRequest(Stage::Play, m_getParameter ? "GET_PARAMETER" : "OPTIONS",
                                      m_getParameter ? m_playUrl : m_url.RequestUri(), std::string(), cseq);
            if (e.kind != ErrorKind::None) {
                if (m_stop)
                    break;
                m_endReason = EndReason::Closed;
                m_endText = "connection to the server lost";
                ended = true;
                break;
            }
            ++m_pendingKeepAlive;
            nextKeepAlive = now + keepAliveEvery;
        }

        // The order matters below: entry 0 is the stop descriptor, entry 1 the connection, then
        // the open sockets of each track, RTP before RTCP.
        std::vector<pollfd> fds;
        fds.push_back({m_stopFd, POLLIN, 0});
        fds.push_back({conn.Fd(), POLLIN, 0});
        for (const Track& t : m_tracks) {
            if (t.rtpFd >= 0)
                fds.push_back({t.rtpFd, POLLIN, 0});
            if (t.rtcpFd >= 0)
                fds.push_back({t.rtcpFd, POLLIN, 0});
        }
        auto wake = nextKeepAlive;
        if (m_config.dataTimeoutMs > 0) {
            // The check above asks for more than the timeout, so waking exactly on it would find
            // nothing due and go round again; the extra millisecond avoids that.
            auto dataDeadline = m_lastData + std::chrono::milliseconds(Scaled(m_config.dataTimeoutMs)) +
                                std::chrono::milliseconds(1);
            if (dataDeadline < wake)
                wake = dataDeadline;
        }
        int n = poll(fds.data(), fds.size(), MsUntil(wake));
        if (n < 0 && errno != EINTR) {
            m_endReason = EndReason::Lost;
            m_endText = "wait failed";
            ended = true;
            break;
        }
        // A timeout or an interrupted wait goes back to the top, where the timers are checked.
        if (n <= 0 || m_stop)
            continue;
        if (fds[1].revents) {
            // Only moves bytes into the buffer; the next round parses them.
            IoResult r = conn.FillNow();
            if (r == IoResult::Closed || r == IoResult::Error) {
                m_endReason = EndReason::Closed;
                m_endText = "connection closed by the server";
                ended = true;
                break;
            }
        }
        // k must step through fds just as they were pushed, so it advances only for sockets that
        // are open. Once ended or m_stop is set the loops stop and the rest of the entries no
        // longer matter.
        size_t k = 2;
        for (size_t i = 0; i < m_tracks.size() && !ended && !m_stop; ++i) {
            const Track& t = m_tracks[i];
            if (t.rtpFd >= 0) {
                if (fds[k++].revents && !DeliverUdp(i, t.rtpFd, false))
                    ended = true;
            }
            if (t.rtcpFd >= 0 && !ended && !m_stop) {
                if (fds[k++].revents && !DeliverUdp(i, t.rtcpFd, true))
                    ended = true;
            }
        }
    }
    // Reports only an end that came from the server or the network, not one asked for through
    // Abort or Close. It runs before Finish, while the sockets are still open.
    if (ended && !m_stop && m_cb.ended)
        m_cb.ended(m_endReason, m_endText);
    Finish();
}

void RtspSession::Finish()
{
    // The reader, Close and a failed Open may all arrive here. The first does the work under the
    // lock, and a second waits until the sockets are closed before it returns.
    std::lock_guard<std::mutex> lock(m_finishLock);
    if (m_finished)
        return;
    // Set before anything is sent, because SendRaw and ReadReply stop watching the stop descriptor
    // once they see it.
    m_finished = true;
    if (m_played && m_ctrl.Open()) {
        // A polite TEARDOWN; the reply is awaited only briefly.
        auto deadline = Clock::now() + std::chrono::milliseconds(std::min(Scaled(m_config.timeoutMs), 1000));
        int cseq = ++m_cseq;
        std::string req = "TEARDOWN " + m_playUrl + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) +
                          "\r\nUser-Agent: " + m_config.userAgent + "\r\n";
        if (m_auth.Active())
            req += "Authorization: " + m_auth.Header("TEARDOWN", m_playUrl) + "\r\n";
        req += SessionHeader() + "\r\n";
        Log(3, "TEARDOWN " + ForLog(m_playUrl));
        if (SendRaw(req, deadline) && RecvConn().Open()) {
            Reply reply;
            for (;;) {
                // Media still in flight is swallowed by ReadReply, and a late keep-alive reply is
                // passed over by its CSeq.
                if (ReadReply(Stage::Play, reply, deadline).kind != ErrorKind::None)
                    break;
                std::string cs = reply.Header("CSeq");
                if (cs.empty() || ParseNumber(cs.c_str(), 0, 0x7FFFFFFF, -1) == cseq)
                    break;
            }
        }
    }
    m_ctrl.Close();
    m_get.Close();
    for (Track& t : m_tracks) {
        if (t.rtpFd >= 0)
            ::close(t.rtpFd);
        if (t.rtcpFd >= 0)
            ::close(t.rtcpFd);
        // Marks the descriptors as gone, so a number the system reuses is not closed or read by
        // mistake.
        t.rtpFd = t.rtcpFd = -1;
    }
}

} // namespace rtspcore
