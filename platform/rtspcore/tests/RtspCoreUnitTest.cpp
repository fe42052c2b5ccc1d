#include "Base64.h"
#include "Md5.h"
#include "RtspAuth.h"
#include "RtspUrl.h"
#include "RtspText.h"
#include "SdpTracks.h"

#include <gtest/gtest.h>

using namespace rtspcore;

TEST(RtspCoreMd5, Rfc1321TestSuite)
{
    EXPECT_EQ(Md5::Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5::Hex("a"), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(Md5::Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5::Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Md5::Hex("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
    EXPECT_EQ(Md5::Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(RtspCoreBase64, RoundTripAndPadding)
{
    EXPECT_EQ(Base64Encode("Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    std::string out;
    ASSERT_TRUE(Base64Decode("QWxhZGRpbjpvcGVuIHNlc2FtZQ==", out));
    EXPECT_EQ(out, "Aladdin:open sesame");
    EXPECT_FALSE(Base64Decode("QW*=", out));
}

TEST(RtspCoreAuth, DigestMatchesRfc2617Example)
{
    RtspAuth a;
    a.SetCredentials("Mufasa", "Circle Of Life");
    a.SetClientNonce("0a4f113b");
    ASSERT_TRUE(a.TakeChallenges({"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                  "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                  "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""}));
    std::string h = a.Header("GET", "/dir/index.html");
    EXPECT_NE(h.find("response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos) << h;
    EXPECT_NE(h.find("nc=00000001"), std::string::npos);
    EXPECT_NE(h.find("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""), std::string::npos);
}

TEST(RtspCoreAuth, PrefersDigestAndFallsBackToBasic)
{
    RtspAuth a;
    a.SetCredentials("Aladdin", "open sesame");
    ASSERT_TRUE(a.TakeChallenges({"Basic realm=\"x\""}));
    EXPECT_EQ(a.Header("DESCRIBE", "rtsp://h/"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    ASSERT_TRUE(a.TakeChallenges({"Basic realm=\"x\"", "Digest realm=\"x\", nonce=\"n\""}));
    EXPECT_EQ(a.Header("DESCRIBE", "rtsp://h/").compare(0, 7, "Digest "), 0);
    EXPECT_FALSE(a.TakeChallenges({"Negotiate abc"}));
}

TEST(RtspCoreUrl, Cases)
{
    struct Case {
        const char* text;
        UrlResult result;
        const char* host;
        int port;
        const char* path;
        const char* user;
        const char* password;
    } cases[] = {
        {"rtsp://127.0.0.1:8554/live/a?x=1", UrlResult::Ok, "127.0.0.1", 8554, "/live/a?x=1", "", ""},
        {"RTSP://cam", UrlResult::Ok, "cam", 554, "/", "", ""},
        {"rtsp://ad%40m:p%3Aw@cam:10/s", UrlResult::Ok, "cam", 10, "/s", "ad@m", "p:w"},
        {"rtsp://[::1]:555/x", UrlResult::Ok, "::1", 555, "/x", "", ""},
        {"http://cam/x", UrlResult::UnsupportedScheme, "", 0, "", "", ""},
        {"cam/x", UrlResult::Malformed, "", 0, "", "", ""},
        {"   ", UrlResult::Malformed, "", 0, "", "", ""},
        {"rtsp://cam:99999/x", UrlResult::Malformed, "", 0, "", "", ""},
        {"rtsp://:80/x", UrlResult::Malformed, "", 0, "", "", ""},
    };
    for (const Case& c : cases) {
        RtspUrl u;
        ASSERT_EQ(ParseRtspUrl(c.text, u), c.result) << c.text;
        if (c.result != UrlResult::Ok)
            continue;
        EXPECT_EQ(u.host, c.host) << c.text;
        EXPECT_EQ(u.port, c.port) << c.text;
        EXPECT_EQ(u.path, c.path) << c.text;
        EXPECT_EQ(u.user, c.user) << c.text;
        EXPECT_EQ(u.password, c.password) << c.text;
        EXPECT_EQ(u.RequestUri().find('@'), std::string::npos) << c.text;
    }
}

TEST(RtspCoreSdp, ControlResolution)
{
    EXPECT_EQ(ResolveControl("rtsp://h/s/", "stream=0"), "rtsp://h/s/stream=0");
    EXPECT_EQ(ResolveControl("rtsp://h/s", "stream=0"), "rtsp://h/s/stream=0");
    EXPECT_EQ(ResolveControl("rtsp://h/s", "rtsp://o/t"), "rtsp://o/t");
    EXPECT_EQ(ResolveControl("rtsp://h/s", "*"), "rtsp://h/s");
    SdpTracks t = ParseSdpTracks("v=0\r\na=control:*\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                 "a=control:v\r\nm=application 0 RTP/AVP 107\r\nm=audio 0 RTP/AVP 0\r\n");
    ASSERT_EQ(t.tracks.size(), 3u);
    EXPECT_EQ(t.sessionControl, "*");
    EXPECT_EQ(t.tracks[0].control, "v");
    EXPECT_EQ(t.tracks[0].encoding, "H264");
    EXPECT_EQ(t.tracks[1].kind, MediaKind::Other);
    EXPECT_EQ(t.tracks[2].kind, MediaKind::Audio);
}

TEST(RtspCoreText, NumbersFromPeerText)
{
    struct Case {
        const char* text;
        long lo, hi, want;
    } cases[] = {
        {"200 OK", 0, 999, 200},      {" 42;x", 0, 100, 42},         {"", 0, 9, -1},
        {"abc", 0, 9, -1},            {"1000", 0, 999, -1},          {"-1", 0, 9, -1},
        {"99999999999999999999", 0, 0x7FFFFFFF, -1},                 {"60", 1, 86400, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtspcore::ParseNumber(c.text, c.lo, c.hi, -1), c.want) << c.text;
}
