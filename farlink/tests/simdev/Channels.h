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

// Made for each link with the start command's body.
using ChannelMaker = std::function<std::shared_ptr<ChannelPeer>(uint64_t conn, const Bytes& startBody)>;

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

// ---- uploads the device paces ----

// One upload as the device saw it: the start body, each chunk's length prefix
// and the data behind the prefixes.
struct UploadRecord {
    uint64_t conn = 0;
    Bytes request;
    std::vector<uint32_t> prefixes;
    Bytes data;
    bool malformed = false;  // a prefix outside the sink's chunk sizes
    bool ended = false;      // the device sent its end
};

class UploadLog {
public:
    // The uploads so far, in the order their links began.
    std::vector<UploadRecord> Uploads() const;
    size_t Count() const;

    std::shared_ptr<UploadRecord> Begin(uint64_t conn, const Bytes& request);
    void Update(const std::function<void()>& change);

private:
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<UploadRecord>> uploads_;
};

struct UploadSinkSpec {
    size_t totalAt = 0;      // offset of the big-endian total length in the start body
    uint32_t askType = 0;    // the message that asks for the next chunk
    uint32_t endType = 0;    // sent once the total came; 0: nothing is sent
    bool prefixCountsItself = true;  // the prefix is chunk + 4; else the chunk alone
    uint32_t maxChunk = 1024;
    bool askFirst = true;    // ask for the first chunk; else the client sends it unasked
    int64_t silentAfter = -1;  // chunks after which the device answers nothing more
    int64_t endAfter = -1;     // chunks after which the device sends endType at once
    int64_t askThenSilentAfter = -1;  // chunks after which it asks once more, then answers nothing
    std::vector<uint32_t> extraBeforeAsk;  // messages sent before every request (keep-alives)
};

// A sink that asks for one chunk at a time ([8][askType]), keeps what came
// and ends with [8][endType]. A chunk is [prefix][bytes].
ChannelMaker UploadSink(std::shared_ptr<UploadLog> log, UploadSinkSpec spec);

// ---- passive decode ----

// A decoder's data channel: with the handshake, each block is a 20-byte
// announcement {20, length, 12 zero bytes} (logged as a prefix) and then that
// many bytes; without it every byte is data. `answer`: each announcement is
// answered with the status record 1 (the device wants the data).
struct PassiveSinkSpec {
    bool handshake = true;
    bool answer = true;
    bool keepData = true;  // false: the data is only counted (long runs)
};
ChannelMaker PassiveDecodeSink(std::shared_ptr<UploadLog> log, PassiveSinkSpec spec);
// A 16-byte status record: the status (big-endian) and 12 bytes of the device's own.
Bytes StatusRecord(uint32_t status);

// ---- passive transcode ----

// A transcoding device: right after the reply it sends `firstPacket`; it takes
// the client's blocks (behind {03 00, 16-bit length} when prefixed; logged as
// prefixes and data) and, once the first block came, sends `output`, each a
// whole packet.
struct TranscodeSpec {
    Bytes firstPacket;
    std::vector<Bytes> output;
    bool prefixed = true;
};
ChannelMaker TranscodePeer(std::shared_ptr<UploadLog> log, TranscodeSpec spec);
// The first packet: [60][0][status][0][header length][the 40-byte header]; `total` other than 60 cuts or pads it.
Bytes TranscodeFirstPacket(const Bytes& header40, uint32_t status = 1, uint32_t headerLength = 40, size_t total = 60);
// A later packet: [8 + n][status][data].
Bytes TranscodePacket(uint32_t status, const Bytes& data);

// A status message of the transfers: [8][type].
Bytes TypeMessage(uint32_t type);

} // namespace simdev
