#pragma once
// One RTSP 1.0 client session (RFC 2326): OPTIONS, DESCRIBE, SETUP, PLAY and
// TEARDOWN over TCP, RTP interleaved on the connection, over UDP, or tunnelled
// through HTTP; Basic and Digest authentication; redirects; keep-alive. Open runs
// the exchange on the caller's thread; a reader thread then delivers the packets.
#include "RtspAuth.h"
#include "RtspSocket.h"
#include "RtspUrl.h"
#include "SdpTracks.h"

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rtspcore {

enum class Transport { TcpInterleaved, Udp, HttpTunnel, UdpMulticast };

enum class ErrorKind {
    None,
    BadArgument,       // malformed URL, bad settings
    UnsupportedScheme, // not rtsp://
    ConnectFailed,     // refused, unreachable, unresolvable
    ConnectTimeout,    // no connection within the time-out
    SendFailed,        // a request could not be sent
    ReplyTimeout,      // no reply within the time-out
    BadReply,          // not a readable RTSP reply, or the connection ended
    AuthFailed,        // 401 with our credentials, or none to give
    NotFound,          // 404
    ServerBusy,        // 453, 503
    ServerRefused,     // any other error status
    Unsupported,       // no usable medium, or transport refused (461)
    Redirect,          // a redirect not followed; see OpenError::location
    Aborted,           // Abort() during Open
};

enum class Stage { Connect, Options, Describe, Setup, Play };

struct OpenError {
    ErrorKind kind = ErrorKind::None;
    Stage stage = Stage::Connect;
    int status = 0;
    std::string location;
};

enum class EndReason {
    Closed, // the server ended the connection or the stream
    Lost,   // keep-alive unanswered, no data within the time-out, socket failure
};

struct Track {
    SdpTrack sdp;
    std::string url;
    int rtpChannel = -1;
    int rtcpChannel = -1;
    int rtpFd = -1;
    int rtcpFd = -1;
    int clientPort = 0;
    bool hasSsrc = false;
    uint32_t ssrc = 0;
};

class RtspSession;

using LogFunction = std::function<void(int level, const std::string& text)>;

struct SessionConfig {
    Transport transport = Transport::TcpInterleaved;
    int httpPort = 0;          // tunnel port, 0: the URL's port
    int timeoutMs = 5000;      // connect and each reply
    int dataTimeoutMs = 10000; // no packet for this long ends the stream; 0 never
    double timeScale = 1.0;    // multiplies every wait (tests run faster)
    std::string userAgent = "RtspClient/1.0";
    bool haveCredentials = false; // overrides those of the URL
    std::string user, password;
    bool followRedirects = true;
    LocalBind controlBind;
    int udpPorts[2] = {0, 0};  // fixed RTP ports of the first two tracks, 0 none
    int udpRangeLo = 0, udpRangeHi = 0;
    LogFunction log;
};

struct SessionCallbacks {
    std::function<void(const RtspSession&)> started; // first, on the reader thread
    std::function<void(const Track& track, size_t index, const uint8_t* data, size_t len)> packet;
    std::function<void(EndReason reason, const std::string& text)> ended; // not after Close
    // Called on the caller's thread during Open when a redirect is not followed.
    std::function<void(const std::string& location)> redirect;
};

class RtspSession {
public:
    RtspSession(const SessionConfig& config, const SessionCallbacks& callbacks);
    ~RtspSession();
    RtspSession(const RtspSession&) = delete;
    RtspSession& operator=(const RtspSession&) = delete;

    // Connects, describes, sets up every audio and video medium and plays.
    // keepAlive is held by the reader thread until it ends (the owner of this
    // session, so that a callback may drop the owner's last reference).
    OpenError Open(const std::string& url, std::shared_ptr<void> keepAlive);
    // Stops the reader thread (waiting for it unless called on it), sends
    // TEARDOWN and closes. No callback runs after it returns.
    void Close();
    // Ends an Open running on another thread with ErrorKind::Aborted.
    void Abort();

    const std::string& Sdp() const { return m_sdp; }
    const std::vector<Track>& Tracks() const { return m_tracks; }
    bool OnReaderThread() const;

private:
    // The fuzz target of the reply and interleaved-frame reader.
    friend struct RtspReplyFuzz;
    struct Reply {
        int status = 0;
        std::string reason;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string Header(const std::string& name) const;
        std::vector<std::string> Headers(const std::string& name) const;
    };
    enum class Parse { Need, Message, Frame, Junk };

    OpenError OpenOnce(const std::string& url, std::string& redirectTo);
    OpenError ConnectControl(Clock::time_point deadline);
    OpenError Request(Stage stage, const std::string& method, const std::string& uri,
                      const std::string& extra, Reply& reply);
    OpenError SendRequest(Stage stage, const std::string& method, const std::string& uri,
                          const std::string& extra, int& cseq);
    bool SendRaw(const std::string& text, Clock::time_point deadline);
    OpenError ReadReply(Stage stage, Reply& reply, Clock::time_point deadline);
    Parse TakeMessage(std::string& buf, Reply* reply, int& channel, std::string& frame);
    OpenError SetupTrack(size_t index);
    bool OpenUdpPair(Track& t, int fixedPort);
    bool JoinGroup(Track& t, const std::string& group, int port);
    std::string SessionHeader() const;

    void ReaderMain(std::shared_ptr<void> keepAlive);
    bool DeliverFrame(int channel, const std::string& frame);
    bool DeliverUdp(size_t index, int fd, bool rtcp);
    void Finish();
    void Log(int level, const std::string& text) const;
    int Scaled(int ms) const;
    TcpConn& RecvConn() { return m_config.transport == Transport::HttpTunnel ? m_get : m_ctrl; }

    SessionConfig m_config;
    SessionCallbacks m_cb;
    RtspUrl m_url;
    RtspAuth m_auth;
    TcpConn m_ctrl; // RTSP connection; the POST side of a tunnel
    TcpConn m_get;  // GET side of a tunnel
    std::string m_cookie;
    int m_cseq = 0;
    std::string m_sessionId;
    int m_sessionTimeout = 60;
    bool m_getParameter = false;
    std::string m_sdp;
    std::string m_base;
    std::vector<Track> m_tracks;

    std::vector<std::pair<int, std::string>> m_early; // frames that came before the PLAY reply
    sockaddr_storage m_server{};
    socklen_t m_serverLen = sizeof(sockaddr_storage);
    std::string m_playUrl;
    Clock::time_point m_lastData;
    EndReason m_endReason = EndReason::Closed;
    std::string m_endText;

    int m_stopFd = -1; // eventfd
    std::mutex m_openLock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::atomic<std::thread::id> m_readerId{}; // set by the reader itself, cleared once joined
    std::mutex m_finishLock;
    bool m_finished = false;
    bool m_played = false;
    int m_pendingKeepAlive = 0;
};

} // namespace rtspcore
