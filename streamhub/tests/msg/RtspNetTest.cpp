// The RTSP layer over the real engine: requests from a raw socket, replies
// read by GStreamer's RTSP message parser.
#include "NetFixture.h"

#include <map>
#include <sstream>

using namespace msgtest;

namespace {

// One entry of the script that Run hands to the probe. A non-zero sleepMs makes it a pause and
// bytes is then ignored; with 0 it is a send, even of an empty string.
struct Step {
    std::string bytes;
    int sleepMs = 0;
};
Step Bytes(const std::string& b) { return Step{b, 0}; }
Step Sleep(int ms) { return Step{"", ms}; }

// One reply as the probe printed it. Reading h with [] adds a missing name with an empty value, so
// an absent header compares as "" and only count() tells absent from empty.
struct Reply {
    int code = 0;
    std::string reason;
    std::map<std::string, std::string> h;
    int body = 0;
};

struct Probe {
    std::vector<Reply> replies;
    bool closed = false;
    std::string error;
    std::string out;
};

// Two lower-case digits per byte, so line ends and NUL bytes pass unharmed through the JSON and
// the shell. The loop takes unsigned char because a byte such as 0xc9 must index d at 12 and 9,
// not at a negative place.
std::string Hex(const std::string& s)
{
    static const char* d = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h.push_back(d[c >> 4]);
        h.push_back(d[c & 15]);
    }
    return h;
}

class RtspNet : public NetFixture {
protected:
    void SetUp() override { StartServer(Layer::Rtsp); }

    std::string Base() const { return "rtsp://127.0.0.1:" + std::to_string(port_); }

    // Turns the steps into a JSON argument, runs the probe script against port_ and reads its
    // printed lines back into a Probe. The checks at the end are EXPECTs, so a failed run still
    // returns; callers must ASSERT the number of replies before they index them.
    Probe Run(const std::vector<Step>& steps, int expect, int closeWaitMs = 300)
    {
        std::string spec = "{\"send\": [";
        for (size_t i = 0; i < steps.size(); ++i) {
            spec += i ? ", " : "";
            spec += steps[i].sleepMs ? "[\"sleep\", " + std::to_string(steps[i].sleepMs) + "]"
                                     : "[\"hex\", \"" + Hex(steps[i].bytes) + "\"]";
        }
        spec += "], \"expect\": " + std::to_string(expect) + ", \"close_wait\": " + std::to_string(closeWaitMs) + "}";
        Probe p;
        // RunCommand leaves the status alone when popen fails, so starting from -1 makes that case
        // fail the check for 0 below.
        int st = -1;
        // The single quotes are enough for the shell: the spec holds only fixed words, numbers and
        // hex digits, never a quote of its own.
        p.out = RunCommand(Script("rtsp_probe.py") + " " + std::to_string(port_) + " '" + spec + "'", &st);
        std::istringstream in(p.out);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            std::string kind;
            l >> kind;
            if (kind == "reply") {
                Reply r;
                int i;
                std::string code;
                l >> i >> code;
                // The digits start after a five-character prefix, so a token like "code=200" gives
                // 200.
                r.code = atoi(code.c_str() + 5);
                std::getline(l, r.reason);
                // Without a '=' find returns npos, and npos + 1 wraps to 0, which keeps the whole
                // text.
                r.reason = r.reason.substr(r.reason.find('=') + 1);
                p.replies.push_back(r);
            } else if (kind == "header" && !p.replies.empty()) {
                // The printed index is read only to step over it. Header and body lines go to the
                // latest reply, so they must follow their own reply line.
                int i;
                std::string kv;
                l >> i;
                std::getline(l >> std::ws, kv);
                // Splits at the first '=' only, as values may hold more:
                // "X-Params=encrypt=yes;tcp=" gives the value "encrypt=yes;tcp=". A repeated name
                // keeps its last value.
                p.replies.back().h[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
            } else if (kind == "body" && !p.replies.empty()) {
                int i;
                l >> i >> p.replies.back().body;
            } else if (line.compare(0, 7, "closed=") == 0) {
                p.closed = line == "closed=True";
            } else if (line.compare(0, 6, "error=") == 0) {
                p.error = line;
            }
        }
        EXPECT_EQ(0, st) << p.out;
        EXPECT_EQ("", p.error) << p.out;
        return p;
    }

    std::string Options(int cseq, const std::string& path = "/live/a")
    {
        return "OPTIONS " + Base() + path + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\nUser-Agent: probe\r\n\r\n";
    }
};

TEST_F(RtspNet, OptionsWithOneCSeq)
{
    Probe p = Run({Bytes(Options(1))}, 1);
    ASSERT_EQ(1u, p.replies.size()) << p.out;
    EXPECT_EQ(200, p.replies[0].code);
    EXPECT_EQ("OK", p.replies[0].reason);
    EXPECT_EQ("1", p.replies[0].h["CSeq"]);
    EXPECT_EQ("OPTIONS", p.replies[0].h["X-Method"]);
    EXPECT_EQ(Base() + "/live/a", p.replies[0].h["X-Path"]);
    EXPECT_FALSE(p.closed);
}

TEST_F(RtspNet, RequestSplitInsideAHeaderLineCompletesOnTheSecondRead)
{
    std::string r = Options(2);
    // Cuts inside the header name: the first part ends in "CSe" and the second starts with "q: 2".
    size_t cut = r.find("CSeq") + 3;
    Probe p = Run({Bytes(r.substr(0, cut)), Sleep(150), Bytes(r.substr(cut))}, 1);
    ASSERT_EQ(1u, p.replies.size()) << p.out;
    EXPECT_EQ("2", p.replies[0].h["CSeq"]);
    EXPECT_EQ("OPTIONS", p.replies[0].h["X-Method"]);
}

TEST_F(RtspNet, EncryptYesAndABareWordInTheQuery)
{
    // The bare word "tcp" has no '=' in the request but must come back as a parameter with an
    // empty value, "tcp=".
    Probe p = Run({Bytes("DESCRIBE " + Base() + "/live/cam?encrypt=yes&tcp RTSP/1.0\r\nCSeq: 3\r\nAccept: application/sdp\r\n\r\n")}, 1);
    ASSERT_EQ(1u, p.replies.size()) << p.out;
    EXPECT_EQ(Base() + "/live/cam", p.replies[0].h["X-Path"]);
    EXPECT_EQ("encrypt=yes;tcp=", p.replies[0].h["X-Params"]);
    EXPECT_EQ("yes", p.replies[0].h["X-Raw-Encrypt"]);
}

TEST_F(RtspNet, LowerCaseHeaderNamesWithSpacedValues)
{
    // The map is case-sensitive, so the reply must spell the name "CSeq" although the request
    // wrote "cseq", and the value must have lost its leading spaces.
    Probe p = Run({Bytes("OPTIONS " + Base() + "/live/a RTSP/1.0\r\ncseq:   9\r\nuser-agent:  probe\r\n\r\n")}, 1);
    ASSERT_EQ(1u, p.replies.size()) << p.out;
    EXPECT_EQ("9", p.replies[0].h["CSeq"]);
}

TEST_F(RtspNet, ContentLengthOfTenWithSixBytesWaitsForTheRest)
{
    std::string head = "SET_PARAMETER " + Base() + "/live/a RTSP/1.0\r\nCSeq: 4\r\nContent-Length: 10\r\n\r\n";
    // Six of the ten announced bytes, then the last four after a pause. A reply made too early
    // would not show a body length of 10.
    Probe p = Run({Bytes(head + "abcdef"), Sleep(300), Bytes("ghij")}, 1);
    ASSERT_EQ(1u, p.replies.size()) << p.out;
    EXPECT_EQ("4", p.replies[0].h["CSeq"]);
    EXPECT_EQ("10", p.replies[0].h["X-Body-Length"]);
}

TEST_F(RtspNet, InterleavedFrameWithALineEndThenOptionsGetsExactlyOneReply)
{
    // An RTCP receiver report on channel 1 whose bytes hold "\r\n", then a
    // keep-alive OPTIONS, then a marker: the replies must be those two only.
    std::string frame = std::string("$\x01\x00\x0c", 4) + std::string("\x81\xc9\x00\x01\r\n\x00\x00OPTI", 12);
    // The frame is '$', channel 1 and the length 0x000c, then 12 bytes that end in "OPTI". Parsing
    // resumed at the line end inside it would run that tail into the request as "OPTIOPTIONS",
    // which the X-Method check would catch.
    Probe p = Run({Bytes(frame + Options(5)), Sleep(100), Bytes(Options(6, "/live/marker"))}, 2);
    ASSERT_EQ(2u, p.replies.size()) << p.out;
    EXPECT_EQ("5", p.replies[0].h["CSeq"]);
    EXPECT_EQ("OPTIONS", p.replies[0].h["X-Method"]);
    EXPECT_EQ("6", p.replies[1].h["CSeq"]);
    EXPECT_EQ(Base() + "/live/marker", p.replies[1].h["X-Path"]);
}

TEST_F(RtspNet, TwoPipelinedRequestsEachHaveTheirOwnRawText)
{
    std::string a = "SETUP " + Base() + "/live/a/trackID=0 RTSP/1.0\r\nCSeq: 7\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
    std::string b = "SETUP " + Base() + "/live/a/trackID=1 RTSP/1.0\r\nCSeq: 8\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n";
    // Both requests go out in one send. They are equally long, so a raw text that ran on into the
    // second would report twice a.size() for the first.
    Probe p = Run({Bytes(a + b)}, 2);
    ASSERT_EQ(2u, p.replies.size()) << p.out;
    EXPECT_EQ("7", p.replies[0].h["CSeq"]);
    EXPECT_EQ("no", p.replies[0].h["X-Raw-Audio"]);
    EXPECT_EQ(std::to_string(a.size()), p.replies[0].h["X-Raw-Length"]);
    EXPECT_EQ("8", p.replies[1].h["CSeq"]);
    EXPECT_EQ("yes", p.replies[1].h["X-Raw-Audio"]);
    EXPECT_EQ(std::to_string(b.size()), p.replies[1].h["X-Raw-Length"]);
}

TEST_F(RtspNet, EmptyBodiedReplyEndsWithCSeqAndTheEmptyLine)
{
    // The second request shows that the connection still works after the empty reply and that the
    // parser found where that reply ended.
    Probe p = Run({Bytes(Options(11, "/empty")), Sleep(100), Bytes(Options(12, "/live/marker"))}, 2);
    ASSERT_EQ(2u, p.replies.size()) << p.out;
    EXPECT_EQ(200, p.replies[0].code);
    EXPECT_EQ("11", p.replies[0].h["CSeq"]);
    EXPECT_EQ(0u, p.replies[0].h.count("X-Method"));
    EXPECT_EQ("12", p.replies[1].h["CSeq"]);
    EXPECT_FALSE(p.closed);
}

TEST_F(RtspNet, RefusedRequestsGetTheirReplyWithCSeqAndAClose)
{
    // No body byte is ever sent, so the refusal must come from the header alone. The close wait is
    // 3000 ms instead of the default 300 because here the close itself is expected.
    Probe big = Run({Bytes("ANNOUNCE " + Base() + "/live/a RTSP/1.0\r\nCSeq: 21\r\nContent-Length: 70000\r\n\r\n")}, 1, 3000);
    ASSERT_EQ(1u, big.replies.size()) << big.out;
    EXPECT_EQ(413, big.replies[0].code);
    EXPECT_EQ("Request Entity Too Large", big.replies[0].reason);
    EXPECT_EQ("21", big.replies[0].h["CSeq"]);
    EXPECT_TRUE(big.closed);

    // A separate run, as the first connection has been closed by now. A negative length must give
    // 400, not the 413 of one that is too large.
    Probe bad = Run({Bytes("ANNOUNCE " + Base() + "/live/a RTSP/1.0\r\nCSeq: 22\r\nContent-Length: -5\r\n\r\n")}, 1, 3000);
    ASSERT_EQ(1u, bad.replies.size()) << bad.out;
    EXPECT_EQ(400, bad.replies[0].code);
    EXPECT_EQ("22", bad.replies[0].h["CSeq"]);
    EXPECT_TRUE(bad.closed);
}

} // namespace
