// The two decoders, the adapters' replies, the status tables and base64,
// without sockets.
#include "DecodeHelpers.h"
#include "ShubLog.h"
#include "ShubBase64.h"
#include "ShubHttpHandler.h"
#include "ShubHttpStatus.h"
#include "ShubRtspHandler.h"
#include "ShubRtspStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

using msgtest::Fed;
using msgtest::Unread;

namespace {

// The cast is unchecked, so it is valid only when the decoded message is a request. Tests that
// decode a response check Kind() first or cast to the response type.
SHUB_RtspRequest* RtspReq(SHUB_RtspRequestDecoder* d) { return static_cast<SHUB_RtspRequest*>(d->Message()); }
SHUB_HttpRequest* HttpReq(SHUB_HttpRequestDecoder* d) { return static_cast<SHUB_HttpRequest*>(d->Message()); }

// A complete request without a body. The interleaved-frame test below also cuts it after its
// 7-letter method.
const char kOptions[] = "OPTIONS rtsp://127.0.0.1:554/live/a RTSP/1.0\r\nCSeq: 1\r\n\r\n";

TEST(RtspDecoder, OptionsWithOneCSeqCompletesAtTheEmptyLine)
{
    std::string all = kOptions;
    // The second piece is just the final "\r\n". Decode gives 1 while it needs more input and 0
    // once a message is complete, hence {1, 0}.
    Fed<SHUB_RtspRequestDecoder> f({all.substr(0, all.size() - 2), all.substr(all.size() - 2)});
    EXPECT_EQ((std::vector<int32_t>{1, 0}), f.results);
    SHUB_RtspRequest* q = RtspReq(f.dec.get());
    EXPECT_STREQ("OPTIONS", q->Method());
    EXPECT_STREQ("rtsp://127.0.0.1:554/live/a", q->Path());
    // Without a query there is nothing to cut off, so both give the same text.
    EXPECT_STREQ(q->Url(), q->Path());
    EXPECT_STREQ("RTSP/1.0", q->Version());
    EXPECT_EQ(1, q->HeaderCount());
    EXPECT_EQ(all, q->RawText());
    EXPECT_EQ(0u, f.input.Length());
}

TEST(RtspDecoder, SplitInsideAHeaderLineWaitsWithoutTakingThePartialLine)
{
    std::string a = "DESCRIBE rtsp://h/live/x RTSP/1.0\r\nCSe", b = "q: 7\r\nAccept: application/sdp\r\n\r\n";
    Fed<SHUB_RtspRequestDecoder> f({a});
    EXPECT_EQ(1, f.results[0]);
    // The finished start line has been taken from the input, but the unfinished header line stays
    // there until its line end arrives.
    EXPECT_EQ("CSe", Unread(f.input));
    f.input.Append(b.data(), static_cast<int32_t>(b.size()));
    // The same decoder must go on with the same buffer, because the start line now lives only in
    // the decoder.
    EXPECT_EQ(0, f.dec->Decode(&f.input));
    EXPECT_STREQ("7", f.dec->Message()->GetHeader("CSeq"));
    // The raw text is joined across both calls, with nothing lost or doubled at the split.
    EXPECT_EQ(a + b, RtspReq(f.dec.get())->RawText());
}

TEST(RtspDecoder, QueryGivesParametersAndABareWordGetsAnEmptyValue)
{
    Fed<SHUB_RtspRequestDecoder> f({"DESCRIBE rtsp://h:8554/live/cam?encrypt=yes&tcp RTSP/1.0\r\nCSeq: 2\r\n\r\n"});
    ASSERT_TRUE(f.Complete());
    SHUB_RtspRequest* q = RtspReq(f.dec.get());
    // The path ends before the '?', and the query is split at '&' into name and value pairs.
    EXPECT_STREQ("rtsp://h:8554/live/cam", q->Path());
    ASSERT_EQ(2, q->ParamCount());
    EXPECT_STREQ("encrypt", q->ParamName(0));
    EXPECT_STREQ("yes", q->ParamValue(0));
    EXPECT_STREQ("tcp", q->ParamName(1));
    // A word without '=' gives an empty string and not null, so a caller can tell "present without
    // a value" from "absent".
    EXPECT_STREQ("", q->ParamValue(1));
}

TEST(RtspDecoder, LowerCaseNamesAndSpacedValuesAreFound)
{
    // Two spaces before one value and a tab before the other check that leading blanks are
    // dropped. The lower-case names check that lookup ignores case.
    Fed<SHUB_RtspRequestDecoder> f({"SETUP rtsp://h/live/x/trackID=0 RTSP/1.0\r\ncseq:  12\r\ntransport:\tRTP/AVP/TCP;interleaved=0-1\r\n\r\n"});
    ASSERT_TRUE(f.Complete());
    EXPECT_STREQ("12", f.dec->Message()->GetHeader("CSeq"));
    EXPECT_STREQ("RTP/AVP/TCP;interleaved=0-1", f.dec->Message()->GetHeader("Transport"));
    // A header that was not sent gives null, so callers must test the result before using it as a
    // string.
    EXPECT_EQ(nullptr, f.dec->Message()->GetHeader("Session"));
}

TEST(RtspDecoder, BodyIsTakenOnlyWhenAllOfItIsThere)
{
    std::string head = "SET_PARAMETER rtsp://h/live/x RTSP/1.0\r\nCSeq: 3\r\nContent-Length: 10\r\n\r\n";
    Fed<SHUB_RtspRequestDecoder> f({head + "012345"});
    EXPECT_EQ(1, f.results[0]);
    // The head has been taken, but the 6 body bytes of the promised 10 stay in the input. The body
    // is moved out in one step once the last 4 arrive.
    EXPECT_EQ("012345", Unread(f.input));
    f.input.Append("6789", 4);
    ASSERT_EQ(0, f.dec->Decode(&f.input));
    EXPECT_EQ(10, f.dec->Message()->BodyLength());
    EXPECT_STREQ("0123456789", f.dec->Message()->Body());
    EXPECT_EQ(head + "0123456789", RtspReq(f.dec.get())->RawText());
}

TEST(RtspDecoder, InterleavedFramesAreSkippedWholeWhereARequestWouldStart)
{
    // An RTCP report whose bytes hold a line end, then a keep-alive; then a
    // frame that arrives in pieces.
    std::string frame = std::string("$\x01\x00\x08", 4) + "ab\r\ncd\r\n";
    // The 4-byte frame header is '$', the channel (1) and a big-endian length: 0x0008 = 8, just
    // the size of "ab\r\ncd\r\n". The skip must go by that length, since looking for line ends
    // would stop inside the payload.
    Fed<SHUB_RtspRequestDecoder> f({frame + kOptions});
    ASSERT_EQ(0, f.results[0]);
    EXPECT_STREQ("OPTIONS", RtspReq(f.dec.get())->Method());
    // The skipped frame must not leak into the request's raw text.
    EXPECT_EQ(std::string(kOptions), RtspReq(f.dec.get())->RawText());
    EXPECT_EQ(0u, f.input.Length());

    // The length 0x0100 is 256, and the payload is all line feeds, so none of them may count as an
    // empty line. The explicit size 4 is needed because the literal holds zero bytes.
    std::string big = std::string("$\x00\x01\x00", 4) + std::string(256, '\n');
    // The frame is 260 bytes. The pieces hold half its header, then the other half with 98 payload
    // bytes, then the last 158 bytes with the start of a request. Only the fourth piece completes
    // a message.
    Fed<SHUB_RtspRequestDecoder> g({big.substr(0, 2), big.substr(2, 100), big.substr(102) + "OPTIONS", std::string(kOptions).substr(7)});
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 0}), g.results);
    EXPECT_STREQ("1", g.dec->Message()->GetHeader("CSeq"));
}

TEST(RtspDecoder, PipelinedRequestsEachKeepTheirOwnRawText)
{
    std::string a = "SETUP rtsp://h/live/x/trackID=0 RTSP/1.0\r\nCSeq: 3\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n";
    std::string b = "SETUP rtsp://h/live/x/trackID=1 RTSP/1.0\r\nCSeq: 4\r\nTransport: RTP/AVP/TCP;interleaved=2-3\r\n\r\n";
    // Both requests arrive in one buffer. The first decode must stop at the end of its own request
    // and leave the second one in place.
    Fed<SHUB_RtspRequestDecoder> f({a + b});
    ASSERT_TRUE(f.Complete());
    EXPECT_EQ(a, RtspReq(f.dec.get())->RawText());
    // A fresh decoder reads the next message from the same buffer, while the first decoder keeps
    // its own message.
    SHUB_RtspRequestDecoder second;
    ASSERT_EQ(0, second.Decode(&f.input));
    EXPECT_EQ(b, RtspReq(&second)->RawText());

    // A short request still gets its copy with a long one waiting behind it.
    std::string big = "ANNOUNCE rtsp://h/live/x RTSP/1.0\r\nCSeq: 5\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 's');
    Fed<SHUB_RtspRequestDecoder> g({a + big});
    ASSERT_TRUE(g.Complete());
    EXPECT_EQ(a, RtspReq(g.dec.get())->RawText());
    // Not one byte of the waiting request may be taken.
    EXPECT_EQ(big.size(), g.input.Length());
}

TEST(RtspDecoder, ALongRequestKeepsItsFirst4095BytesAsRawText)
{
    std::string head = "ANNOUNCE rtsp://h/live/x RTSP/1.0\r\nCSeq: 9\r\nContent-Length: 6000\r\n\r\n";
    std::string all = head + std::string(6000, 'v');
    // The head is 68 bytes, so the kept raw text is the head plus the first 4027 bytes of the
    // body. The limit cuts only this copy: the body still has all 6000 bytes.
    Fed<SHUB_RtspRequestDecoder> f({all});
    ASSERT_TRUE(f.Complete());
    SHUB_RtspRequest* q = RtspReq(f.dec.get());
    EXPECT_EQ(4095, q->RawTextLength());
    EXPECT_EQ(all.substr(0, 4095), std::string(q->RawText()));
    EXPECT_EQ(6000, q->BodyLength());
}

TEST(RtspDecoder, AResponseIsKindOneAndARequestVersionComesAfterTheThirdWord)
{
    // The lower-case protocol name shows that a response is recognised without regard to case.
    Fed<SHUB_RtspRequestDecoder> r({"rtsp/1.0 200 OK\r\nCSeq: 1\r\n\r\n"});
    ASSERT_TRUE(r.Complete());
    EXPECT_EQ(SHUB_MessageCore::kResponse, r.dec->Message()->Kind());
    // The cast is valid because Kind() was checked just above.
    EXPECT_EQ(200, static_cast<SHUB_RtspResponse*>(r.dec->Message())->Code());

    Fed<SHUB_RtspRequestDecoder> q({"OPTIONS * RTSP/2.0 extra\r\n\r\n"});
    ASSERT_TRUE(q.Complete());
    // With a fourth word on the start line, Version() gives that word and not the third one.
    EXPECT_STREQ("extra", q.dec->Message()->Version());
}

TEST(HttpDecoder, VersionIsTheRestOfTheStartLine)
{
    Fed<SHUB_HttpRequestDecoder> a({"GET /live/a.m3u8 HTTP/1.1\r\nHost: x\r\n\r\n"});
    ASSERT_TRUE(a.Complete());
    EXPECT_STREQ("HTTP/1.1", a.dec->Message()->Version());
    EXPECT_STREQ("/live/a.m3u8", HttpReq(a.dec.get())->Path());

    Fed<SHUB_HttpRequestDecoder> b({"GET /x?a=1\r\n\r\n"});
    ASSERT_TRUE(b.Complete());
    // A start line of two words has no version, and HTTP/1.0 is assumed. That matters for the
    // reply, which the adapter writes in the request's version.
    EXPECT_STREQ("HTTP/1.0", b.dec->Message()->Version());
    EXPECT_STREQ("/x", HttpReq(b.dec.get())->Path());
    // Url() keeps the query that Path() drops.
    EXPECT_STREQ("/x?a=1", HttpReq(b.dec.get())->Url());

    Fed<SHUB_HttpRequestDecoder> c({"http/1.1 404 Not Found\r\n\r\n"});
    ASSERT_TRUE(c.Complete());
    EXPECT_EQ(SHUB_MessageCore::kResponse, c.dec->Message()->Kind());
    // The reason is all the text after the code, spaces included.
    EXPECT_STREQ("Not Found", static_cast<SHUB_HttpResponse*>(c.dec->Message())->Reason());
}

TEST(HttpDecoder, ChunkedBodyArrivingOneByteAtATime)
{
    // Chunk sizes are hexadecimal: 1a is 26, the length of the alphabet, and ";name=x" is an
    // extension to ignore. A trailer line follows the last chunk, and a second request waits
    // behind it.
    std::string req = "POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5\r\nhello\r\n1a;name=x\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nX-Trailer: t\r\n\r\n"
                      "GET /next HTTP/1.1\r\n\r\n";
    SHUB_HttpRequestDecoder d;
    SHUB_ByteBuffer in;
    int32_t r = 1;
    size_t i = 0;
    // Feeding single bytes tries every possible split. The increment also runs after the byte that
    // completes the message, so i ends as the number of bytes fed.
    for (; i < req.size() && r == 1; ++i) {
        in.Append(&req[i], 1);
        r = d.Decode(&in);
    }
    ASSERT_EQ(0, r);
    EXPECT_EQ("hello" "abcdefghijklmnopqrstuvwxyz", std::string(d.Message()->Body()));
    // The whole chunked body, trailer included, was taken: what follows is
    // the next request.
    EXPECT_EQ(req.find("GET /next"), i);
    in.Append(req.data() + i, static_cast<int32_t>(req.size() - i));
    // One decoder holds one message, so the following request gets a new one on the same buffer.
    SHUB_HttpRequestDecoder next;
    ASSERT_EQ(0, next.Decode(&in));
    EXPECT_STREQ("/next", HttpReq(&next)->Path());
}

TEST(HttpDecoder, FormBodyParametersFollowTheQuery)
{
    std::string body = "name=cam1&flag";
    // The declared length, 14, is the exact size of "name=cam1&flag". The charset after the media
    // type must not stop the body from being read as a form.
    Fed<SHUB_HttpRequestDecoder> f({"POST /form?q=1 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
                                    "Content-Length: 14\r\n\r\n" + body});
    ASSERT_TRUE(f.Complete());
    SHUB_HttpRequest* q = HttpReq(f.dec.get());
    // One parameter from the query and two from the body share a single list, query first, so
    // indexes depend on this order.
    ASSERT_EQ(3, q->ParamCount());
    EXPECT_STREQ("q", q->ParamName(0));
    EXPECT_STREQ("name", q->ParamName(1));
    EXPECT_STREQ("cam1", q->ParamValue(1));
    EXPECT_STREQ("flag", q->ParamName(2));
    EXPECT_STREQ("", q->ParamValue(2));
}

TEST(HttpDecoder, EmptyLinesBeforeAStartLineAreNotARequest)
{
    // The first piece gives 1 because bare line ends are skipped. Taking one as a start line would
    // complete a request with no method.
    Fed<SHUB_HttpRequestDecoder> f({"\r\n\r\n", "GET / HTTP/1.1\r\n\r\n"});
    EXPECT_EQ((std::vector<int32_t>{1, 0}), f.results);
    EXPECT_STREQ("GET", HttpReq(f.dec.get())->Method());
}

// Requests that break a bound complete at once as a fault, whatever their
// protocol, and the input never holds much more than the bound.
struct FaultCase {
    // Shown by SCOPED_TRACE, so that a failure tells which case it belongs to.
    const char* name;
    std::string head;  // after the start line
    std::string tail;  // repeated until the fault
    // The value expected from Fault(), which is also the status the adapters answer with.
    int32_t status;
};

std::vector<FaultCase> FaultCases()
{
    // 400 goes with malformed framing or a head that is too long, 413 with a body over its bound.
    // An empty tail means that the head alone must cause the fault. The repeated tails grow
    // something without end: a line, the header list, the chunk count or a size line.
    return {
        {"long header line", "X-Long: ", std::string(1024, 'a'), 400},
        {"endless headers", "", "X-H: v\r\n", 400},
        {"negative length", "Content-Length: -5\r\n\r\n", "", 400},
        {"non-numeric length", "Content-Length: abc\r\n\r\n", "", 400},
        {"huge length", "Content-Length: 1000000000000\r\n\r\n", "", 413},
        {"length over the body bound", "Content-Length: 70000\r\n\r\n", "", 413},
        {"two different lengths", "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", "", 400},
        {"endless 1-byte chunks", "Transfer-Encoding: chunked\r\n\r\n", "1\r\na\r\n", 413},
        {"40 hex digits", "Transfer-Encoding: chunked\r\n\r\n" + std::string(40, 'f') + "\r\n", "", 400},
        {"size line without a line end", "Transfer-Encoding: chunked\r\n\r\n", "0", 400},
        {"not hexadecimal", "Transfer-Encoding: chunked\r\n\r\nzz\r\n", "", 400},
        {"chunk without its line end", "Transfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n", "", 400},
        {"unknown transfer coding", "Transfer-Encoding: gzip\r\n\r\n", "", 400},
    };
}

// Runs the whole fault table against one decoder type. The start line is passed in because it is
// the one part that differs between the layers.
template <class Decoder>
void ExpectFaults(const char* startLine)
{
    for (const FaultCase& c : FaultCases()) {
        SCOPED_TRACE(c.name);
        Decoder d;
        SHUB_ByteBuffer in;
        // CSeq comes before the bad part, so it has been parsed by the time of the fault and can
        // be checked afterwards.
        std::string first = std::string(startLine) + "CSeq: 5\r\n" + c.head;
        in.Append(first.data(), static_cast<int32_t>(first.size()));
        int32_t r = d.Decode(&in);
        size_t fed = first.size(), most = in.Length();
        // The 4 MiB cap ends the loop if a decoder never refuses, and the check of r then fails.
        // It leaves room for the slowest case: 1-byte chunks use 6 bytes each, so 65537 of them
        // need about 393 KB.
        while (r == 1 && fed < 4 * 1024 * 1024 && !c.tail.empty()) {
            in.Append(c.tail.data(), static_cast<int32_t>(c.tail.size()));
            fed += c.tail.size();
            // Measured after the append and before the decode, when the buffer is at its fullest.
            most = std::max(most, in.Length());
            r = d.Decode(&in);
        }
        ASSERT_EQ(0, r);
        EXPECT_EQ(c.status, d.Fault());
        EXPECT_LE(most, SHUB_FramingLimits::kBody + SHUB_FramingLimits::kHead);
        // Once refused, it stays refused: nothing more is read as a request.
        EXPECT_EQ(0, d.Decode(&in));
        // A refused request still has a message, which the adapters need to answer in its version
        // and, for RTSP, with its CSeq.
        ASSERT_NE(nullptr, d.Message());
        EXPECT_STREQ("5", d.Message()->GetHeader("CSeq"));
    }
}

TEST(Framing, BoundsAndMalformedLengthsGiveFaultsInBothLayers)
{
    ExpectFaults<SHUB_HttpRequestDecoder>("POST /x HTTP/1.1\r\n");
    ExpectFaults<SHUB_RtspRequestDecoder>("ANNOUNCE rtsp://h/live/x RTSP/1.0\r\n");
}

TEST(Framing, AStartLineOverTheHeadBoundIsRefusedInTheLayersOwnVersion)
{
    // The URL alone is as long as the head bound, so any start line that holds it goes over.
    std::string url(SHUB_FramingLimits::kHead, 'u');
    // The first 9005 bytes have no line end and are still under the bound, so the decoder waits.
    // The rest goes over it and is refused, though a line end never came.
    Fed<SHUB_HttpRequestDecoder> h({"GET /" + url.substr(0, 9000), url.substr(9000)});
    EXPECT_EQ((std::vector<int32_t>{1, 0}), h.results);
    EXPECT_EQ(400, h.dec->Fault());
    // The start line was never parsed, so the version is the layer's default.
    EXPECT_STREQ("HTTP/1.0", h.dec->Message()->Version());
    Fed<SHUB_RtspRequestDecoder> r({"DESCRIBE rtsp://h/" + url + " RTSP/1.0\r\n"});
    ASSERT_TRUE(r.Complete());
    EXPECT_EQ(400, r.dec->Fault());
    EXPECT_STREQ("RTSP/1.0", r.dec->Message()->Version());
    // The fault came before any header, so an RTSP client gets no CSeq back here.
    EXPECT_EQ(nullptr, r.dec->Message()->GetHeader("CSeq"));
}

TEST(Framing, LimitsAtTheirEdgesStillPass)
{
    // A body of exactly kBody bytes, the 65536 declared below, is accepted: the bound is
    // inclusive.
    std::string body(SHUB_FramingLimits::kBody, 'b');
    Fed<SHUB_HttpRequestDecoder> f({"POST /x HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + body});
    ASSERT_TRUE(f.Complete());
    EXPECT_EQ(0, f.dec->Fault());
    EXPECT_EQ(65536, f.dec->Message()->BodyLength());

    std::string start = "GET /x HTTP/1.1\r\n";
    // Start line, pad and closing empty line add up to exactly kHead bytes. The 2 stands for the
    // empty line, and the 5 for "X: " and the pad's own line end.
    std::string pad = "X: " + std::string(SHUB_FramingLimits::kHead - start.size() - 2 - 5, 'p') + "\r\n";
    Fed<SHUB_HttpRequestDecoder> g({start + pad + "\r\n"});
    ASSERT_TRUE(g.Complete());
    EXPECT_EQ(0, g.dec->Fault());
    // One more letter in the header name puts the head one byte over the bound, which is enough
    // for a 400.
    Fed<SHUB_HttpRequestDecoder> h({start + "Y" + pad + "\r\n"});
    ASSERT_TRUE(h.Complete());
    EXPECT_EQ(400, h.dec->Fault());

    // Leading zeros are allowed: 30 digits here still mean size 1. The fault table shows 40 digits
    // being refused.
    Fed<SHUB_HttpRequestDecoder> c({"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(29, '0') + "1\r\nz\r\n0\r\n\r\n"});
    ASSERT_TRUE(c.Complete());
    EXPECT_EQ(0, c.dec->Fault());
    EXPECT_STREQ("z", c.dec->Message()->Body());
}

// The adapters, with a connection context and an output record as the
// engine gives them.
struct Turn {
    // Holds the decoder that CreateDecoder makes, so the context has to last as long as the
    // messages read from it.
    SHUB_ConnContext ctx;
    // The RTSP test expects to find this number again as the response's ConnectionId().
    SHUB_OutputRecord rec{0x00010400};
    // What HandleMessage returned: 0 keeps the connection open, -1 closes it after the reply.
    int32_t result = 0;

    // Joins the whole reply in sending order, first the buffer and then the blocks. Either may be
    // absent. Tests call this several times on one Turn, so it must not consume the reply.
    std::string Bytes()
    {
        SHUB_OutMessage* m = rec.Reply();
        std::string s = m->BufferIfAny() ? Unread(*m->BufferIfAny()) : std::string();
        if (SHUB_ArrayList* b = m->Blocks())
            for (int32_t i = 0; i < b->Count(); ++i) {
                SHUB_MsgBlock* k = static_cast<SHUB_MsgBlock*>(b->Get(i));
                s.append(static_cast<const char*>(k->Data()), static_cast<size_t>(k->Length()));
            }
        return s;
    }
};

// Plays the engine for one request: make the decoder, feed it, pass the message to the adapter. It
// returns void because gtest's ASSERT macros need that, so the outcome goes into t.result. A
// failed ASSERT leaves only this helper, not the calling test.
template <class Adapter>
void Handle(Adapter& a, Turn& t, const std::string& bytes)
{
    ASSERT_EQ(0, a.CreateDecoder(&t.ctx, &t.rec));
    // Must be set before HandleMessage, since handlers read it through PeerAddress().
    strcpy(t.ctx.peerAddress, "127.0.0.9");
    SHUB_ByteBuffer in;
    in.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(0, t.ctx.Decoder()->Decode(&in));
    t.result = a.HandleMessage(&t.ctx, &t.rec);
}

// Besides its own two headers it sets Content-Length and Server, which belong to the adapter, so a
// test can see that the adapter's values win.
struct SetHeaders : SHUB_HttpHandler {
    std::map<std::string, std::string> seen;
    int32_t Handle(SHUB_HttpRequest* q, SHUB_HttpResponse* r) override
    {
        seen["peer"] = q->PeerAddress();
        r->AddHeader("X-First", "1");
        r->AddHeader("Content-Length", "999");
        r->AddHeader("Server", "other");
        r->AddHeader("X-Second", "2");
        // Without the parameter the body stays empty, which gives the Content-Length: 0 case.
        if (q->GetParam("body"))
            r->AppendBody(0, q->GetParam("body"));
        return 0;
    }
};

std::vector<std::string> HeaderNames(const std::string& reply)
{
    std::vector<std::string> names;
    // Skips the status line, so pos starts at the first header.
    size_t pos = reply.find("\r\n") + 2;
    while (pos < reply.size()) {
        size_t end = reply.find("\r\n", pos);
        // A line end right at pos is the empty line before the body. Stopping there keeps body
        // text from being read as headers.
        if (end == pos || end == std::string::npos)
            break;
        names.push_back(reply.substr(pos, reply.find(':', pos) - pos));
        pos = end + 2;
    }
    return names;
}

TEST(HttpAdapter, HeadersInOrderAndAnEmptyBodySaysContentLengthZero)
{
    // The adapter takes the handler pointer. The test keeps a copy only to read what the handler
    // saw, and does so while the adapter is alive.
    SetHeaders* inner = new SetHeaders;
    SHUB_HttpHandlerAdapter a(inner);
    Turn t;
    Handle(a, t, "GET /x?body=hi HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(0, t.result);
    std::string r = t.Bytes();
    EXPECT_EQ(0u, r.find("HTTP/1.1 200 OK\r\n"));
    // The handler's 999 and "other" are gone from between its own two headers. Content-Length and
    // Server appear once each, in the adapter's part of the list.
    EXPECT_EQ((std::vector<std::string>{"X-First", "X-Second", "Connection", "Content-Length", "Date", "Content-Type", "Server"}),
              HeaderNames(r));
    EXPECT_NE(std::string::npos, r.find("\r\nContent-Length: 2\r\n"));
    EXPECT_NE(std::string::npos, r.find("\r\nServer: streamhub\r\n"));
    EXPECT_NE(std::string::npos, r.find("\r\nContent-Type: text/html; charset=ISO-8859-1\r\n"));
    // The last 6 bytes are the end of the head and the 2-byte body, so nothing follows the body.
    EXPECT_EQ("\r\n\r\nhi", r.substr(r.size() - 6));
    EXPECT_EQ("127.0.0.9", inner->seen["peer"]);

    // The same adapter serves a second connection with a new Turn, so nothing from the first reply
    // may carry over.
    Turn e;
    Handle(a, e, "GET /x HTTP/1.0\r\n\r\n");
    EXPECT_EQ(-1, e.result); // no Keep-Alive: closed after the reply
    std::string er = e.Bytes();
    EXPECT_EQ(0u, er.find("HTTP/1.0 200 OK\r\n"));
    EXPECT_NE(std::string::npos, er.find("\r\nContent-Length: 0\r\n"));
    EXPECT_EQ(std::string::npos, er.find("Connection:"));
}

int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count too.
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

// The value of a header line of a reply, or "" when it has none.
std::string ReplyHeader(const std::string& reply, const std::string& name)
{
    // The leading line end ties the match to the start of a line, so asking for "Length" can't
    // find "Content-Length".
    size_t at = reply.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return std::string();
    // The 4 covers the line end before the name and the ": " after it.
    at += name.size() + 4;
    return reply.substr(at, reply.find("\r\n", at) - at);
}

// Takes its type and connection headers from the query, so one handler covers several cases. It
// also always sets a Date that the adapter has to replace. The counters are for the error and
// timeout test.
struct OwnHeaders : SHUB_HttpHandler {
    int32_t Handle(SHUB_HttpRequest* q, SHUB_HttpResponse* r) override
    {
        if (const char* t = q->GetParam("type"))
            r->AddHeader("Content-Type", t);
        if (const char* c = q->GetParam("conn"))
            r->AddHeader("Connection", c);
        r->AddHeader("Date", "yesterday");
        return 0;
    }
    void OnError(SHUB_OutputRecord*) override { ++errors; }
    void OnTimeout(SHUB_OutputRecord*) override { ++timeouts; }
    int errors = 0, timeouts = 0;
};

TEST(HttpAdapter, HandlersOwnTypeAndConnectionAreKeptAndTheDateIsNow)
{
    SHUB_HttpHandlerAdapter a(new OwnHeaders);
    Turn t;
    // A zone far from UTC, so that a local time shows.
    std::string zone = getenv("TZ") ? getenv("TZ") : "";
    // In POSIX zone strings the sign is reversed, so this zone is 5:30 ahead of UTC. A Date made
    // from local time would miss the before and after bounds by hours. tzset makes the change take
    // effect.
    setenv("TZ", "XYZ-5:30", 1);
    tzset();
    time_t before = time(nullptr);
    Handle(a, t, "GET /seg.ts?type=video/mp2t HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
    time_t after = time(nullptr);
    // A variable that was not set has to be removed, since an empty TZ means UTC. The zone is
    // restored before the assertions on the reply, so a failed one can't leave it changed for
    // later tests.
    if (zone.empty())
        unsetenv("TZ");
    else
        setenv("TZ", zone.c_str(), 1);
    tzset();
    std::string r = t.Bytes();
    EXPECT_EQ(0, t.result);
    EXPECT_EQ(1, Occurrences(r, "Content-Type:")) << r;
    EXPECT_EQ("video/mp2t", ReplyHeader(r, "Content-Type"));
    EXPECT_EQ(1, Occurrences(r, "Date:")) << r;
    // "%a, %d %b %Y %H:%M:%S GMT" in UTC, whatever the locale and zone.
    std::string date = ReplyHeader(r, "Date");
    // The format has a fixed width of 29 characters, with " GMT" at offset 25.
    ASSERT_EQ(29u, date.size()) << date;
    EXPECT_EQ(" GMT", date.substr(25));
    tm parsed{};
    const char* end = strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parsed);
    ASSERT_NE(nullptr, end) << date;
    EXPECT_EQ('\0', *end);
    // timegm reads the fields as UTC, whereas mktime would apply the local zone.
    time_t stamp = timegm(&parsed);
    EXPECT_LE(before, stamp) << date;
    EXPECT_GE(after, stamp) << date;
    char again[64];
    // timegm has also worked out the weekday anew from the date, so formatting the result back
    // catches a wrong day name.
    strftime(again, sizeof again, "%a, %d %b %Y %H:%M:%S GMT", &parsed);
    EXPECT_EQ(date, again);

    // A handler that says close is closed, even on a keep-alive request.
    Turn c;
    Handle(a, c, "GET /x?conn=close HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
    // The Connection header of the response decides, not the one of the request. The HTTP/1.0 case
    // below shows the same in the other direction.
    EXPECT_EQ(-1, c.result);
    EXPECT_EQ(1, Occurrences(c.Bytes(), "Connection:"));
    EXPECT_EQ("close", ReplyHeader(c.Bytes(), "Connection"));
    // One that says Keep-Alive to a request that did not ask stays open.
    Turn k;
    Handle(a, k, "GET /x?conn=keep-alive HTTP/1.0\r\n\r\n");
    EXPECT_EQ(0, k.result);
}

TEST(Adapters, ErrorAndTimeoutReachTheInnerHandler)
{
    OwnHeaders* http = new OwnHeaders;
    SHUB_HttpHandlerAdapter a(http);
    SHUB_OutputRecord rec(1);
    a.OnError(&rec);
    a.OnTimeout(&rec);
    a.OnTimeout(&rec);
    // One error against two timeouts: with different counts, calls passed to the wrong method
    // would show.
    EXPECT_EQ(1, http->errors);
    EXPECT_EQ(2, http->timeouts);

    // Counts through pointers into the test's own variables, so the results can be read without
    // the handler. Both pointers start unset and must be filled in before the first callback.
    struct Counting : SHUB_RtspHandler {
        int32_t Handle(SHUB_RtspRequest*, SHUB_RtspResponse*) override { return 0; }
        void OnError(SHUB_OutputRecord*) override { ++*errors; }
        void OnTimeout(SHUB_OutputRecord*) override { ++*timeouts; }
        int* errors;
        int* timeouts;
    };
    int errors = 0, timeouts = 0;
    Counting* rtsp = new Counting;
    rtsp->errors = &errors;
    rtsp->timeouts = &timeouts;
    SHUB_RtspHandlerAdapter b(rtsp);
    b.OnError(&rec);
    b.OnError(&rec);
    b.OnTimeout(&rec);
    EXPECT_EQ(2, errors);
    EXPECT_EQ(1, timeouts);
}

TEST(HttpAdapter, FaultsAreAnsweredInTheRequestsVersionAndClose)
{
    SHUB_HttpHandlerAdapter a(new SetHeaders);
    Turn t;
    Handle(a, t, "POST /x HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: abc\r\n\r\n");
    // A fault closes the connection even though the client asked for Keep-Alive, because the end
    // of the broken request is unknown.
    EXPECT_EQ(-1, t.result);
    std::string r = t.Bytes();
    EXPECT_EQ(0u, r.find("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_NE(std::string::npos, r.find("\r\nContent-Length: 0\r\n"));
    // The handler sets X-First on each call, so its absence shows that the adapter answered alone.
    EXPECT_EQ(std::string::npos, r.find("X-First"));
    // What follows on the connection is dropped, never parsed.
    SHUB_ByteBuffer more;
    more.Append("GET / HTTP/1.1\r\n\r\n", 0);
    // A refused decoder still gives 0 before its answer, as ExpectFaults checks. After
    // HandleMessage it gives 1, so no second message is reported.
    EXPECT_EQ(1, t.ctx.Decoder()->Decode(&more));
    EXPECT_EQ(0u, more.Length());

    Turn big;
    Handle(a, big, "POST /x HTTP/1.0\r\nContent-Length: 70000\r\n\r\n");
    // 70000 is over the 65536 bound. The refusal comes from the header alone, without waiting for
    // the body, and in the client's HTTP/1.0.
    EXPECT_EQ(0u, big.Bytes().find("HTTP/1.0 413 Request Entity Too Large\r\n"));
}

TEST(HttpAdapter, AResponseOrNoMessageClosesWithoutAReply)
{
    SHUB_HttpHandlerAdapter a(new SetHeaders);
    Turn t;
    // A well-formed message of the wrong kind: the decoder accepts it, and it is the adapter that
    // turns it away.
    Handle(a, t, "HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(-1, t.result);
    EXPECT_EQ(0, t.rec.Reply()->Length());
    // CreateDecoder was never called for this context, so there is no message to handle and the
    // adapter must return -1.
    SHUB_ConnContext none;
    SHUB_OutputRecord rec(1);
    EXPECT_EQ(-1, a.HandleMessage(&none, &rec));
}

// Writes its header lines as the body, since in RTSP the adapter adds only the status line when
// the handler gave any text. A path with "empty" in it leaves the reply to the adapter.
struct RtspEcho : SHUB_RtspHandler {
    int32_t Handle(SHUB_RtspRequest* q, SHUB_RtspResponse* r) override
    {
        conn = r->ConnectionId();
        if (strstr(q->Path(), "empty"))
            return 0;
        // A length of 0 means that the text is measured up to its terminator.
        r->AppendBody(0, "CSeq: 4\r\nX-Ok: 1\r\n\r\n");
        return 0;
    }
    uint32_t conn = 0;
};

TEST(RtspAdapter, StatusLineThenTheBodyAndTheConnectionStays)
{
    RtspEcho* inner = new RtspEcho;
    SHUB_RtspHandlerAdapter a(inner);
    Turn t;
    Handle(a, t, "OPTIONS rtsp://h/live/x RTSP/1.0\r\nCSeq: 4\r\nConnection: close\r\n\r\n");
    // Unlike HTTP, a Connection: close header has no effect here, and the result stays 0.
    EXPECT_EQ(0, t.result);
    EXPECT_EQ("RTSP/1.0 200 OK\r\nCSeq: 4\r\nX-Ok: 1\r\n\r\n", t.Bytes());
    EXPECT_EQ(0x00010400u, inner->conn);

    Turn e;
    Handle(a, e, "OPTIONS rtsp://h/empty RTSP/1.0\r\nCSeq: 17\r\n\r\n");
    EXPECT_EQ(0, e.result);
    // With nothing from the handler, the adapter completes the reply itself with the request's
    // CSeq and the empty line.
    EXPECT_EQ("RTSP/1.0 200 OK\r\nCSeq: 17\r\n\r\n", e.Bytes());

    Turn n;
    Handle(a, n, "OPTIONS rtsp://h/empty RTSP/1.0\r\n\r\n");
    // Without a CSeq in the request the line is left out, not sent empty.
    EXPECT_EQ("RTSP/1.0 200 OK\r\n\r\n", n.Bytes());

    Turn resp;
    Handle(a, resp, "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n");
    EXPECT_EQ(-1, resp.result);
    EXPECT_EQ(0, resp.rec.Reply()->Length());

    Turn f;
    Handle(a, f, "ANNOUNCE rtsp://h/live/x RTSP/1.0\r\nCSeq: 8\r\nContent-Length: 1000000\r\n\r\n");
    EXPECT_EQ(-1, f.result);
    // The reply carries CSeq 8 although the body never came, so the client can match the refusal
    // to its request.
    EXPECT_EQ("RTSP/1.0 413 Request Entity Too Large\r\nCSeq: 8\r\n\r\n", f.Bytes());
}

// Global because the log function is a plain function pointer and can't carry state. A test has to
// clear it before use.
std::vector<std::pair<int, std::string>> g_logged;

void LevelSink(int level, const char* format, ...)
{
    // Keeps the format string as it is, without filling in arguments, so tests compare against the
    // raw format.
    g_logged.emplace_back(level, format);
}

TEST(RtspAdapter, DefaultErrorAndTimeoutLogAtLevelSix)
{
    struct Plain : SHUB_RtspHandler {
        int32_t Handle(SHUB_RtspRequest*, SHUB_RtspResponse*) override { return 0; }
    };
    SHUB_RtspHandlerAdapter a(new Plain);
    SHUB_OutputRecord rec(1);
    g_logged.clear();
    // The log function is shared by the whole process. The old one is put back before the check,
    // so a failure can't leave this sink in place for later tests.
    SHUB_LogFunc previous = SHUB_Log.exchange(&LevelSink);
    a.OnError(&rec);
    a.OnTimeout(&rec);
    SHUB_Log.store(previous);
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{6, "rtsp handler error\n"}, {6, "rtsp handler timeout\n"}}),
              g_logged);
}

// The tables as clients have always seen them, written out here apart from
// the code.
TEST(StatusTexts, HttpTable)
{
    // Texts are compared character for character, spelling included, so rewording one on either
    // side alone fails.
    const std::map<int, const char*> want = {
        {100, "Continue"}, {101, "Switching Protocol"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {203, "No-Authorizatative Information"}, {204, "No Content"}, {205, "Reset Content"},
        {206, "Partial Content"}, {300, "Multiple Choice"}, {301, "Moved Permanently"}, {302, "Found"},
        {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temproary Redirect"},
        {400, "Bad Request"}, {401, "UnAuthorized"}, {402, "Payment Required"}, {403, "Fobbiden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authorization Required"}, {408, "Required Time-out"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Request Entity Too Large"},
        {414, "Request_URI Too Large"}, {415, "UnSupported Media Type"}, {416, "Requested Range Not Satisfiable"},
        {417, "Expectation Failed"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Not Unavailable"}, {504, "Gateway Time-Out"},
        {505, "HTTP Version Not Supported"}};
    // A map silently drops a repeated key, so the count catches a code listed twice by mistake.
    ASSERT_EQ(40u, want.size());
    for (int code = -1; code < 1000; ++code) {
        auto it = want.find(code);
        const char* got = SHUB_HttpStatusText(code);
        if (it == want.end())
            EXPECT_EQ(nullptr, got) << code;
        else
            EXPECT_STREQ(it->second, got) << code;
    }
}

TEST(StatusTexts, RtspTable)
{
    // A table of its own and not an extension of the HTTP one: 302, for example, is "Moved
    // Temporarily" here and "Found" there.
    const std::map<int, const char*> want = {
        {100, "Continue"}, {200, "OK"}, {201, "Created"}, {250, "Low On Storage Space"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Moved Temporarily"}, {303, "See Other"},
        {304, "Not Modified"}, {305, "Use Proxy"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Time-out"},
        {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
        {413, "Request Entity Too Large"}, {414, "Request-URI Too Large"}, {415, "Unsupported Media Type"},
        {451, "Parameter Not Understood"}, {452, "Conference Not Found"}, {453, "Not Enough Bandwidth"},
        {454, "Session Not Found"}, {455, "Method Not Valid In This State"},
        {456, "Header Field Not Valid For Resource"}, {457, "Invalid Range"}, {458, "Parameter Is Read-Only"},
        {459, "Aggregate Operation Not Allowed"}, {460, "Only Aggregate Operation Allowed"},
        {461, "Unsupported Transport"}, {462, "Destination Unreachable"}, {500, "Internal Server Error"},
        {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Time-out"},
        {505, "RTSP Version not supported"}, {551, "Option not supported"}};
    ASSERT_EQ(45u, want.size());
    for (int code = -1; code < 1000; ++code) {
        auto it = want.find(code);
        const char* got = SHUB_StatusText(code);
        if (it == want.end())
            EXPECT_EQ(nullptr, got) << code;
        else
            EXPECT_STREQ(it->second, got) << code;
    }
}

TEST(Base64, Rfc4648Vectors)
{
    // One, two and three leftover bytes cover the endings "==", "=" and no padding. Empty input
    // gives an empty string, not null.
    const std::pair<const char*, const char*> v[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                     {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                     {"foobar", "Zm9vYmFy"}};
    for (const auto& p : v) {
        char* got = SHUB_Base64Encode(static_cast<int32_t>(strlen(p.first)), p.first);
        ASSERT_NE(nullptr, got);
        EXPECT_STREQ(p.second, got);
        // The encoder returns malloc'd memory that the caller must free.
        free(got);
    }
    // The first three bytes split into the 6-bit values 62, 63, 60 and 0, giving "+/8A", so both
    // special characters are used. The zero byte shows that the given length counts, not a
    // terminator.
    const unsigned char bin[] = {0xFB, 0xFF, 0x00, 0x3E};
    char* got = SHUB_Base64Encode(4, bin);
    EXPECT_STREQ("+/8APg==", got);
    free(got);
    EXPECT_EQ(nullptr, SHUB_Base64Encode(3, nullptr));
}

TEST(Messages, HeaderHelpersAndTruncations)
{
    SHUB_HttpResponse r;
    r.AddHeader("A", "1");
    // Adding never replaces: both headers are kept, and lookup gives the first match. The null
    // name after them is ignored, so the count is 2.
    r.AddHeader("a", "2");
    r.AddHeader(nullptr, "x");
    EXPECT_EQ(2, r.HeaderCount());
    EXPECT_STREQ("1", r.GetHeader("A"));
    EXPECT_TRUE(r.RemoveHeader("A"));
    // Only the first match was removed. The second is now found under "A", since case does not
    // matter.
    EXPECT_STREQ("2", r.GetHeader("A"));
    EXPECT_FALSE(r.RemoveHeader("B"));
    // Proxy-Connection is accepted in place of Connection, and its value is compared without
    // regard to case.
    r.AddHeader("Proxy-Connection", "KEEP-ALIVE");
    EXPECT_TRUE(r.IsKeepAlive());
    r.SetVersion("HTTP/1.1-and-far-too-long");
    // The version keeps 15 characters and is cut without an error. The method below has the same
    // limit, and the reason keeps 127.
    EXPECT_STREQ("HTTP/1.1-and-fa", r.Version());
    std::string longReason(200, 'r');
    r.SetReason(longReason.c_str());
    EXPECT_EQ(127u, strlen(r.Reason()));
    // A code outside the table: an empty reason.
    r.SetReason(SHUB_HttpStatusText(299));
    EXPECT_STREQ("", r.Reason());
    // An explicit length of 3 counts the zero byte as data, while 0 measures "cd" as 2, so the
    // body is 5 bytes long.
    r.AppendBody(3, "ab\0");
    r.AppendBody(0, "cd");
    EXPECT_EQ(5, r.BodyLength());
    // A terminator stands just past the counted bytes, so Body() can be used as a C string.
    EXPECT_EQ(0, r.Body()[5]);

    SHUB_RtspRequest q;
    q.SetMethod("A_VERY_LONG_METHOD_NAME");
    EXPECT_STREQ("A_VERY_LONG_MET", q.Method());
    EXPECT_STREQ("RTSP/1.0", q.Version());
    // A request that was not decoded has an empty raw text, not a null one.
    EXPECT_STREQ("", q.RawText());
}

} // namespace
