#include "GroupStreamWriter.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <iterator>
#include <utility>

#include "AesEncrypt.h"

namespace gs {
namespace {
void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}
} // namespace

Bytes MakeZqwbHeader(uint16_t sys, uint16_t video, uint16_t audio, uint8_t ch, uint8_t bits, uint32_t rate,
                     uint32_t bitRate)
{
    Bytes h(40, 0);
    std::memcpy(h.data(), "ZQWB", 4);
    Put16(h, 8, sys);
    Put16(h, 10, video);
    Put16(h, 12, audio);
    h[14] = ch;
    h[15] = bits;
    Put32(h, 16, rate);
    Put32(h, 20, bitRate);
    return h;
}

Bytes MakeOlderHeader(const char* tag, uint32_t version, uint16_t standard, uint16_t channelCode, uint16_t bits,
                      uint32_t sampleRate, uint32_t sizeWord, uint32_t audioCode, uint32_t flags)
{
    Bytes h(40, 0);
    std::memcpy(h.data(), tag, 4);
    Put32(h, 8, version);
    Put16(h, 18, standard);
    Put16(h, 20, channelCode);
    Put16(h, 22, bits);
    Put32(h, 24, sampleRate);
    Put32(h, 28, sizeWord);
    Put32(h, 32, audioCode);
    Put32(h, 36, flags);
    return h;
}

DateTime AddMs(const DateTime& t, uint32_t ms)
{
    DateTime r = t;
    uint64_t total = ((((uint64_t)t.hour * 60 + t.minute) * 60 + t.second) * 1000) + t.ms + ms;
    r.ms = (int)(total % 1000);
    total /= 1000;
    r.second = (int)(total % 60);
    total /= 60;
    r.minute = (int)(total % 60);
    r.hour = (int)(total / 60);
    return r;
}

uint32_t PackAbsTime(const DateTime& t)
{
    return ((uint32_t)(t.year - 2000) << 26) | ((uint32_t)t.month << 22) | ((uint32_t)t.day << 17) |
           ((uint32_t)t.hour << 12) | ((uint32_t)t.minute << 6) | (uint32_t)t.second;
}

Group MakePrivateGroup(uint32_t kind, uint32_t frameNum, uint32_t clock, const std::vector<PrivateRecord>& records)
{
    Group g;
    g.frameNum = frameNum;
    g.clock = clock;
    g.groupType = (kind << 12) | 1;
    g.frameRate = 0;
    for (const PrivateRecord& r : records) {
        Block b;
        b.type = (uint16_t)((kind << 12) + r.subType);
        b.data = r.data;
        g.blocks.push_back(b);
    }
    return g;
}

Bytes WriteGroup(const Group& g)
{
    Bytes b(48, 0);
    uint32_t count = g.announcedBlocks >= 0 ? (uint32_t)g.announcedBlocks : (uint32_t)g.blocks.size();
    Put32(b, 0, 1);
    Put32(b, 4, 0x1000 + g.frameNum);
    Put32(b, 8, g.clock);
    Put32(b, 12, g.standardWord);
    Put32(b, 16, 0x1000 + count);
    Put32(b, 20, g.sizeCode);
    Put32(b, 24, g.groupType);
    Put32(b, 28, 0x1000 + g.frameRate);
    Put16(b, 32, g.timeWord);
    Put16(b, 34, g.msWord);
    Put32(b, 44, g.absTime);
    for (const Block& blk : g.blocks) {
        size_t at = b.size();
        b.resize(at + 20, 0);
        Put16(b, at, blk.type);
        Put16(b, at + 2, 7);
        Put32(b, at + 8, blk.flags);
        b[at + 12] = 15;
        b[at + 13] = 2;
        Put32(b, at + 16, (uint32_t)blk.data.size());
        b.insert(b.end(), blk.data.begin(), blk.data.end());
    }
    return b;
}

void MsToClock(uint32_t baseClock, uint32_t ms, uint32_t* clock, uint32_t* subTick)
{
    uint32_t ticks = (uint32_t)((uint64_t)ms * 64 / 1000);
    *clock = baseClock + ticks;
    *subTick = ms - (uint32_t)((uint64_t)ticks * 1000 / 64);
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

namespace {
struct BitReader {
    const uint8_t* p;
    size_t n, pos = 0;
    int Bit() { return pos < n * 8 ? (p[pos / 8] >> (7 - pos % 8)) & 1 : 0; }
    uint32_t Ue()
    {
        int zeros = 0;
        while (!Bit() && zeros < 32)
            ++zeros, ++pos;
        ++pos;
        uint32_t v = 0;
        for (int i = 0; i < zeros; ++i, ++pos)
            v = (v << 1) | (uint32_t)Bit();
        return (1u << zeros) - 1 + v;
    }
};
} // namespace

std::vector<AccessUnit> SplitAccessUnits(const Bytes& s)
{
    // NAL unit starts (position of the start code) and their types.
    struct Nal { size_t start, payload; int type; };
    std::vector<Nal> nals;
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
            if (i + 3 < s.size())
                nals.push_back({start, i + 3, s[i + 3] & 0x1F});
            i += 2;
        }
    }
    std::vector<AccessUnit> aus;
    bool lastWasSlice = true;
    for (size_t k = 0; k < nals.size(); ++k) {
        const Nal& n = nals[k];
        size_t end = k + 1 < nals.size() ? nals[k + 1].start : s.size();
        bool slice = n.type == 1 || n.type == 5;
        // One slice per picture: a unit after a slice starts the next picture.
        if (aus.empty() || lastWasSlice)
            aus.emplace_back();
        lastWasSlice = slice;
        AccessUnit& au = aus.back();
        au.bytes.insert(au.bytes.end(), s.begin() + (long)n.start, s.begin() + (long)end);
        if (slice) {
            BitReader br{s.data() + n.payload + 1, end - n.payload - 1};
            br.Ue(); // first_mb_in_slice
            uint32_t t = br.Ue() % 5;
            au.type = t == 2 ? 'I' : t == 1 ? 'B' : 'P';
            au.idr = n.type == 5;
        }
    }
    return aus;
}

BuiltStream BuildH264GroupStream(const std::vector<AccessUnit>& aus, const BuildOptions& o)
{
    BuiltStream out;
    out.stream = MakeZqwbHeader(1, 0x100);
    // Decode-order runs: an anchor (I or P) and the B pictures after it.
    struct Run { size_t anchor; std::vector<size_t> bs; };
    std::vector<Run> runs;
    for (size_t i = 0; i < aus.size(); ++i) {
        if (aus[i].type == 'B') {
            if (runs.empty() || runs.back().bs.size() >= 2 || aus[runs.back().anchor].type == 'I')
                return BuiltStream{};
            runs.back().bs.push_back(i);
        } else {
            runs.push_back({i, {}});
        }
    }
    uint32_t sizeCode = o.width | (o.height << 16);
    uint32_t lastAnchorDisplay = 0;
    bool first = true;
    for (size_t gi = 0; gi < runs.size(); ++gi) {
        const Run& r = runs[gi];
        uint32_t k = (uint32_t)r.bs.size();
        uint32_t anchorDisplay = first ? 0 : lastAnchorDisplay + k + 1;
        uint32_t groupDisplay = anchorDisplay - k;
        first = false;
        lastAnchorDisplay = anchorDisplay;

        bool key = aus[r.anchor].type == 'I';
        Group g;
        g.frameNum = o.startFrameNum + groupDisplay;
        uint32_t ms = groupDisplay * o.periodMs;
        uint32_t sub = 0;
        MsToClock(o.startClock, ms, &g.clock, &sub);
        DateTime at = AddMs(o.start, ms);
        g.timeWord = (uint16_t)(0x8000 | (at.ms << 5) | sub);
        g.msWord = (uint16_t)at.ms;
        g.absTime = PackAbsTime(at);
        g.sizeCode = sizeCode;
        g.frameRate = o.frameRate;
        g.groupType = key ? 0x1001 : 0x1003 + k;
        std::vector<size_t> order{r.anchor};
        order.insert(order.end(), r.bs.begin(), r.bs.end());
        for (size_t j = 0; j < order.size(); ++j) {
            Block b;
            b.type = key ? 0x1003 : j == 0 ? 0x1004 : 0x1005;
            b.flags = o.blockFlags;
            b.data = aus[order[j]].bytes;
            if (o.key) {
                b.flags |= 0x100;
                AesEncrypt(b.data.data(), (uint32_t)b.data.size(), o.key, 3);
            }
            g.blocks.push_back(b);
        }
            // Only P groups with fewer than two B pictures can announce one more,
        // and only when another group follows to cut them short.
        bool cut = false;
        for (size_t c : o.cutShort)
            cut = cut || (c == gi && !key && k < 2 && gi + 1 < runs.size());
        uint32_t n = (uint32_t)g.blocks.size();
        if (cut)
            g.announcedBlocks = (int)n + 1;

        // What the splitter makes of it.
        uint32_t rate = o.frameRate ? o.frameRate : 25;
        int32_t type = (int32_t)g.groupType, bCount = (int32_t)k;
        if (cut) {
            // The announced type has one B more than the blocks written; the
            // splitter cuts it back and scales the rate by blocks / 3. A rate
            // left out is worked out from frame numbers and times: 25.
            g.groupType += 1;
            rate = o.frameRate * n / 3;
            if (rate == 0)
                rate = 25;
        }
        int32_t period = (int32_t)(1000 / rate);
        for (size_t j = 0; j < order.size(); ++j) {
            ExpectedFrame f;
            Block& b = g.blocks[j];
            f.data.resize(20, 0);
            f.data[0] = (uint8_t)b.type;
            f.data[1] = (uint8_t)(b.type >> 8);
            f.data[2] = 7;
            for (int q = 0; q < 4; ++q)
                f.data[8 + q] = (uint8_t)(b.flags >> (8 * q));
            f.data[12] = 15;
            f.data[13] = 2;
            uint32_t len = (uint32_t)aus[order[j]].bytes.size();
            for (int q = 0; q < 4; ++q)
                f.data[16 + q] = (uint8_t)(len >> (8 * q));
            f.data.insert(f.data.end(), aus[order[j]].bytes.begin(), aus[order[j]].bytes.end());
            uint32_t slot = j == 0 ? k : (uint32_t)j - 1;
            f.display = groupDisplay + slot;
            f.frameType = type;
            f.bCount = bCount;
            f.frameNum = groupDisplay + slot; // the clip starts with its key frame
            f.timeStamp = groupDisplay * o.periodMs + slot * (uint32_t)period;
            f.frameCounter = f.frameNum + o.startFrameNum;
            f.period = period;
            f.absTime = at;
            out.frames.push_back(f);
        }
        out.groupOffsets.push_back(out.stream.size());
        GroupMeta m;
        m.offset = out.stream.size();
        m.frameNum = g.frameNum;
        m.clock = g.clock;
        m.kind = g.standardWord;
        m.groupType = g.groupType;
        m.blocks = (uint32_t)(g.announcedBlocks >= 0 ? g.announcedBlocks : (int)g.blocks.size());
        m.rate = g.frameRate;
        m.absTime = g.absTime;
        m.firstBlockLen = g.blocks.empty() ? 0 : (uint32_t)g.blocks[0].data.size();
        out.groups.push_back(m);
        Bytes gb = WriteGroup(g);
        out.stream.insert(out.stream.end(), gb.begin(), gb.end());
    }
    return out;
}

Recording::Recording(Bytes header, uint64_t base) : m_bytes(std::move(header)), m_base(base) {}

void Recording::AddGroup(const Group& g)
{
    GroupMeta m;
    m.offset = end();
    m.frameNum = g.frameNum;
    m.clock = g.clock;
    m.kind = g.standardWord;
    m.groupType = g.groupType;
    m.blocks = (uint32_t)(g.announcedBlocks >= 0 ? g.announcedBlocks : (int)g.blocks.size());
    m.rate = g.frameRate;
    m.absTime = g.absTime;
    m.firstBlockLen = g.blocks.empty() ? 0 : (uint32_t)g.blocks[0].data.size();
    m_groups.push_back(m);
    Bytes b = WriteGroup(g);
    m_bytes.insert(m_bytes.end(), b.begin(), b.end());
}

void Recording::AddStream(const BuiltStream& s)
{
    uint64_t shift = end() - 40;
    for (GroupMeta m : s.groups) {
        m.offset += shift;
        m_groups.push_back(m);
    }
    m_bytes.insert(m_bytes.end(), s.stream.begin() + 40, s.stream.end());
}

void Recording::AddAudioGroup(uint32_t clock, uint32_t absTime, uint32_t blocks, uint32_t blockBytes)
{
    Group g;
    g.standardWord = 0x1001;
    g.groupType = 0x1006;
    g.clock = clock;
    g.absTime = absTime;
    g.frameRate = 0;
    for (uint32_t i = 0; i < blocks; ++i) {
        Block b;
        b.type = 0x1001;
        b.data.assign(blockBytes, (uint8_t)(0x55 + i));
        g.blocks.push_back(b);
    }
    AddGroup(g);
}

void Recording::AddBytes(const Bytes& b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }
void Recording::AddBytes(size_t count, uint8_t value) { m_bytes.insert(m_bytes.end(), count, value); }

std::vector<GroupMeta> Recording::KeyGroups() const
{
    std::vector<GroupMeta> v;
    for (const GroupMeta& m : m_groups)
        if (m.Key())
            v.push_back(m);
    return v;
}

bool WriteRecordingFile(const std::string& path, const std::vector<const Recording*>& pieces)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (const Recording* r : pieces) {
        const Bytes& b = r->bytes();
        size_t done = 0;
        while (ok && done < b.size()) {
            ssize_t n = ::pwrite(fd, b.data() + done, b.size() - done, (off_t)(r->base() + done));
            ok = n > 0;
            if (ok)
                done += (size_t)n;
        }
    }
    return ::close(fd) == 0 && ok;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    Recording r(bytes);
    return WriteRecordingFile(path, {&r});
}

} // namespace gs
