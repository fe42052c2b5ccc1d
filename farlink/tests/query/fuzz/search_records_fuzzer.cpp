// One recording or log search fed an input as the receive callback would be: the
// first byte picks the command, the next two the caller's record size, then come the
// condition's filter flags and the messages, each taken by its own length word
// (cut to what is left); every record FindNext gives is read in full.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/prctl.h>

#include "module/query/NetSearchFile.h"
#include "module/query/LogSearchRequest.h"
#include "module/query/NetSearchLog.h"
#include "module/query/SearchStartInfo.h"

namespace {

volatile uint32_t g_sink = 0;

// The recording commands first, then the log commands; new ones go at the end of
// their group's end, so that the seeds keep picking what they picked.
const uint32_t kCommands[] = {kCmdFindFile,      kCmdFindFileV30,  kCmdInquestFind,   kCmdInquestFindV30,
                              kCmdFindByEvent,   kCmdSmartSearch,  kCmdFindIpSanDir,  kCmdFindFilePcNvr,
                              kCmdFindLog,       kCmdFindLogV30,   kCmdFindLogFace,   kCmdFindLogMatrix,
                              kCmdFindAlarmHostLog, kCmdFindDataBase,
                              kCmdFindPicture,   kCmdFindRecordLabel, kCmdFindBlackList, kCmdFindSnapPicture,
                              kCmdAdvanceFindSnap, kCmdFindFaceMatchAlarm};
const uint32_t kFileCommands = 8;
const uint32_t kLateFileCommands = 14;  // from here to the last: recording commands again
const uint32_t kLateLogCommand = 19;
const uint32_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// FindNext waits on the marks for 10 ms when no record is left; the scaled time
// base makes those waits short, so that an input runs in microseconds.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("FARLINK_TIME_SCALE", "0.0001", 1);
    // Without it each of those microsecond waits sleeps the kernel's default 50 us slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    const uint32_t pick = data[0] % kCommandCount;
    const uint32_t command = kCommands[pick];
    const bool file = pick < kFileCommands || (pick >= kLateFileCommands && pick < kLateLogCommand);
    // Log records go up to 12072 bytes; the sizes of the tables come often.
    static const uint32_t kSizes[] = {40, 100, 128, 152, 184, 188, 312, 320, 12060, 12072,
                                      64, 148, 164, 168, 176, 196, 448, 456, 6196};
    const uint32_t sizeWord = uint32_t(data[1]) << 8 | data[2];
    const uint32_t sizeCount = sizeof kSizes / sizeof kSizes[0];
    const uint32_t callerSize = sizeWord < 0x8000 ? kSizes[sizeWord % sizeCount] : sizeWord % 13000;
    uint32_t condSize = file ? 148 : 16;
    if (command == kCmdInquestFindV30) {
        condSize = 24;
    } else if (command == kCmdFindByEvent) {
        condSize = 484;
    } else if (command == kCmdSmartSearch) {
        condSize = 6208;
    } else if (command == kCmdFindIpSanDir) {
        condSize = 156;
    } else if (command == kCmdFindFilePcNvr) {
        condSize = 368;
    } else if (command == kCmdFindPicture || command == kCmdFindBlackList) {
        condSize = 140;
    } else if (command == kCmdFindRecordLabel) {
        condSize = 136;
    } else if (command == kCmdFindSnapPicture || command == kCmdFindFaceMatchAlarm) {
        condSize = 64;
    } else if (command == kCmdAdvanceFindSnap) {
        condSize = 124;
    }
    std::vector<uint8_t> cond(condSize, 0);
    if (condSize == 148) {
        cond[116] = data[3] & 1;
        cond[117] = data[3] & 2;
    }
    const bool v40 = (data[3] & 4) != 0;
    CNetSearchFile fileSession;
    CNetSearchLog logSession;
    CNetSearchBase& s = file ? static_cast<CNetSearchBase&>(fileSession) : logSession;
    if (s.SetSearchParam(-1, 0, command, cond.data(), uint32_t(cond.size())) != 0 || s.PrepareSearch() != 0) {
        return 0;
    }
    std::vector<uint8_t> out(std::max<uint32_t>(callerSize, 1));
    auto drain = [&] {
        int idle = 0;
        for (int i = 0; i < 5000 && idle < 2; ++i) {
            int32_t code = 0;
            const int rc = v40 ? s.GetNextRecordV40(out.data(), callerSize, &code)
                               : s.GetNextRecord(out.data(), callerSize, &code);
            if (rc != 0 || (code != kFindSuccess && code != kFindSearching)) {
                break;
            }
            if (code == kFindSuccess) {
                uint32_t sum = 0;
                for (uint32_t b = 0; b < callerSize; ++b) {
                    sum += out[b];
                }
                g_sink = g_sink + sum;
                idle = 0;
            } else {
                ++idle;
            }
        }
    };
    size_t at = 4;
    while (at < size) {
        const size_t left = size - at;
        size_t len = left;
        if (left >= 4) {
            len = std::min<size_t>(std::max<uint32_t>(Be32(data + at), 1), left);
        }
        // A copy of exactly the bytes delivered, so that a read past them is found.
        std::vector<uint8_t> msg(data + at, data + at + len);
        CNetSearchBase::NetSearchDataCallBack(&s, msg.data(), uint32_t(msg.size()), 0);
        at += len;
        if ((data[3] & 8) != 0) {
            drain();
        }
    }
    drain();
    return 0;
}
