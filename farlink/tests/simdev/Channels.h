// Data channels after a start command: the device's side of a link whose
// client sends framed data (serial packets, uploads) and gets answers back.
// A rule with ContentKind::Channel hands every later byte of the link to a
// peer made for that connection.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace simdev {

class ChannelPeer {
public:
    virtual ~ChannelPeer() = default;
    // What the device sends first, right after the reply.
    virtual void Begin(std::vector<Bytes>& out) { (void)out; }
    // Reads what it can of the bytes; the count used, 0 while a frame is not whole.
    // Answers go to out, in order.
    virtual size_t Feed(const uint8_t* p, size_t n, std::vector<Bytes>& out) = 0;
};

using ChannelMaker = std::function<std::shared_ptr<ChannelPeer>(uint64_t conn)>;

// ---- serial channel ----

struct SerialPacket {
    uint64_t conn = 0;
    uint32_t length = 0;   // the packet's length word
    uint32_t channel = 0;
    Bytes payload;
    bool malformed = false;  // a length word below 8 or above 1024
};

class SerialLog {
public:
    void Add(SerialPacket p);
    std::vector<SerialPacket> Packets() const;
    // The payloads of one connection laid end to end.
    Bytes Joined(uint64_t conn) const;

private:
    mutable std::mutex mu_;
    std::vector<SerialPacket> packets_;
};

enum class SerialForm {
    Plain,      // [8 + n][20][payload]
    AlarmHost,  // [12 + n][status][channel][payload]
};

// Every packet [length][channel][payload] is logged and its payload echoed in
// the form given; the alarm-host form answers with `status` (20 or 57).
ChannelMaker SerialEcho(std::shared_ptr<SerialLog> log, SerialForm form, uint32_t status = 20);

// A serial message the device sends of its own: [8 + n][status][payload].
Bytes SerialMessage(uint32_t status, const Bytes& payload);

} // namespace simdev
