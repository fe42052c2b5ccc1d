/*
 * Turns the body of an accepted login reply into the session number, the device information and
 * the stream protocol. The body is first copied into a zeroed block of fixed size, and its length
 * then selects which of several layouts the fields are read from. The stream codes are mapped
 * last, because they depend on capability bytes already parsed. The result is always 0, so callers
 * must have checked the reply beforehand.
 */
#include <cstring>

#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/LoginReply.h"

namespace {

const uint32_t kParsedBody = 92;

struct Transport {
    uint8_t transport;
    uint8_t code;
    bool hasPacketType;
    uint8_t packetType;
};

Transport MapStreamCode(uint8_t code, const char* errorText)
{
    if (code == 0x0F) {
        return {0, 0x0F, false, 0};
    }
    if (code == 0xF0) {
        return {1, 0xF0, false, 0};
    }
    if (code >= 0xF1 && code <= 0xFE) {
        // The low four bits carry the packet type while the code itself becomes 0xFF: 0xF3 gives
        // packet type 3.
        return {2, 0xFF, true, static_cast<uint8_t>(code & 0x0F)};
    }
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, errorText, code);
    // An unknown code is logged but not refused; it stays in the protocol word with transport 0.
    return {0, code, false, 0};
}

}  // namespace

int ParseLoginReply(const uint8_t* body, uint32_t bodyLength, uint32_t devVersion, uint32_t* sessionOut,
                    FLK_DEVICE_INFO* info, LOGIN_STREAM_PROTOCOL* streamOut)
{
    (void)devVersion;
    // Bytes the body does not reach stay 0, so every fixed offset below can be read whatever the
    // length.
    uint8_t b[kParsedBody] = {};
    uint32_t n = bodyLength < kParsedBody ? bodyLength : kParsedBody;
    if (body != nullptr && n != 0) {
        std::memcpy(b, body, n);
    }
    // A body of exactly 80 bytes has a layout of its own. Bodies of 61 to 79 bytes or more than 80
    // are long, since n stops at 92: 200 bytes count as long. Up to 60 bytes, neither flag is set.
    const bool is80 = bodyLength == 80;
    const bool isLong = (n >= 61 && n <= 79) || (n >= 81 && n <= 92);
    const bool upTo60 = bodyLength <= 60;

    *sessionOut = wire::GetBe32(b);
    std::memcpy(info->sSerialNumber, b + 4, sizeof info->sSerialNumber);
    info->byInfo48 = b[55];
    info->byInfo49 = b[56];
    info->byInfo50 = b[57];
    info->byDevType8 = b[52];
    info->byInfo52 = b[53];
    info->byInfo53 = b[54];
    info->byInfo54 = upTo60 ? 1 : is80 ? b[66] : b[59];
    info->byInfo55 = isLong ? b[60] : 0;
    info->byInfo56 = isLong ? b[62] : 0;
    info->byCapabilityA = is80 || isLong ? b[63] : 0;
    info->byCapabilityB = is80 ? b[62] : isLong ? b[64] : 0;
    info->byCapabilityE = is80 ? b[61] : isLong ? b[65] : 0;
    // A nonzero type byte wins; only when it is 0 is the 16-bit type read, high byte first, so 1
    // and 4 give 260.
    if (b[52] != 0) {
        info->wDevType = b[52];
    } else if (is80) {
        info->wDevType = static_cast<uint16_t>(b[64] << 8 | b[65]);
    } else if (isLong) {
        info->wDevType = static_cast<uint16_t>(b[66] << 8 | b[67]);
    } else {
        info->wDevType = 0;
    }
    info->byCapabilityC = isLong ? b[68] : 0;
    info->byCapabilityD = isLong ? b[69] : 0;
    info->byInfo67 = b[71];
    info->byInfo68 = b[72];
    info->byCapabilityF = isLong ? b[73] : 0;
    info->byInfo70 = isLong ? b[75] : 0;
    info->byInfo73 = isLong ? b[78] : 0;
    info->byInfo74 = isLong ? b[79] : 0;

    // This value stands for bodies of 58 bytes or fewer, which have no stream codes.
    uint32_t protocol = 0x0F0F;
    uint8_t packetType = 0;
    info->byMainTransport = 0;
    info->bySubTransport = 0;
    if (bodyLength > 58) {
        uint8_t m = b[58];
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "MainStream 0x%x", m);
        // Low main stream codes, 0 included, count as 0x0F and so raise no error; the sub stream
        // code is not adjusted this way.
        if (m < 0x10) {
            m = 0x0F;
        }
        uint8_t s = isLong ? b[61] : b[59];
        packetType = isLong ? b[74] : 0;
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__,
                    "SubStream 0x%x, RTP/RTSP[%d], Private and RTSP[%d], streamPacketType[0x%x]", s,
                    (info->byCapabilityA >> 7) & 1, info->byCapabilityF & 1, packetType);
        // This flag overrides both stream codes, and the packet type stays as read from the body.
        if ((info->byCapabilityF & 1) != 0) {
            info->byMainTransport = 2;
            info->bySubTransport = 2;
            protocol = 0xFFFF;
        } else {
            Transport main = MapStreamCode(m, "Error main stream protocol 0x%x");
            Transport sub = MapStreamCode(s, "Error sub stream protocol 0x%x");
            info->byMainTransport = main.transport;
            info->bySubTransport = sub.transport;
            if (main.hasPacketType) {
                packetType = main.packetType;
            }
            // The sub stream is looked at last, so its packet type replaces the main stream's when
            // both have one.
            if (sub.hasPacketType) {
                packetType = sub.packetType;
            }
            // The main code takes the high byte: main 0xF3 with sub 0x0F gives 0xFF0F and packet
            // type 3.
            protocol = static_cast<uint32_t>(main.code) << 8 | sub.code;
        }
    }
    if (b[70] != 0) {
        info->byInfo66 = b[70];
    } else {
        // Without byte 70 the value follows from byInfo55: 0 gives 0, 1 to 63 give 33, and 64 or
        // more give 1.
        info->byInfo66 = info->byInfo55 == 0 ? 0 : info->byInfo55 < 64 ? 33 : 1;
    }
    // The top two bits are inverted, so a short body that lacks this byte ends with 0xC0.
    // SetDeviceAbilityVersion may clear the top bit later, so it has to run after this parse.
    info->byCapabilityD ^= 0xC0;
    streamOut->dwStreamProtocol = protocol;
    streamOut->byStreamPacketType = packetType;
    explicit_bzero(b, sizeof b);
    return 0;
}
