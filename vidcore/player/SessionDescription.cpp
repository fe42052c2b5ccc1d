#include "player/SessionDescription.h"

#include <cctype>
#include <cstring>
#include <string>

#include "graph/ErrorCodes.h"
#include "player/StaticPayloads.h"
#include "splitter/ByteOrder.h"
#include "splitter/RtpHeaderParams.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leading decimal digits, at most 9 of them: values from the network never overflow.
uint32_t ToNumber(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    uint32_t v = 0;
    for (int i = 0; i < 9 && *p >= '0' && *p <= '9'; ++i, ++p)
        v = v * 10 + (uint32_t)(*p - '0');
    return v;
}

// Encoding names compare without regard to case (MPEG4-GENERIC is often
// written in lower case).
bool SameName(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i]))
            return false;
    return true;
}

// Next token of at most 63 characters; false at the end of the value.
bool Token(const std::string& v, size_t& pos, std::string& tok)
{
    while (pos < v.size() && IsSpace(v[pos]))
        ++pos;
    if (pos >= v.size())
        return false;
    tok.clear();
    while (pos < v.size() && !IsSpace(v[pos])) {
        if (tok.size() < 63)
            tok += v[pos];
        ++pos;
    }
    return true;
}

void StaticPayload(SDP_MEDIA& m)
{
    RtpStaticPayload p;
    if (FindStaticPayload(m.nPayloadType, &p)) {
        m.nCodec = p.nCodec;
        m.nClockRate = p.nClockRate;
    }
}

void ParseRtpmap(SDP_MEDIA& m, const std::string& rest)
{
    size_t pos = 0;
    while (pos < rest.size() && IsSpace(rest[pos]))
        ++pos;
    std::string name;
    while (pos < rest.size() && rest[pos] != '/' && rest[pos] != ' ')
        name += rest[pos++];
    if (m.nPayloadType >= 96) {
        if (SameName(name, "H264"))
            m.nCodec = 0x100;
        else if (SameName(name, "MP4V-ES"))
            m.nCodec = 3;
        else if (SameName(name, "MPEG4-GENERIC"))
            m.nCodec = 0x2001;
    }
    if (pos < rest.size() && rest[pos] == '/') {
        m.nClockRate = ToNumber(rest.c_str() + pos + 1);
        size_t second = rest.find('/', pos + 1);
        if (second != std::string::npos)
            m.nChannels = ToNumber(rest.c_str() + second + 1);
    }
}

void ParseLine(char type, const std::string& value, SDP_SESSION& s, bool& lastWasTaken)
{
    size_t pos = 0;
    std::string tok;
    if (type == 'm') {
        lastWasTaken = false;
        if (!Token(value, pos, tok) || s.nCount >= SDP_MAX_MEDIA)
            return;
        uint32_t kind = tok == "audio" ? SDP_MEDIA_AUDIO : tok == "video" ? SDP_MEDIA_VIDEO : SDP_MAX_MEDIA;
        if (kind == SDP_MAX_MEDIA)
            return;
        SDP_MEDIA m{};
        m.nKind = kind;
        std::string skip;
        Token(value, pos, skip);
        Token(value, pos, skip);
        if (Token(value, pos, tok)) {
            m.nPayloadType = ToNumber(tok.c_str());
            if (m.nPayloadType <= 95)
                StaticPayload(m);
        }
        s.stMedia[s.nCount++] = m;
        lastWasTaken = true;
    } else if (type == 'b' && value.compare(0, 3, "AS:") == 0) {
        // Bandwidth of the medium above, in kilobits per second.
        if (s.nCount > 0 && lastWasTaken) {
            uint32_t kbit = ToNumber(value.c_str() + 3);
            s.stMedia[s.nCount - 1].nBitRate = (kbit > 2000000 ? 2000000 : kbit) * 1000;
        }
    } else if (type == 'a' && value.compare(0, 7, "rtpmap:") == 0) {
        pos = 7;
        if (!Token(value, pos, tok))
            return;
        uint32_t pt = ToNumber(tok.c_str());
        for (uint32_t i = 0; i < s.nCount; ++i) {
            if (s.stMedia[i].nPayloadType == pt) {
                ParseRtpmap(s.stMedia[i], value.substr(pos));
                break;
            }
        }
    }
}

} // namespace

uint32_t ParseSdp(const char* text, uint32_t length, SDP_SESSION* session)
{
    if (!text || !session)
        return QD_ERR_PARAM;
    std::memset(session, 0, sizeof(*session));
    bool lastWasTaken = false;
    size_t i = 0;
    while (i < length && text[i]) {
        while (i < length && text[i] && IsSpace(text[i]))
            ++i;
        if (i >= length || !text[i])
            break;
        char type = text[i++];
        if (i < length && text[i] == '=')
            ++i;
        std::string value;
        while (i < length && text[i] && text[i] != '\r' && text[i] != '\n') {
            if (value.size() < 16383)
                value += text[i];
            ++i;
        }
        ParseLine(type, value, *session, lastWasTaken);
        while (i < length && text[i] && text[i] != '\n')
            ++i;
        if (i < length && text[i] == '\n')
            ++i;
    }
    return QD_OK;
}

void BuildHeaderFromSession(const SDP_SESSION& s, uint8_t header[40])
{
    std::memset(header, 0, 40);
    std::memcpy(header, "ZQWB", 4);
    WriteLE16(header + 8, 4);
    RTP_HEADER_PARAMS rtp{RTP_HEADER_NO_PT, RTP_HEADER_NO_PT, 0, 0};
    uint32_t count = s.nCount < SDP_MAX_MEDIA ? s.nCount : SDP_MAX_MEDIA;
    for (uint32_t i = 0; i < count; ++i) {
        const SDP_MEDIA& m = s.stMedia[i];
        bool known = m.nCodec != 0 && m.nPayloadType <= 127;
        if (m.nKind == SDP_MEDIA_VIDEO) {
            WriteLE16(header + 10, (uint16_t)m.nCodec);
            rtp.nVideoPayloadType = known ? m.nPayloadType : RTP_HEADER_NO_PT;
            rtp.nVideoClock = known ? m.nClockRate : 0;
            continue;
        }
        WriteLE16(header + 12, (uint16_t)m.nCodec);
        rtp.nAudioPayloadType = known ? m.nPayloadType : RTP_HEADER_NO_PT;
        rtp.nAudioClock = known ? m.nClockRate : 0;
        // MPEG audio's 90 kHz RTP clock says nothing of its sample rate.
        uint32_t rate = m.nCodec == 0x2000 ? 0 : m.nClockRate;
        uint32_t bitRate = m.nBitRate;
        uint32_t channels = m.nChannels ? m.nChannels : 1;
        if (!bitRate && (m.nCodec == 0x7110 || m.nCodec == 0x7111))
            bitRate = 64000;
        // Without b=AS the AAC rate is not told; decoding does not depend on
        // it, but the audio decoder wants one: a nominal rate.
        if (!bitRate && m.nCodec == 0x2001)
            bitRate = 64000 * channels;
        header[14] = (uint8_t)(m.nCodec ? channels : 0);
        header[15] = (uint8_t)(m.nCodec ? 16 : 0);
        WriteLE32(header + 16, m.nCodec ? rate : 0);
        WriteLE32(header + 20, m.nCodec ? bitRate : 0);
    }
    WriteRtpHeaderParams(header, rtp);
}

uint32_t BuildHeaderFromSessionText(int32_t kind, int32_t infoType, const char* text, int32_t length,
                                    uint8_t header[40])
{
    if (!text || !header)
        return QD_ERR_PARAM;
    if (kind != 1 || infoType != 1)
        return QD_ERR_NOT_SUPPORTED;
    uint32_t n = length > 0 ? (uint32_t)length : (uint32_t)std::strlen(text);
    SDP_SESSION s;
    uint32_t r = ParseSdp(text, n, &s);
    if (r != QD_OK)
        return r;
    BuildHeaderFromSession(s, header);
    return QD_OK;
}
