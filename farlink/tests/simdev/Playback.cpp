/*
 * Builds and parses recordings made of groups and plays them back through a cursor. Next turns one
 * group per call into a type 20 message, then gives one end message, then empty results until a
 * control command moves the cursor. Forward play walks m_next; reverse play walks a queue holding
 * one GOP, whose groups stay in order while the GOPs go backwards.
 */
#include "Playback.h"

#include "Objects.h"

namespace simdev {

namespace {

// Days since 1970-01-01 of a civil date.
int64_t Days(int64_t y, int64_t m, int64_t d)
{
    // The year is counted from March, which puts a leap day at its end. For 1970-01-01 that gives
    // year 1969, era 4, yoe 369 and doy 306; the sum is 719468, which the last term takes back to
    // 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

int64_t Seconds(const PlaybackTime& t)
{
    return Days(t.year, t.month, t.day) * 86400 + int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 + t.second;
}

} // namespace

Bytes EncodePlaybackTime(const PlaybackTime& t)
{
    Bytes b;
    for (uint32_t v : {t.year, t.month, t.day, t.hour, t.minute, t.second})
        AppendBe32(b, v);
    return b;
}

std::vector<PlaybackGroup> ScanGroups(const Bytes& data)
{
    std::vector<PlaybackGroup> out;
    size_t at = 0;
    while (at < data.size()) {
        if (data.size() - at < 48)
            return {};
        const uint8_t* h = &data[at];
        // The count is stored plus 0x1000. A smaller word wraps to a huge number, which the limit
        // below refuses as well.
        const uint32_t blocks = GetLe32(h + 16) - 0x1000;
        if (blocks > 4096)
            return {};
        size_t end = at + 48;
        for (uint32_t i = 0; i < blocks; ++i) {
            if (data.size() - end < 20)
                return {};
            const size_t n = GetLe32(&data[end + 16]);
            // Compared with what is left rather than added to end, so a huge length cannot
            // overflow; end stays within the data and the subtractions do not wrap.
            if (n > data.size() - end - 20)
                return {};
            end += 20 + n;
        }
        PlaybackGroup g;
        g.offset = at;
        g.length = end - at;
        g.key = GetLe32(h + 24) == 0x1001;
        // The clock counts 1/64 s from the first group.
        const uint32_t clock = GetLe32(h + 8);
        const uint32_t first = out.empty() ? clock : GetLe32(&data[out.front().offset + 8]);
        g.ms = uint32_t(uint64_t(clock - first) * 1000 / 64);
        out.push_back(g);
        at = end;
    }
    return out;
}

PlaybackSource MakeGroupRecording(size_t frames, size_t gop, size_t bytes, uint32_t seed, uint32_t periodMs)
{
    PlaybackSource s;
    uint32_t x = seed * 2654435761u + 1;
    for (size_t f = 0; f < frames; ++f) {
        const bool key = f % gop == 0;
        // Key groups are larger, as a picture coded alone is.
        const size_t n = key ? 3 * bytes : bytes - (f % 7);
        PlaybackGroup g;
        g.offset = s.data.size();
        g.length = 48 + 20 + n;
        g.key = key;
        g.ms = uint32_t(f * periodMs);
        s.data.resize(g.offset + g.length, 0);
        // Taken after the resize, which may move the data.
        uint8_t* h = &s.data[g.offset];
        PutLe32(h, 1);
        PutLe32(h + 4, 0x1000 + uint32_t(f));
        // Truncated to ticks of 1/64 s: 40 ms becomes 2, which ScanGroups reads back as 31 ms.
        PutLe32(h + 8, uint32_t(uint64_t(g.ms) * 64 / 1000));
        PutLe32(h + 16, 0x1001);
        PutLe32(h + 24, key ? 0x1001 : 0x1003);
        PutLe32(h + 28, 0x1000 + 25);
        PutLe32(h + 48 + 16, uint32_t(n));
        // The group's number first, so that a test sees which group it got.
        PutBe32(h + 68, uint32_t(f));
        for (size_t i = 4; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            h[68 + i] = uint8_t(x);
        }
        s.groups.push_back(g);
    }
    return s;
}

PlaybackCursor::PlaybackCursor(std::shared_ptr<const PlaybackSource> s, bool reverse)
    : m_src(std::move(s)), m_reverse(reverse)
{
    if (m_reverse && !m_src->groups.empty())
        QueueGop(GopStart(m_src->groups.size() - 1));
}

Bytes PlaybackCursor::Next()
{
    if (m_ended)
        return {};
    size_t g = m_src->groups.size();
    if (!m_reverse) {
        g = m_next < m_src->groups.size() ? m_next++ : g;
    } else {
        // With the queue used up, the GOP just before it follows. For ten groups with keys at 0, 4
        // and 8 the order is 8 9, 4 to 7, 0 to 3.
        if (m_gopAt == m_gop.size() && m_gopFirst > 0)
            QueueGop(GopStart(m_gopFirst - 1));
        if (m_gopAt < m_gop.size())
            g = m_gop[m_gopAt++];
    }
    if (g >= m_src->groups.size()) {
        m_ended = true;
        return StreamMessage(21);
    }
    const PlaybackGroup& pg = m_src->groups[g];
    return StreamMessage(20, m_src->data.data() + pg.offset, pg.length);
}

size_t PlaybackCursor::GopStart(size_t g) const
{
    // Group 0 serves as a start even when it is not a key group.
    while (g > 0 && !m_src->groups[g].key)
        --g;
    return g;
}

void PlaybackCursor::QueueGop(size_t first)
{
    m_gop.clear();
    m_gopAt = 0;
    m_gopFirst = first;
    for (size_t g = first; g < m_src->groups.size() && (g == first || !m_src->groups[g].key); ++g)
        m_gop.push_back(g);
}

size_t PlaybackCursor::GroupAtTime(const Bytes& body, bool* ok) const
{
    *ok = body.size() >= 24;
    if (!*ok)
        return 0;
    PlaybackTime t;
    uint32_t* f[6] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
    for (int i = 0; i < 6; ++i)
        *f[i] = GetBe32(&body[size_t(4 * i)]);
    const int64_t ms = (Seconds(t) - Seconds(m_src->start)) * 1000;
    size_t g = 0;
    // Finds the last group that starts at or before the time; times before the recording give
    // group 0, late ones the last group.
    while (g + 1 < m_src->groups.size() && int64_t(m_src->groups[g + 1].ms) <= ms)
        ++g;
    return g;
}

std::string PlaybackCursor::At(const char* what)
{
    size_t g = m_reverse ? (m_gopAt < m_gop.size() ? m_gop[m_gopAt] : m_src->groups.size()) : m_next;
    return std::string("playback ") + what + " at group " + std::to_string(g);
}

std::string PlaybackCursor::SetPercent(const Bytes& body)
{
    if (body.size() < 4 || GetBe32(body.data()) > 100)
        return "playback percent refused";
    const uint64_t target = uint64_t(m_src->data.size()) * GetBe32(body.data()) / 100;
    size_t g = 0;
    // Finds the first key group at or after the target byte. At 100 percent there is none, so g is
    // the group count and forward play ends at once.
    while (g < m_src->groups.size() && (m_src->groups[g].offset < target || !m_src->groups[g].key))
        ++g;
    m_ended = false;
    if (m_reverse) {
        // In reverse the percent counts from the end: the GOP before that point first.
        if (g == 0)
            g = 1;
        QueueGop(GopStart(g - 1));
    } else {
        m_next = g;
    }
    return At("percent");
}

std::string PlaybackCursor::SetTime(const Bytes& body)
{
    bool ok = false;
    const size_t g = GroupAtTime(body, &ok);
    if (!ok)
        return "playback time refused";
    // Playback can go on after its end message. The cursor goes back to the key group, so it may
    // start before the time asked for.
    m_ended = false;
    if (m_reverse)
        QueueGop(GopStart(g));
    else
        m_next = GopStart(g);
    return At("time");
}

std::string PlaybackCursor::Forward(const Bytes& body)
{
    // Set first, because SetTime moves the cursor that belongs to the direction.
    m_reverse = false;
    std::string s = SetTime(body);
    return s.find("refused") != std::string::npos ? s : At("forward");
}

std::string PlaybackCursor::Reverse(const Bytes& body)
{
    m_reverse = true;
    std::string s = SetTime(body);
    return s.find("refused") != std::string::npos ? s : At("reverse");
}

} // namespace simdev
