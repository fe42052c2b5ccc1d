// How the simulated device answers a long configuration: a rule whose body must
// be exactly the expected request, status 1, then the scripted exchange. The
// messages are [total length][status] and then a word, a count and records, or
// any payload, all big-endian.
#pragma once

#include "Bytes.h"
#include "Script.h"

#include <cstdint>
#include <vector>

namespace simdev {

const uint32_t kLongCfgAckTaken = 0x2000;
const uint32_t kLongCfgAckEnd = 0x2001;

// [total][status][payload]
Bytes LongCfgMessage(uint32_t status, const Bytes& payload = {});
// [total][status][count][records], count as given (it may lie).
Bytes LongCfgRecords(uint32_t status, const std::vector<Bytes>& records, uint32_t count);
Bytes LongCfgRecords(uint32_t status, const std::vector<Bytes>& records);

// A step that sends a message and then waits for awaitMessages client messages.
LongCfgStep Send(const Bytes& message, size_t awaitMessages = 0);
// Only waits.
LongCfgStep Await(size_t messages);

Rule LongCfgRule(uint32_t cmd, const Bytes& body, const std::vector<LongCfgStep>& steps);
Rule LongCfgRule(uint32_t cmd, const Bytes& body, const LongCfgExchange& exchange);

// What the client sent on the exchanges: acknowledgement codes, other messages whole.
struct LongCfgReceived {
    std::vector<uint32_t> acks;     // code of every 8-byte message, in order
    std::vector<Bytes> messages;    // every message that is not an acknowledgement
    std::vector<Bytes> all;         // every message, in order
};
class Recorder;
LongCfgReceived LongCfgFromClient(const Recorder& r);

} // namespace simdev
