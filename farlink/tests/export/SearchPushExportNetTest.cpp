// A recording search of a push-mode device: the device registers with the
// server of FLK_StartServer, and FLK_FindFile_V40 sends the short 88-byte form
// over its heart link, the session index in its last bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>

#include "ExportTestSupport.h"
#include "FlkListen.h"
#include "FlkSearch.h"
#include "Push.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// Binding with port 0 makes the kernel pick an unused loopback port, and getsockname reads back
// which one. The port is free only until the socket closes: another process may take it before the
// caller binds it, so the test below tries up to five fresh ports.
uint16_t FreePort()
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), len);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

int32_t TakeEveryDevice(int32_t, char*, void*, void*) { return 0; }

// The V40 case of the search vectors: the caller's condition and the short request.
std::map<std::string, Bytes> V40Case()
{
    // The fixture is read as lines of a key, a space and a value. Values are kept only between
    // "case v40_0" and the next "end", so the other cases in the file are passed over.
    std::ifstream in(std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/search_export.vec");
    std::map<std::string, Bytes> out;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "case") {
            inside = val == "v40_0";
        } else if (key == "end") {
            if (inside) {
                return out;
            }
        } else if (inside) {
            Bytes b(val.size() / 2);
            // Two hex digits make one byte, so "0a1f" becomes 0x0a, 0x1f; an odd last digit is
            // dropped by the halved size.
            for (size_t i = 0; i < b.size(); ++i) {
                b[i] = uint8_t(std::strtoul(val.substr(2 * i, 2).c_str(), nullptr, 16));
            }
            out[key] = b;
        }
    }
    ADD_FAILURE() << "no v40_0";
    return out;
}

class SearchPushExport : public Started {};

}  // namespace

TEST_F(SearchPushExport, APushModeUserSendsTheShortRecordingRequestOverItsHeartLink)
{
    ASSERT_EQ(TRUE, FLK_SetRegisterCallBack(&TakeEveryDevice, nullptr));
    simdev::Device dev(Options(std::string("base cipher\n") + kAccount));
    int32_t server = -1;
    uint16_t port = 0;
    for (int tries = 0; tries < 5 && server < 0; ++tries) {
        port = FreePort();
        server = FLK_StartServer("127.0.0.1", port, 0);
    }
    ASSERT_GE(server, 0) << FLK_GetLastError();
    simdev::PushLogin login;
    login.deviceWord = 0x01020304;
    login.deviceId = "PUSHFIND1";
    login.password = "pw-secret-17";
    login.serial = "SN-0002";
    login.portWord = 0x00011F40;
    login.versionWord = 0x0300209C;
    login.periodByte = 1;
    login.secondByte = 0x5A;
    // Filters the recorder afresh on each call, so the same lambda first finds the registration
    // answer and later the search request. It returns copies, which stay valid while the device
    // goes on recording.
    auto pushes = [&](uint64_t conn) {
        std::vector<simdev::Request> out;
        for (const simdev::Request& r : dev.GetRecorder().Requests()) {
            if (r.conn == conn && r.kind == simdev::HeadKind::Push) {
                out.push_back(r);
            }
        }
        return out;
    };
    const uint64_t heart = dev.Connect("127.0.0.1", port, simdev::MakePushLogin(login), false, true, 10000);
    ASSERT_NE(0u, heart);
    // The answer to the registration arrives asynchronously, so indexing the first push is valid
    // only after this wait.
    ASSERT_TRUE(WaitUntil([&] { return !pushes(heart).empty(); }, 20000));
    const simdev::Request answer = pushes(heart)[0];
    ASSERT_EQ(28u, answer.body.size());
    // Bytes 4 to 7 of the 28-byte answer hold, big-endian, the user id that the search and the
    // logout below need.
    const int32_t user = int32_t(simdev::GetBe32(&answer.body[4]));
    ASSERT_GE(user, 0);

    // The rule has to be in the script before the search starts, so that the device has a reply
    // ready for command 0x111040.
    simdev::Rule find;
    find.command = 0x111040;
    find.anySession = true;
    find.heartAnswer = true;
    find.reply = simdev::ReplySpec::Status(1, {});
    dev.GetScript().Add(find);
    const std::map<std::string, Bytes> v = V40Case();
    FLK_FILECOND_V40 cond;
    // The copy below takes sizeof cond bytes, so the vector must match the structure's layout
    // exactly.
    ASSERT_EQ(sizeof cond, v.at("cond").size());
    std::memcpy(&cond, v.at("cond").data(), sizeof cond);
    SDK_STATE state;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    // The count is compared with this starting value rather than with zero, so searches counted
    // earlier do not matter.
    const uint32_t before = state.dwTotalFileSearchNum;
    const int32_t h = FLK_FindFile_V40(user, &cond);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    // The push-mode start is counted like any other, so that its stop leaves the count as it was.
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    EXPECT_EQ(before + 1, state.dwTotalFileSearchNum);
    Bytes body;
    // If no push carries the command, body stays empty and the size assertion fails.
    for (const simdev::Request& r : pushes(heart)) {
        if (r.push.command == 0x111040) {
            body = r.body;
        }
    }
    ASSERT_EQ(88u, body.size());
    const Bytes& want = v.at("push");
    // Only the first 84 bytes can come from the vector. The session index after them depends on
    // the run, so it is checked against the returned handle, high byte first: handle 258 must
    // appear as 1, 2.
    EXPECT_EQ(Bytes(want.begin(), want.begin() + 84), Bytes(body.begin(), body.begin() + 84));
    EXPECT_EQ(uint32_t(h), uint32_t(body[84]) << 8 | body[85]) << "the session index";
    EXPECT_EQ(TRUE, FLK_FindClose_V30(h));
    ASSERT_EQ(TRUE, FLK_GetSDKState(&state));
    EXPECT_EQ(before, state.dwTotalFileSearchNum);
    EXPECT_EQ(TRUE, FLK_Logout(user));
    EXPECT_EQ(TRUE, FLK_StopServer(server));
}
