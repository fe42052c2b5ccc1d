#include "AmrFrame.h"

namespace amrnb {

namespace {

inline int16_t PayloadBit(const uint8_t* payload, int k)
{
    return static_cast<int16_t>((payload[k >> 3] >> (7 - (k & 7))) & 1);
}

}  // namespace

void UnpackFrame(const uint8_t* frame, int16_t bits[kMaxBits], int16_t prevMode, RxType* type,
                 int16_t* mode)
{
    const int ft = HeaderFrameType(frame[0]);
    const bool good = HeaderQuality(frame[0]) != 0;
    const uint8_t* payload = frame + 1;
    if (ft > kModeSid) {
        *type = RX_NO_DATA;
        *mode = prevMode;
        return;
    }
    if (ft < kModes) {
        const uint8_t* order = kBitOrder[ft];
        for (int k = 0; k < kSpeechBits[ft]; ++k)
            bits[order[k]] = PayloadBit(payload, k);
        *type = good ? RX_SPEECH_GOOD : RX_SPEECH_BAD;
        *mode = static_cast<int16_t>(ft);
        return;
    }
    for (int k = 0; k < kSidBits; ++k)
        bits[k] = PayloadBit(payload, k);
    const int sti = PayloadBit(payload, kSidBits);
    // The mode indication arrives least significant bit first.
    *mode = static_cast<int16_t>(PayloadBit(payload, kSidBits + 1) | (PayloadBit(payload, kSidBits + 2) << 1) |
                                 (PayloadBit(payload, kSidBits + 3) << 2));
    *type = !good ? RX_SID_BAD : (sti ? RX_SID_UPDATE : RX_SID_FIRST);
}

void BitsToParams(int mode, const int16_t bits[kMaxBits], int16_t* params)
{
    const uint8_t* widths = mode == kModeSid ? kSidWidths : kParamWidths[mode];
    const int count = mode == kModeSid ? kSidParams : kParamCount[mode];
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        int16_t v = 0;
        for (int b = 0; b < widths[i]; ++b)
            v = static_cast<int16_t>((v << 1) | (bits[pos++] & 1));
        params[i] = v;
    }
}

bool IsHomingFrame(int mode, const int16_t bits[kMaxBits], bool firstSubframeOnly)
{
    if (mode < 0 || mode >= kModes)
        return false;
    int16_t params[kMaxParams];
    BitsToParams(mode, bits, params);
    const int n = firstSubframeOnly ? kParamCountFirst[mode] : kParamCount[mode];
    const int16_t* ref = kHomingParams[mode];
    for (int i = 0; i < n; ++i)
        if (params[i] != ref[i])
            return false;
    return true;
}

}  // namespace amrnb
