/*
 * Fills a ProtocolValues from a text file of keyed lines and accepts it only when each of the
 * seven values was given. LoadProtocolValues stores values as it meets them and tracks them in a
 * bit set; DefaultProtocolValues runs it once on the default file and then hands out the same
 * object, so a caller must be ready for an exception on a failed load.
 */
#include "ProtocolValues.h"

#include "Bytes.h"
#include "TextFile.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace simdev {

// Values go straight into v, so after a false return v may hold some of the file's values and not
// others. A repeated key is accepted and the last one counts.
bool LoadProtocolValues(const std::string& path, ProtocolValues& v, std::string& error)
{
    std::vector<TextLine> lines;
    if (!ReadTextLines(path, lines, error))
        return false;
    unsigned seen = 0;
    for (const TextLine& l : lines) {
        const std::string& k = l.words[0];
        auto bad = [&](const char* what) {
            error = path + ":" + std::to_string(l.number) + ": " + what;
            return false;
        };
        // The words after the key are joined without blanks, so hex may be grouped for reading:
        // "01 02" is read as "0102".
        std::string rest;
        for (size_t i = 1; i < l.words.size(); ++i)
            rest += l.words[i];
        uint64_t n = 0;
        Bytes b;
        if (k == "login-key" || k == "listen-key" || k == "package-key") {
            if (!ParseHex(rest, b) || b.size() != 16)
                return bad("a key is 16 bytes of hex");
            memcpy(k == "login-key" ? v.loginKey : k == "listen-key" ? v.listenKey : v.packageKey, b.data(), 16);
            seen |= k == "login-key" ? 1 : k == "listen-key" ? 2 : 64;
        } else if (k == "hmac-pads") {
            if (!ParseHex(rest, b) || b.size() != 2)
                return bad("hmac-pads takes two bytes");
            v.hmacInnerPad = b[0];
            v.hmacOuterPad = b[1];
            seen |= 4;
        } else if (k == "scramble-multiplier" || k == "config-mask") {
            if (l.words.size() != 2 || !ParseNumber(l.words[1], n) || n > 0xFFFFFFFFu)
                return bad("a 32-bit number is expected");
            (k == "config-mask" ? v.configMask : v.scrambleMultiplier) = uint32_t(n);
            seen |= k == "config-mask" ? 8 : 16;
        } else if (k == "digit-table") {
            if (rest.size() != 10)
                return bad("the digit table has ten characters");
            memcpy(v.digitTable, rest.data(), 10);
            seen |= 32;
        } else {
            return bad("unknown key");
        }
    }
    // Each key owns one bit, 1 to 64, and 1+2+4+8+16+32+64 is 127. A new key needs a bit of its
    // own and a new sum here.
    if (seen != 127) {
        error = path + ": a value is missing";
        return false;
    }
    return true;
}

std::string DefaultProfileDir()
{
    const char* env = getenv("SIMDEV_PROFILE_DIR");
    // A variable that is set but empty counts as unset.
    if (env && *env)
        return env;
    return SIMDEV_PROFILE_DIR;
}

const ProtocolValues& DefaultProtocolValues()
{
    static ProtocolValues values;
    static std::once_flag once;
    // When the lambda throws, the flag stays unset, so the next call tries the load again;
    // concurrent first callers wait for the one that is loading.
    std::call_once(once, [] {
        std::string error;
        if (!LoadProtocolValues(DefaultProfileDir() + "/protocol-values.txt", values, error))
            throw std::runtime_error(error);
    });
    return values;
}

} // namespace simdev
