// hls.js and dash.js in Debian's headless Chromium, driven by puppeteer-core
// through play.js: each plays past 20 s without a fatal error, its decoded
// frame count rises, and the picture it shows is the test picture.
#include "HttpFixture.h"
#include "HlsSession.h"
#include "ShubStartOnFreePort.h"

#include <unistd.h>


using namespace httptest;

namespace {

struct Played {
    bool ok = false;
    std::string fatal;
    double currentTime = 0;
    long framesAtStart = -1, framesAtEnd = -1;
    int width = 0, height = 0, colours = 0;
    double mean = 0;
};

// The text after "key": in play.js's JSON line (a number, or a string
// without its quotes).
std::string Field(const std::string& out, const std::string& key)
{
    size_t at = out.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "";
    at += key.size() + 3;
    if (at < out.size() && out[at] == '"') {
        std::string v;
        for (size_t i = at + 1; i < out.size() && out[i] != '"'; ++i) {
            if (out[i] == '\\' && i + 1 < out.size())
                ++i;
            v += out[i];
        }
        return v;
    }
    size_t end = out.find_first_of(",}", at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The few fields of play.js's JSON line.
Played Parse(const std::string& out)
{
    Played p;
    p.ok = Field(out, "ok") == "true";
    p.fatal = Field(out, "fatal");
    p.currentTime = atof(Field(out, "currentTime").c_str());
    std::string f = Field(out, "framesAtStart");
    p.framesAtStart = f.empty() || f == "null" ? -1 : atol(f.c_str());
    f = Field(out, "framesAtEnd");
    p.framesAtEnd = f.empty() ? -1 : atol(f.c_str());
    p.width = atoi(Field(out, "width").c_str());
    p.height = atoi(Field(out, "height").c_str());
    p.colours = atoi(Field(out, "colours").c_str());
    p.mean = atof(Field(out, "mean").c_str());
    return p;
}

Played Play(const std::string& mode, const std::string& url, const std::string& shot, std::string* out)
{
    int st = -1;
    *out = RunCommand(std::string("node ") + (std::string(WEBTEST_DIR) + "/play.js ") + mode + " " + url + " 20 " + shot, &st, 240,
                      false);
    return Parse(*out);
}

// The screenshot, kept beside the test programs for a look.
std::string Shot(const char* mode) { return std::string(SUITE_TEST_BIN_DIR) + "/streamhub_web_" + mode + ".png"; }

class WebPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/chromium-headless-shell", X_OK) != 0 ||
            access((std::string(WEBTEST_DIR) + "/node_modules/puppeteer-core/package.json").c_str(), R_OK) != 0)
            GTEST_SKIP() << "headless Chromium or the web players are not installed (tools/install-deps)";
        char tmpl[] = "/tmp/webtest.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir_ = tmpl;
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        oldDir_ = cwd;
        ASSERT_EQ(0, chdir(dir_.c_str()));
    }

    void TearDown() override
    {
        if (feeder_)
            feeder_->Stop();
        if (index_ >= 0) {
            EXPECT_EQ(0, SHUB_DestoryPublish(index_));
        }
        if (port_) {
            SHUB_Stop();
            SHUB_Destory();
        }
        if (!oldDir_.empty() && chdir(oldDir_.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
        if (!dir_.empty())
            RunCommand("rm -rf " + dir_);
    }

    void Publish(int32_t type, const std::string& url, int32_t paramType, const void* param, int32_t len)
    {
        ASSERT_EQ(0, ShubStartOnFreePort(type, 4, &port_));
        SHUB_PUBLISH_INFO info{};
        info.headerLength = 40;
        info.header = source_.recording.data();
        info.url = url.c_str();
        index_ = SHUB_CreatePublish(&info);
        ASSERT_GE(index_, 0);
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(param), static_cast<const uint8_t*>(param) + len);
        ASSERT_EQ(0, SHUB_SetPublishParam(index_, paramType, copy.data(), len));
        ASSERT_EQ(0, SHUB_StartPublish(index_));
        feeder_.reset(new Feeder(index_, source_));
        feeder_->Start();
    }

    void Check(const Played& p, const std::string& out)
    {
        EXPECT_TRUE(p.ok) << out;
        EXPECT_TRUE(p.fatal.empty()) << p.fatal;
        EXPECT_GT(p.currentTime, 20.0) << out;
        EXPECT_GT(p.framesAtEnd, p.framesAtStart) << out;
        // The test picture: its size, and many colours where a blank or
        // broken picture has few.
        EXPECT_EQ(160, p.width) << out;
        EXPECT_EQ(120, p.height) << out;
        EXPECT_GT(p.colours, 40) << out;
        EXPECT_GT(p.mean, 20.0) << out;
    }

    Source source_ = PsAacSource();
    std::unique_ptr<Feeder> feeder_;
    int32_t index_ = -1;
    int port_ = 0;
    std::string dir_, oldDir_;
};

} // namespace

// The page from another loopback origin: the server's cross-origin headers
// let hls.js read the playlist and the segments.
TEST_F(WebPlayerTest, HlsJsPlaysFromAnotherOrigin)
{
    SHUB_HLS_PARAM p{0, 0, 2};
    Publish(0, "web.m3u8", 0, &p, sizeof p);
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/web.m3u8";
    // The server answers an empty playlist until its first cut, which hls.js takes
    // as a playlist it never reloads: the player starts once a segment is listed.
    std::string list;
    for (int i = 0; i < 300 && list.find("#EXTINF") == std::string::npos; ++i) {
        list = Request(port_, "GET", "/web.m3u8").body;
        if (list.find("#EXTINF") == std::string::npos)
            usleep(100 * 1000);
    }
    ASSERT_NE(std::string::npos, list.find("#EXTINF")) << "no segment listed: " << list;
    std::string out;
    Played r = Play("hls", url, Shot("hls"), &out);
    Check(r, out);
}

// The page from another loopback origin: the server's cross-origin headers
// let dash.js read the manifest and the segments.
TEST_F(WebPlayerTest, DashJsPlaysFromAnotherOrigin)
{
    std::ofstream("DashConfig.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DASH><MPD><type>dynamic</type>"
           "<minBufferTime>PT2.0S</minBufferTime><frameRate>25</frameRate><timescale>90000</timescale>"
           "<width>160</width><height>120</height><bandwidth>300000</bandwidth></MPD></DASH>\n";
    int32_t duration = 2;
    Publish(3, "web.mpd", 3, &duration, 4);
    std::string out;
    Played r = Play("dash", "http://127.0.0.1:" + std::to_string(port_) + "/web.mpd", Shot("dash"), &out);
    Check(r, out);
}
