/*
 * Builds test data from seeds and wraps it in Rules that tell the device what to answer and
 * stream. Contents are cut into length-prefixed messages, type 20 for data and 21 for the end, and
 * put into a rule with the command it reacts to. The rules match any session and hold streamed
 * bytes through shared pointers. Those for a running playback carry a source or a control kind
 * instead of ready messages.
 */
#include "Objects.h"

#include <memory>

namespace simdev {

namespace {

const uint32_t kCommands[5] = {0x11612C, 0x11628B, 0x115094, 0x115095, 0x111960};

// The condition body of each kind on the wire, with its values from the seed.
Bytes ConditionBody(uint32_t type, uint32_t seed)
{
    Bytes b;
    switch (type) {
    case 0:
        b.assign(44, 0);
        PutBe32(&b[0], 44);
        // The seed's two low bytes come before its two high ones: 0x01020304 is stored as 03 04 01
        // 02.
        b[4] = uint8_t(seed >> 8);
        b[5] = uint8_t(seed);
        b[6] = uint8_t(seed >> 24);
        b[7] = uint8_t(seed >> 16);
        b[8] = uint8_t(seed * 7);
        break;
    case 2:
        AppendBe32(b, seed);
        break;
    case 3:
        b.assign(72, 0);
        PutBe32(&b[0], seed);
        PutBe32(&b[4], ~seed);
        break;
    default:
        // Types 1 and 4 have an empty condition body.
        break;
    }
    return b;
}

} // namespace

Bytes StreamMessage(uint32_t type, const uint8_t* payload, size_t n)
{
    Bytes m;
    m.reserve(8 + n);
    // The length counts its own 8-byte head: 3 payload bytes give 11.
    AppendBe32(m, uint32_t(8 + n));
    AppendBe32(m, type);
    if (n > 0)
        Append(m, payload, n);
    return m;
}

Bytes DataMessages(const Bytes& content, size_t piece, bool end)
{
    Bytes out;
    // piece must not be 0. Room for the heads is rounded up: 20000 bytes in pieces of 8192 reserve
    // 4 heads, for three data messages and the end.
    out.reserve(content.size() + (content.size() / piece + 2) * 8);
    // Empty content yields no data message, just the end when asked for.
    for (size_t at = 0; at < content.size(); at += piece) {
        const size_t n = std::min(piece, content.size() - at);
        Append(out, StreamMessage(20, content.data() + at, n));
    }
    if (end)
        Append(out, StreamMessage(21));
    return out;
}

DownloadObject MakeDownloadObject(uint32_t type, size_t size, uint32_t seed)
{
    DownloadObject o;
    o.type = type;
    o.command = type < 5 ? kCommands[type] : 0;
    o.body = ConditionBody(type, seed);
    o.content.resize(size);
    // A seed of 0 still starts the generator at type + 1; from a zero state the shifts and xors
    // would give nothing but zeros.
    uint32_t x = seed * 2654435761u + type + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        o.content[i] = uint8_t(x);
    }
    return o;
}

Rule DownloadRule(const DownloadObject& o, uint64_t rate, const Bytes& messages, uint32_t announced)
{
    Rule r;
    r.command = o.command;
    r.anySession = true;
    Bytes reply;
    // The largest 32-bit value stands for not given, so 0 or a length that differs from the
    // content can be announced.
    AppendBe32(reply, announced == std::numeric_limits<uint32_t>::max() ? uint32_t(o.content.size()) : announced);
    r.reply = ReplySpec::Status(1, reply);
    // A shorter body is another request.
    r.bodyMatch.push_back({0, o.body});
    r.stream.kind = StreamKind::Content;
    r.stream.content = std::make_shared<const Bytes>(messages.empty() ? DataMessages(o.content, 8192) : messages);
    r.stream.chunkSize = 65536;
    r.stream.rate = rate;
    return r;
}

Bytes NameAnswer(uint32_t size, const Bytes& header, uint8_t drawByte, uint32_t infoA, uint32_t infoB,
                 uint32_t headerLength)
{
    // The header length follows the header unless given; a 40-byte header makes 16 + 40 + 1 = 57
    // bytes.
    Bytes a;
    AppendBe32(a, size);
    AppendBe32(a, infoA);
    AppendBe32(a, infoB);
    AppendBe32(a, headerLength == std::numeric_limits<uint32_t>::max() ? uint32_t(header.size()) : headerLength);
    Append(a, header);
    a.push_back(drawByte);
    return a;
}

Bytes TimeAnswer(uint64_t total, uint32_t headerLength, uint8_t drawByte)
{
    Bytes a(29, 0);
    // Low word first, each word big-endian: a total of 0x100000002 is stored as 2, then 1. Bytes 8
    // to 23 stay zero.
    PutBe32(&a[0], uint32_t(total));
    PutBe32(&a[4], uint32_t(total >> 32));
    PutBe32(&a[24], headerLength);
    a[28] = drawByte;
    return a;
}

Bytes HeaderMessage(const Bytes& header, uint32_t infoA, uint32_t infoB, uint32_t announced)
{
    Bytes p;
    AppendBe32(p, 0);
    AppendBe32(p, infoA);
    AppendBe32(p, infoB);
    AppendBe32(p, announced == std::numeric_limits<uint32_t>::max() ? uint32_t(header.size()) : announced);
    Append(p, header);
    // announced changes the length field alone; the outer length still counts the bytes really
    // sent, 8 + 16 + 40 = 64 for a 40-byte header.
    return StreamMessage(19, p.data(), p.size());
}

Recording MakeRecording(size_t size, uint32_t seed)
{
    // Header and data are cut from one type 1 object, so the same size and seed give the same
    // recording.
    DownloadObject o = MakeDownloadObject(1, 40 + size, seed);
    Recording r;
    r.header.assign(o.content.begin(), o.content.begin() + 40);
    r.data.assign(o.content.begin() + 40, o.content.end());
    return r;
}

Rule PlaybackRule(uint32_t command, const Bytes& body, const Bytes& answer, const Bytes& messages, uint64_t rate)
{
    Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = ReplySpec::Status(1, answer);
    r.bodyMatch.push_back({0, body});
    // Without messages the stream keeps its default and the rule is just an answer.
    if (!messages.empty()) {
        r.stream.kind = StreamKind::Content;
        r.stream.content = std::make_shared<const Bytes>(messages);
        r.stream.chunkSize = 65536;
        r.stream.rate = rate;
    }
    return r;
}

Rule StreamOnStart(const Bytes& messages, uint64_t rate)
{
    Rule r;
    r.command = 0x30103;
    r.anySession = true;
    r.reply.none = true;
    r.stream.kind = StreamKind::Content;
    r.stream.content = std::make_shared<const Bytes>(messages);
    r.stream.chunkSize = 65536;
    r.stream.rate = rate;
    return r;
}

Rule SilentCommand(uint32_t command)
{
    Rule r;
    r.command = command;
    r.anySession = true;
    r.reply.none = true;
    return r;
}

Rule StreamPauseCommand(uint32_t command, bool pause)
{
    Rule r = SilentCommand(command);
    r.streamControl = pause ? Rule::StreamControl::Pause : Rule::StreamControl::Resume;
    return r;
}

Rule PlaybackOnStart(std::shared_ptr<const PlaybackSource> source, uint64_t rate, bool reverse)
{
    Rule r;
    r.command = 0x30103;
    r.anySession = true;
    r.reply.none = true;
    r.playback = std::move(source);
    r.playbackReverse = reverse;
    r.stream.kind = StreamKind::Playback;
    r.stream.rate = rate;
    return r;
}

std::vector<Rule> PlaybackControlCommands()
{
    using C = Rule::PlaybackControl;
    std::vector<Rule> out;
    for (auto [command, kind] : {std::pair<uint32_t, C>{0x30105, C::Percent}, {0x30120, C::Time},
                                 {0x30125, C::Forward}, {0x30126, C::Reverse}}) {
        Rule r = SilentCommand(command);
        r.playbackControl = kind;
        out.push_back(r);
    }
    return out;
}

Rule ConvertCommand(bool answer, uint32_t status)
{
    Rule r = SilentCommand(0x30127);
    r.playbackControl = Rule::PlaybackControl::Convert;
    r.convertStatus = status;
    r.convertSilent = !answer;
    return r;
}

} // namespace simdev
