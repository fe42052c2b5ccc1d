// The objects the device serves to a download: five kinds, each asked for by
// its command and condition body, answered with the announced length and the
// content as stream messages (32-bit total length, 32-bit type, payload),
// type 20 for data and 21 at the end. Generated, small, from a seed.
#pragma once

#include "Bytes.h"
#include "Script.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace simdev {

// One stream-link message: total length, type, payload, all lengths big-endian.
Bytes StreamMessage(uint32_t type, const uint8_t* payload, size_t n);
inline Bytes StreamMessage(uint32_t type) { return StreamMessage(type, nullptr, 0); }

// The content as messages of at most `piece` payload bytes; message 21 after
// it when `end`.
Bytes DataMessages(const Bytes& content, size_t piece, bool end = true);

struct DownloadObject {
    uint32_t type = 0;     // 0..4
    uint32_t command = 0;  // the request that asks for it
    Bytes body;            // the condition body the device expects, byte for byte
    Bytes content;
};

// Object `type` of `size` bytes; its condition body comes from `seed` too.
DownloadObject MakeDownloadObject(uint32_t type, size_t size, uint32_t seed);

// Answers the object's request (its body begins with the object's; the
// recorder has the whole body) with status 1
// and the announced length (the content's size unless given), then streams
// `messages` (DataMessages of the content when empty) at `rate` bytes a
// second (0: as fast as the link takes them).
Rule DownloadRule(const DownloadObject& o, uint64_t rate = 0, const Bytes& messages = {},
                  uint32_t announced = std::numeric_limits<uint32_t>::max());

// Playback: the answers to the open request and the messages of a recording.
// By name: +0 size, +4 info A, +8 info B, +12 header length, the header, then
// the draw-frame byte.
Bytes NameAnswer(uint32_t size, const Bytes& header, uint8_t drawByte, uint32_t infoA = 0, uint32_t infoB = 0,
                 uint32_t headerLength = std::numeric_limits<uint32_t>::max());
// By time: +0 low and +4 high word of the total, +24 header length, +28 the draw-frame byte.
Bytes TimeAnswer(uint64_t total, uint32_t headerLength, uint8_t drawByte);
// Message 19: +4 info A, +8 info B, +12 the announced length, then the header.
Bytes HeaderMessage(const Bytes& header, uint32_t infoA, uint32_t infoB,
                    uint32_t announced = std::numeric_limits<uint32_t>::max());
// A recording: a 40-byte header and `size` data bytes, from a seed.
struct Recording {
    Bytes header;
    Bytes data;
};
Recording MakeRecording(size_t size, uint32_t seed);
// Answers `command` whose body begins with `body` by status 1 and `answer`,
// then streams `messages` at `rate` bytes a second (0: as fast as taken).
Rule PlaybackRule(uint32_t command, const Bytes& body, const Bytes& answer, const Bytes& messages = {},
                  uint64_t rate = 0);
// The stream that starts when the client sends the start command (0x30103),
// which gets no answer.
Rule StreamOnStart(const Bytes& messages, uint64_t rate = 0);
// A command the device takes and records without an answer (the control
// commands of a running playback, whose answers would land in the stream).
Rule SilentCommand(uint32_t command);
// The same, and the stream of its connection stops (pause) or goes on.
Rule StreamPauseCommand(uint32_t command, bool pause);

struct PlaybackSource;
// The start command (0x30103) streams `source` group by group from the
// connection's playback cursor, at `rate` bytes a second (0: as fast as taken);
// in reverse, whole GOPs from the last.
Rule PlaybackOnStart(std::shared_ptr<const PlaybackSource> source, uint64_t rate = 0, bool reverse = false);
// The commands that move the cursor of a running playback: 0x30105 (percent),
// 0x30120 (time), 0x30125 (forward from a time) and 0x30126 (reverse from a time).
std::vector<Rule> PlaybackControlCommands();
// 0x30127: answered by message 95 with `status`, or not at all when `answer` is false.
Rule ConvertCommand(bool answer, uint32_t status = 1);

} // namespace simdev
