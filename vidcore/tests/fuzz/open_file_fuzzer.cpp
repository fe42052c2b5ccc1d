// Fuzz target: a whole recording through the port API, decode only (no
// window, a decode callback), played at the fastest speed to its end. A file
// that announces more than it holds is stopped after a few seconds: that wait
// bounds an input, it is no finding; a crash, a bad access or a hang in
// stopping and closing is.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "VcxApi.h"

namespace {
struct Seen {
    std::mutex mx;
    std::condition_variable cv;
    bool ended = false;
};

void OnEnd(int, void* user)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    s->ended = true;
    s->cv.notify_all();
}

void OnDecode(int, char* buf, int size, VCX_FRAME_INFO*, void*, int)
{
    if (buf && size > 0) {
        volatile char last = buf[size - 1];
        (void)last;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                    "/open_file_fuzz_" + std::to_string(getpid()) + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    int port = -1;
    if (Vcx_GetPort(&port) != 1) {
        std::remove(path.c_str());
        return 0;
    }
    Seen seen;
    Vcx_SetFileEndCallback(port, OnEnd, &seen);
    Vcx_SetDecCallBackMend(port, OnDecode, &seen);
    if (Vcx_OpenFile(port, path.c_str()) == 1) {
        if (Vcx_Play(port, 0) == 1) {
            for (int i = 0; i < 4; ++i)
                Vcx_Fast(port);
            std::unique_lock<std::mutex> lock(seen.mx);
            seen.cv.wait_for(lock, std::chrono::seconds(3), [&] { return seen.ended; });
        }
        Vcx_Stop(port);
        Vcx_CloseFile(port);
    }
    Vcx_FreePort(port);
    // Closed by now: nothing of the run stays behind.
    std::remove(path.c_str());
    return 0;
}
