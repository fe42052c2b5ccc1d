#pragma once
// The engine's per-connection state. The I/O thread alone touches it, apart
// from the busy hand-over with the tasks.
#include "CompletionPort.h"
#include "ShubArrayList.h"
#include "ShubByteBuffer.h"
#include "ShubRecords.h"
#include "ShubTimerHeap.h"

#include <atomic>
#include <cstdint>

class SHUB_Handler;
class SHUB_IOChannel;
struct SHUB_IocpContext;
struct SHUB_IoContext;
struct SHUB_Session;

// One overlapped operation: kind 1 read, 2 write, 3 disconnect.
struct SHUB_IoOperation : cport::Overlapped, SHUB_TimerItem {
    int32_t kind = 0;
    SHUB_IoContext* io = nullptr;
};

struct SHUB_IoContext {
    SHUB_Session* session = nullptr;
    SHUB_IocpContext* context = nullptr;
    int socket = -1;
    SHUB_IoOperation read;
    SHUB_IoOperation write;
    SHUB_IoOperation disconnect;
};

struct SHUB_Session {
    uint32_t id = 0;
    SHUB_Handler* handler = nullptr;
    SHUB_IoContext* io = nullptr;
    SHUB_ByteBuffer input;
    SHUB_ConnContext conn;
    int32_t writeOffset = 0;
    SHUB_ArrayList output; // SHUB_OutMessage*, not owned
    uint8_t status = 0;    // 0 open, 1 close requested, 2 closing
    std::atomic<uint8_t> busy{0};
    uint8_t writePosted = 0;
    uint8_t readPosted = 0;
    int32_t bytesRead = 0;
    int32_t bytesWritten = 0;
    SHUB_IOChannel* channel = nullptr;
    // Bytes of output from outside the handlers still waiting to be sent.
    int64_t foreignBytes = 0;
    bool foreignRefusing = false;
    // Bytes of the handlers' replies still waiting to be sent.
    int64_t replyBytes = 0;
    // Set once the connection has left the table.
    bool closed = false;
    // The close line's fields, taken on the I/O thread when it leaves.
    struct Snapshot {
        int bytesRead, readPosted, bytesWritten, writePosted, input, output, count, freeEntries, timers;
    } snap = {};

    ~SHUB_Session();
};
