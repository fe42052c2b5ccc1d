// Scripted answers of the simulated device: rules that match a command (and bytes of
// its body) and answer with a reply, a stream and injected faults.
#pragma once

#include "Bytes.h"
#include "Channels.h"
#include "Upgrade.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace simdev {

// Content: the bytes of a recording, cut into chunks, once.
// Playback: the groups of a recording from the connection's playback cursor.
enum class StreamKind { None, Raw, LengthPrefixed, Push, Content, Playback };

struct PlaybackSource;

// Data sent after the reply. Every chunk starts with a 32-bit big-endian sequence
// number (after its length word or push head), followed by filler made from it.
struct StreamSpec {
    StreamKind kind = StreamKind::None;
    uint64_t chunks = 0;       // 0: until the connection ends
    size_t chunkSize = 1024;   // payload bytes per chunk, sequence number included
    uint64_t rate = 0;         // bytes per second of real time; 0: as fast as the socket takes
    double chunkDelayMs = 0;   // device time between chunks
    double startDelayMs = 0;   // device time before the first chunk
    uint8_t pushVersion = 3;
    uint8_t pushHeadLength = 32;
    uint32_t pushCommand = 0;
    std::shared_ptr<const Bytes> content;  // StreamKind::Content
};

struct ReplySpec {
    bool none = false;  // send nothing
    bool raw = false;   // send rawBytes as they are
    Bytes rawBytes;
    bool totalSet = false;
    uint32_t total = 0;
    uint32_t rawWord = 0;
    uint32_t status = 1;
    uint32_t value = 0;
    Bytes body;

    static ReplySpec Status(uint32_t status, const Bytes& body = {});
    static ReplySpec Raw(const Bytes& bytes);
    Bytes Encode() const;
};

struct Faults {
    double delayMs = 0;          // device time before the reply
    std::vector<size_t> splits;  // the reply leaves in pieces cut at these offsets
    double splitGapMs = 20;      // device time between the pieces
    int64_t closeAfter = -1;     // close once this many reply bytes went out
    bool rst = false;            // the close is abortive
    bool close = false;          // close after the reply (and stream)
    bool silent = false;         // no reply; the connection stays open and quiet
};

// Voice: talk frames until the connection ends, each a 32-bit big-endian head
// and its payload (contentLength bytes when the head is 1 or 2, else head bytes);
// every frame is recorded as a request with its head.
// LongCfg: the exchange of a long configuration (LongCfgExchange).
// Upgrade: every later byte is firmware for the rule's upgrade target (Upgrade.h).
// Channel: every later byte goes to a peer the rule's channel maker makes (Channels.h).
enum class ContentKind { None, LengthPrefixed, Raw, Voice, LongCfg, Upgrade, Channel };

// A long-configuration exchange after the reply: the device sends each step's
// bytes, then waits for that many client messages before the next step. Client
// messages are [total length, the word included][...]: acknowledgements, sent
// data, and a file (its first word is the file length + 4); each is recorded as
// a request noted "longcfg". stopReading: the device reads nothing after the
// reply, so that the client's send buffer fills.
struct LongCfgStep {
    Bytes send;
    size_t awaitMessages = 0;
};
struct LongCfgExchange {
    std::vector<LongCfgStep> steps;
    bool stopReading = false;
    bool closeAtEnd = false;  // close once the last step is done
    bool rstAtEnd = false;
};

// A scripted job's message: it leaves delayMs of device time after the one
// before it (or after the reply and its stream).
struct JobStep {
    double delayMs = 0;
    Bytes bytes;
};

struct Rule {
    uint32_t command = 0;
    bool malformed = false;  // matches a refused head instead of a command
    std::vector<std::pair<size_t, Bytes>> bodyMatch;
    int64_t bodySize = -1;    // -1: a body of any length
    bool anySession = false;  // answer without a known session number
    int uses = -1;            // -1: any number of times
    int skip = 0;             // matching requests left to the device's own answer first
    ReplySpec reply;
    Faults faults;
    StreamSpec stream;
    ContentKind content = ContentKind::None;  // content the client sends after the reply
    size_t contentLength = 0;                 // raw content bytes
    bool contentRepeats = false;              // raw content: every later message is content too
    ReplySpec contentReply;
    // A job's messages after the reply, each with its timing; then the
    // connection stays quiet, or closes as the faults say (close, rst).
    std::vector<JobStep> steps;
    std::shared_ptr<const LongCfgExchange> longCfg;  // ContentKind::LongCfg
    UpgradeSpec upgrade;  // ContentKind::Upgrade
    ChannelMaker channel;  // ContentKind::Channel
    bool channelDeaf = false;  // the channel reads nothing until Device::ResumeReading
    // On a heart link: the answer is a push head echoing the request's command and
    // sequence (shifted by heartSequenceDelta), reply.status in the word at 16,
    // and reply.body as its content.
    bool heartAnswer = false;
    int32_t heartSequenceDelta = 0;
    // A stream on the same connection stops sending (pause) or goes on (resume).
    enum class StreamControl { None, Pause, Resume } streamControl = StreamControl::None;
    // StreamKind::Playback: the recording the connection's cursor plays.
    std::shared_ptr<const PlaybackSource> playback;
    bool playbackReverse = false;  // from the last GOP back
    // A control command that moves that cursor (its body says where), or that
    // asks for a transcoding answer (message 95 with convertStatus, ahead of
    // the stream's data; none when convertSilent).
    enum class PlaybackControl { None, Percent, Time, Forward, Reverse, Convert } playbackControl =
        PlaybackControl::None;
    uint32_t convertStatus = 1;
    bool convertSilent = false;

    bool Matches(uint32_t cmd, bool isMalformed, const Bytes& body) const;
};

class Script {
public:
    void Add(const Rule& r);
    void Clear();
    // The first matching rule with uses left; its use is counted.
    bool Take(uint32_t cmd, bool isMalformed, const Bytes& body, Rule& out);

private:
    std::mutex mu_;
    std::vector<Rule> rules_;
};

bool ParseRule(const std::vector<std::string>& words, Rule& out, std::string& error);
bool LoadScript(const std::string& path, Script& out, std::string& error);

// A stream chunk's payload: its sequence number (big-endian) and filler made from it,
// so that a reader can check every byte.
void FillStreamChunk(uint8_t* p, size_t n, uint32_t seq);
// The sequence number of a payload whose every byte is right, else -1.
int64_t CheckStreamChunk(const uint8_t* p, size_t n);

// Device time in milliseconds to real nanoseconds: FARLINK_TIME_SCALE (default 1) scales it.
int64_t DeviceTimeToNs(double ms);

// An HTTP reply with an optional Content-Length, padded with spaces to at least padTo bytes.
Bytes HttpReplyBytes(const std::string& body, bool withLength, size_t padTo = 0);

} // namespace simdev
