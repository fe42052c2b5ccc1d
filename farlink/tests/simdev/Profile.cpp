/*
 * Reads device profiles from text and builds from them the login reply body and its check word.
 * Parsing resets the profile, loads a base named on the first line through the same functions,
 * then applies the remaining lines over it in order. Failures return false with a message that
 * gains the file path on the way out. The body length decides where LoginBody puts some fields and
 * whether they appear.
 */
#include "Profile.h"

#include "Crypto.h"
#include "ProtocolValues.h"
#include "TextFile.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace simdev {

namespace {

// 80 is left out because that length has a layout of its own in LoginBody.
bool IsLong(size_t n) { return (n >= 61 && n <= 79) || (n >= 81 && n <= 92); }

uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

} // namespace

Bytes Profile::LoginBody(uint32_t session) const
{
    Bytes b(bodyLength, 0);
    // Drops what lies beyond the body, so one sequence of writes serves short bodies too.
    auto put = [&](size_t at, uint8_t v) {
        if (at < b.size())
            b[at] = v;
    };
    for (int i = 0; i < 4; ++i)
        put(i, uint8_t(session >> (24 - 8 * i)));
    // Fills bytes 4 to 51; a serial of the full 48 characters runs right up to type8 with no
    // terminator.
    for (size_t i = 0; i < 48 && i < serial.size(); ++i)
        put(4 + i, uint8_t(serial[i]));
    put(52, type8);
    put(58, streamMain);
    put(IsLong(bodyLength) ? 61 : 59, streamSub);
    if (bodyLength == 80) {
        put(64, uint8_t(type16 >> 8));
        put(65, uint8_t(type16));
    } else if (IsLong(bodyLength)) {
        put(66, uint8_t(type16 >> 8));
        put(67, uint8_t(type16));
        put(74, packetType);
    }
    // Written last, so a profile can override any byte set above, even the session number.
    for (const auto& kv : bodyBytes)
        put(kv.first, kv.second);
    return b;
}

uint32_t Profile::CheckWordFor(uint32_t status, uint32_t value, const Bytes& body) const
{
    uint32_t sum = LoginByteSum(status, value, body.data(), body.size());
    switch (checkWord) {
    case CheckWord::Sum: return sum;
    case CheckWord::Swapped: return Swap32(sum);
    case CheckWord::Wrong: break;
    }
    // Neither the sum nor its swap.
    uint32_t w = sum + 0x01010101u;
    return w == Swap32(sum) ? w + 1 : w;
}

bool ParseProfile(const std::string& text, Profile& p, std::string& error)
{
    p = Profile();
    std::vector<TextLine> lines = SplitTextLines(text);
    // A variant names its base first and changes what differs.
    if (!lines.empty() && lines[0].words[0] == "base") {
        // A base is a bare name, so it comes from the profile directory. A base line further down
        // is reported as unreadable.
        if (lines[0].words.size() != 2 || lines[0].words[1].find('/') != std::string::npos) {
            error = "line 1: base takes a profile name";
            return false;
        }
        // Counts the bases being loaded on this thread, since loading one comes back here. A chain
        // of five bases passes; a profile that names itself stops with the error instead of
        // recursing without end.
        static thread_local int depth = 0;
        if (depth > 4) {
            error = "bases nest too deep";
            return false;
        }
        ++depth;
        bool ok = LoadNamedProfile(lines[0].words[1], p, error);
        // Counted down before the result is checked, so a failed base does not use up depth for
        // later profiles.
        --depth;
        if (!ok)
            return false;
        lines.erase(lines.begin());
    }
    for (const TextLine& l : lines) {
        const std::string& k = l.words[0];
        auto bad = [&](const std::string& what) {
            error = "line " + std::to_string(l.number) + ": " + what;
            return false;
        };
        // False for a missing word, a non-number or a value above max; the line then falls through
        // to the last branch and is reported as unreadable.
        auto num = [&](size_t i, uint64_t max, uint64_t& out) {
            return i < l.words.size() && ParseNumber(l.words[i], out) && out <= max;
        };
        uint64_t n = 0, m = 0;
        if (k == "name" && l.words.size() == 2) {
            p.name = l.words[1];
        } else if (k == "login" && l.words.size() == 2) {
            const std::string& v = l.words[1];
            if (v == "old") p.login = LoginForm::Old;
            else if (v == "challenge") p.login = LoginForm::Challenge;
            else if (v == "cipher") p.login = LoginForm::Cipher;
            else return bad("login is old, challenge or cipher");
        } else if (k == "version" && num(1, 0xFFFFFFFF, n)) {
            p.version = uint32_t(n);
        } else if (k == "serial" && l.words.size() == 2) {
            if (l.words[1].size() > 48)
                return bad("a serial has at most 48 characters");
            p.serial = l.words[1];
        } else if (k == "type8" && num(1, 0xFF, n)) {
            p.type8 = uint8_t(n);
        } else if (k == "type16" && num(1, 0xFFFF, n)) {
            p.type16 = uint16_t(n);
        } else if (k == "body-length" && num(1, 1024 - 16, n)) {
            p.bodyLength = size_t(n);
        } else if (k == "account" && l.words.size() == 3) {
            // Added to the base's accounts, not put in their place.
            p.accounts.push_back({l.words[1], l.words[2]});
        } else if (k == "session-mode" && l.words.size() == 2 && (l.words[1] == "old" || l.words[1] == "new")) {
            p.sessionMode = l.words[1] == "old" ? SessionMode::Old : SessionMode::New;
        } else if (k == "session-first" && num(1, 0xFFFFFFFF, n)) {
            p.sessionFirst = uint32_t(n);
        } else if (k == "checkword" && l.words.size() == 2) {
            const std::string& v = l.words[1];
            if (v == "sum") p.checkWord = CheckWord::Sum;
            else if (v == "swapped") p.checkWord = CheckWord::Swapped;
            else if (v == "wrong") p.checkWord = CheckWord::Wrong;
            else return bad("checkword is sum, swapped or wrong");
        } else if (k == "stream-main" && num(1, 0xFF, n)) {
            p.streamMain = uint8_t(n);
        } else if (k == "stream-sub" && num(1, 0xFF, n)) {
            p.streamSub = uint8_t(n);
        } else if (k == "packet-type" && num(1, 0xFF, n)) {
            p.packetType = uint8_t(n);
        } else if (k == "byte" && num(1, 1023, n) && num(2, 0xFF, m)) {
            // A later line for the same index wins. An index beyond the body length is accepted
            // here and dropped by LoginBody.
            p.bodyBytes[size_t(n)] = uint8_t(m);
        } else if (k == "challenge-repeats" && num(1, 1000000, n)) {
            p.challengeRepeats = unsigned(n);
        } else if (k == "challenge-length" && num(1, 4096, n) && n > 0) {
            p.challengeLength = size_t(n);
        } else if (k == "challenge-final" && num(1, 0xFFFFFFFF, n)) {
            p.challengeFinal = uint32_t(n);
        } else {
            return bad("cannot read \"" + k + "\"");
        }
    }
    // Checked after the base, so a variant may inherit its accounts; a base has to pass this check
    // by itself.
    if (p.accounts.empty()) {
        error = "a profile needs an account";
        return false;
    }
    return true;
}

bool LoadProfile(const std::string& path, Profile& out, std::string& error)
{
    std::ifstream f(path);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    if (!ParseProfile(ss.str(), out, error)) {
        // Nested loads stack their paths: the variant's file, the base's file, then the line.
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool LoadNamedProfile(const std::string& nameOrPath, Profile& out, std::string& error)
{
    if (nameOrPath.find('/') != std::string::npos)
        return LoadProfile(nameOrPath, out, error);
    return LoadProfile(DefaultProfileDir() + "/" + nameOrPath + ".txt", out, error);
}

} // namespace simdev
