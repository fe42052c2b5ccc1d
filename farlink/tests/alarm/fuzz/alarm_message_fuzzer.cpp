// ProcessAlarm of an alarm session and ProcessListenAlarm of a listener over
// one input: the first byte picks the decoder (and, for the channel, splits the
// input into messages of one assembly); the callbacks read every byte of each
// record they get, so that a block shorter than its length is found.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/alarm/AlarmSession.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/ListenSession.h"

namespace {

volatile uint32_t g_sink = 0;

void Touch(const char* buffer, uint32_t length)
{
    uint32_t s = 0;
    for (uint32_t i = 0; i < length; ++i) {
        s += static_cast<uint8_t>(buffer[i]);
    }
    g_sink = g_sink + s;
}

int32_t OnAlarm(int32_t, ALARMER_INFO* alarmer, char* buffer, uint32_t length, void*)
{
    Touch(reinterpret_cast<const char*>(alarmer), sizeof *alarmer);
    Touch(buffer, length);
    return 0;
}

int32_t g_user = -1;
CAlarmSession* g_session = nullptr;
CListenSession* g_listener = nullptr;

// The sessions live for the whole run; they go before the leak check at exit,
// which would otherwise depend on a stray copy of their pointers.
void ReleaseSessions()
{
    if (g_session != nullptr) {
        g_session->Fini();
        delete g_session;
        g_session = nullptr;
    }
    delete g_listener;
    g_listener = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GetGlobalCtrl()->InitSDK();
    MsgCallBack_SetDVRMessageCallBack_V30(&OnAlarm, nullptr);
    USER_LOGIN_DATA d;
    std::memset(&d, 0, sizeof d);
    XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.1", 8000, &d.struDevAddr);
    std::strcpy(d.sDevAddress, "127.0.0.1");
    GetUserCtrl()->AddUser(&d, &g_user, 0);
    g_session = new CAlarmSession;
    g_session->InitSession(0, g_user, 0x111020, -1);
    g_listener = new CListenSession;
    g_listener->SetParam("127.0.0.1", 7200, 0, &OnAlarm, nullptr, 0, 0, 0);
    std::atexit(&ReleaseSessions);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    ++data;
    --size;
    if ((mode & 1) == 0) {
        // Listener: one message as the server frames it (its own copy, as read).
        std::vector<uint8_t> m(data, data + size);
        XRT_ADDR_T peer;
        XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.1", 40000, &peer);
        g_listener->ProcessListenAlarm(m.data(), static_cast<uint32_t>(m.size()), &peer, -1);
        return 0;
    }
    // Channel: messages cut by a 16-bit length each, so that the fragment assembly
    // of kind 23 runs across messages; each message sits in a buffer of its size.
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        if (n > size - at) {
            n = size - at;
        }
        std::vector<uint8_t> m(data + at, data + at + n);
        g_session->ProcessAlarm(m.data(), static_cast<uint32_t>(m.size()));
        at += n;
    }
    return 0;
}
