// One long-configuration session fed an input as its receive thread would be:
// the first byte picks the command, the second which callbacks are set, then
// come the device's messages, each taken by its own length word (cut to what is
// left) until the processor ends the exchange; then the failure report. Every
// buffer a callback gets is read in full, and the ring is drained after each
// message with the command's record size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../LongCfgTestConverters.h"
#include "module/longcfg/LongCfgSession.h"

namespace {

volatile uint32_t g_sink = 0;

void Touch(const void* p, uint32_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    uint32_t s = 0;
    for (uint32_t i = 0; b != nullptr && i < n; ++i) {
        s += b[i];
    }
    g_sink = g_sink + s;
}

uint32_t g_command = 0;

void Data(uint32_t type, void* buffer, uint32_t length, void*)
{
    Touch(buffer, length);
    // The items of 0x113030 and the GOP record point at data of their own.
    if (g_command == 0x113030 && type == 2 && buffer != nullptr && length == 80) {
        uint32_t len;
        void* data;
        std::memcpy(&len, static_cast<uint8_t*>(buffer) + 8, 4);
        std::memcpy(&data, static_cast<uint8_t*>(buffer) + 16, sizeof data);
        Touch(data, len);
    }
    if (g_command == 0x116315 && type == 2 && buffer != nullptr && length == 152) {
        uint32_t len;
        void* data;
        std::memcpy(&len, static_cast<uint8_t*>(buffer) + 16, 4);
        std::memcpy(&data, static_cast<uint8_t*>(buffer) + 144, sizeof data);
        Touch(data, len);
    }
}
void State(int32_t, uint32_t state, void*) { g_sink = g_sink + state; }
void Handle(int32_t, uint32_t type, void* buffer, uint32_t length, void*)
{
    g_sink = g_sink + type;
    Touch(buffer, length);
}

uint32_t Be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void Drain(CLongCfgSession& s, uint32_t size)
{
    std::vector<uint8_t> rec(size == 0 ? 1 : size);
    int32_t code = 0;
    for (int i = 0; i < 100000 && s.GetNextRemoteConfig(rec.data(), size, &code) == 0 && code == 1000; ++i) {
        Touch(rec.data(), size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A full ring would sleep between its tries; the scaled time base keeps them short.
    setenv("FARLINK_TIME_SCALE", "0.0001", 1);
    longcfgtest::RegisterStandInConverters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    uint32_t count = 0;
    const LONGCFG_COMMAND* rows = LongCfgCommandRows(&count);
    const LONGCFG_COMMAND& row = rows[data[0] % count];
    g_command = row.command;
    std::unique_ptr<CLongCfgSession> s(new CLongCfgSession);
    if (s->InitSession(0) != 0) {
        return 0;
    }
    const uint8_t flags = data[1];
    s->SetCallbacks((flags & 1) ? &Data : nullptr, (flags & 2) ? &State : nullptr, (flags & 4) ? &Handle : nullptr,
                    nullptr);
    if (s->BindCommand(-1, row.command) != 0) {
        s->Fini();
        return 0;
    }
    // The heat-map entries are a head and their data; the others the API record.
    const uint32_t recordSize = row.command == 0x113429 ? 156 : row.apiSize;
    size_t at = 2;
    bool going = true;
    while (going && at < size) {
        const size_t left = size - at;
        size_t n = left >= 4 ? Be32(data + at) : left;
        if (n == 0 || n > left) {
            n = left;
        }
        // Exactly the message's bytes, so that a read past them is caught.
        std::unique_ptr<uint8_t[]> msg(new uint8_t[n]);
        std::memcpy(msg.get(), data + at, n);
        going = s->ProcessRecvData(msg.get(), uint32_t(n)) != 0;
        at += n;
        Drain(*s, recordSize);
    }
    s->ProcessRecvData(nullptr, 0);
    Drain(*s, recordSize);
    s->Fini();
    return 0;
}
