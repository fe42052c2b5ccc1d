// A bounded mutation fuzz of both layers over real requests (captured from
// ffmpeg, GStreamer and curl): random cuts, flipped bytes, injected NULs and
// interleaved frames, pipelined joins. The sanitizers and the drive's own
// checks judge each input.
#include "FuzzDrive.h"
#include "ShubRtspDecoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Corpus(const char* prefix)
{
    std::vector<std::string> seeds;
    DIR* d = opendir(MSGTEST_CORPUS_DIR);
    if (!d)
        return seeds;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, strlen(prefix), prefix) != 0)
            continue;
        std::ifstream f((std::string(MSGTEST_CORPUS_DIR) + "/") + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        seeds.push_back(s.str());
    }
    closedir(d);
    return seeds;
}

std::string Mutate(const std::vector<std::string>& seeds, std::mt19937& rng)
{
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % (n ? n : 1)); };
    std::string s = seeds[pick(seeds.size())];
    int rounds = 1 + static_cast<int>(pick(6));
    for (int r = 0; r < rounds; ++r) {
        switch (pick(7)) {
        case 0: // flipped bytes
            for (int i = 0, n = 1 + static_cast<int>(pick(8)); i < n && !s.empty(); ++i)
                s[pick(s.size())] ^= static_cast<char>(1 << pick(8));
            break;
        case 1: // injected NULs
            for (int i = 0, n = 1 + static_cast<int>(pick(4)); i < n; ++i)
                s.insert(pick(s.size() + 1), 1, '\0');
            break;
        case 2: { // an interleaved frame, sometimes with a lying length
            size_t len = pick(300);
            std::string f = "$";
            f.push_back(static_cast<char>(pick(5)));
            size_t said = pick(4) ? len : pick(70000);
            f.push_back(static_cast<char>(said >> 8));
            f.push_back(static_cast<char>(said & 0xFF));
            for (size_t i = 0; i < len; ++i)
                f.push_back(pick(10) ? static_cast<char>(rng()) : '\n');
            s.insert(pick(2) ? 0 : s.size(), f);
            break;
        }
        case 3: // a random cut
            s.resize(pick(s.size() + 1));
            break;
        case 4: // pipelined behind another request
            s += seeds[pick(seeds.size())];
            break;
        case 5: { // a length or chunk size rewritten
            static const char* const kLengths[] = {"0", "-1", "65536", "65537", "99999999999999999999", "7fffffff",
                                                   " 12 ", "1e3", "\t5"};
            size_t at = s.find("Content-Length: ");
            if (at != std::string::npos) {
                size_t end = s.find("\r\n", at);
                s.replace(at + 16, end == std::string::npos ? 0 : end - at - 16, kLengths[pick(9)]);
            } else {
                s.insert(s.find("\r\n") == std::string::npos ? 0 : s.find("\r\n") + 2,
                         std::string("Transfer-Encoding: chunked\r\n"));
            }
            break;
        }
        default: // a repeated slice
            if (!s.empty()) {
                size_t a = pick(s.size()), n = pick(s.size() - a + 1);
                std::string slice = s.substr(a, n);
                for (int i = 0, k = 1 + static_cast<int>(pick(20)); i < k; ++i)
                    s.insert(a, slice);
            }
            break;
        }
    }
    return s;
}

template <class Drive>
void Fuzz(const char* prefix, Drive drive, uint32_t seed)
{
    std::vector<std::string> seeds = Corpus(prefix);
    ASSERT_GE(seeds.size(), 4u) << MSGTEST_CORPUS_DIR;
    // Each seed as it stands must go through whole.
    for (const std::string& s : seeds)
        EXPECT_GE(drive(reinterpret_cast<const uint8_t*>(s.data()), s.size(), 7u), 1) << s;
    std::mt19937 rng(seed);
    for (int i = 0; i < 3000; ++i) {
        std::string s = Mutate(seeds, rng);
        drive(reinterpret_cast<const uint8_t*>(s.data()), s.size(), static_cast<uint32_t>(rng()));
    }
}

// The methods of the requests in a connection's bytes, read in pieces of
// 1 to 64 bytes that the seed picks.
std::vector<std::string> Methods(const std::string& bytes, uint32_t seed)
{
    std::vector<std::string> methods;
    std::unique_ptr<SHUB_RtspRequestDecoder> dec(new SHUB_RtspRequestDecoder);
    SHUB_ByteBuffer input;
    std::mt19937 rng(seed);
    for (size_t off = 0; off < bytes.size();) {
        size_t n = std::min(bytes.size() - off, static_cast<size_t>(1 + rng() % 64));
        input.Append(bytes.data() + off, static_cast<int32_t>(n));
        off += n;
        while (dec->Decode(&input) == 0) {
            methods.push_back(static_cast<SHUB_RtspRequest*>(dec->Message())->Method());
            dec.reset(new SHUB_RtspRequestDecoder);
        }
    }
    return methods;
}

// A whole client session (requests and the RTCP reports between them as
// interleaved frames) gives its requests and nothing else, wherever the
// reads happen to cut it.
TEST(MessageFuzz, CapturedRtspSessionsGiveTheirRequestsWhateverTheCuts)
{
    const std::vector<std::string> want = {"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"};
    for (const char* name : {"rtsp-ffmpeg-session.bin", "rtsp-gstreamer-session.bin"}) {
        std::ifstream f((std::string(MSGTEST_CORPUS_DIR) + "/") + name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string s = ss.str();
        ASSERT_FALSE(s.empty()) << name;
        for (uint32_t seed = 1; seed < 100; ++seed)
            EXPECT_EQ(want, Methods(s, seed)) << name << " " << seed;
    }
}

TEST(MessageFuzz, HttpRequestsMutated) { Fuzz("http-", msgtest::DriveHttp, 20261215u); }

TEST(MessageFuzz, RtspRequestsMutated) { Fuzz("rtsp-", msgtest::DriveRtsp, 20261216u); }

} // namespace
