/*
 * Builds the rules and messages of scripted jobs. AnyBodyJobRule sets the reply, steps and ending;
 * JobRule adds the body check, and OneShotRule and FileSourceRule build on JobRule. The rules are
 * plain values: nothing is sent here.
 */
#include "Jobs.h"

#include <algorithm>

namespace simdev {

Bytes JobStatusMessage(uint32_t status, std::initializer_list<uint32_t> words)
{
    Bytes m;
    // The total counts its own 8-byte head: two words give 8 + 4 * 2 = 16.
    AppendBe32(m, uint32_t(8 + 4 * words.size()));
    AppendBe32(m, status);
    for (uint32_t w : words)
        AppendBe32(m, w);
    return m;
}

Bytes T1TestMessage(uint32_t type, const Bytes& payload, uint32_t announced)
{
    Bytes m(24, 0);
    PutBe32(&m[0], uint32_t(24 + payload.size()));
    // Bytes the client does not read: something other than zeros.
    for (size_t i = 4; i < 16; ++i)
        m[i] = uint8_t(0xA0 + i);
    // 0xFFFFFFFF stands for the payload's real size. Another value goes out as given, so the
    // announced length can differ from what follows, while the total at +0 stays true.
    PutBe32(&m[16], announced == 0xFFFFFFFF ? uint32_t(payload.size()) : announced);
    PutBe32(&m[20], type);
    Append(m, payload);
    return m;
}

JobStep Step(double delayMs, const Bytes& bytes)
{
    JobStep s;
    s.delayMs = delayMs;
    s.bytes = bytes;
    return s;
}

Rule AnyBodyJobRule(uint32_t command, const std::vector<JobStep>& steps, JobEnd end, uint32_t status)
{
    Rule r;
    r.command = command;
    r.reply = ReplySpec::Status(status);
    r.steps = steps;
    r.faults.close = end == JobEnd::Close;
    r.faults.rst = end == JobEnd::Reset;
    return r;
}

Rule JobRule(uint32_t command, const Bytes& body, const std::vector<JobStep>& steps, JobEnd end, uint32_t status)
{
    Rule r = AnyBodyJobRule(command, steps, end, status);
    if (!body.empty())
        r.bodyMatch.push_back({0, body});
    // Set for an empty body too, where there are no bytes to compare.
    r.bodySize = int64_t(body.size());
    return r;
}

Rule OneShotRule(uint32_t command, const Bytes& body)
{
    return JobRule(command, body, {});
}

Rule RefuseRule(uint32_t command, uint32_t status, int uses)
{
    Rule r;
    r.command = command;
    r.reply = ReplySpec::Status(status);
    r.uses = uses;
    return r;
}

Rule AbilityRule(uint32_t type, const Bytes& reply, uint32_t status)
{
    Rule r;
    r.command = 0x11000;
    // Sets no bodySize, so what follows the type word is left open.
    r.bodyMatch.emplace_back(0, Bytes{uint8_t(type >> 24), uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type)});
    r.reply = ReplySpec::Status(status, reply);
    return r;
}

Rule FileSourceRule(uint32_t command, const Bytes& body, uint32_t announced, const Bytes& data, size_t chunk,
                    uint32_t dataType, uint32_t endType)
{
    std::vector<JobStep> steps;
    // chunk must be at least 1, or the offset would not advance. Ten bytes in chunks of 4 give
    // messages of 12, 12 and 10 bytes, heads included; empty data gives none.
    for (size_t off = 0; off < data.size(); off += chunk) {
        const size_t n = std::min(chunk, data.size() - off);
        Bytes m;
        AppendBe32(m, uint32_t(8 + n));
        AppendBe32(m, dataType);
        m.insert(m.end(), data.begin() + long(off), data.begin() + long(off + n));
        steps.push_back(Step(0, m));
    }
    if (endType != 0)
        steps.push_back(Step(0, JobStatusMessage(endType)));
    Rule r = JobRule(command, body, steps);
    Bytes reply(32, 0);
    PutBe32(&reply[28], announced);
    // Replaces the bare status 1 that JobRule put in.
    r.reply = ReplySpec::Status(1, reply);
    return r;
}

} // namespace simdev
