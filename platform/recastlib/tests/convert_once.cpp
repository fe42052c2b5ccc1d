// One conversion to its end, for tests that run it inside a namespace of
// their own: exit 0 done, 2 the start failed, 3 the progress query failed,
// 4 it did not end in time.
#include <chrono>
#include <cstdio>
#include <thread>

#include "RecastlibApi.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    RCL_HANDLE h = RCL_CreateHandle();
    RCL_MEDIA_INFO t{};
    t.nSystemFormat = 34;
    t.bHasVideo = 1;
    t.bHasAudio = 1;
    t.nVideoFormat = 0x100;
    t.nAudioFormat = 0x2001;
    t.wWidth = 320;
    t.wHeight = 240;
    t.nVideoBitrate = 4000;
    if (RCL_SetTargetMediaInfo(h, &t) != 0 || RCL_Start(h, argv[1], argv[2]) != 0) {
        RCL_DestroyHandle(h);
        return 2;
    }
    int result = 4;
    for (int i = 0; i < 12000; ++i) {
        float p = 0;
        if (RCL_GetProgress(h, &p) != 0) {
            result = 3;
            break;
        }
        if (p == 1.0f) {
            result = 0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RCL_Stop(h);
    RCL_DestroyHandle(h);
    return result;
}
