/*
 * Judges login replies before they are parsed. A reply with a status other than 1 goes through
 * DecideLoginRetry, whose outcome the login keeps and hands to CheckLoginReply when a later reply
 * succeeds; a first reply that succeeds has its own, stricter length check. The functions keep no
 * state, and each refusal writes its own marker to the debug output.
 */
#include "base/usercontrol/LoginReply.h"

#include <cstring>

#include "base/protocol/WireBytes.h"
#include "xrt/XrtBase.h"

namespace {

uint8_t BodyByte(const LOGIN_REPLY* r, uint32_t i)
{
    // Bytes past the received body read as 0, so the checks may use fixed offsets on a short or
    // missing body.
    return r->pBody != nullptr && i < r->dwRecvLen ? r->pBody[i] : 0;
}

uint32_t SessionNumber(const LOGIN_REPLY* r)
{
    const uint8_t b[4] = {BodyByte(r, 0), BodyByte(r, 1), BodyByte(r, 2), BodyByte(r, 3)};
    return wire::GetBe32(b);
}

bool OldSessionOutside(const LOGIN_REPLY* r)
{
    uint32_t s = SessionNumber(r);
    // Versions below kLoginVersionNew must number their sessions from 0x10000 to 0x1007F, which is
    // 128 values; newer versions may use any number.
    return r->dwValue < kLoginVersionNew && (s < 0x10000 || s > 0x1007F);
}

uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The byte sum of status, value (both host order) and body against the check word,
// which devices send in either byte order.
bool SumMatches(const LOGIN_REPLY* r, uint32_t status)
{
    uint8_t words[8];
    // A byte sum does not depend on byte order, so copying the words as they lie in memory is
    // enough. Status 1, value 0 and a body of one byte 2 sum to 3, which matches 3 or 0x03000000.
    std::memcpy(words, &status, 4);
    std::memcpy(words + 4, &r->dwValue, 4);
    uint32_t sum = 0;
    for (uint8_t b : words) {
        sum += b;
    }
    for (uint32_t i = 0; i < r->dwRecvLen && r->pBody != nullptr; ++i) {
        sum += r->pBody[i];
    }
    return sum == r->dwRawWord || sum == Swap32(r->dwRawWord);
}

uint32_t Refuse(const char* marker, uint32_t outcome)
{
    XRT_OutputDebugString(marker);
    return outcome;
}

}  // namespace

uint32_t DecideLoginRetry(const LOGIN_REPLY* r)
{
    switch (r->nDvrStatus) {
    case 3:
    case 6:
        return Refuse("7", LOGIN_RETRY_GIVE_UP);
    case 39:
        // The switch to the cipher login is made only if the reply's sum holds.
        return SumMatches(r, 39) ? LOGIN_RETRY_CIPHER : Refuse("6", LOGIN_CHECK_SUM);
    case 100:
        return r->dwValue >= kLoginVersionNew ? LOGIN_RETRY_CHALLENGE : Refuse("5", LOGIN_CHECK_VERSION);
    default:
        return Refuse("8", LOGIN_CHECK_NONE);
    }
}

uint32_t CheckLoginReplyReg3(const LOGIN_REPLY* r)
{
    if (r->dwRecvLen != 60) {
        return Refuse("1", LOGIN_CHECK_LENGTH);
    }
    if (OldSessionOutside(r)) {
        return Refuse("2", LOGIN_CHECK_USER_ID);
    }
    // This pair passes without a sum check, so it must be tested before the version limit below,
    // which would refuse kLoginVersionOld.
    if (BodyByte(r, 52) == 20 && r->dwValue == kLoginVersionOld) {
        return LOGIN_CHECK_PASSED;
    }
    if (r->dwValue >= kLoginVersionOld) {
        return Refuse("4", LOGIN_CHECK_VERSION);
    }
    return SumMatches(r, r->nDvrStatus) ? LOGIN_CHECK_PASSED : Refuse("3", LOGIN_CHECK_SUM);
}

uint32_t CheckLoginReply(const LOGIN_REPLY* r, uint32_t lastDecision)
{
    if (OldSessionOutside(r)) {
        return Refuse("9", LOGIN_CHECK_USER_ID);
    }
    if (lastDecision == LOGIN_RETRY_CHALLENGE) {
        return r->dwValue >= kLoginVersionNew ? LOGIN_CHECK_PASSED : Refuse("10", LOGIN_CHECK_VERSION);
    }
    if (lastDecision != LOGIN_RETRY_CIPHER) {
        return Refuse("13", LOGIN_CHECK_NONE);
    }
    uint32_t v = r->dwValue;
    // Versions from kLoginVersionOld up to, but not including, kLoginVersionNew skip the type
    // test, as does 0x01061A0E; others must name a listed type in byte 52. The sum is checked in
    // both cases.
    if ((v < kLoginVersionOld || v >= kLoginVersionNew) && v != 0x01061A0E) {
        static const uint8_t kCipherTypes[] = {0x42, 0x43, 0xAB, 0xAC, 0xAF, 0xB0};
        uint8_t type = BodyByte(r, 52);
        if (std::memchr(kCipherTypes, type, sizeof kCipherTypes) == nullptr) {
            return Refuse("12", LOGIN_CHECK_VERSION);
        }
    }
    return SumMatches(r, r->nDvrStatus) ? LOGIN_CHECK_PASSED : Refuse("11", LOGIN_CHECK_SUM);
}
