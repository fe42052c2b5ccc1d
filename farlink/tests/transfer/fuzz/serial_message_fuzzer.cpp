// Fuzz target: device messages of a serial channel through the callback rule
// of both forms. The first byte picks the form; then each message is a 16-bit
// length and that many bytes, handed on in a buffer of exactly that size. The
// callbacks check that what they get lies inside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "module/transfer/NetSerialSession.h"

namespace {

struct Current {
    const char* begin;
    uint32_t length;
};

void Check(const Current* c, const char* data, uint32_t length, uint32_t head)
{
    if (data != c->begin + head || length != c->length - head) {
        std::abort();
    }
    volatile char sink = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sink = static_cast<char>(sink ^ data[i]);
    }
}

void OnData(int32_t, char* data, uint32_t length, void* user)
{
    Check(static_cast<Current*>(user), data, length, 8);
}

void OnAlarmHost(int32_t, int32_t, int32_t flag, char* data, uint32_t length, void* user)
{
    if (flag != 0 && flag != 1) {
        std::abort();
    }
    Check(static_cast<Current*>(user), data, length, 12);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    Current current{nullptr, 0};
    SERIAL_START_PARAM record;
    record.user = 0;
    if (data[0] & 1) {
        record.command = kAlarmHostSerialStartCommand;
        record.alarmHostCallBack = &OnAlarmHost;
        record.alarmHostUser = &current;
    } else {
        record.command = (data[0] & 2) ? kAlgoDebugStartCommand : kSerialStartCommand;
        record.dataCallBack = &OnData;
        record.dataUser = &current;
    }
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t n = std::min<size_t>(size - at - 2, size_t(data[at]) << 8 | data[at + 1]);
        at += 2;
        std::vector<uint8_t> message(data + at, data + at + n);
        at += n;
        current.begin = reinterpret_cast<const char*>(message.data());
        current.length = static_cast<uint32_t>(message.size());
        DeliverSerialMessage(record, 1, message.empty() ? nullptr : message.data(), current.length);
    }
    return 0;
}
