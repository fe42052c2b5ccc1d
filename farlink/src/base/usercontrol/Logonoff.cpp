/*
 * Performs the login exchange with a device and returns its session, version and information.
 * LogonDev opens a link, sends the credentials as EncodeLoginCredential prepares them for the
 * current mode, and lets the reply checks decide what follows. A challenge repeats the exchange on
 * the same link in mode 2, while a request for the cipher closes the link and starts over on a new
 * one in mode 1. An accepted reply is parsed into the caller's records; on failure the last error
 * is always set. The buffers that held credentials are wiped on the way out.
 */
#include "base/usercontrol/Logonoff.h"

#include <cstring>

#include "base/crypto/DigitScramble.h"
#include "base/crypto/HmacMd5.h"
#include "base/crypto/LoginBase64.h"
#include "base/crypto/LoginCipher.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireHeads.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/LoginReply.h"

namespace {

const uint32_t kUserField = 32;
const uint32_t kPasswordField = 16;
const uint32_t kLoginBody = kUserField + kPasswordField;
const uint32_t kReplyBuffer = 1024;
const uint32_t kChallengeBuffer = 64;
const uint32_t kFirstVersion = 0x020220CE;
const uint32_t kScrambleFromWord = 0x010214CF;
const uint32_t kVersionOneWord = 0x01001284;
// Challenges taken on one link before the login gives up.
const uint32_t kMaxChallenges = 3;
// The error of a reply the login refuses.
const uint32_t kRefused = 11;

void Scramble(const char* text, uint32_t length, uint8_t* field)
{
    char out[11];
    // The text is copied without its terminator into a field the caller has zeroed; if scrambling
    // fails, the field simply stays zero.
    if (ScramblePassword(text, out, length) == 0) {
        std::memcpy(field, out, std::strlen(out));
    }
    explicit_bzero(out, sizeof out);
}

void Cipher(const char* text, uint32_t length, uint8_t* field)
{
    // The field is one block: a longer text does not fit the capacity and leaves it zero.
    uint8_t block[kUserField] = {};
    // The length comes from strnlen with a limit of 32 or 16, so it cannot exceed the block.
    std::memcpy(block, text, length);
    uint32_t written = 0;
    CipherEncryptLoginField(block, 16, length, field, 16, &written);
    explicit_bzero(block, sizeof block);
}

// The log texts of refused replies: the first reply's, then the later ones'.
const char* CheckFailureText(uint32_t check, bool first)
{
    static const struct {
        uint32_t check;
        const char* first;
        const char* later;
    } kTexts[] = {
        {LOGIN_CHECK_VERSION, "REG3 version is mismatch", " version is mismatch"},
        {LOGIN_CHECK_SUM, "REG3 check sum is wrong", "check sum is wrong"},
        {LOGIN_CHECK_LENGTH, "REG3 data len is wrong", "data len is wrong"},
        {LOGIN_CHECK_USER_ID, "REG3 user id is wrong", "user id is wrong"},
    };
    for (const auto& t : kTexts) {
        if (t.check == check) {
            return first ? t.first : t.later;
        }
    }
    // An outcome without a text, such as LOGIN_CHECK_NONE, gives null: LogonDev then logs no
    // reason and relies on its final error check.
    return nullptr;
}

// What the log lines of one login share; command and link change when the login starts over with
// the cipher.
struct LogonContext {
    char addrText[64];
    int port;
    uint32_t command;
    int32_t link;
};

}  // namespace

int EncodeLoginCredential(uint32_t mode, const char* userName, const char* password, uint8_t userField[32],
                          uint8_t passwordField[16], const char* challenge, uint32_t clientWord)
{
    // The lengths are bounded by the field sizes, so a text that fills its field without a
    // terminator is not read past its end.
    uint32_t userLen = static_cast<uint32_t>(strnlen(userName, kUserField));
    uint32_t passLen = static_cast<uint32_t>(strnlen(password, kPasswordField));
    switch (mode) {
    case 0:
        // Client words that are kVersionOneWord or below kScrambleFromWord write nothing, so the
        // caller's zeroed fields go out as they are; the return value is 0 even then.
        if (clientWord == kVersionOneWord) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "The device version is v1.0");
        } else if (clientWord >= kScrambleFromWord) {
            Scramble(userName, userLen, userField);
            Scramble(password, passLen, passwordField);
        }
        break;
    case 1:
        Cipher(userName, userLen, userField);
        Cipher(password, passLen, passwordField);
        break;
    case 2: {
        // The challenge is the HMAC key and ends at its first zero byte, so it must be terminated.
        // Each result is 16 bytes, which fills the password field and half of the user field.
        const uint8_t* key = reinterpret_cast<const uint8_t*>(challenge);
        uint32_t keyLen = static_cast<uint32_t>(std::strlen(challenge));
        HmacMd5(reinterpret_cast<const uint8_t*>(userName), userLen, key, keyLen, userField);
        HmacMd5(reinterpret_cast<const uint8_t*>(password), passLen, key, keyLen, passwordField);
        break;
    }
    default:
        break;
    }
    return 0;
}

int LogonDev(const XRT_ADDR_T* addr, const char* userName, const char* password, FLK_DEVICE_INFO* info,
             uint32_t* sessionOut, uint32_t* versionOut, LOGIN_STREAM_PROTOCOL* streamOut)
{
    GlobalCtrl* g = GetGlobalCtrl();
    LINK_PARAM param;
    std::memset(&param, 0, sizeof param);
    param.dwCommand = kCmdLogin;
    param.dwDevVersion = kFirstVersion;
    param.dwLoginWord = kLoginClientWord;
    param.iSocket = -1;
    param.struDevAddr = *addr;
    uint32_t connectTimeout = 0;
    uint32_t tries = 0;
    g->GetConnectTime(&connectTimeout, &tries);
    param.dwConnectTimeout = connectTimeout;

    LogonContext c;
    XRT_GetAddrString(addr, c.addrText, sizeof c.addrText);
    c.port = XRT_GetAddrPort(addr);
    c.link = -1;

    uint8_t body[kLoginBody];
    char challenge[kChallengeBuffer];
    uint8_t reply[kReplyBuffer];
    int result = -1;
    uint32_t mode = 0;
    uint32_t lastDecision = 0;
    // The count runs across links, so a reply on the cipher link is never taken for the first one
    // and is judged by CheckLoginReply.
    uint32_t attempts = 0;
    bool outerDone = false;

    auto fail = [&](const char* unit, const char* what) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s %s:%d, cmd=0x%x, cmd_id=0x%x, %s", unit, c.addrText, c.port,
                    c.command, c.link, what);
        SetLastErrorNumber(kRefused);
    };

    while (!outerDone) {
        c.command = param.dwCommand;
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "LogonDev1 %s:%d in", c.addrText, c.port);
        if (OpenCommandConnection(&param, nullptr, nullptr, &c.link) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "LogonDev1 OpenCommandConnection, %s:%d, cmd=%x", c.addrText,
                        c.port, param.dwCommand);
            break;
        }
        std::memset(body, 0, sizeof body);
        std::memset(challenge, 0, sizeof challenge);
        std::memset(reply, 0, sizeof reply);
        // One link is normally enough; only the cipher decision below resets this. Mode 1 takes no
        // further decisions, so a login opens two links at most.
        outerDone = true;
        uint32_t challenges = 0;
        for (;;) {
            ++attempts;
            EncodeLoginCredential(mode, userName, password, body, body + kUserField, challenge, kLoginClientWord);
            SEND_BUF send = {body, kLoginBody, 0};
            RECV_BUF recv;
            std::memset(&recv, 0, sizeof recv);
            recv.pBuf = reply;
            recv.len = kReplyBuffer;
            int rc = SendCommandWithRecv(c.link, param.dwCommand, &send, &recv);
            LOGIN_REPLY r = {recv.nDvrStatus, recv.dwRawWord, recv.dwValue, recv.dwRecvLen, reply};
            // The received length is capped to the buffer, because the checks and the parse read
            // reply up to that length.
            if (r.dwRecvLen > kReplyBuffer) {
                r.dwRecvLen = kReplyBuffer;
            }
            if (rc == 0 && recv.nDvrStatus == 1) {
                uint32_t check = attempts == 1 ? CheckLoginReplyReg3(&r) : CheckLoginReply(&r, lastDecision);
                if (check == LOGIN_CHECK_PASSED) {
                    *versionOut = recv.dwValue;
                    ParseLoginReply(reply, r.dwRecvLen, recv.dwValue, sessionOut, info, streamOut);
                    result = 0;
                } else if (const char* what = CheckFailureText(check, attempts == 1)) {
                    fail(attempts == 1 ? "LogonDev1" : "LogonDev2", what);
                }
                break;
            }
            // A failed exchange: the link has set the status's error (or its own).
            bool again = false;
            // Statuses 39 and 100 carry no error number: one set means the body
            // never arrived, and the link's error stands.
            bool replyWhole = recv.nDvrStatus != 0 &&
                              ((recv.nDvrStatus != 39 && recv.nDvrStatus != 100) || GetLastErrorNumber() == 0);
            // A decision needs a whole reply, and none is taken in mode 1, which keeps the login
            // from asking for the cipher link again.
            if (rc != 0 && replyWhole && mode != 1) {
                lastDecision = DecideLoginRetry(&r);
                switch (lastDecision) {
                case LOGIN_RETRY_CHALLENGE: {
                    // The encoders fill only part of the body, so the bytes of the previous
                    // attempt are cleared first.
                    std::memset(body, 0, sizeof body);
                    // Three challenges are answered on a link and the fourth ends the login, so a
                    // device that keeps sending them cannot hold the loop.
                    if (++challenges > kMaxChallenges) {
                        fail("LogonDev1", "too many challenges");
                        // This leaves only the switch; again is still false, so the exchange loop
                        // ends further down.
                        break;
                    }
                    // The new version goes into the parameters as well as the open link, so that a
                    // later cipher link starts with it too.
                    param.dwDevVersion = kLoginVersionNew;
                    SetDevVersionInConnection(c.link, kLoginVersionNew);
                    explicit_bzero(challenge, sizeof challenge);
                    const char* text = reinterpret_cast<const char*>(reply);
                    // The challenge is taken whole or not at all.
                    if (r.dwRecvLen == 0 || Base64DecodedLength(text, r.dwRecvLen) + 1 > kChallengeBuffer) {
                        fail("LogonDev1", "challenge is too long");
                        break;
                    }
                    // At most 63 decoded bytes get here, so the wiped 64-byte buffer keeps a zero
                    // at the end for the strlen in EncodeLoginCredential.
                    Base64Decode(text, reinterpret_cast<uint8_t*>(challenge), r.dwRecvLen);
                    // The reply may be wiped only after the decoding, since text points into it.
                    explicit_bzero(reply, sizeof reply);
                    mode = 2;
                    again = true;
                    break;
                }
                case LOGIN_RETRY_CIPHER:
                    // The cipher login has its own command and needs a new link: again stays
                    // false, this link is closed, and the outer loop opens the next.
                    param.dwCommand = kCmdLoginCipher;
                    mode = 1;
                    outerDone = false;
                    break;
                case LOGIN_CHECK_VERSION:
                    fail("LogonDev1", "version is mismatch");
                    break;
                case LOGIN_CHECK_SUM:
                    fail("LogonDev1", "check sum is wrong");
                    break;
                // Giving up and unknown statuses add no error here; the one already set stands, or
                // the final check supplies kRefused.
                default:
                    break;
                }
            }
            if (recv.nDvrStatus != 100 && recv.nDvrStatus != 39) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "LogonDev1 %s:%d, cmd=0x%x, cmd_id=0x%x, status=%d",
                            c.addrText, c.port, c.command, c.link, static_cast<int>(recv.nDvrStatus));
            }
            if (!again) {
                break;
            }
        }
        // Closing the link may change the last error, so the login's own error is put back
        // afterwards.
        uint32_t kept = GetLastErrorNumber();
        CloseCommandConnection(c.link);
        SetLastErrorNumber(kept);
        c.link = -1;
    }
    // Every way out of the loops is a break, so these wipes run on success and on failure alike.
    explicit_bzero(body, sizeof body);
    explicit_bzero(challenge, sizeof challenge);
    explicit_bzero(reply, sizeof reply);
    if (result != 0) {
        // A refusal by a status that carries no error number still fails the login.
        if (GetLastErrorNumber() == 0) {
            SetLastErrorNumber(kRefused);
        }
        return -1;
    }
    uint32_t v = *versionOut;
    // The serial number need not be terminated, so the copy has one byte more for the zero.
    char serial[sizeof info->sSerialNumber + 1] = {};
    std::memcpy(serial, info->sSerialNumber, sizeof info->sSerialNumber);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "LogonDev1 %s:%d out, dev_ver=%02d%02d%04d%02d%02d, protocol=0x%x sn=%20s",
                c.addrText, c.port, static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
                static_cast<int>(2000 + ((v >> 10) & 0x3F)), static_cast<int>((v >> 6) & 0x0F),
                static_cast<int>(v & 0x3F), streamOut->dwStreamProtocol, serial);
    // A login that went through a challenge or the cipher had failed exchanges on the way; their
    // error is cleared so that success leaves none behind.
    SetLastErrorNumber(FLK_ERR_NONE);
    return 0;
}
