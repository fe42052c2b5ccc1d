// A recording played back as the device does: its data split into groups
// (one picture each, key groups open a GOP), sent as message 20 per group and
// message 21 at the end, and the control commands that move the cursor:
// percent of the bytes (from the next key group), a time, forward or reverse
// from a time (reverse sends whole GOPs, the last first).
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace simdev {

struct PlaybackGroup {
    size_t offset = 0;  // in the data after the media header
    size_t length = 0;
    bool key = false;
    uint32_t ms = 0;    // after the recording's start
};

// Year, month, day, hour, minute, second as six big-endian words.
struct PlaybackTime {
    uint32_t year = 2026, month = 12, day = 15, hour = 4, minute = 30, second = 0;
};
Bytes EncodePlaybackTime(const PlaybackTime& t);

struct PlaybackSource {
    Bytes data;
    std::vector<PlaybackGroup> groups;
    PlaybackTime start;  // the time of the first group
};

// The groups of the maker's group stream (48-byte group header, blocks of a
// 20-byte header and data, little-endian words); empty for bytes that do not
// parse as whole groups.
std::vector<PlaybackGroup> ScanGroups(const Bytes& data);

// `frames` groups of video, a key group every `gop`, `period` ms apart, each
// of about `bytes` bytes of filler from a seed.
PlaybackSource MakeGroupRecording(size_t frames, size_t gop, size_t bytes, uint32_t seed, uint32_t periodMs = 40);

// Where a running playback is; the connection's loop alone uses it.
class PlaybackCursor {
public:
    // In reverse from the last GOP when `reverse`.
    PlaybackCursor(std::shared_ptr<const PlaybackSource> s, bool reverse);
    // The next message, empty after message 21.
    Bytes Next();
    bool Ended() const { return m_ended; }
    // The control commands with their bodies; each says what it did, for the
    // recorder.
    std::string SetPercent(const Bytes& body);
    std::string SetTime(const Bytes& body);
    std::string Forward(const Bytes& body);
    std::string Reverse(const Bytes& body);

private:
    size_t GroupAtTime(const Bytes& body, bool* ok) const;
    size_t GopStart(size_t g) const;
    void QueueGop(size_t first);
    std::string At(const char* what);

    std::shared_ptr<const PlaybackSource> m_src;
    size_t m_next = 0;           // forward: the next group
    bool m_reverse = false;
    std::vector<size_t> m_gop;   // reverse: the groups of the GOP under way, in order
    size_t m_gopAt = 0;
    size_t m_gopFirst = 0;       // reverse: the first group of that GOP
    bool m_ended = false;
};

} // namespace simdev
