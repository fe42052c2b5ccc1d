// Test-side writer of the maker's group stream: a 40-byte media header, then
// groups of a 48-byte group header and blocks (20-byte block header + data).
// It also wraps H.264 access units from x264 into video groups (a P picture
// with the B pictures that show before it share one group) and says what the
// splitter must make of every block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gs {

using Bytes = std::vector<uint8_t>;

Bytes MakeZqwbHeader(uint16_t systemFormat, uint16_t videoCodec, uint16_t audioCodec = 0, uint8_t channels = 0,
                     uint8_t bits = 0, uint32_t sampleRate = 0, uint32_t bitRate = 0);
// tag: "4ZQB", "4WQB", "4WVB", "2WVB" or anything else of 4 characters.
Bytes MakeOlderHeader(const char* tag, uint32_t version, uint16_t standard, uint16_t channelCode, uint16_t bits,
                      uint32_t sampleRate, uint32_t sizeWord, uint32_t audioCode, uint32_t flags);

struct DateTime {
    int year = 2026, month = 12, day = 15, hour = 4, minute = 30, second = 0, ms = 0;
};
// Adds milliseconds within one day (no date carry).
DateTime AddMs(const DateTime& t, uint32_t ms);
uint32_t PackAbsTime(const DateTime& t);

struct Block {
    uint16_t type = 0;
    uint32_t flags = 0;
    Bytes data;
};

struct Group {
    uint32_t frameNum = 0;      // written as 0x1000 + frameNum
    uint32_t clock = 0;         // 1/64 s ticks
    uint32_t standardWord = 0x1000;
    uint32_t sizeCode = 0;
    uint32_t groupType = 0x1001;
    uint32_t frameRate = 25;    // 0: not given
    uint16_t timeWord = 0;
    uint16_t msWord = 0;
    uint32_t absTime = 0;
    // The count the header announces; -1: the blocks written.
    int announcedBlocks = -1;
    std::vector<Block> blocks;
};
Bytes WriteGroup(const Group& g);

// A private-data group of one record kind (2 to 5): each record is a block of
// type kind << 12 plus its sub-type, stamped with the group's clock.
struct PrivateRecord {
    uint32_t subType = 1;
    Bytes data;
};
Group MakePrivateGroup(uint32_t kind, uint32_t frameNum, uint32_t clock, const std::vector<PrivateRecord>& records);

// Clock and sub-tick of a time in ms after a clock multiple of 64, such that
// the splitter's elapsed time comes out exactly as ms.
void MsToClock(uint32_t baseClock, uint32_t ms, uint32_t* clock, uint32_t* subTick);

// ---- H.264 access units ----
struct AccessUnit {
    Bytes bytes;       // Annex B, all NAL units of the picture
    char type = '?';   // 'I', 'P' or 'B'
    bool idr = false;
};
std::vector<AccessUnit> SplitAccessUnits(const Bytes& annexB);
Bytes ReadFile(const std::string& path);

// What the splitter must hand out for one video block.
struct ExpectedFrame {
    Bytes data;            // 20-byte block header + access unit
    uint32_t display = 0;  // display index in the clip
    int32_t frameType = 0; // the group type after any cut
    int32_t bCount = 0;
    uint32_t frameNum = 0; // relative to the first key group
    uint32_t timeStamp = 0;
    uint32_t frameCounter = 0;
    int32_t period = 0;
    DateTime absTime;      // of the group
};

struct BuildOptions {
    uint32_t startFrameNum = 100;  // the stream's own number of display frame 0
    uint32_t startClock = 64 * 1000;
    uint32_t periodMs = 40;
    uint32_t frameRate = 25;       // written in each group; 0 leaves it out
    uint32_t width = 0, height = 0;
    DateTime start;
    // Groups (by index) whose header announces one block more than is written.
    std::vector<size_t> cutShort;
    // Encrypts every video block's data with this 16-byte key, 3 rounds.
    const uint8_t* key = nullptr;
    uint32_t blockFlags = 0;       // e.g. 0x20 interlaced
};

// What a group says, as a file's index and stream description read it.
struct GroupMeta {
    uint64_t offset = 0;           // in the stream or file
    uint32_t frameNum = 0;         // without the 0x1000
    uint32_t clock = 0;
    uint32_t kind = 0x1000;        // 0x1000 video, 0x1001 audio
    uint32_t groupType = 0;
    uint32_t blocks = 0;
    uint32_t rate = 0;             // as written (0: not given)
    uint32_t absTime = 0;
    uint32_t firstBlockLen = 0;
    bool Key() const { return kind == 0x1000 && groupType == 0x1001; }
    uint32_t Ms() const { return (uint32_t)((uint64_t)clock * 1000 / 64); }
};

struct BuiltStream {
    Bytes stream;                  // header + groups
    std::vector<size_t> groupOffsets;
    std::vector<ExpectedFrame> frames; // in block order
    std::vector<GroupMeta> groups;
};
// Display order follows from the types: B pictures show before the P that
// precedes them in decode order. Fails (empty stream) for an I followed by B.
BuiltStream BuildH264GroupStream(const std::vector<AccessUnit>& aus, const BuildOptions& opt);

// ---- recording files ----

// The bytes of (a piece of) a recording: groups appended one by one, with
// what each says. `base` is the file offset the first byte will have.
class Recording {
public:
    explicit Recording(Bytes header = {}, uint64_t base = 0);
    void AddGroup(const Group& g);
    // The groups of a built stream, without its media header.
    void AddStream(const BuiltStream& s);
    // An audio group of G.711 blocks (blockBytes each) at a clock.
    void AddAudioGroup(uint32_t clock, uint32_t absTime, uint32_t blocks, uint32_t blockBytes = 640);
    void AddBytes(const Bytes& b);
    void AddBytes(size_t count, uint8_t value);

    const Bytes& bytes() const { return m_bytes; }
    uint64_t base() const { return m_base; }
    uint64_t end() const { return m_base + m_bytes.size(); }
    const std::vector<GroupMeta>& groups() const { return m_groups; }
    std::vector<GroupMeta> KeyGroups() const;

private:
    Bytes m_bytes;
    uint64_t m_base;
    std::vector<GroupMeta> m_groups;
};

// Writes the pieces at their bases (a sparse file where they leave gaps).
bool WriteRecordingFile(const std::string& path, const std::vector<const Recording*>& pieces);
bool WriteFileBytes(const std::string& path, const Bytes& bytes);

} // namespace gs
