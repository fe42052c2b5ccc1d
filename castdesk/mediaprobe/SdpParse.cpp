// The media of an SDP text: kinds, payload types, clock rates and codec configuration.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "MediaProbe.h"
#include "player/StaticPayloads.h"

namespace {

// Longer lines are cut to this length, but the parser still reads past their rest, so the next
// line starts in the right place.
constexpr size_t kLineMax = 16383;
constexpr size_t kNumberWord = 63;
constexpr size_t kNameWord = 255;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Takes a word from `p` up to one of `stops` (or a space), at most `limit` characters;
// the rest of a longer word is passed over.
std::string Word(const char*& p, const char* end, const char* stops, size_t limit) {
    while (p < end && IsSpace(*p)) ++p;
    std::string w;
    // The zero test must come before strchr, which also finds the terminating zero of the stop
    // list. With an empty list only a space, a zero or the end stops the word.
    while (p < end && *p && !IsSpace(*p) && !strchr(stops, *p)) {
        if (w.size() < limit) w.push_back(*p);
        ++p;
    }
    return w;
}

// Takes the leading digits and ignores what follows: "96x" gives 96, while an empty word or "x96"
// gives -1.
long Number(const std::string& w) {
    long v = 0;
    for (char c : w) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > 0x7FFFFFFF) return -1;
    }
    return w.empty() || w[0] < '0' || w[0] > '9' ? -1 : v;
}

// Attributes are tied to a media by payload type, not by the m line they stand under; when two
// media share a type, the first gets them all. The pointer leads into the caller's set.
SDP_MEDIA* FindMedia(SDP_MEDIA_SET* set, long payloadType) {
    if (payloadType < 0) return nullptr;
    for (uint32_t i = 0; i < set->mediaCount && i < 2; ++i)
        if (set->media[i].payloadType == static_cast<uint32_t>(payloadType)) return &set->media[i];
    return nullptr;
}

void MediaLine(const char* p, const char* end, SDP_MEDIA_SET* set) {
    const std::string kind = Word(p, end, "", kNumberWord);
    if (kind != "audio" && kind != "video") return;
    if (set->mediaCount >= 2) return;
    // The entry is counted before its payload type is read, so a line without a valid number still
    // uses one of the two places.
    SDP_MEDIA& m = set->media[set->mediaCount++];
    m.mediaKind = kind == "audio" ? 0 : 1;
    // The two words dropped are the port and the transport, as in "video 5004 RTP/AVP 96". Only
    // the first payload type listed after them is kept.
    Word(p, end, "", kNumberWord);
    Word(p, end, "", kNameWord);
    const long pt = Number(Word(p, end, "", kNumberWord));
    if (pt < 0) return;
    m.payloadType = static_cast<uint32_t>(pt);
    RtpStaticPayload known;
    // A static type has its codec and clock rate without an rtpmap line; a later one can still
    // replace the rate.
    if (FindStaticPayload(m.payloadType, &known)) {
        m.codec = known.nCodec;
        m.clockRate = known.nClockRate;
    }
}

void RtpmapLine(const char* p, const char* end, SDP_MEDIA_SET* set) {
    const long pt = Number(Word(p, end, "", kNumberWord));
    SDP_MEDIA* m = FindMedia(set, pt);
    if (!m) return;
    const std::string name = Word(p, end, "/", kNameWord);
    // Only dynamic types take their codec from the name, which must match in case; lower types
    // keep what the static table gave.
    if (pt >= 96) {
        if (name == "H264") m->codec = 0x100;
        else if (name == "MP4V-ES") m->codec = 3;
    }
    // Word stopped on the slash without taking it. In "H264/90000" the rate follows, and a second
    // slash, as before a channel count, would end it.
    if (p < end && *p == '/') {
        ++p;
        const long rate = Number(Word(p, end, "/", kNumberWord));
        if (rate >= 0) m->clockRate = static_cast<uint32_t>(rate);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes into a local buffer first and replaces the whole config on success, where
// StoreParameterSet appends. Spaces between digits are ignored, and a last digit without a partner
// is dropped: "01B" stores the one byte 01.
bool StoreConfig(SDP_MEDIA* m, const std::string& value) {
    uint8_t bytes[1024];
    size_t count = 0;
    int high = -1;
    for (char c : value) {
        if (IsSpace(c)) continue;
        const int d = HexDigit(c);
        // Any other character ends the value, and the bytes before it are still stored.
        if (d < 0) break;
        if (high < 0) {
            high = d;
            continue;
        }
        if (count == sizeof bytes) return false;  // more than 1024 bytes: the media keeps what it had
        bytes[count++] = uint8_t(high << 4 | d);
        high = -1;
    }
    memcpy(m->config, bytes, count);
    m->configLength = static_cast<uint32_t>(count);
    return true;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

size_t DecodeBase64(const std::string& in, uint8_t* out, size_t room) {
    size_t n = 0;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        const int v = Base64Value(c);
        // The padding sign has no value, so it ends the decoding. "Z0I=" gives 18 bits, which are
        // the bytes 67 and 42 (hex) and two left-over bits that are dropped.
        if (v < 0) break;
        acc = (acc << 6 | uint32_t(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (n == room) return n;
            out[n++] = uint8_t(acc >> bits);
        }
    }
    return n;
}

// Returns false when the line is to be left (a set that does not fit).
bool StoreParameterSet(SDP_MEDIA* m, const std::string& item) {
    uint8_t nal[1024];
    const size_t n = DecodeBase64(item, nal, sizeof nal);
    // The four extra bytes are the start code written before each set. The test comes before any
    // write, so a set that does not fit leaves the earlier ones whole.
    if (m->configLength + n + 4 > sizeof m->config) return false;
    uint8_t* at = m->config + m->configLength;
    at[0] = at[1] = at[2] = 0;
    at[3] = 1;
    memcpy(at + 4, nal, n);
    m->configLength += static_cast<uint32_t>(n + 4);
    // The low five bits are the NAL unit type: 0x67 gives 7, a sequence parameter set, and 0x68
    // gives 8, a picture parameter set. Both stored lengths include the start code.
    if (n > 0 && (nal[0] & 0x1F) == 7) {
        Sdp_AnalyzeSps(nal, static_cast<int>(n), &m->width, &m->height);
        m->spsLength = static_cast<uint32_t>(n + 4);
    } else if (n > 0 && (nal[0] & 0x1F) == 8) {
        m->ppsLength = static_cast<uint32_t>(n + 4);
    }
    return true;
}

bool StoreParameterSets(SDP_MEDIA* m, const std::string& value) {
    size_t at = 0;
    while (at < value.size()) {
        size_t comma = value.find(',', at);
        if (comma == std::string::npos) comma = value.size();
        size_t len = comma - at;
        const bool longItem = len > 1023;
        if (longItem) len = 1023;
        if (!StoreParameterSet(m, value.substr(at, len))) return false;
        at += len;
        // Only a whole item steps over its comma; a piece cut at 1023 characters stops inside the
        // item, and the next round goes on from there.
        if (!longItem) ++at;
    }
    return true;
}

void FmtpLine(const char* p, const char* end, SDP_MEDIA_SET* set) {
    const long pt = Number(Word(p, end, "", kNumberWord));
    SDP_MEDIA* m = FindMedia(set, pt);
    // The codec must be known by now, so for a dynamic type the rtpmap line has to come before the
    // fmtp line.
    if (!m || m->codec == 0) return;
    while (p < end) {
        while (p < end && IsSpace(*p)) ++p;
        std::string name;
        while (p < end && *p != '=' && *p != ';') {
            if (name.size() < kNameWord) name.push_back(*p);
            ++p;
        }
        if (p >= end) return;
        // A parameter without a value, as "a" in "a;b=1", is passed over and the next one is read.
        if (*p == ';') {
            ++p;
            continue;
        }
        ++p;
        std::string value;
        // Only a semicolon ends the value, so the equals signs that pad Base64 stay inside it.
        while (p < end && *p != ';') {
            if (value.size() < kLineMax) value.push_back(*p);
            ++p;
        }
        if (p < end) ++p;
        if (m->codec == 3 && name == "config") {
            // A value that does not fit ends the line, so the parameters after it are not read
            // either.
            if (!StoreConfig(m, value)) return;
        } else if (m->codec == 0x100 && name == "sprop-parameter-sets") {
            if (!StoreParameterSets(m, value)) return;
        }
    }
}

}  // namespace

void Sdp_Parse(const char* text, int length, SDP_MEDIA_SET* set) {
    // Nothing in the set is cleared here and media are added behind mediaCount, so the caller must
    // hand over an initialised set.
    if (!text || length <= 0 || !set) return;
    std::unique_ptr<char[]> line(new (std::nothrow) char[kLineMax + 1]);
    if (!line) return;
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        while (p < end && IsSpace(*p)) ++p;
        if (p >= end || *p == 0) return;
        const char type = *p++;
        if (p < end && *p == '=') ++p;
        size_t n = 0;
        while (p < end && *p != '\r' && *p != '\n' && *p != 0) {
            if (n < kLineMax) line[n++] = *p;
            ++p;
        }
        // A zero byte ends the text even when length goes further, but the line before it is still
        // evaluated.
        const bool nulEnd = p < end && *p == 0;
        const char* body = line.get();
        const char* bodyEnd = body + n;
        if (type == 'm') {
            MediaLine(body, bodyEnd, set);
        } else if (type == 'a') {
            if (n >= 7 && !memcmp(body, "rtpmap:", 7))
                RtpmapLine(body + 7, bodyEnd, set);
            else if (n >= 5 && !memcmp(body, "fmtp:", 5))
                FmtpLine(body + 5, bodyEnd, set);
        }
        if (nulEnd) return;
        while (p < end && *p != '\n') ++p;
        if (p < end) ++p;
    }
}
