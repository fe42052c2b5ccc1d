/*
 * Builds long configuration messages and the rule that plays them, and sorts what the client sent
 * back. Both step helpers and the step-list overload of LongCfgRule fill an exchange, which the
 * rule then holds. After a run, LongCfgFromClient reads the recorder.
 */
#include "LongCfgAnswer.h"

#include "Recorder.h"

#include <memory>

namespace simdev {

Bytes LongCfgMessage(uint32_t status, const Bytes& payload)
{
    Bytes m(8, 0);
    m.insert(m.end(), payload.begin(), payload.end());
    // Written after the payload is in, so the total covers the head: 5 payload bytes give 13.
    PutBe32(&m[0], uint32_t(m.size()));
    PutBe32(&m[4], status);
    return m;
}

Bytes LongCfgRecords(uint32_t status, const std::vector<Bytes>& records, uint32_t count)
{
    Bytes m(12, 0);
    for (const Bytes& r : records)
        m.insert(m.end(), r.begin(), r.end());
    PutBe32(&m[0], uint32_t(m.size()));
    PutBe32(&m[4], status);
    // Independent of the records, unlike the total, which is measured.
    PutBe32(&m[8], count);
    return m;
}

Bytes LongCfgRecords(uint32_t status, const std::vector<Bytes>& records)
{
    return LongCfgRecords(status, records, uint32_t(records.size()));
}

LongCfgStep Send(const Bytes& message, size_t awaitMessages)
{
    LongCfgStep s;
    s.send = message;
    s.awaitMessages = awaitMessages;
    return s;
}

LongCfgStep Await(size_t messages)
{
    LongCfgStep s;
    s.awaitMessages = messages;
    return s;
}

Rule LongCfgRule(uint32_t cmd, const Bytes& body, const LongCfgExchange& exchange)
{
    Rule r;
    r.command = cmd;
    if (!body.empty())
        r.bodyMatch.push_back({0, body});
    r.bodySize = int64_t(body.size());
    r.reply = ReplySpec::Status(1);
    r.content = ContentKind::LongCfg;
    // Copied once into a shared constant object, so copies of the rule share it and the caller's
    // exchange may go away.
    r.longCfg = std::make_shared<const LongCfgExchange>(exchange);
    return r;
}

Rule LongCfgRule(uint32_t cmd, const Bytes& body, const std::vector<LongCfgStep>& steps)
{
    LongCfgExchange e;
    e.steps = steps;
    return LongCfgRule(cmd, body, e);
}

LongCfgReceived LongCfgFromClient(const Recorder& rec)
{
    LongCfgReceived out;
    for (const Request& r : rec.Requests()) {
        if (r.note != "longcfg")
            continue;
        out.all.push_back(r.raw);
        // Length alone tells an acknowledgement: a head without payload, whose second word is the
        // code.
        if (r.raw.size() == 8)
            out.acks.push_back(GetBe32(&r.raw[4]));
        else
            out.messages.push_back(r.raw);
    }
    return out;
}

} // namespace simdev
