// The publish session from raw sockets: reply texts, routing per
// connection, bad input, interleaved states, and players that go away.
#include "RtspFixture.h"
#include "RtspPortPool.h"
#include "RtspSession.h"
#include "ShubPublishTable.h"
#include "SrtpReceiver.h"
#include "Udp.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <regex>

using namespace rtsptest;
using shubtest::Connect;
using shubtest::SendAll;

namespace {

// The length of the first whole reply in text (header block and the body
// its Content-Length announces), or 0 when it is not all there yet.
size_t ReplyLength(const std::string& text)
{
    // A reply counts as whole once its header block and body are both there. With the blank line
    // found at 100 and a Content-Length of 300, need becomes 100 + 4 + 300 = 404, and 403 bytes of
    // text still give 0.
    size_t head = text.find("\r\n\r\n");
    if (head == std::string::npos)
        return 0;
    size_t need = head + 4;
    // Only the header block is searched, so the same words inside a body cannot be taken for the
    // header.
    size_t at = text.substr(0, head).find("Content-Length:");
    // strtoul skips blanks, so the number is read with or without a space after the colon. A reply
    // without this header has no body, and its length ends at the blank line.
    if (at != std::string::npos)
        need += strtoul(text.c_str() + at + strlen("Content-Length:"), nullptr, 10);
    return text.size() >= need ? need : 0;
}

// One reply; what follows it stays in the socket (peeked, then consumed).
std::string ReadReply(int fd, int timeoutMs = 10000)
{
    // The deadline is fixed once, so a reply that arrives in many small pieces still has to be
    // complete within one timeoutMs.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string out;
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        // On a timeout the caller gets whatever part has arrived, possibly an empty string. The
        // tests then fail on the text they compare and do not hang.
        if (left <= 0 || poll(&p, 1, left) != 1)
            return out;
        char buf[8192];
        // Peeking shows how far the reply reaches before anything is taken out of the socket. A
        // plain read could swallow the start of the next reply when requests are sent back to
        // back.
        ssize_t n = recv(fd, buf, sizeof buf, MSG_PEEK);
        if (n <= 0)
            return out;
        std::string all = out + std::string(buf, static_cast<size_t>(n));
        size_t need = ReplyLength(all);
        // An example: out already holds 100 bytes, the peek shows 300 more and the reply is 250
        // long. Then 150 bytes are taken and the other 150 stay for the next call. The subtraction
        // cannot go below 1, because out alone was not yet a whole reply.
        size_t take = need ? need - out.size() : static_cast<size_t>(n);
        // These bytes were just peeked, so one recv returns them all as long as nobody else reads
        // from this socket.
        if (recv(fd, buf, take, 0) != static_cast<ssize_t>(take))
            return out;
        out.append(buf, take);
        if (need)
            return out;
    }
}

// One request, one reply. A failed send gives an empty string, which fails a caller's check on the
// status line in the same way as a missing reply.
std::string Ask(int fd, const std::string& req)
{
    if (!SendAll(fd, req))
        return std::string();
    return ReadReply(fd);
}

// extra has to consist of whole header lines, each with its own CRLF, because the CRLF added after
// it is the blank line that ends the request.
std::string Req(const std::string& method, const std::string& url, int cseq, const std::string& extra = "")
{
    return method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra + "\r\n";
}

// Binds to port 0 on loopback, so the kernel picks a free port, and reads the number back for the
// client_port header. The caller owns the descriptor. Tests announce this port and the next one,
// but only this one is bound, so only what is sent to the first port of the pair is seen.
int UdpSocket(int* port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    *port = ntohs(a.sin_port);
    return fd;
}

// Datagrams that arrive within ms.
int CountDatagrams(int fd, int ms)
{
    // The wait starts again after each datagram, so counting ends after ms of silence and not ms
    // after the call. Expecting none therefore costs the full ms.
    int n = 0;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, ms) == 1) {
        char buf[2048];
        if (recv(fd, buf, sizeof buf, 0) > 0)
            ++n;
    }
    return n;
}

// Bytes that arrive on a TCP socket within ms.
std::string Drain(int fd, int ms)
{
    // As with CountDatagrams, ms is the length of silence that ends the read. A connection closed
    // by the server ends it at once, with what came before the close.
    std::string out;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, ms) == 1) {
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// The count includes ".", ".." and the descriptor of the directory stream itself. These are the
// same on each call, so two results can be compared, but one alone is not the exact number of open
// files.
int OpenDescriptors()
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (d && readdir(d))
        ++n;
    if (d)
        closedir(d);
    return n;
}

// Adds to the server fixture what these tests need to look behind the sockets: the session object
// of a publish, the number of its client records, and a way to feed recorded packets one at a time
// by index.
class RtspSessionTest : public RtspServerTest {
protected:
    // The cast gives null when the slot holds no RtspSession. Records uses the result without
    // testing it, so p must still name an existing publish when it is called.
    RtspSession* Session(Publish* p)
    {
        IPublishSession* s = nullptr;
        SHUB_Server::Table()->GetSession(p->index, &s);
        return dynamic_cast<RtspSession*>(s);
    }
    // Client records of the publish, read under its use mutex.
    int Records(Publish* p)
    {
        // Taken before the lookup and held over both counts, so that the sum belongs to one moment
        // while server threads add and remove clients.
        std::lock_guard<std::mutex> g(SHUB_Server::Table()->Slot(p->index).useMutex);
        RtspSession* s = Session(p);
        // The two kinds count differently: a UDP client has one record for each track it set up,
        // an interleaved client one for its whole connection. Two tracks over UDP give 2, two
        // interleaved tracks give 1.
        return s->UdpClientCount() + s->TcpClientCount();
    }
    // Polls every 10 ms, so the default of 10000 allows 1000 tries. Needed after a client closes
    // its socket, since the server notices that on its own threads some time later.
    bool WaitRecords(Publish* p, int n, int ms = 10000)
    {
        for (int i = 0; i < ms / 10; ++i) {
            if (Records(p) == n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The index wraps round, so a test may count past the end of the recording. A copy is handed
    // over, which keeps p->packets as the reference for later comparisons. A failed ASSERT leaves
    // only this helper, and the test goes on.
    void Input(Publish* p, size_t i)
    {
        Bytes b = p->packets[i % p->packets.size()];
        ASSERT_EQ(0, SHUB_InputData(p->index, 0, b.data(), static_cast<int32_t>(b.size())));
    }
    // The first video packet that ends its picture: given alone, it is not
    // held for the rest of the picture.
    size_t PictureEnd(Publish* p, size_t from = 0)
    {
        // In the second byte of an RTP header the low seven bits are the payload type and the top
        // bit is the marker, which ends a picture. With payload type 96, 0xE0 matches and 0x60
        // does not.
        for (size_t i = from; i < p->packets.size(); ++i) {
            const Bytes& b = p->packets[i];
            if ((b[1] & 0x7F) == p->param.videoPayloadType && (b[1] & 0x80))
                return i;
        }
        ADD_FAILURE() << "no picture end";
        return 0;
    }
    // Has no "/" at the end and no publish path, exactly as the server writes its Content-Base. A
    // SETUP built on it can only be routed by what the connection asked for earlier.
    std::string Base() const { return "rtsp://127.0.0.1:" + std::to_string(port_); }
};

// Day, hour, minute and second are written without a leading zero: "9:5:3" matches and "09:05:03"
// does not.
const std::regex kDate("Date: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                       "[1-9]\\d? \\d{4} [1-9]?\\d:[1-9]?\\d:[1-9]?\\d GMT\r\n");

TEST_F(RtspSessionTest, RepliesAreWrittenAsGiven)
{
    Publish* p = AddPublish("cam1", "al", 0x7111);
    int fd = Connect(port_);
    ASSERT_GE(fd, 0);
    // CSeq in any letter case and spacing.
    std::string r = Ask(fd, "OPTIONS " + p->url + " RTSP/1.0\r\ncseq:7\r\n\r\n");
    std::smatch m;
    // regex_match has to cover the whole reply, so an additional header or a stray byte after the
    // blank line fails too. The OPTIONS reply has a space after each colon, while most header
    // lines of the replies below have none.
    ASSERT_TRUE(std::regex_match(r, m,
                                 std::regex("RTSP/1.0 200 OK\r\nCSeq: 7\r\nServer: SHUB Media Server\r\n"
                                            "Public: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, PAUSE\r\n"
                                            "(Date: [^\r]*\r\n)\r\n")))
        << r;
    // Copied out now because the match results point into r, which the next request overwrites.
    std::string date = m[1];
    EXPECT_TRUE(std::regex_match(date, kDate)) << date;

    r = Ask(fd, Req("DESCRIBE", p->url, 8));
    // Asked twice to show that the SDP does not change from one DESCRIBE to the next. Only the
    // bodies are compared, since the Date header may move on between the two.
    std::string again = Ask(fd, Req("DESCRIBE", p->url, 8));
    size_t body = r.find("\r\n\r\n") + 4;
    std::string head = r.substr(0, body), sdp = r.substr(body);
    EXPECT_EQ(sdp, again.substr(again.find("\r\n\r\n") + 4));
    EXPECT_EQ(0u, head.find("RTSP/1.0 200 OK\r\nCSeq:8\r\nServer:SHUB Media Server\r\nDate: ")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nContent-Base:" + Base() + "\r\nContent-Type:application/sdp\r\n"
                                           "Content-Length:" + std::to_string(sdp.size()) + "\r\n\r\n"))
        << head;
    int vpt = p->param.videoPayloadType, apt = p->param.audioPayloadType;
    // The encoder returns a C string that the caller has to release with free, so it is copied
    // into a std::string first.
    auto b64 = [](const Bytes& b) {
        char* t = SHUB_Base64Encode(static_cast<int32_t>(b.size()), b.data());
        std::string s = t;
        free(t);
        return s;
    };
    std::string sps = b64(p->sps), pps = b64(p->pps);
    char pli[8];
    // profile-level-id is the three SPS bytes after the NAL header byte, in upper-case hex: an SPS
    // starting 67 42 00 1F gives 42001F. The six digits and the terminator fit into pli.
    snprintf(pli, sizeof pli, "%02X%02X%02X", p->sps[1], p->sps[2], p->sps[3]);
    // The \1 demands that both numbers of the o= line are equal. The base64 texts go into a
    // pattern, so each "+" has to be escaped or it would be read as a repeat sign; the other
    // base64 characters stand for themselves.
    std::regex lines("v=0\r\no=- (\\d+) \\1 IN IP4 127\\.0\\.0\\.1\r\ns=TestSession\r\nc=IN IP4 127\\.0\\.0\\.1\r\n"
                     "t=0 0\r\na=range:npt=0-\r\nm=video 0 RTP/AVP " + std::to_string(vpt) + "\r\n"
                     "a=rtpmap:" + std::to_string(vpt) + " H264/90000\r\n"
                     "a=fmtp:" + std::to_string(vpt) + " packetization-mode=1;profile-level-id=" + pli +
                     ";sprop-parameter-sets=" + std::regex_replace(sps, std::regex("\\+"), "\\+") + "," +
                     std::regex_replace(pps, std::regex("\\+"), "\\+") + "\r\n"
                     "a=control:trackID=0\r\nm=audio 0 RTP/AVP " + std::to_string(apt) + "\r\n"
                     "a=rtpmap:" + std::to_string(apt) + " PCMA/8000\r\na=control:trackID=1\r\n");
    EXPECT_TRUE(std::regex_match(sdp, lines)) << sdp;

    // The client asks for channels 6-7 and is told 2-3: the channels follow from the track and not
    // from the request.
    r = Ask(fd, Req("SETUP", Base() + "/trackID=1", 9, "Transport: RTP/AVP/TCP;unicast;interleaved=6-7\r\n"));
    EXPECT_TRUE(std::regex_match(r, std::regex("RTSP/1.0 200 OK\r\nCSeq:9\r\nSession: \\d+\r\nDate: [^\r]*\r\n"
                                               "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n")))
        << r;
    r = Ask(fd, Req("PLAY", Base() + "/", 10));
    EXPECT_TRUE(std::regex_match(r, std::regex("RTSP/1.0 200 OK\r\nCSeq:10\r\nServer:SHUB Media Server\r\nDate: [^\r]*\r\n"
                                               "Session: \\d+\r\nRange: npt=0.000-\r\n\r\n")))
        << r;
    r = Ask(fd, Req("PAUSE", Base() + "/", 11));
    EXPECT_TRUE(std::regex_match(r, std::regex("RTSP/1.0 200 OK\r\nCSeq:11\r\nServer:SHUB Media Server\r\n"
                                               "Date: [^\r]*\r\n\r\n")))
        << r;
    // The callback had the method text, then the reply after its status line.
    {
        std::lock_guard<std::mutex> g(p->textsLock);
        // Each request leaves two texts, the method at an even index and its reply after it.
        // OPTIONS has 0 and 1, the two DESCRIBEs 2 to 5, SETUP 6 and 7, PLAY 8 and 9, PAUSE 10 and
        // 11, which makes 12.
        ASSERT_GE(p->texts.size(), 12u);
        EXPECT_EQ("OPTIONS", p->texts[0]);
        EXPECT_EQ(0u, p->texts[1].find("CSeq: 7\r\nServer: SHUB Media Server\r\n"));
        // The callback's text for a DESCRIBE differs from the method word the client sent, and the
        // test holds it to exactly this spelling.
        EXPECT_EQ("DESCRIBLE", p->texts[2]);
        EXPECT_NE(std::string::npos, p->texts[3].find("v=0\r\n"));
        EXPECT_EQ("SETUP", p->texts[6]);
        EXPECT_EQ("PLAY", p->texts[8]);
        EXPECT_EQ("PAUSE", p->texts[10]);
    }
    close(fd);
}

TEST_F(RtspSessionTest, ParameterSetsWithoutStartCodesAndProfileInEitherForm)
{
    Publish* p = AddPublish("cam1");
    // The same SPS behind a 4-byte start code: the SDP is unchanged.
    Bytes withCode = {0, 0, 0, 1};
    withCode.insert(withCode.end(), p->sps.begin(), p->sps.end());
    // Everything but the SPS stays as in cam1, so any difference between the two fmtp lines can
    // only come from the start code. q merely points into withCode, which has to stay alive and
    // unchanged while q is in use.
    SHUB_PUBLISH_PARAM q = p->param;
    q.sps = withCode.data();
    q.spsLen = static_cast<int32_t>(withCode.size());
    Publish* p2 = AddPublish("cam2");
    ASSERT_EQ(0, SHUB_SetPublishParam(p2->index, 2, &q, sizeof q));
    int fd = Connect(port_);
    std::string a = Ask(fd, Req("DESCRIBE", p->url, 1));
    std::string b = Ask(fd, Req("DESCRIBE", p2->url, 2));
    // Cuts out the first fmtp line without its CRLF. When a reply has none, substr throws, which
    // also fails the test.
    auto fmtp = [](const std::string& s) { return s.substr(s.find("a=fmtp:"), s.find("\r\n", s.find("a=fmtp:")) - s.find("a=fmtp:")); };
    EXPECT_EQ(fmtp(a), fmtp(b));
    // Three zero bytes encode to "AAAA", so a start code left in front of the SPS would show up as
    // exactly this text.
    EXPECT_EQ(std::string::npos, fmtp(a).find("AAAA")) << fmtp(a); // no start code in the base64
    close(fd);
    // The record's size check.
    EXPECT_EQ(static_cast<int32_t>(0x80000003), SHUB_SetPublishParam(p->index, 2, &q, sizeof q - 1));
    // With the right size but this codec number the call is refused with a different code, so a
    // caller can tell a wrong size from a wrong value.
    q.videoCodec = 3;
    EXPECT_EQ(static_cast<int32_t>(0x80000001), SHUB_SetPublishParam(p->index, 2, &q, sizeof q));
}

TEST_F(RtspSessionTest, BadRequestsGetTheirCodeAndNothingHangs)
{
    Publish* p = AddPublish("cam1");
    int fd = Connect(port_);
    struct Case {
        std::string request;
        const char* status;
    };
    // The order matters, as all of these go over one connection. PLAY and TEARDOWN name the
    // publish by its full URL, and the last SETUP, which carries no publish path, is then answered
    // by that same publish.
    const Case cases[] = {
        {Req("DESCRIBE", Base() + "/live/nosuch", 3), "404 Not Found"},
        {Req("GET_PARAMETER", p->url, 4), "404 Not Found"},
        {Req("SETUP", Base() + "/trackID=0", 5, "Transport: RTP/AVP;unicast;client_port=0-1\r\n"), "404 Not Found"},
        {Req("SETUP", Base() + "/trackID=0", 6, "Transport: RTP/AVP;unicast;client_port=70000-70001\r\n"), "404 Not Found"},
        {Req("SETUP", Base() + "/trackID=0", 7, "Transport: RTP/AVP;unicast\r\n"), "404 Not Found"},
        {Req("PLAY", p->url, 8), "200 OK"},
        {Req("TEARDOWN", p->url, 9), "200 OK"},
        {Req("SETUP", Base() + "/trackID=7", 10, "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n"), "200 OK"},
    };
    for (const Case& c : cases) {
        std::string r = Ask(fd, c.request);
        // The number is taken from the request itself, so each reply is matched to its own request
        // and a late or doubled reply shows up as a wrong CSeq.
        std::string cseq = std::regex_replace(c.request, std::regex("[\\s\\S]*CSeq: (\\d+)[\\s\\S]*"), "$1");
        EXPECT_EQ(0u, r.find(std::string("RTSP/1.0 ") + c.status + "\r\nCSeq:" + cseq + "\r\n")) << c.request << r;
        // The first blank line has to be the last four bytes, which means the reply has no body:
        // in a reply of 80 bytes it is found at 76.
        EXPECT_EQ(r.size() - 4, r.find("\r\n\r\n")) << r;
    }
    // The failed SETUPs gave their pairs back; trackID=7 is the video track.
    EXPECT_EQ(RtspPortPool::kPairs - 1, RtspPortPool::Instance().FreeCount());
    EXPECT_EQ(1, Records(p));
    // A following SETUP without a publish path goes to this connection's
    // publish; on a new connection that looked up a missing publish, nowhere.
    int other = Connect(port_);
    std::string r = Ask(other, Req("DESCRIBE", Base() + "/live/nosuch", 1));
    EXPECT_EQ(0u, r.find("RTSP/1.0 404 Not Found\r\nCSeq:1\r\n")) << r;
    r = Ask(other, Req("SETUP", Base() + "/trackID=0", 2, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    EXPECT_EQ(0u, r.find("RTSP/1.0 404 Not Found\r\nCSeq:2\r\n")) << r;
    close(other);

    // SHUB_InputData's checks.
    uint8_t seven[7] = {0x80, 96, 0, 1, 0, 0, 0};
    EXPECT_EQ(static_cast<int32_t>(0x80000003), SHUB_InputData(p->index, 0, seven, 7));
    Bytes bad = p->packets[0];
    // The top two bits of the first byte are the RTP version. 0x80 is version 2, while 0x70 starts
    // with the bits 01 and so claims version 1.
    bad[0] = 0x70;
    EXPECT_EQ(static_cast<int32_t>(0x80000001), SHUB_InputData(p->index, 0, bad.data(), static_cast<int32_t>(bad.size())));
    // The same bad packet gives another code when the second argument is 1, so that argument is
    // judged ahead of the packet's header.
    EXPECT_EQ(static_cast<int32_t>(0x80000003), SHUB_InputData(p->index, 1, bad.data(), static_cast<int32_t>(bad.size())));

    // 10,000 SETUPs on one connection keep one record and one pair.
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += Req("SETUP", Base() + "/trackID=0", 100 + i, "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n");
    // The requests are sent from a second thread while this one reads. Sending all 10,000 first
    // could fill the socket buffers in both directions, and then neither side would move again.
    // many is used by reference and has to live until the join.
    std::thread writer([&] { SendAll(fd, many); });
    int ok = 0;
    for (int i = 0; i < 10000; ++i) {
        std::string rr = ReadReply(fd);
        // CSeq runs from 100 to 10099, so counting only exact matches proves one reply for each
        // request, in the order sent.
        if (rr.find("RTSP/1.0 200 OK\r\nCSeq:" + std::to_string(100 + i) + "\r\n") == 0)
            ++ok;
        else
            break;
    }
    writer.join();
    EXPECT_EQ(10000, ok);
    EXPECT_EQ(1, Records(p));
    EXPECT_EQ(RtspPortPool::kPairs - 1, RtspPortPool::Instance().FreeCount());
    close(fd);
    // Closing the socket without a TEARDOWN has to remove the record. The pool is checked only
    // after the wait, when the pair should have come back with it.
    EXPECT_TRUE(WaitRecords(p, 0));
    EXPECT_EQ(RtspPortPool::kPairs, RtspPortPool::Instance().FreeCount());
}

TEST_F(RtspSessionTest, EachConnectionIsServedTheStreamItDescribed)
{
    Publish* a = AddPublish("a");
    Publish* b = AddPublish("b");
    int fa = Connect(port_), fb = Connect(port_);
    // Both describe before either sets up: the SETUPs carry no publish path.
    Ask(fa, Req("DESCRIBE", a->url, 1));
    Ask(fb, Req("DESCRIBE", b->url, 1));
    for (int fd : {fa, fb}) {
        Ask(fd, Req("SETUP", Base() + "/trackID=0", 2, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
        Ask(fd, Req("PLAY", Base() + "/", 3));
    }
    // The second publish is fed its second picture end and not its first. Both packets end a
    // picture, so each goes out at once and is not held for more.
    size_t ea = PictureEnd(a), eb = PictureEnd(b, PictureEnd(b) + 1);
    Input(a, ea);
    std::string got = Drain(fa, 300);
    // The 4 additional bytes are the interleaved frame head: "$", the channel and a two-byte
    // length.
    EXPECT_EQ(a->packets[ea].size() + 4, got.size());
    EXPECT_EQ("", Drain(fb, 200));
    Input(b, eb);
    EXPECT_EQ("", Drain(fa, 200));
    EXPECT_EQ(b->packets[eb].size() + 4, Drain(fb, 300).size());
    close(fa);
    close(fb);
}

// The publish is found by its path alone, under any name of the server and
// with a trailing "/"; SETUP takes each control URL of the SDP, resolved
// against the described URL or against the Content-Base. Every request goes
// on a fresh connection unless it says otherwise.
TEST_F(RtspSessionTest, PublishesAreFoundByTheirPath)
{
    Publish* a = AddPublish("cam1", "u", 0x7110);
    Publish* b = AddPublish("Cam2");
    const std::string port = std::to_string(port_);
    const std::string udp = "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n";
    const std::string tcp = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
    struct Case {
        std::string method, url, extra;
        const char* status;
        Publish* to; // the publish that answers, for 200
    } cases[] = {
        {"DESCRIBE", a->url, "", "200 OK", a},
        {"DESCRIBE", "rtsp://localhost:" + port + "/live/cam1", "", "200 OK", a},
        {"DESCRIBE", "rtsp://127.0.0.2:" + port + "/live/cam1", "", "200 OK", a},
        {"DESCRIBE", "rtsp://10.1.2.3:554/live/cam1/", "", "200 OK", a},
        {"OPTIONS", "rtsp://localhost:" + port + "/live/Cam2//", "", "200 OK", b},
        {"DESCRIBE", "/live/Cam2", "", "200 OK", b},
        {"SETUP", a->url + "/trackID=0", udp, "200 OK", a},
        {"SETUP", "rtsp://localhost:" + port + "/live/cam1/trackID=1", tcp, "200 OK", a},
        {"DESCRIBE", "rtsp://127.0.0.1:" + port + "/live/CAM1", "", "404 Not Found", nullptr},
        {"DESCRIBE", "rtsp://127.0.0.1:" + port + "/live/cam2", "", "404 Not Found", nullptr},
        {"DESCRIBE", "rtsp://127.0.0.1:" + port + "/live/cam", "", "404 Not Found", nullptr},
        {"DESCRIBE", "rtsp://127.0.0.1:" + port + "/live/cam1x", "", "404 Not Found", nullptr},
        {"DESCRIBE", "rtsp://127.0.0.1:" + port + "/live", "", "404 Not Found", nullptr},
        {"DESCRIBE", "rtsp://127.0.0.1:" + port + "/other", "", "404 Not Found", nullptr},
        {"DESCRIBE", "rtsp://127.0.0.1:" + port, "", "404 Not Found", nullptr},
        {"OPTIONS", "*", "", "404 Not Found", nullptr},
        {"SETUP", Base() + "/trackID=0", udp, "404 Not Found", nullptr},
        {"SETUP", a->url + "/trackID=", udp, "404 Not Found", nullptr},
        {"SETUP", a->url + "/track=0", udp, "404 Not Found", nullptr},
    };
    // The new connection for each case keeps an earlier lookup from helping a later one, so a
    // SETUP on the bare base URL has nothing to fall back on and gets 404.
    for (const Case& c : cases) {
        int fd = Connect(port_);
        ASSERT_GE(fd, 0);
        size_t before[2];
        for (int i = 0; i < 2; ++i) {
            Publish* p = i ? b : a;
            std::lock_guard<std::mutex> g(p->textsLock);
            before[i] = p->texts.size();
        }
        std::string r = Ask(fd, Req(c.method, c.url, 1, c.extra));
        EXPECT_EQ(0u, r.find(std::string("RTSP/1.0 ") + c.status + "\r\n")) << c.method << " " << c.url << "\n" << r;
        // A request that is answered adds two texts, method and reply, to its own publish and none
        // to the other. For a 404, to is null and equals neither, so both counts must stand still.
        // There is no wait here: the texts have to be recorded by the time the client has the
        // reply.
        for (int i = 0; i < 2; ++i) {
            Publish* p = i ? b : a;
            std::lock_guard<std::mutex> g(p->textsLock);
            EXPECT_EQ(p == c.to ? before[i] + 2 : before[i], p->texts.size()) << c.method << " " << c.url;
        }
        close(fd);
    }
    // The two SETUP cases that succeeded left records behind, which have to go when their
    // connections close.
    EXPECT_TRUE(WaitRecords(a, 0));

    // One connection through a whole play: the relative control URLs of the
    // Content-Base after a DESCRIBE by another name, then the absolute ones.
    int fd = Connect(port_);
    std::string r = Ask(fd, Req("DESCRIBE", "rtsp://localhost:" + port + "/live/cam1/", 1));
    ASSERT_EQ(0u, r.find("RTSP/1.0 200 OK\r\n")) << r;
    // The client asked by another host name and with a trailing "/", but the Content-Base is still
    // the plain base address, so relative control URLs resolve to the ones used next.
    EXPECT_NE(std::string::npos, r.find("Content-Base:" + Base() + "\r\n")) << r;
    EXPECT_NE(std::string::npos, r.find("a=control:trackID=0\r\n")) << r;
    EXPECT_NE(std::string::npos, r.find("a=control:trackID=1\r\n")) << r;
    for (const std::string& track : {Base() + "/trackID=0", Base() + "/trackID=1"}) {
        r = Ask(fd, Req("SETUP", track, 2, "Transport: RTP/AVP;unicast;client_port=5002-5003\r\n"));
        EXPECT_EQ(0u, r.find("RTSP/1.0 200 OK\r\n")) << track << r;
    }
    r = Ask(fd, Req("PLAY", Base() + "/", 3));
    EXPECT_EQ(0u, r.find("RTSP/1.0 200 OK\r\n")) << r;
    // Two records for one connection, because over UDP each track has its own.
    EXPECT_EQ(2, Records(a));
    r = Ask(fd, Req("TEARDOWN", Base() + "/", 4));
    EXPECT_EQ(0u, r.find("RTSP/1.0 200 OK\r\n")) << r;
    // Read without waiting: TEARDOWN has to remove the records before its reply goes out. The
    // connection itself stays usable, as the SETUPs that follow show.
    EXPECT_EQ(0, Records(a));
    for (const std::string& track : {a->url + "/trackID=0", "rtsp://127.0.0.2:" + port + "/live/cam1/trackID=1"}) {
        r = Ask(fd, Req("SETUP", track, 5, "Transport: RTP/AVP;unicast;client_port=5004-5005\r\n"));
        EXPECT_EQ(0u, r.find("RTSP/1.0 200 OK\r\n")) << track << r;
    }
    EXPECT_EQ(2, Records(a));
    // A lookup of a path that names nothing leaves the connection nowhere.
    r = Ask(fd, Req("DESCRIBE", Base() + "/live/nosuch", 6));
    EXPECT_EQ(0u, r.find("RTSP/1.0 404 Not Found\r\n")) << r;
    r = Ask(fd, Req("PLAY", Base() + "/", 7));
    EXPECT_EQ(0u, r.find("RTSP/1.0 404 Not Found\r\n")) << r;
    close(fd);
    EXPECT_TRUE(WaitRecords(a, 0));
}

TEST_F(RtspSessionTest, InterleavedClientsFollowPlayPauseAndTeardown)
{
    Publish* p = AddPublish("cam1", "u", 0x7110);
    int fd = Connect(port_);
    Ask(fd, Req("DESCRIBE", p->url, 1));
    Ask(fd, Req("SETUP", Base() + "/trackID=0", 2, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    Ask(fd, Req("SETUP", Base() + "/trackID=1", 3, "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"));
    EXPECT_EQ(1, Records(p)); // one entry per connection
    const size_t end = PictureEnd(p);
    // After SETUP but before PLAY the client has a record and must still get nothing.
    Input(p, end);
    EXPECT_EQ("", Drain(fd, 200)) << "data before PLAY";
    Ask(fd, Req("PLAY", Base() + "/", 4));
    // Video on channel 0, audio on 2; the frame head is "$", channel, length.
    size_t audioAt = 0;
    // Sound is needed as well as video, to see that each track goes out on its own channel.
    for (size_t i = 0; i < p->packets.size(); ++i)
        if ((p->packets[i][1] & 0x7F) == p->param.audioPayloadType) {
            audioAt = i;
            break;
        }
    Input(p, end);
    Input(p, audioAt);
    std::string got = Drain(fd, 300);
    const Bytes& v = p->packets[end];
    const Bytes& au = p->packets[audioAt];
    // Built byte by byte, because the channel 0 byte would end a C string. The length is the
    // packet's alone, high byte first: 1400 is 0x0578 and gives 05 78.
    std::string want;
    want += '$';
    want += '\0';
    want += static_cast<char>(v.size() >> 8);
    want += static_cast<char>(v.size() & 0xFF);
    want.append(v.begin(), v.end());
    want += '$';
    want += '\2';
    want += static_cast<char>(au.size() >> 8);
    want += static_cast<char>(au.size() & 0xFF);
    want.append(au.begin(), au.end());
    EXPECT_EQ(want, got);
    // PAUSE keeps the record and the channels, so the PLAY after it resumes without another SETUP.
    // The packet given in between is lost for this client and is not sent later.
    Ask(fd, Req("PAUSE", Base() + "/", 5));
    Input(p, end);
    EXPECT_EQ("", Drain(fd, 200)) << "data during PAUSE";
    Ask(fd, Req("PLAY", Base() + "/", 6));
    Input(p, end);
    EXPECT_EQ(v.size() + 4, Drain(fd, 300).size());
    Ask(fd, Req("TEARDOWN", Base() + "/", 7));
    // No wait is needed, as the record is gone once the TEARDOWN reply has been read, although the
    // connection is still open.
    EXPECT_EQ(0, Records(p));
    Input(p, end);
    EXPECT_EQ("", Drain(fd, 200)) << "data after TEARDOWN";
    close(fd);
}

// The interleaved frames of a byte run: (channel, packet).
std::vector<std::pair<int, Bytes>> Frames(const std::string& s);

// Builds an RTP packet with a plain 12-byte header, so size must be at least 12. The body repeats
// the low byte of seq * 7, for seq 100 it is 700 & 0xFF = 0xBC, so that neighbouring packets
// differ and a swap or a mixed-up payload is noticed.
Bytes MadePacket(int pt, bool marker, uint16_t seq, uint32_t ts, size_t size)
{
    Bytes b(size, static_cast<uint8_t>(seq * 7));
    b[0] = 0x80;
    b[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | pt);
    b[2] = static_cast<uint8_t>(seq >> 8);
    b[3] = static_cast<uint8_t>(seq);
    // The timestamp goes in high byte first: 1000 is 0x3E8 and gives 00 00 03 E8.
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    for (int i = 8; i < 12; ++i)
        b[i] = 0x11;
    return b;
}

// A picture's packets may reach a player together, but each player still
// gets exactly the frames given while it played, whole and in order: a
// player that starts mid-picture, a picture without its marker, one larger
// than a single send, sound between the packets, and the publish's stop.
TEST_F(RtspSessionTest, InterleavedPicturesReachEachPlayerWholeAndInOrder)
{
    Publish* p = AddPublish("cam1", "u", 0x7110);
    const int v = p->param.videoPayloadType, a = p->param.audioPayloadType;
    int fa = Connect(port_), fb = Connect(port_);
    for (int f : {fa, fb}) {
        Ask(f, Req("DESCRIBE", p->url, 1));
        Ask(f, Req("SETUP", Base() + "/trackID=0", 2, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
        Ask(f, Req("SETUP", Base() + "/trackID=1", 3, "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"));
    }
    Ask(fa, Req("PLAY", Base() + "/", 4));
    std::vector<std::pair<int, Bytes>> wantA, wantB;
    uint16_t seq = 100;
    // Gives one packet and notes the frame each player should get for it. Sequence numbers run on
    // across video and sound, in the order given. A failed ASSERT only leaves the lambda, but the
    // missing entry then shows in the comparison at the end.
    auto give = [&](int pt, bool marker, uint32_t ts, size_t size, bool toB) {
        Bytes b = MadePacket(pt, marker, seq++, ts, size);
        ASSERT_EQ(0, SHUB_InputData(p->index, 0, b.data(), static_cast<int32_t>(b.size())));
        int channel = pt == v ? 0 : 2;
        wantA.emplace_back(channel, b);
        if (toB)
            wantB.emplace_back(channel, b);
    };
    // B starts in the middle of the first picture.
    give(v, false, 1000, 300, false);
    // Ask returns only after the PLAY reply, so the next packet is certainly given while B is
    // playing. The packet before it may still be held for A and must not reach B.
    Ask(fb, Req("PLAY", Base() + "/", 4));
    give(v, false, 1000, 1200, true);
    // Sound comes in the middle of a picture. It has to stay between the video packets around it,
    // even when those go out together.
    give(a, true, 500, 172, true);
    give(v, true, 1000, 800, true);
    // A picture whose last packet never comes, then one of 60 packets of
    // 1400 bytes, then a picture cut off by the stop.
    give(v, false, 4600, 900, true);
    // Only the last of the 60 has the marker. With their 4-byte heads they come to 60 * 1404 =
    // 84,240 bytes. The timestamps of the pictures are 3600 apart, which is 40 ms at 90 kHz.
    for (int i = 0; i < 60; ++i)
        give(v, i == 59, 8200, 1400, true);
    give(v, false, 11800, 700, true);
    give(v, false, 11800, 700, true);
    // The two packets before this have no marker and no later packet behind them, so the stop
    // itself has to send out what is still held.
    ASSERT_EQ(0, SHUB_StopPublish(p->index));
    auto gotA = Frames(Drain(fa, 300)), gotB = Frames(Drain(fb, 300));
    // A should have 67 frames and B 66, one less for the packet given before it played. The full
    // comparison below uses EXPECT_TRUE, so a failure does not print every packet.
    EXPECT_EQ(wantA.size(), gotA.size());
    EXPECT_EQ(wantB.size(), gotB.size());
    EXPECT_TRUE(wantA == gotA);
    EXPECT_TRUE(wantB == gotB);
    close(fa);
    close(fb);
}

TEST_F(RtspSessionTest, PlayerThatGoesAwayWithoutTeardown)
{
    Publish* p = AddPublish("cam1");
    int cport = 0;
    int udp = UdpSocket(&cport);
    std::string transport = "Transport: RTP/AVP;unicast;client_port=" + std::to_string(cport) + "-" +
                            std::to_string(cport + 1) + "\r\n";
    int fd = Connect(port_);
    Ask(fd, Req("DESCRIBE", p->url, 1));
    std::string r = Ask(fd, Req("SETUP", Base() + "/trackID=0", 2, transport));
    // No other pair is in use, so the pool hands out its first one. That makes the same number a
    // test below for the pair having come back.
    EXPECT_NE(std::string::npos, r.find(";server_port=8000-8001\r\n")) << r;
    Ask(fd, Req("PLAY", Base() + "/", 3));
    Input(p, 0);
    Input(p, 1);
    // Only track 0 was set up, so this holds because the first two packets of the recording are
    // both video.
    EXPECT_EQ(2, CountDatagrams(udp, 300));
    close(fd);
    // Feeding goes on only after the record is gone. Before that the server may not have seen the
    // close yet and could still send.
    ASSERT_TRUE(WaitRecords(p, 0));
    Input(p, 2);
    EXPECT_EQ(0, CountDatagrams(udp, 300));
    // The pair went back: the next SETUP gets it again.
    fd = Connect(port_);
    Ask(fd, Req("DESCRIBE", p->url, 1));
    r = Ask(fd, Req("SETUP", Base() + "/trackID=0", 2, transport));
    EXPECT_NE(std::string::npos, r.find(";server_port=8000-8001\r\n")) << r;
    close(fd);
    close(udp);
}

// The server stopping with players still connected: their records go with
// their connections. The next run numbers connections from the start again,
// and a record left over would be driven by whichever connection gets its id.
// A real player killed in the middle, with no TEARDOWN: once its connection
// has closed, nothing more goes to its port, and its pair is free again.
TEST_F(RtspSessionTest, KilledFfmpegGetsNothingMore)
{
    Publish* p = AddPublish("cam1");
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // On success this never returns. When ffmpeg cannot be started, _exit ends the child
        // without running the parent's exit handlers or flushing its copied buffers, and the
        // parent sees that no PLAY came.
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-rtsp_transport", "udp", "-i", p->url.c_str(),
               "-map", "0:v", "-c", "copy", "-f", "null", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    bool played = WaitPlays(p, 1);
    int clientPort = 0;
    {
        // The server's threads add to the texts, so they are read under their lock. The first
        // client_port found is the player's, 12 is the length of "client_port=", and atoi stops at
        // the "-" before the second port.
        std::lock_guard<std::mutex> g(p->textsLock);
        for (const std::string& t : p->texts) {
            size_t at = t.find("client_port=");
            if (at != std::string::npos && clientPort == 0)
                clientPort = atoi(t.c_str() + at + 12);
        }
    }
    for (size_t i = 0; i < 10 && played; ++i)
        Input(p, i);
    // SIGKILL leaves the player no chance to send a TEARDOWN. The child is killed and collected
    // before played is checked, so that a failed assertion does not leave a process behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(played);
    ASSERT_GT(clientPort, 0);
    ASSERT_TRUE(WaitRecords(p, 0));
    // The test takes over the dead player's own port. Whatever the server still sends there would
    // arrive here and be counted.
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(clientPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a));
    for (size_t i = 10; i < 20; ++i)
        Input(p, i);
    EXPECT_EQ(0, CountDatagrams(udp, 300));
    close(udp);
    int fd = Connect(port_);
    Ask(fd, Req("DESCRIBE", p->url, 1));
    std::string r = Ask(fd, Req("SETUP", Base() + "/trackID=0", 2, "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n"));
    EXPECT_NE(std::string::npos, r.find(";server_port=8000-8001\r\n")) << r;
    close(fd);
}

TEST_F(RtspSessionTest, StoppingTheServerDropsItsPlayers)
{
    Publish* p = AddPublish("cam1");
    int cport = 0;
    int udp = UdpSocket(&cport);
    std::string transport = "Transport: RTP/AVP;unicast;client_port=" + std::to_string(cport) + "-" +
                            std::to_string(cport + 1) + "\r\n";
    // One player over UDP and one interleaved, so that the stop has to clear both kinds of record.
    // Each set up a single track, which makes two records in all.
    int fu = Connect(port_), ft = Connect(port_);
    Ask(fu, Req("DESCRIBE", p->url, 1));
    Ask(fu, Req("SETUP", Base() + "/trackID=0", 2, transport));
    Ask(fu, Req("PLAY", Base() + "/", 3));
    Ask(ft, Req("DESCRIBE", p->url, 1));
    Ask(ft, Req("SETUP", Base() + "/trackID=0", 2, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    Ask(ft, Req("PLAY", Base() + "/", 3));
    ASSERT_EQ(2, Records(p));
    // Both players are still connected and playing here. Their sockets are closed only after the
    // records and the pairs have been checked, so it is the stop that clears them and not the
    // clients leaving.
    ASSERT_EQ(0, SHUB_Stop());
    EXPECT_TRUE(WaitRecords(p, 0));
    EXPECT_EQ(RtspPortPool::kPairs, RtspPortPool::Instance().FreeCount());
    close(fu);
    close(ft);
    // A new run: a plain DESCRIBE and PLAY on a fresh connection sends
    // nothing to the old player's port.
    ASSERT_EQ(0, SHUB_Start(4));
    // The publish keeps its index over the stop and only has to be started again.
    ASSERT_EQ(0, SHUB_StartPublish(p->index));
    int f = Connect(port_);
    Ask(f, Req("DESCRIBE", p->url, 1));
    // PLAY without a SETUP creates no receiver, so nothing may be sent at all. udp has stayed open
    // since the first run to catch a datagram for the old player.
    Ask(f, Req("PLAY", Base() + "/", 2));
    Input(p, 1);
    EXPECT_EQ(0, CountDatagrams(udp, 200));
    close(f);
    close(udp);
}

TEST_F(RtspSessionTest, ThousandsOfDroppedConnectionsLeaveNothingBehind)
{
    Publish* p = AddPublish("cam1");
    // Counted after the publish was added, so that only what the connections open can make a
    // difference.
    int before = OpenDescriptors();
    for (int i = 0; i < 5000; ++i) {
        int fd = Connect(port_);
        ASSERT_GE(fd, 0);
        SendAll(fd, Req("DESCRIBE", p->url, 1));
        ReadReply(fd);
        // i % 2 picks the track and i % 3 the transport, interleaved when it is 0. Six rounds go
        // through all combinations: round 0 is track 0 interleaved, round 3 is track 1
        // interleaved, and the others use UDP.
        std::string r = Ask(fd, Req("SETUP", Base() + "/trackID=" + std::to_string(i % 2), 2,
                                    i % 3 ? "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n"
                                          : "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
        ASSERT_EQ(0u, r.find("RTSP/1.0 200 OK")) << r;
        close(fd);
    }
    // Gets 30 seconds, as thousands of closed connections may still have to be worked off.
    EXPECT_TRUE(WaitRecords(p, 0, 30000));
    EXPECT_EQ(RtspPortPool::kPairs, RtspPortPool::Instance().FreeCount());
    // The server closes its sockets on its own threads, so the count may lag behind the records.
    // It gets 500 tries of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && OpenDescriptors() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(before, OpenDescriptors());
}

// The interleaved frames of a byte run: (channel, packet).
std::vector<std::pair<int, Bytes>> Frames(const std::string& s)
{
    // Stops at the first byte that is not "$" where a head is due and at a frame that is cut off,
    // and drops the rest without a word. Callers therefore have to check the number of frames as
    // well as their contents.
    std::vector<std::pair<int, Bytes>> out;
    size_t i = 0;
    while (i + 4 <= s.size() && s[i] == '$') {
        // The casts are needed where char is signed: a length byte of 0x80 or more would turn
        // negative and spoil the sum. The bytes 05 78 give 5 * 256 + 120 = 1400.
        size_t n = static_cast<uint8_t>(s[i + 2]) << 8 | static_cast<uint8_t>(s[i + 3]);
        if (i + 4 + n > s.size())
            break;
        out.emplace_back(static_cast<uint8_t>(s[i + 1]), Bytes(s.begin() + static_cast<std::ptrdiff_t>(i + 4),
                                                               s.begin() + static_cast<std::ptrdiff_t>(i + 4 + n)));
        i += 4 + n;
    }
    return out;
}

// The SSRC sits in bytes 8 to 11 of the RTP header, high byte first. b is taken by value, so the
// caller's packet stays as it was recorded.
Bytes WithSsrc(Bytes b, uint32_t ssrc)
{
    b[8] = static_cast<uint8_t>(ssrc >> 24);
    b[9] = static_cast<uint8_t>(ssrc >> 16);
    b[10] = static_cast<uint8_t>(ssrc >> 8);
    b[11] = static_cast<uint8_t>(ssrc);
    return b;
}

TEST_F(RtspSessionTest, EncryptionBelongsToTheConnectionThatAskedForIt)
{
    Publish* p = AddPublish("cam1", "u", 0x7110, true);
    int cport = 0;
    int udp = UdpSocket(&cport);
    // A: encrypted over UDP; B and D: encrypted interleaved; C: plain
    // interleaved, described after the others asked for encryption.
    int fa = Connect(port_), fb = Connect(port_), fc = Connect(port_), fd = Connect(port_);
    std::string sdp = Ask(fa, Req("DESCRIBE", p->url + "?encrypt=yes", 1));
    // The inline value is the 16-byte master key followed by the 14-byte salt, 30 bytes in all,
    // which base64 turns into 40 characters without padding.
    char* key = SHUB_Base64Encode(30, kMasterKey);
    EXPECT_NE(std::string::npos, sdp.find("m=video 0 RTP/SAVP " + std::to_string(p->param.videoPayloadType) +
                                          "\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + key + "\r\n"))
        << sdp;
    free(key);
    Ask(fa, Req("SETUP", Base() + "/trackID=0", 2,
                "Transport: RTP/SAVP;unicast;client_port=" + std::to_string(cport) + "-" + std::to_string(cport + 1) +
                    "\r\n"));
    Ask(fa, Req("PLAY", Base() + "/", 3));
    for (int f : {fb, fd}) {
        Ask(f, Req("DESCRIBE", p->url + "?encrypt=yes", 1));
        Ask(f, Req("SETUP", Base() + "/trackID=0", 2, "Transport: RTP/SAVP/TCP;unicast;interleaved=0-1\r\n"));
        Ask(f, Req("SETUP", Base() + "/trackID=1", 3, "Transport: RTP/SAVP/TCP;unicast;interleaved=2-3\r\n"));
        Ask(f, Req("PLAY", Base() + "/", 4));
    }
    // C comes last on purpose. Had the earlier requests switched encryption on for the whole
    // publish, its SDP would now show SAVP and a crypto line.
    sdp = Ask(fc, Req("DESCRIBE", p->url, 1));
    EXPECT_NE(std::string::npos, sdp.find("m=video 0 RTP/AVP ")) << sdp;
    EXPECT_EQ(std::string::npos, sdp.find("a=crypto")) << sdp;
    Ask(fc, Req("SETUP", Base() + "/trackID=0", 2, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    Ask(fc, Req("PLAY", Base() + "/", 3));

    const size_t n = std::min<size_t>(60, p->packets.size());
    std::vector<Bytes> sentVideo;
    for (size_t i = 0; i < n; ++i) {
        Input(p, i);
        // A has only the video track, so just these packets are expected on its UDP socket, while
        // the interleaved clients that took both tracks get all n.
        if ((p->packets[i][1] & 0x7F) == p->param.videoPayloadType)
            sentVideo.push_back(p->packets[i]);
    }
    // UDP: every datagram unprotects into the original with the SSRC replaced.
    SrtpReceiver rxUdp(kMasterKey, kVideoSsrc);
    std::vector<Bytes> gotUdp;
    pollfd pf{udp, POLLIN, 0};
    while (poll(&pf, 1, 300) == 1) {
        uint8_t buf[2048];
        ssize_t k = recv(udp, buf, sizeof buf, 0);
        if (k > 0)
            gotUdp.push_back(rxUdp.Unprotect(Bytes(buf, buf + k)));
    }
    // ASSERT and not EXPECT, because the loop below uses the index on both lists.
    ASSERT_EQ(sentVideo.size(), gotUdp.size());
    for (size_t i = 0; i < sentVideo.size(); ++i)
        EXPECT_EQ(WithSsrc(sentVideo[i], kVideoSsrc), gotUdp[i]) << i;
    // Interleaved: one protected copy, the same bytes for B and D; C plain.
    auto fb_ = Frames(Drain(fb, 300)), fd_ = Frames(Drain(fd, 300)), fc_ = Frames(Drain(fc, 300));
    ASSERT_EQ(n, fb_.size());
    ASSERT_EQ(n, fc_.size());
    // Equal bytes show that B and D share one stream of protected packets and not one context
    // each.
    EXPECT_EQ(fb_, fd_);
    // Video and sound have different SSRCs, so each needs a receiver of its own although the
    // master key is the same.
    SrtpReceiver rxV(kMasterKey, kVideoSsrc), rxA(kMasterKey, kAudioSsrc);
    for (size_t i = 0; i < n; ++i) {
        bool audio = (p->packets[i][1] & 0x7F) == p->param.audioPayloadType;
        EXPECT_EQ(audio ? 2 : 0, fb_[i].first);
        EXPECT_EQ(WithSsrc(p->packets[i], audio ? kAudioSsrc : kVideoSsrc),
                  (audio ? rxA : rxV).Unprotect(fb_[i].second))
            << i;
        // The plain client gets the packet untouched, with the publisher's own SSRC and not the
        // replaced one.
        EXPECT_EQ(p->packets[i], fc_[i].second) << i;
    }
    // Payload type 112 is never protected.
    Bytes t112 = p->packets[0];
    // Only the payload type changes and the marker bit is kept. The packet arrives on channel 4,
    // which no SETUP asked for, and with its original SSRC.
    t112[1] = static_cast<uint8_t>((t112[1] & 0x80) | 112);
    ASSERT_EQ(0, SHUB_InputData(p->index, 0, t112.data(), static_cast<int32_t>(t112.size())));
    auto f112 = Frames(Drain(fb, 300));
    ASSERT_EQ(1u, f112.size());
    EXPECT_EQ(4, f112[0].first);
    EXPECT_EQ(t112, f112[0].second);
    for (int f : {fa, fb, fc, fd})
        close(f);
    close(udp);
}

// Enough UDP players on one track that the sends are spread over threads:
// every player still gets every packet once and in order, the encrypted ones
// each from their own context. A packet given twice has the same index the
// second time: the encrypted players do not get it again, the plain ones do.
TEST_F(RtspSessionTest, ManyUdpPlayersEachGetEveryPacketOnce)
{
    Publish* p = AddPublish("cam1", nullptr, 0, true);
    const int players = 150;
    struct Player {
        int tcp, udp, port;
        bool encrypt;
    };
    std::vector<Player> all;
    for (int i = 0; i < players; ++i) {
        // Players with an even number ask for encryption, which gives 75 of each kind, mixed in
        // the order they join.
        Player pl{Connect(port_), -1, 0, i % 2 == 0};
        pl.udp = UdpSocket(&pl.port);
        int size = 1 << 20;
        // Nothing is read until all packets have been sent, so each socket must be able to hold up
        // to 41 datagrams. A small buffer would drop some and look like a loss in the server.
        setsockopt(pl.udp, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        ASSERT_NE(std::string::npos, Ask(pl.tcp, Req("DESCRIBE", p->url + (pl.encrypt ? "?encrypt=yes" : ""), 1))
                                         .find("RTSP/1.0 200 OK"));
        // Every player asks for plain RTP/AVP here, the encrypted ones too. What decides is the
        // "?encrypt=yes" in the connection's DESCRIBE and not the profile in its SETUP.
        Ask(pl.tcp, Req("SETUP", Base() + "/trackID=0", 2,
                        "Transport: RTP/AVP;unicast;client_port=" + std::to_string(pl.port) + "-" +
                            std::to_string(pl.port + 1) + "\r\n"));
        ASSERT_NE(std::string::npos, Ask(pl.tcp, Req("PLAY", Base() + "/", 3)).find("RTSP/1.0 200 OK"));
        all.push_back(pl);
    }
    ASSERT_EQ(players, Records(p));
    const size_t n = std::min<size_t>(40, p->packets.size());
    for (size_t i = 0; i < n; ++i)
        Input(p, i);
    Input(p, n - 1); // the same index again
    // One pause covers all players. The reads below do not wait, since a timeout of their own for
    // each of 150 sockets would add up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < players; ++i) {
        SCOPED_TRACE(i);
        std::vector<Bytes> got;
        uint8_t buf[2048];
        ssize_t k;
        while ((k = recv(all[static_cast<size_t>(i)].udp, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            got.emplace_back(buf, buf + k);
        if (all[static_cast<size_t>(i)].encrypt) {
            ASSERT_EQ(n, got.size());
            // A new receiver for each player starts without any history, so every stream has to be
            // complete and decodable by itself.
            SrtpReceiver rx(kMasterKey, kVideoSsrc);
            for (size_t j = 0; j < n; ++j)
                ASSERT_EQ(WithSsrc(p->packets[j], kVideoSsrc), rx.Unprotect(got[j])) << j;
        } else {
            // The repeated packet comes last and makes the difference: with n at 40, a plain
            // player has 41 datagrams and an encrypted one 40.
            ASSERT_EQ(n + 1, got.size());
            for (size_t j = 0; j < n; ++j)
                ASSERT_EQ(p->packets[j], got[j]) << j;
            EXPECT_EQ(p->packets[n - 1], got[n]);
        }
    }
    for (Player& pl : all) {
        close(pl.tcp);
        close(pl.udp);
    }
    EXPECT_TRUE(WaitRecords(p, 0));
}

TEST_F(RtspSessionTest, ClientsComeAndGoWhileThePublishIsDestroyed)
{
    Publish* p = AddPublish("cam1", "u", 0x7110);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    const int32_t index = p->index;
    // Waiting for a fixed next time, and not for 1 ms after each call, keeps the rate steady
    // however long a call takes. The result is ignored, as the feeder goes on calling after the
    // publish has been stopped and destroyed.
    std::thread feeder([&] {
        // 1,000 packets a second until the end.
        auto next = std::chrono::steady_clock::now();
        for (size_t i = 0; !stop.load(); ++i) {
            Bytes b = p->packets[i % p->packets.size()];
            SHUB_InputData(index, 0, b.data(), static_cast<int32_t>(b.size()));
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });
    std::vector<std::thread> clients;
    for (int c = 0; c < 50; ++c) {
        clients.emplace_back([&, c] {
            int cport = 0;
            int udp = UdpSocket(&cport);
            for (int r = 0; !stop.load(); ++r) {
                int fd = Connect(port_);
                if (fd < 0)
                    continue;
                // None of these steps is checked, because any of them may fail once the publish is
                // gone. The shorter limit of 5 seconds keeps a missing reply from delaying the
                // join for long.
                SendAll(fd, Req("DESCRIBE", p->url, 1));
                ReadReply(fd, 5000);
                // Transport and track change every round. An even c takes UDP with track 0 and
                // interleaved with track 1 in turn, an odd c takes the other two combinations.
                std::string t = (c + r) % 2 ? "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"
                                            : "Transport: RTP/AVP;unicast;client_port=" + std::to_string(cport) + "-" +
                                                  std::to_string(cport + 1) + "\r\n";
                SendAll(fd, Req("SETUP", Base() + "/trackID=" + std::to_string(r % 2), 2, t));
                ReadReply(fd, 5000);
                SendAll(fd, Req("PLAY", Base() + "/", 3));
                ReadReply(fd, 5000);
                Drain(fd, 20);
                close(fd);
                rounds.fetch_add(1);
            }
            close(udp);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The feeder and all 50 clients keep running through the stop, the destroy and the pauses
    // between, so that each step meets packets, SETUPs and closing connections at the same moment.
    EXPECT_EQ(0, SHUB_StopPublish(p->index));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(0, SHUB_DestoryPublish(index));
    // For another second packets are given to an index that no longer has a publish, and clients
    // keep asking for its URL.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    stop.store(true);
    feeder.join();
    for (std::thread& t : clients)
        t.join();
    // The index names nothing any more. It is cleared only after the joins, because the threads
    // work with p until then.
    p->index = -1;
    // More than one round per client on average, so the test did not pass merely because nobody
    // got through.
    EXPECT_GT(rounds.load(), 50);
    // Every pair came back once the session and its clients were gone.
    for (int i = 0; i < 500 && RtspPortPool::Instance().FreeCount() != RtspPortPool::kPairs; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RtspPortPool::kPairs, RtspPortPool::Instance().FreeCount());
}

} // namespace

// A program started without standard input gets descriptor 0 for its first
// socket; the datagram socket must still send and close it.
TEST(UdpDescriptor, ZeroIsAnOpenSocket)
{
    // The real standard input is kept under another number and put back at the end. With 0 closed,
    // the next descriptor opened gets that number, as the lowest free one is given out.
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    ::close(0);
    int receiverPort = 0;
    {
        Udp udp;
        const int opened = udp.Open("127.0.0.1", 0);
        const int fd = udp.Handle();
        // Opened only after the Udp object has its socket; the other way round the receiver would
        // take descriptor 0.
        int receiver = UdpSocket(&receiverPort);
        const int connected = udp.Connect("127.0.0.1", receiverPort);
        const int sent = udp.Write("ping", 4, 1000000);
        char buf[8] = {};
        pollfd p{receiver, POLLIN, 0};
        const bool arrived = poll(&p, 1, 5000) == 1 && recv(receiver, buf, sizeof buf, 0) == 4;
        udp.Close();
        // Has to be asked before the dup2 below, which opens descriptor 0 again.
        const bool closed = fcntl(0, F_GETFD) == -1;
        ::close(receiver);
        dup2(saved, 0);
        ::close(saved);
        // The results were only stored up to here. Checking them after standard input is back
        // means that no failure can leave the process without it.
        EXPECT_EQ(fd, 0);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(connected, 1);
        EXPECT_EQ(sent, 4);
        EXPECT_TRUE(arrived);
        // buf starts as eight zero bytes and only four are received, so the text is terminated.
        EXPECT_STREQ(buf, "ping");
        EXPECT_TRUE(closed);
    }
}
