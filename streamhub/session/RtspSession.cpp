/*
 * Answers players' RTSP requests and passes each published RTP packet on to those that are
 * playing. Describe notes whether a connection wants encryption, Setup reads that note when it
 * makes a UDP or TCP client record, SetState changes the record's state, and InputData sends to
 * records in kPlaying. UDP packets leave within the call, while TCP frames of one picture are
 * gathered and sent together. Records are found by connection id and go away in DropConnection. No
 * lock is taken around the tables, so calls on one session must not overlap.
 */
#include "RtspSession.h"

#include "Rtp.h"
#include "RtspPortPool.h"
#include "RtspUdpFanout.h"
#include "UdpSendBatch.h"
#include "ShubBase64.h"
#include "ShubIocpServer.h"
#include "ShubLog.h"
#include "ShubRtspStatus.h"
#include "ShubSrtpContext.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr int32_t kUdpWaitUs = 500000;
// Rtp::PrepareRtp tests for the same number as a literal, so the two have to change together.
constexpr int32_t kUnprotectedType = 112;
// From this many UDP players on a track, the sends are spread over helper
// threads, one more for each further kPerHelper players: one thread's batched
// sends take a millisecond a packet for about 400 players on loopback, and
// below that the threads cost more than they save.
constexpr size_t kSpreadFrom = 400;
constexpr size_t kPerHelper = 400;
constexpr int kFanoutHelpers = 3;
const char kServer[] = "SHUB Media Server";

// A recipient's copy carries the SSRC of its SRTP stream.
void PutSsrc(uint8_t* rtp, uint32_t ssrc)
{
    rtp[8] = static_cast<uint8_t>(ssrc >> 24);
    rtp[9] = static_cast<uint8_t>(ssrc >> 16);
    rtp[10] = static_cast<uint8_t>(ssrc >> 8);
    rtp[11] = static_cast<uint8_t>(ssrc);
}

// The mask keeps the first id at or below 0x3FFFFFFF, which leaves over a billion increments
// before the int32_t limit.
std::atomic<int32_t> g_nextSessionId{static_cast<int32_t>(time(nullptr) & 0x3FFFFFFF)};

// The CSeq of the request's header, in any letter case; 0 without one.
unsigned CSeqOf(const SHUB_RtspRequest* req, bool* negative)
{
    *negative = false;
    const char* v = req->GetHeader("CSeq");
    if (!v)
        return 0;
    while (*v == ' ' || *v == '\t')
        ++v;
    // strtoul would accept a minus sign and wrap the value to a huge unsigned number. Options
    // turns such a request down; the other methods answer with 0.
    if (*v == '-') {
        *negative = true;
        return 0;
    }
    return static_cast<unsigned>(strtoul(v, nullptr, 10));
}

std::string DateLine()
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    tm t{};
    gmtime_r(&now, &t);
    char buf[96];
    snprintf(buf, sizeof buf, "Date: %s, %s %d %d %d:%d:%d GMT\r\n", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12],
             t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// The attribute lets the compiler check the arguments against the format at each call.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not the length it wrote: 1500 wanted gives the 1023
    // characters that fit, and an error gives an empty string.
    return std::string(buf, n < 0 ? 0 : (n >= static_cast<int>(sizeof buf) ? sizeof buf - 1 : static_cast<size_t>(n)));
}

// A NAL unit without its 3- or 4-byte start code.
void StripStartCode(const uint8_t** p, int32_t* len)
{
    if (!*p || *len <= 0)
        return;
    // Pointer and length move together: 00 00 00 01 67 42 with length 6 becomes 67 42 with length
    // 2. Data without a start code is left as it is.
    if (*len >= 4 && (*p)[0] == 0 && (*p)[1] == 0 && (*p)[2] == 0 && (*p)[3] == 1) {
        *p += 4;
        *len -= 4;
    } else if (*len >= 3 && (*p)[0] == 0 && (*p)[1] == 0 && (*p)[2] == 1) {
        *p += 3;
        *len -= 3;
    }
}

std::string Base64(const void* bytes, int32_t len)
{
    if (!bytes || len <= 0)
        return std::string();
    // The encoder's buffer belongs to this function and is released with free once copied; a null
    // result becomes an empty string.
    char* t = SHUB_Base64Encode(len, bytes);
    std::string s = t ? t : "";
    free(t);
    return s;
}

// Only this combination gets the crypto line in BuildSdp. ProtectForTcp applies the same test, so
// what was announced and what is sent stay in step.
bool Announces(const SHUB_SRTP_PARAM& p) { return p.cipherType == 1 && p.authType == 3; }

// The number after key (up to ";" or the end); false when it is missing or
// not a port.
bool PortAfter(const char* text, const char* key, int32_t* port, const char** rest)
{
    const char* at = strstr(text, key);
    if (!at)
        return false;
    at += strlen(key);
    // Checked by hand because strtoul would also take leading blanks and a sign.
    if (*at < '0' || *at > '9')
        return false;
    char* end = nullptr;
    unsigned long v = strtoul(at, &end, 10);
    if (v < 1 || v > 65535)
        return false;
    *port = static_cast<int32_t>(v);
    // rest lets the caller read on: for "client_port=5000-5001" the port is 5000 and rest points
    // at "-5001".
    if (rest)
        *rest = end;
    return true;
}

} // namespace

const char* RtspCodecName(int32_t codec, int32_t* clockRate)
{
    struct Entry {
        int32_t codec;
        const char* name;
        int32_t rate;
    };
    static const Entry kTable[] = {
        {1, "H264", 90000},     {0x100, "H264", 90000}, {3, "MP4V-ES", 0},
        {0x2000, "MPA", 90000}, {0x7110, "PCMU", 8000}, {0x7111, "PCMA", 8000},
    };
    // A codec that is not listed gives null and rate 0. BuildSdp then writes no media section for
    // the track and InputData drops its packets, so a new entry here switches on both.
    for (const Entry& e : kTable) {
        if (e.codec == codec) {
            *clockRate = e.rate;
            return e.name;
        }
    }
    *clockRate = 0;
    return nullptr;
}

RtspSession::RtspSession(int32_t serverPort) : serverPort_(serverPort), sessionId_(g_nextSessionId.fetch_add(1)) {}

RtspSession::~RtspSession()
{
    // The fan-out goes before the clients, since its helpers send on the sockets that are deleted
    // below.
    fanout_.reset();
    delete tcpSrtp_;
    for (int32_t t = 0; t < 2; ++t)
        for (UdpClient& c : udp_[t])
            FreeClient(t, c);
    // The parameters hold the SRTP master keys. Writing through a volatile pointer keeps the
    // compiler from dropping stores to an object that is about to end.
    volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(&param_);
    for (size_t i = 0; i < sizeof param_; ++i)
        p[i] = 0;
}

int32_t RtspSession::Init(SHUB_PUBLISH_INFO* info)
{
    if (!info || !info->header)
        return SHUB_E_NULL;
    // The first successful call fixes the URL; later calls return 0 and leave it alone.
    if (!hasUrl_) {
        url_ = info->url ? info->url : "";
        hasUrl_ = true;
    }
    return 0;
}

int32_t RtspSession::GetUrl(char** out)
{
    if (!out)
        return SHUB_E_NULL;
    // The caller gets a pointer into url_, so it must not free it or use it after the session is
    // gone.
    if (!hasUrl_)
        return SHUB_E_STATE;
    *out = const_cast<char*>(url_.c_str());
    return 0;
}

int32_t RtspSession::SetParam(int32_t paramType, void* block, int32_t len)
{
    // A longer block is accepted, but only the size of SHUB_PUBLISH_PARAM is copied from it.
    if (paramType != 2 || !block || len < static_cast<int32_t>(sizeof(SHUB_PUBLISH_PARAM)))
        return SHUB_E_NULL;
    memcpy(&param_, block, sizeof param_);
    return param_.videoCodec == 3 ? SHUB_E_TYPE : 0;
}

int32_t RtspSession::SetMsgCallBack(SHUB_MsgCallBack cb, void* user)
{
    callback_ = cb;
    user_ = user;
    return 0;
}

int32_t RtspSession::UdpClientCount() const { return static_cast<int32_t>(udp_[0].size() + udp_[1].size()); }

void RtspSession::Report(const char* method, const std::string& reply)
{
    if (!callback_)
        return;
    // The callback runs twice within the request, first with the method and then with the whole
    // reply. The text belongs to the calling method, so the receiver has to copy what it wants to
    // keep.
    callback_(index_, method, user_);
    callback_(index_, reply.c_str(), user_);
}

bool RtspSession::WantsEncryption(uint32_t id) const
{
    for (uint32_t e : encryptConnections_)
        if (e == id)
            return true;
    return false;
}

void RtspSession::FreeClient(int32_t track, UdpClient& c)
{
    if (!c.socket)
        return;
    int32_t port = c.socket->rtpPort;
    // Port 0 means the pool had no pair to give, so there is nothing to return. The RTCP port is
    // the RTP port plus 1, which is why one number is enough.
    if (port != 0) {
        RtspPortPool::Instance().Free(port);
        SHUB_Log(6, track ? "audio: free RtpPort %d, RtcpPort %d\n" : "video: free RtpPort %d, RtcpPort %d\n", port,
                 port + 1);
    }
    delete c.socket;
    // With the pointer cleared, a second call for the same record does nothing.
    c.socket = nullptr;
}

void RtspSession::DropConnection(uint32_t id)
{
    for (int32_t t = 0; t < 2; ++t) {
        std::vector<UdpClient>& v = udp_[t];
        // The index moves only when nothing was erased, because erase shifts the next record into
        // position i.
        for (size_t i = 0; i < v.size();) {
            if (v[i].connectionId == id) {
                FreeClient(t, v[i]);
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    // Setup keeps one TCP record per connection, for both tracks, so the search can stop at the
    // first match. The encryption list below holds an id once at most, as Describe adds it only
    // when absent.
    for (size_t i = 0; i < tcp_.size(); ++i) {
        if (tcp_[i].connectionId == id) {
            tcp_.erase(tcp_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    for (size_t i = 0; i < encryptConnections_.size(); ++i) {
        if (encryptConnections_[i] == id) {
            encryptConnections_.erase(encryptConnections_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

int32_t RtspSession::HandleRequest(SHUB_RtspResponse* resp, SHUB_RtspRequest* req)
{
    if (!resp || !req)
        return SHUB_E_NULL;
    // Method names are compared exactly, in upper case. An unknown one returns an error with
    // nothing appended to the response.
    const char* m = req->Method();
    if (strcmp(m, "OPTIONS") == 0)
        return Options(resp, req);
    if (strcmp(m, "DESCRIBE") == 0)
        return Describe(resp, req);
    if (strcmp(m, "SETUP") == 0)
        return Setup(resp, req);
    if (strcmp(m, "PLAY") == 0)
        return SetState(resp, req, "PLAY", kPlaying);
    if (strcmp(m, "PAUSE") == 0)
        return SetState(resp, req, "PAUSE", kPaused);
    if (strcmp(m, "TEARDOWN") == 0)
        return Teardown(resp, req);
    return SHUB_E_NULL;
}

int32_t RtspSession::Options(SHUB_RtspResponse* resp, SHUB_RtspRequest* req)
{
    bool negative;
    unsigned cseq = CSeqOf(req, &negative);
    if (negative)
        return SHUB_E_NULL;
    std::string r = Format("CSeq: %u\r\nServer: %s\r\n%s%s%s", cseq, kServer,
                           "Public: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, PAUSE\r\n", DateLine().c_str(), "\r\n");
    resp->AppendBody(static_cast<int32_t>(r.size()), r.data());
    Report("OPTIONS", r);
    return 0;
}

void RtspSession::MakeCachedTexts()
{
    if (cached_)
        return;
    // The texts are made once, at the first DESCRIBE, so the parameters have to be set before it
    // for them to show here.
    cached_ = true;
    const uint8_t* sps = param_.sps;
    int32_t spsLen = param_.spsLen;
    StripStartCode(&sps, &spsLen);
    const uint8_t* pps = param_.pps;
    int32_t ppsLen = param_.ppsLen;
    StripStartCode(&pps, &ppsLen);
    spsText_ = Base64(sps, spsLen);
    ppsText_ = Base64(pps, ppsLen);
    // The three bytes after the NAL header are packed into one number: 67 42 00 1F gives 0x42001F,
    // which the SDP prints as 42001F. A parameter set shorter than 4 bytes gives 0.
    profileLevelId_ = (sps && spsLen >= 4) ? (sps[1] << 16 | sps[2] << 8 | sps[3]) : 0;
    // strnlen keeps the read inside the field when a key fills it without a zero byte.
    videoKeyText_ = Base64(param_.videoSrtp.masterKey,
                           static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(param_.videoSrtp.masterKey),
                                                        sizeof param_.videoSrtp.masterKey)));
    audioKeyText_ = Base64(param_.audioSrtp.masterKey,
                           static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(param_.audioSrtp.masterKey),
                                                        sizeof param_.audioSrtp.masterKey)));
}

std::string RtspSession::BuildSdp(const char* local, bool encrypt)
{
    MakeCachedTexts();
    std::string s = "v=0\r\n";
    s += Format("o=- %d %d IN IP4 %s\r\n", sessionId_, sessionId_, local);
    s += Format("s=%s\r\n", param_.sessionName ? param_.sessionName : "TestSession");
    s += Format("c=IN IP4 %s\r\n", local);
    s += "t=0 0\r\n";
    s += "a=range:npt=0-\r\n";
    int32_t rate = 0;
    if (const char* name = RtspCodecName(param_.videoCodec, &rate)) {
        int32_t pt = param_.videoPayloadType;
        // Both conditions are needed: a player that asks for encryption on a track whose
        // parameters are not announced is offered plain RTP/AVP for it.
        if (encrypt && Announces(param_.videoSrtp)) {
            s += Format("m=video 0 RTP/SAVP %d\r\n", pt);
            s += "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + videoKeyText_ + "\r\n";
        } else {
            s += Format("m=video 0 RTP/AVP %d\r\n", pt);
        }
        s += Format("a=rtpmap:%d %s/%d\r\n", pt, name, rate);
        s += Format("a=fmtp:%d packetization-mode=1;profile-level-id=%06X;sprop-parameter-sets=%s,%s\r\n", pt,
                    static_cast<unsigned>(profileLevelId_), spsText_.c_str(), ppsText_.c_str());
        // Setup searches the request for this track number, so the control names here and the test
        // there belong together.
        s += "a=control:trackID=0\r\n";
    }
    if (param_.audioCodec != 0) {
        if (const char* name = RtspCodecName(param_.audioCodec, &rate)) {
            int32_t pt = param_.audioPayloadType;
            if (encrypt && Announces(param_.audioSrtp)) {
                s += Format("m=audio 0 RTP/SAVP %d\r\n", pt);
                s += "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + audioKeyText_ + "\r\n";
            } else {
                s += Format("m=audio 0 RTP/AVP %d\r\n", pt);
            }
            s += Format("a=rtpmap:%d %s/%d\r\n", pt, name, rate);
            s += "a=control:trackID=1\r\n";
        }
    }
    return s;
}

int32_t RtspSession::Describe(SHUB_RtspResponse* resp, SHUB_RtspRequest* req)
{
    const char* local = resp->LocalAddress();
    // The address goes into the SDP and Content-Base, so without one no usable answer can be
    // written.
    if (!*local)
        return SHUB_E_MEMORY;
    // The whole request text is searched, so the option counts wherever the player puts it, such
    // as in the URL.
    bool encrypt = strstr(req->RawText(), "encrypt=yes") != nullptr;
    uint32_t id = resp->ConnectionId();
    // The choice is kept by connection because SETUP is a separate request that does not repeat
    // it.
    if (encrypt && !WantsEncryption(id))
        encryptConnections_.push_back(id);
    else if (!encrypt) {
        // A later plain DESCRIBE on the connection takes the choice back.
        for (size_t i = 0; i < encryptConnections_.size(); ++i)
            if (encryptConnections_[i] == id)
                encryptConnections_.erase(encryptConnections_.begin() + static_cast<std::ptrdiff_t>(i--));
    }
    bool negative;
    unsigned cseq = CSeqOf(req, &negative);
    std::string sdp = BuildSdp(local, encrypt);
    std::string r = Format("CSeq:%u\r\nServer:%s\r\n", cseq, kServer);
    r += DateLine();
    r += Format("Content-Base:rtsp://%s:%d\r\n", local, serverPort_);
    // The length counts the SDP alone, after the blank line, and has to match the bytes appended
    // next.
    r += Format("Content-Type:%s\r\nContent-Length:%d\r\n\r\n", "application/sdp", static_cast<int>(sdp.size()));
    // Appended directly, since Format would cut a long SDP at its buffer size.
    r += sdp;
    resp->AppendBody(static_cast<int32_t>(r.size()), r.data());
    Report("DESCRIBLE", r);
    return 0;
}

int32_t RtspSession::Setup(SHUB_RtspResponse* resp, SHUB_RtspRequest* req)
{
    const char* raw = req->RawText();
    // A request that does not name track 1 counts as video.
    int32_t track = strstr(raw, "trackID=1") ? 1 : 0;
    uint32_t id = resp->ConnectionId();
    bool negative;
    unsigned cseq = CSeqOf(req, &negative);
    bool protect = WantsEncryption(id);
    // Players that were offered RTP/SAVP ask for "RTP/SAVP/TCP".
    if (strstr(raw, "RTP/AVP/TCP") || strstr(raw, "RTP/SAVP/TCP")) {
        SHUB_Log(6, "\ntcp mode!\n");
        std::string r = Format("CSeq:%u\r\nSession: %d\r\n", cseq, sessionId_);
        r += DateLine();
        // The channels are fixed, whatever the player proposed: SendTcp marks video frames with
        // channel 0 and audio frames with channel 2.
        r += track ? "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n"
                   : "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
        bool found = false;
        // The second track's SETUP finds the record made by the first and only refreshes its
        // protection, leaving the state as it was.
        for (TcpClient& c : tcp_) {
            if (c.connectionId == id) {
                c.protect = protect;
                found = true;
            }
        }
        if (!found)
            tcp_.push_back(TcpClient{id, kSetUp, protect});
        // Each track has its own SRTP stream in the one shared context, so this runs even when the
        // client record already exists.
        if (protect)
            AttachTcpSrtp(track ? &param_.audioSrtp : &param_.videoSrtp);
        resp->AppendBody(static_cast<int32_t>(r.size()), r.data());
        Report("SETUP", r);
        SHUB_Log(6, "tcp sidkey %d, seq %d\n", static_cast<int>(id & 0xFFFF), static_cast<int>(id >> 16));
        return 0;
    }
    SHUB_Log(6, "\nudp mode!\n");
    int32_t clientRtp = 0, clientRtcp = 0;
    const char* rest = nullptr;
    if (!PortAfter(raw, "client_port=", &clientRtp, &rest))
        return SHUB_E_NULL;
    // The second port may be absent: 5000 alone gives 5001 for RTCP, and 65535 stays 65535 as
    // there is no next port. The RTCP port is only echoed in the reply.
    if (*rest == '-') {
        char* end = nullptr;
        unsigned long v = strtoul(rest + 1, &end, 10);
        if (end == rest + 1 || v < 1 || v > 65535)
            return SHUB_E_NULL;
        clientRtcp = static_cast<int32_t>(v);
    } else {
        clientRtcp = clientRtp + 1 > 65535 ? clientRtp : clientRtp + 1;
    }
    const char* local = resp->LocalAddress();
    if (!*local)
        return SHUB_E_MEMORY;
    // A repeated SETUP of the track on this connection replaces its record.
    std::vector<UdpClient>& table = udp_[track];
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].connectionId == id) {
            FreeClient(track, table[i]);
            table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    int32_t rtpPort = 0, rtcpPort = 0;
    RtspPortPool::Instance().Take(&rtpPort, &rtcpPort);
    lastRtpPort_ = rtpPort;
    lastRtcpPort_ = rtcpPort;
    std::string r = Format("CSeq:%u\r\nServer:%s\r\n", cseq, kServer);
    r += DateLine();
    r += Format("Session: %d\r\n", sessionId_);
    r += Format("Transport: RTP/AVP;unicast;client_port=%d-%d;server_port=%d-%d\r\n\r\n", clientRtp, clientRtcp,
                rtpPort, rtcpPort);
    resp->AppendBody(static_cast<int32_t>(r.size()), r.data());
    Rtp* sock = new (std::nothrow) Rtp;
    // No client record holds the pair yet, so it has to be returned by hand.
    if (!sock) {
        RtspPortPool::Instance().Free(rtpPort);
        return SHUB_E_MEMORY;
    }
    sock->audio = track == 1;
    sock->rtpPort = rtpPort;
    if (protect)
        sock->AttachSrtp(track ? &param_.audioSrtp : &param_.videoSrtp);
    // On failure a temporary record lets FreeClient return the ports and delete the socket. Only
    // sockets that are open and connected reach the table.
    if (!sock->Open(local, rtpPort) || !sock->Connect(req->PeerAddress(), clientRtp)) {
        UdpClient c{sock, id, kSetUp, false};
        FreeClient(track, c);
        return SHUB_E_NULL;
    }
    table.push_back(UdpClient{sock, id, kSetUp, protect});
    Report("SETUP", r);
    return 0;
}

int32_t RtspSession::SetState(SHUB_RtspResponse* resp, SHUB_RtspRequest* req, const char* method, int32_t state)
{
    uint32_t id = resp->ConnectionId();
    bool negative;
    unsigned cseq = CSeqOf(req, &negative);
    std::string r = Format("CSeq:%u\r\nServer:%s\r\n", cseq, kServer);
    r += DateLine();
    if (state == kPlaying)
        r += Format("Session: %d\r\nRange: npt=0.000-\r\n\r\n", sessionId_);
    else
        r += "\r\n";
    // One request switches both tracks and both transports of the connection. With no matching
    // record the loops change nothing and the reply is still sent.
    for (std::vector<UdpClient>& table : udp_)
        for (UdpClient& c : table)
            if (c.connectionId == id)
                c.state = state;
    for (TcpClient& c : tcp_)
        if (c.connectionId == id)
            c.state = state;
    resp->AppendBody(static_cast<int32_t>(r.size()), r.data());
    Report(method, r);
    return 0;
}

int32_t RtspSession::Teardown(SHUB_RtspResponse* resp, SHUB_RtspRequest* req)
{
    uint32_t id = resp->ConnectionId();
    bool negative;
    unsigned cseq = CSeqOf(req, &negative);
    std::string r = Format("CSeq:%u\r\nServer:%s\r\n", cseq, kServer);
    r += DateLine();
    r += "\r\n";
    // This also forgets the connection's encryption choice, so a new SETUP on it is plain until
    // another DESCRIBE asks for encryption.
    DropConnection(id);
    resp->AppendBody(static_cast<int32_t>(r.size()), r.data());
    Report("TEARDOWN", r);
    return 0;
}

int32_t RtspSession::InputData(int32_t dataType, void* data, int32_t len)
{
    // Eight bytes reach through the RTP timestamp, which SendTcp reads from bytes 4 to 7.
    if (dataType != 0 || !data || len < 8)
        return SHUB_E_NULL;
    const uint8_t* pkt = static_cast<const uint8_t*>(data);
    // First bytes 0x80 to 0xBF are those whose top two bits are 10, which is RTP version 2.
    if (pkt[0] < 0x80 || pkt[0] > 0xBF)
        return SHUB_E_TYPE;
    int32_t pt = pkt[1] & 0x7F;
    int32_t rate = 0;
    bool videoNamed = RtspCodecName(param_.videoCodec, &rate) != nullptr;
    bool audioNamed = param_.audioCodec != 0 && RtspCodecName(param_.audioCodec, &rate) != nullptr;
    // Video wins when both tracks have the same payload type, and a type that belongs to neither
    // track is also sent to the video table.
    bool isAudio = pt != param_.videoPayloadType && pt == param_.audioPayloadType;
    // A track without a codec name has no media section: its packets go nowhere.
    if ((isAudio && !audioNamed) || (!isAudio && !videoNamed))
        return 0;
    const SHUB_SRTP_PARAM& srtp = isAudio ? param_.audioSrtp : param_.videoSrtp;
    std::vector<UdpClient>& table = udp_[isAudio ? 1 : 0];
    if (table.size() >= kSpreadFrom) {
        // Made when first needed and then kept. If the allocation fails, the single batch below
        // serves all players.
        if (!fanout_)
            fanout_.reset(new (std::nothrow) RtspUdpFanout(kFanoutHelpers));
    }
    if (table.size() >= kSpreadFrom && fanout_) {
        // The callback refers to locals and to the caller's packet, so its parts must be finished
        // when Run returns. The last argument grows with the table: 400 players give 1, 900 give
        // 2.
        fanout_->Run(table.size(), [&](size_t b, size_t e, UdpSendBatch* batch) {
            SendUdp(table, b, e, batch, pkt, len, pt, srtp);
        }, static_cast<int>(table.size() / kPerHelper));
    } else if (!table.empty()) {
        if (!batch_)
            batch_.reset(new (std::nothrow) UdpSendBatch);
        if (batch_)
            SendUdp(table, 0, table.size(), batch_.get(), pkt, len, pt, srtp);
    }
    SendTcp(pkt, len, pt);
    return 0;
}

void RtspSession::SendUdp(std::vector<UdpClient>& table, size_t begin, size_t end, UdpSendBatch* batch,
                          const uint8_t* pkt, int32_t len, int32_t pt, const SHUB_SRTP_PARAM& srtp)
{
    // Each call handles its own range of the table, so parallel calls do not share a client's
    // socket or SRTP context.
    for (size_t i = begin; i < end; ++i) {
        UdpClient& c = table[i];
        if (c.state != kPlaying)
            continue;
        bool protect = c.protect && pt != kUnprotectedType;
        if (!protect) {
            // The kernel copies the datagram for each player; the
            // publisher's packet is only read.
            if (c.socket->IsOpen() && c.socket->IsConnected())
                batch->Add(c.socket, pkt, len, kUdpWaitUs);
            continue;
        }
        // Each encrypted player gets its own copy, protected by its context.
        uint8_t* copy = batch->Copy(pkt, len, Rtp::kTagRoom);
        // PrepareRtp reads the SSRC from the packet to find the tag room, so it must be in place
        // before that call.
        PutSsrc(copy, srtp.ssrc);
        int32_t sendLen = len;
        // Only a packet that is ready to send stays in the batch; with a failed protection or a
        // closed socket the copy is taken back.
        if (c.socket->PrepareRtp(copy, &sendLen, pt, true) == 1)
            batch->AddCopy(c.socket, sendLen, kUdpWaitUs);
        else
            batch->DropCopy();
    }
    // Flushed before returning, because the packet belongs to the caller.
    batch->Flush();
}

int32_t RtspSession::Stop()
{
    // Frames of a picture whose marker packet never came are still held at this point.
    FlushTcp();
    return 0;
}

void RtspSession::SendTcp(const uint8_t* pkt, int32_t len, int32_t pt)
{
    // The frame header has a 16-bit length, so a packet above 65535 bytes cannot be framed. It is
    // left out, while earlier held frames still go.
    if (tcp_.empty() || len > 0xFFFF) {
        FlushTcp();
        return;
    }
    plainIds_.clear();
    protectIds_.clear();
    for (const TcpClient& c : tcp_) {
        if (c.state != kPlaying)
            continue;
        (c.protect ? protectIds_ : plainIds_).push_back(c.connectionId);
    }
    bool video = pt == param_.videoPayloadType;
    uint32_t timestamp = static_cast<uint32_t>(pkt[4]) << 24 | pkt[5] << 16 | pkt[6] << 8 | pkt[7];
    // What is held goes first when this packet has other players or starts
    // another picture: every player gets the frames it would get one by one,
    // in the same order.
    auto differs = [](const TcpBatch& b, const std::vector<uint32_t>& ids) { return !b.bytes.empty() && b.ids != ids; };
    // If a player starts PLAY in the middle of a picture, the list of ids changes and the held
    // frames go to the old list first. An empty batch never counts as different.
    if (differs(plainBatch_, plainIds_) || differs(protectBatch_, protectIds_) || !video ||
        timestamp != batchTimestamp_)
        FlushTcp();
    batchTimestamp_ = timestamp;
    uint8_t head[4];
    head[0] = '$';
    head[1] = video ? 0 : (pt == param_.audioPayloadType ? 2 : 4);
    if (!plainIds_.empty())
        Hold(&plainBatch_, plainIds_, head, pkt, len);
    int32_t sendLen = 0;
    const uint8_t* copy = protectIds_.empty() ? nullptr : ProtectForTcp(pkt, len, pt, &sendLen);
    if (copy)
        Hold(&protectBatch_, protectIds_, head, copy, sendLen);
    // The marker ends a video access unit; other types are not held.
    bool last = !video || (pkt[1] & 0x80) != 0;
    // The limit is tested after adding, so a batch can pass it by up to one frame.
    if (last || plainBatch_.bytes.size() >= kTcpBatchLimit || protectBatch_.bytes.size() >= kTcpBatchLimit)
        FlushTcp();
}

void RtspSession::Hold(TcpBatch* batch, const std::vector<uint32_t>& ids, uint8_t* head, const uint8_t* frame,
                       int32_t len)
{
    // The ids are taken with the first frame only; SendTcp has already flushed if the list changed
    // since.
    if (batch->bytes.empty())
        batch->ids = ids;
    // The length is big-endian and set anew for each frame, as both batches share head: 1400
    // becomes 05 78.
    head[2] = static_cast<uint8_t>((len >> 8) & 0xFF);
    head[3] = static_cast<uint8_t>(len & 0xFF);
    batch->bytes.insert(batch->bytes.end(), head, head + 4);
    batch->bytes.insert(batch->bytes.end(), frame, frame + len);
}

void RtspSession::FlushTcp()
{
    for (TcpBatch* b : {&plainBatch_, &protectBatch_}) {
        if (!b->bytes.empty() && !b->ids.empty())
            SHUB_SendToSessions(b->ids.data(), static_cast<int32_t>(b->ids.size()),
                                static_cast<int32_t>(b->bytes.size()), b->bytes.data(), 0, nullptr);
        // Clearing the bytes is enough to reset a batch, since Hold replaces the ids when it finds
        // no bytes.
        b->bytes.clear();
    }
}

const uint8_t* RtspSession::ProtectForTcp(const uint8_t* pkt, int32_t len, int32_t pt, int32_t* sendLen)
{
    // The context exists only once an encrypted client has set up a track over TCP.
    if (!tcpSrtp_)
        return nullptr;
    // One protected copy for every encrypted client: they share key, SSRC
    // and index, so the bytes are the same for all of them.
    bool track = pt == param_.videoPayloadType || pt == param_.audioPayloadType;
    const uint32_t* ssrc = nullptr;
    if (track)
        ssrc = pt == param_.videoPayloadType ? &param_.videoSrtp.ssrc : &param_.audioSrtp.ssrc;
    // The result lies in scratch_ and lasts until the next copy; SendTcp puts it into the batch at
    // once. Other payload types get a null ssrc and keep their own.
    uint8_t* copy = Copy(&scratch_, pkt, len, ssrc);
    *sendLen = len;
    if (pt != kUnprotectedType) {
        uint32_t s = static_cast<uint32_t>(copy[8]) << 24 | copy[9] << 16 | copy[10] << 8 | copy[11];
        // A track announced as SRTP whose stream this path lacks (no
        // encrypted client set it up) is not sent as plain RTP.
        const SHUB_SRTP_PARAM& named = pt == param_.videoPayloadType ? param_.videoSrtp : param_.audioSrtp;
        if (track && Announces(named) && tcpSrtp_->FindStream(s) < 0)
            return nullptr;
        int32_t room = tcpSrtp_->TagRoom(s);
        if (tcpSrtp_->Protect(copy, len + room) != 0)
            return nullptr; // not sent: neither with the tag room nor as plain RTP
        *sendLen += room;
    }
    // The tag can push a packet over the 16-bit frame length: 65530 bytes with a room of 10 make
    // 65540, which is not sent.
    return *sendLen > 0xFFFF ? nullptr : copy;
}

uint8_t* RtspSession::Copy(std::vector<uint8_t>* scratch, const uint8_t* pkt, int32_t len, const uint32_t* ssrc)
{
    std::vector<uint8_t>& b = *scratch;
    // The buffer only grows, so packets of similar size reuse it. The extra room lets Protect
    // append its tag in place.
    if (b.size() < static_cast<size_t>(len) + Rtp::kTagRoom)
        b.resize(static_cast<size_t>(len) + Rtp::kTagRoom);
    memcpy(b.data(), pkt, static_cast<size_t>(len));
    if (ssrc)
        PutSsrc(b.data(), *ssrc);
    return b.data();
}

int32_t RtspSession::AttachTcpSrtp(const SHUB_SRTP_PARAM* param)
{
    if (!param)
        return 0;
    // One context serves all encrypted TCP clients of the session, and the destructor deletes it.
    if (!tcpSrtp_)
        tcpSrtp_ = new (std::nothrow) SHUB_SrtpContext;
    if (!tcpSrtp_)
        return 0;
    tcpSrtp_->AddStream(param);
    return 1;
}
