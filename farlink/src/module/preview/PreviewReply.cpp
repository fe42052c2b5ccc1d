/*
 * Turns the device's answers into a stream head or a redirect target, reading big-endian bodies on
 * the private road and the RTSP header or URL text on the standard road. The stream-head parsers
 * refuse input too short for a media header and set the last error; on the private road, the
 * fields after that header go through bounds-checked readers. Results go into structures the
 * caller owns, and fields that the road or mode does not carry keep their former values.
 */
#include "module/preview/PreviewReply.h"

#include <cstdlib>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertBaseParam.h"

namespace {

// A field of the reply: its bytes where they arrived, 0 beyond.
uint32_t Be32At(const uint8_t* p, size_t length, size_t at)
{
    uint8_t b[4] = {0, 0, 0, 0};
    // A field cut off by the end is padded with zero bytes: if only 12 34 arrived, the result is
    // 0x12340000.
    for (size_t i = 0; i < 4 && at + i < length; ++i) {
        b[i] = p[at + i];
    }
    return wire::GetBe32(b);
}

uint16_t Be16At(const uint8_t* p, size_t length, size_t at)
{
    uint8_t hi = at < length ? p[at] : 0;
    uint8_t lo = at + 1 < length ? p[at + 1] : 0;
    return static_cast<uint16_t>((hi << 8) | lo);
}

void LogHead(int32_t handle, const uint8_t* p, size_t length)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Head[%x%x%x%x]", handle, length > 0 ? p[0] : 0,
                length > 1 ? p[1] : 0, length > 2 ? p[2] : 0, length > 3 ? p[3] : 0);
}

} // namespace

int ParsePrivateStreamHead(int32_t handle, const uint8_t* body, size_t length, int32_t effectiveMode,
                           int32_t requestedMode, PREVIEW_STREAM_HEAD* head)
{
    LogHead(handle, body, length);
    // The least that is accepted is 44 bytes, the length word and 40 header bytes, which keeps the
    // fixed-size copies below inside the body.
    if (length < 4 + kMediaHeaderLength) {
        SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        return -1;
    }
    const uint32_t stated = wire::GetBe32(body);
    // The fields start at 44, straight after the header. Mode 1 has the offset word first, which
    // moves the format byte from 44 to 48 and puts the port at 50.
    if (effectiveMode == 1) {
        head->portOffset = Be32At(body, length, 44);
        head->streamFormat = length > 48 ? body[48] : 0;
        head->udpPort = Be16At(body, length, 50);
    } else {
        head->streamFormat = length > 44 ? body[44] : 0;
    }
    if (requestedMode == 2) {
        head->multicastPort = Be16At(body, length, 46);
    }
    if (head->streamFormat == kStreamFormatStandard) {
        // A different stated length is only logged; 40 bytes are copied in either case.
        if (stated != kMediaHeaderLength) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] m_nStdHeadLen %u", handle, stated);
        }
        std::memcpy(head->standardHeader, body + 4, kMediaHeaderLength);
        head->standardHeaderLength = kMediaHeaderLength;
    } else {
        if (stated != kMediaHeaderLength) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] m_nHeadLen %u", handle, stated);
        }
        std::memcpy(head->privateHeader, body + 4, kMediaHeaderLength);
        head->privateHeaderLength = kMediaHeaderLength;
    }
    return 0;
}

int ParseStandardStreamHead(int32_t handle, const uint8_t* header, size_t length, PREVIEW_STREAM_HEAD* head)
{
    LogHead(handle, header, length);
    if (length != kMediaHeaderLength) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] stdheadlen %d", handle, static_cast<int>(length));
    }
    if (length < kMediaHeaderLength) {
        SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
        return -1;
    }
    std::memcpy(head->standardHeader, header, kMediaHeaderLength);
    head->standardHeaderLength = kMediaHeaderLength;
    const size_t extra = length - kMediaHeaderLength;
    // Extra bytes are kept up to 2047; a longer tail is dropped whole rather than cut, and the
    // call still succeeds.
    if (extra <= kExtraHeaderRoom - 1) {
        std::memcpy(head->extraHeader, header + kMediaHeaderLength, extra);
        head->extraHeaderLength = static_cast<uint32_t>(extra);
    } else {
        head->extraHeaderLength = 0;
    }
    return 0;
}

int ParsePrivateRedirect(const uint8_t* body, size_t length, PREVIEW_REDIRECT* out)
{
    uint8_t addr[20] = {};
    std::memcpy(addr, body, length < sizeof addr ? length : sizeof addr);
    // The text area holds the IPv4 text in its first 16 bytes and the IPv6 text in the 128 after
    // them, 144 in all.
    char texts[144] = {};
    ConvertIpAddr(addr, texts, 1, 0);
    std::memcpy(out->host, texts, sizeof out->host);
    out->host[sizeof out->host - 1] = '\0';
    std::memcpy(out->hostV6, texts + 16, sizeof out->hostV6);
    out->hostV6[sizeof out->hostV6 - 1] = '\0';
    out->port = Be16At(body, length, 24);
    return 0;
}

int ParseStandardRedirect(const char* text, size_t length, PREVIEW_REDIRECT* out)
{
    size_t at = 0;
    while (at < length && text[at] == ' ') {
        ++at;
    }
    size_t n = 0;
    while (at + n < length && text[at + n] != '\0' && n < sizeof out->url - 1) {
        ++n;
    }
    std::memcpy(out->url, text + at, n);
    out->url[n] = '\0';
    const char* scheme = std::strstr(out->url, "rtsp://");
    const char* host = scheme != nullptr ? scheme + 7 : nullptr;
    const char* colon = host != nullptr ? std::strchr(host, ':') : nullptr;
    const char* slash = colon != nullptr ? std::strchr(colon, '/') : nullptr;
    const size_t hostLength = colon != nullptr ? static_cast<size_t>(colon - host) : 0;
    if (slash == nullptr || hostLength == 0 || hostLength >= sizeof out->host || slash == colon + 1) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    unsigned long port = 0;
    for (const char* p = colon + 1; p < slash; ++p) {
        // Testing the port before each further digit stops a long run of digits from overflowing.
        // A last digit that exceeds the range, as in 65536, is caught by the test after the loop.
        if (*p < '0' || *p > '9' || port > 65535) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        port = port * 10 + static_cast<unsigned long>(*p - '0');
    }
    if (port > 65535) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::memcpy(out->host, host, hostLength);
    out->host[hostLength] = '\0';
    std::memcpy(out->hostV6, host, hostLength);
    out->hostV6[hostLength] = '\0';
    out->port = static_cast<uint16_t>(port);
    return 0;
}
