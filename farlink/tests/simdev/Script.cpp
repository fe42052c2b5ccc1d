/*
 * Turns lines of text into rules and picks the rule that answers a request. LoadScript passes each
 * line to ParseRule and adds the result to a Script; Take then hands out a copy of the matching
 * rule and keeps count of its uses, under a mutex because the rules change with each match.
 * ReplySpec::Encode makes the reply's bytes. The remaining functions serve the simulated traffic:
 * numbered stream chunks that can be checked, scaled delays and HTTP replies.
 */
#include "Script.h"

#include "TextFile.h"
#include "WireHeads.h"

#include <cstdlib>
#include <sstream>

namespace simdev {

ReplySpec ReplySpec::Status(uint32_t status, const Bytes& body)
{
    ReplySpec r;
    r.status = status;
    r.body = body;
    return r;
}

ReplySpec ReplySpec::Raw(const Bytes& bytes)
{
    ReplySpec r;
    r.raw = true;
    r.rawBytes = bytes;
    return r;
}

// Silence wins over raw bytes, and raw bytes win over the built head. An empty result can mean
// either no reply or empty raw bytes, so a caller that cares looks at none.
Bytes ReplySpec::Encode() const
{
    if (none)
        return {};
    if (raw)
        return rawBytes;
    ReplyHead h;
    // A total that was set is sent even when it disagrees with the body, which lets a script
    // announce a wrong length.
    h.total = totalSet ? total : uint32_t(kReplyHead + body.size());
    h.rawWord = rawWord;
    h.status = status;
    h.value = value;
    Bytes b = WriteReplyHead(h);
    Append(b, body);
    return b;
}

// A rule for malformed requests ignores the command, and a negative bodySize accepts any size.
// Each bodyMatch must hold: bytes 01 02 at offset 4 need a body of at least 6 bytes.
bool Rule::Matches(uint32_t cmd, bool isMalformed, const Bytes& body) const
{
    if (malformed != isMalformed)
        return false;
    if (!malformed && cmd != command)
        return false;
    if (bodySize >= 0 && body.size() != size_t(bodySize))
        return false;
    for (const auto& m : bodyMatch) {
        if (m.first + m.second.size() > body.size())
            return false;
        if (!std::equal(m.second.begin(), m.second.end(), body.begin() + long(m.first)))
            return false;
    }
    return true;
}

void Script::Add(const Rule& r)
{
    std::lock_guard<std::mutex> lock(mu_);
    rules_.push_back(r);
}

void Script::Clear()
{
    std::lock_guard<std::mutex> lock(mu_);
    rules_.clear();
}

// The first fitting rule in the order added decides. A negative uses count never runs out, since
// only positive counts are lowered; a spent rule stays in the list at 0 and is passed over.
bool Script::Take(uint32_t cmd, bool isMalformed, const Bytes& body, Rule& out)
{
    std::lock_guard<std::mutex> lock(mu_);
    for (Rule& r : rules_) {
        if (r.uses == 0 || !r.Matches(cmd, isMalformed, body))
            continue;
        if (r.skip > 0) {
            --r.skip;
            // A skipped request ends the search, and later rules are not tried for it. With skip 2
            // and uses 1, the first two matches return false, the third gets the rule, and from
            // then on later rules can match.
            return false;
        }
        if (r.uses > 0)
            --r.uses;
        // Copied after the counts were lowered, so out shows what remains.
        out = r;
        return true;
    }
    return false;
}

namespace {

bool Num(const std::string& v, uint64_t max, uint64_t& out) { return ParseNumber(v, out) && out <= max; }

bool Ms(const std::string& v, double& out)
{
    char* end = nullptr;
    out = strtod(v.c_str(), &end);
    // The number must fill the whole text, and fractions are allowed. Empty text needs its own
    // test because strtod stops at the terminator there too; a NaN fails the comparison.
    return !v.empty() && *end == '\0' && out >= 0;
}

} // namespace

// Starts from a fresh rule and reads the words in order, so a repeated plain key overrides, while
// match, step and split add to their lists. After a false return r is only partly filled.
bool ParseRule(const std::vector<std::string>& words, Rule& r, std::string& error)
{
    r = Rule();
    bool haveCommand = false;
    for (const std::string& w : words) {
        size_t eq = w.find('=');
        std::string k = w.substr(0, eq);
        // Only the first '=' splits: "uses=3" gives "uses" and "3", while a bare "rst" is all key
        // with an empty value.
        std::string v = eq == std::string::npos ? std::string() : w.substr(eq + 1);
        uint64_t n = 0;
        double d = 0;
        bool ok = true;
        if (k == "cmd") {
            ok = Num(v, 0xFFFFFFFF, n);
            r.command = uint32_t(n);
            haveCommand = ok;
        } else if (k == "malformed") {
            r.malformed = haveCommand = true;
        } else if (k == "match") {
            size_t colon = v.find(':');
            Bytes b;
            ok = colon != std::string::npos && Num(v.substr(0, colon), 1 << 24, n) && ParseHex(v.substr(colon + 1), b);
            // Stored before ok is looked at; a bad entry does no harm because the check after the
            // chain rejects the whole rule.
            r.bodyMatch.emplace_back(size_t(n), b);
        } else if (k == "any-session") {
            r.anySession = true;
        } else if (k == "uses") {
            ok = Num(v, 1 << 30, n);
            r.uses = int(n);
        } else if (k == "skip") {
            ok = Num(v, 1 << 30, n);
            r.skip = int(n);
        } else if (k == "no-reply") {
            r.reply.none = true;
        } else if (k == "raw") {
            r.reply.raw = ParseHex(v, r.reply.rawBytes);
            ok = r.reply.raw;
        } else if (k == "total") {
            ok = Num(v, 0xFFFFFFFF, n);
            // The flag lets total=0 be sent as a real zero instead of meaning that the size is to
            // be computed.
            r.reply.totalSet = true;
            r.reply.total = uint32_t(n);
        } else if (k == "raw-word") {
            ok = Num(v, 0xFFFFFFFF, n);
            r.reply.rawWord = uint32_t(n);
        } else if (k == "status") {
            ok = Num(v, 0xFFFFFFFF, n);
            r.reply.status = uint32_t(n);
        } else if (k == "value") {
            ok = Num(v, 0xFFFFFFFF, n);
            r.reply.value = uint32_t(n);
        } else if (k == "body") {
            ok = ParseHex(v, r.reply.body);
        } else if (k == "delay") {
            ok = Ms(v, r.faults.delayMs);
        } else if (k == "split") {
            std::stringstream ss(v);
            std::string part;
            // "10,20" appends 10 and then 20; reading ends at the first part that is not a number.
            while (ok && std::getline(ss, part, ',')) {
                ok = Num(part, 1 << 30, n);
                r.faults.splits.push_back(size_t(n));
            }
        } else if (k == "split-gap") {
            ok = Ms(v, r.faults.splitGapMs);
        } else if (k == "close-after") {
            ok = Num(v, 1ull << 40, n);
            r.faults.closeAfter = int64_t(n);
        } else if (k == "rst") {
            r.faults.rst = true;
        } else if (k == "close") {
            r.faults.close = true;
        } else if (k == "silent") {
            r.faults.silent = true;
        } else if (k == "stream") {
            if (v == "raw") r.stream.kind = StreamKind::Raw;
            else if (v == "lp") r.stream.kind = StreamKind::LengthPrefixed;
            else if (v == "push") r.stream.kind = StreamKind::Push;
            else ok = false;
        } else if (k == "chunks") {
            ok = Num(v, ~0ull, n);
            r.stream.chunks = n;
        } else if (k == "chunk") {
            // Four bytes is the least, because each chunk starts with its 32-bit sequence number.
            ok = Num(v, 1 << 24, n) && n >= 4;
            r.stream.chunkSize = size_t(n);
        } else if (k == "rate") {
            ok = Num(v, ~0ull, n);
            r.stream.rate = n;
        } else if (k == "chunk-delay") {
            ok = Ms(v, d);
            r.stream.chunkDelayMs = d;
        } else if (k == "push-version") {
            ok = Num(v, 255, n);
            r.stream.pushVersion = uint8_t(n);
        } else if (k == "push-head") {
            ok = Num(v, 255, n);
            r.stream.pushHeadLength = uint8_t(n);
        } else if (k == "push-cmd") {
            ok = Num(v, 0xFFFFFFFF, n);
            r.stream.pushCommand = uint32_t(n);
        } else if (k == "content") {
            if (v == "lp") {
                r.content = ContentKind::LengthPrefixed;
            } else if (v.compare(0, 4, "raw:") == 0 && Num(v.substr(4), 1 << 26, n)) {
                r.content = ContentKind::Raw;
                r.contentLength = size_t(n);
            } else {
                ok = false;
            }
        } else if (k == "step") {
            // step=MS:HEX, one message of the job after MS of device time.
            size_t colon = v.find(':');
            JobStep st;
            ok = colon != std::string::npos && Ms(v.substr(0, colon), st.delayMs) && ParseHex(v.substr(colon + 1), st.bytes);
            r.steps.push_back(st);
        } else if (k == "content-reply") {
            r.contentReply.raw = ParseHex(v, r.contentReply.rawBytes);
            ok = r.contentReply.raw;
        } else {
            ok = false;
        }
        // One check serves the whole chain, so each branch only has to leave ok false, and the
        // message names the word at fault.
        if (!ok) {
            error = "cannot read \"" + w + "\"";
            return false;
        }
    }
    if (!haveCommand) {
        error = "a rule needs cmd= or malformed";
        return false;
    }
    return true;
}

bool LoadScript(const std::string& path, Script& out, std::string& error)
{
    std::vector<TextLine> lines;
    if (!ReadTextLines(path, lines, error))
        return false;
    for (const TextLine& l : lines) {
        if (l.words[0] != "rule") {
            error = path + ":" + std::to_string(l.number) + ": a line starts with \"rule\"";
            return false;
        }
        Rule r;
        if (!ParseRule(std::vector<std::string>(l.words.begin() + 1, l.words.end()), r, error)) {
            error = path + ":" + std::to_string(l.number) + ": " + error;
            return false;
        }
        // Rules join those already in out, in file order, which is the order Take tries them. If a
        // later line fails, the earlier ones stay.
        out.Add(r);
    }
    return true;
}

void FillStreamChunk(uint8_t* p, size_t n, uint32_t seq)
{
    if (n < 4)
        return;
    PutBe32(p, seq);
    // The filling depends on both number and position, so a shifted or mixed-up chunk shows. For
    // seq 2 the byte at 4 is 2 * 31 + 4 = 66; larger values keep their low eight bits.
    // CheckStreamChunk must use the same formula.
    for (size_t i = 4; i < n; ++i)
        p[i] = uint8_t(seq * 31 + i);
}

// Returns the sequence number, or -1 for a short or altered chunk. The 64-bit result keeps number
// 0xFFFFFFFF apart from -1. A chunk of exactly four bytes has no filling to check and always
// passes.
int64_t CheckStreamChunk(const uint8_t* p, size_t n)
{
    if (n < 4)
        return -1;
    uint32_t seq = GetBe32(p);
    for (size_t i = 4; i < n; ++i)
        if (p[i] != uint8_t(seq * 31 + i))
            return -1;
    return seq;
}

// The environment is read on each call. With a scale of 0.5, 20 ms become 10000000 ns.
int64_t DeviceTimeToNs(double ms)
{
    const char* s = getenv("FARLINK_TIME_SCALE");
    double scale = s ? atof(s) : 1.0;
    // Written as a negation so that NaN falls back to 1 as well, along with zero, negatives and
    // text that is no number.
    if (!(scale > 0))
        scale = 1.0;
    return int64_t(ms * scale * 1e6);
}

// Pads the body with blanks until the whole reply, head included, has at least padTo bytes; with
// padTo 0 the first pass returns.
Bytes HttpReplyBytes(const std::string& body, bool withLength, size_t padTo)
{
    std::string b = body;
    for (;;) {
        std::string all = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
        if (withLength)
            all += "Content-Length: " + std::to_string(b.size()) + "\r\n";
        all += "\r\n" + b;
        if (all.size() >= padTo)
            return Bytes(all.begin(), all.end());
        // The longer body may need more digits in Content-Length, so the reply is rebuilt instead
        // of extended. Growing a body from 95 to 105 bytes adds a digit, and the reply ends one
        // byte above padTo. The second pass always reaches the size.
        b.append(padTo - all.size(), ' ');
    }
}

} // namespace simdev
