// The login of a push-mode device: its record enters the user table, the
// application's register callback admits it and chooses its heartbeat, and the
// connection becomes the device's heart link.
#include <cstdio>
#include <cstring>

#include "base/crypto/LoginCipher.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/cms/CmsEngine.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/ListenSession.h"
#include "module/monitor/PushAnswer.h"
#include "module/monitor/PushRegisterInfo.h"

namespace {

// The fixed part of the login content. FillLoginData reads up to offset 145 without checking, so
// shorter content must be turned away before it is called.
const uint32_t kLogonContent = 152;
const uint32_t kLogonAnswer = 28;
const uint32_t kClientVersion = 0x04013049;
const char kNoStreamKey[16] = {'O', 'b', 'w', 'o', 'z', 'w', 'S', 'y', 'j', 'J', 'k', 'l', 'e', 'z', 'n', 'y'};

// Wipes what it guards when the login is done with it.
struct Wipe {
    void* p;
    size_t n;
    // explicit_bzero is used because a plain memset on an object about to die may be optimised
    // away. As a destructor it runs on every return path; declare the guard after the buffer, so
    // that it is destroyed first.
    ~Wipe() { explicit_bzero(p, n); }
};

// Expects at least 152 bytes with the password at offset 40 already decrypted. Fields not set here
// stay zero from the memset.
void FillLoginData(const uint8_t* c, int32_t sock, USER_LOGIN_DATA* d)
{
    std::memset(d, 0, sizeof *d);
    d->dwDevUserID = wire::GetBe32(c + 4);
    std::memcpy(d->sUserName, c + 8, 32);
    std::memcpy(d->sPassword, c + 40, 16);
    // The word is stored byte-swapped: as the device's network-order value.
    d->dwDevVersion = wire::GetBe32(c + 140);
    d->dwStreamProtocol = 0;
    std::memcpy(d->sStreamKey, kNoStreamKey, sizeof d->sStreamKey);
    DEVICE_SUMMARY& s = d->struSummary;
    std::memcpy(s.sSerialNumber, c + 56, sizeof s.sSerialNumber);
    // The whole word goes into the four bytes at byDevType8, and its low half is also kept as the
    // port. Bytes 00 00 1F 40 give 0x1F40, port 8000, stored in host order for LoginPort to read
    // back.
    const uint32_t portWord = wire::GetBe32(c + 136);
    std::memcpy(&s.byDevType8, &portWord, 4);  // login bytes 264..267
    const uint16_t port = static_cast<uint16_t>(portWord & 0xFFFF);
    std::memcpy(s.wDevType16, &port, 2);  // 278
    std::memcpy(s.dwUserWord, &sock, 4);  // 280
    s.byCapabilityC = c[145];             // 273
    s.byPushOption = c[144];              // 284
    s.byPushMode = 1;                     // 285
    d->struDevAddr.family = XRT_AF_INET;
    // The four address bytes are copied as they came, without a swap, and then turned into text.
    // The address is therefore the one the device states, not the peer address of the connection.
    std::memcpy(&d->struDevAddr.ip4, c + 112, 4);
    XRT_GetAddrString(&d->struDevAddr, d->sDevAddress, sizeof d->sDevAddress);
}

uint16_t LoginPort(const USER_LOGIN_DATA& d)
{
    uint16_t port;
    std::memcpy(&port, d.struSummary.wDevType16, 2);
    return port;
}

bool SameDevice(const USER_LOGIN_DATA& a, const USER_LOGIN_DATA& b)
{
    // Both the name and the serial number have to match. The bounded compares stop at 32 and 48
    // bytes, so fields filled to the end without a terminator are handled.
    return std::strncmp(a.sUserName, b.sUserName, 32) == 0 &&
           std::strncmp(reinterpret_cast<const char*>(a.struSummary.sSerialNumber),
                        reinterpret_cast<const char*>(b.struSummary.sSerialNumber), 48) == 0;
}

// An earlier login of the same device is reported as a logout; its index, or -1.
int32_t ReportEarlierLogin(const USER_LOGIN_DATA& fresh)
{
    UserCtrl* users = GetUserCtrl();
    USER_LOGIN_DATA old;
    Wipe wipe{&old, sizeof old};
    for (int32_t i = 0; i < kMaxUsers; ++i) {
        // Free entries, and those that vanish between the two calls, are skipped.
        if (users->CheckUserIndexValid(i) != 0 || users->GetUserDataByIndex(i, &old) != 0) {
            continue;
        }
        if (!SameDevice(old, fresh)) {
            continue;
        }
        char id[33] = {};
        std::memcpy(id, old.sUserName, 32);
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                    "push-id (strcmp sSerialNumber)update success\xef\xbc\x8c" "id = %d, deviceid = %s, username = %s", i,
                    id, id);
        PUSH_REGISTER_INFO info;
        FillPushRegisterInfo(old, 0, &info);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "push-RegMessageCallBack logout[%d]!", i);
        // A logout has nothing to choose, so no answer record is passed. The entry itself stays in
        // the table until LogOutEarlierLogin removes it.
        MsgCallBack_RegisterMessage(i, &info, nullptr);
        explicit_bzero(&info, sizeof info);
        return i;
    }
    return -1;
}

// The earlier login goes as a logout takes it: its sessions through the close
// registry (its heart link among them), then its entry, so that reconnects do
// not fill the user table.
void LogOutEarlierLogin(int32_t user, int32_t newUser, const USER_LOGIN_DATA& fresh)
{
    // A login of the same device on another worker may have taken it out, and
    // the index gone to another device since: only the same device's goes.
    USER_LOGIN_DATA now;
    Wipe wipe{&now, sizeof now};
    if (user == newUser || GetUserCtrl()->GetUserDataByIndexValid(user, &now) != 0 || !SameDevice(now, fresh)) {
        return;
    }
    // Sessions are closed while the index still belongs to this device; once DelUser has run, the
    // index may go to another one.
    CallRigisteredFuncCloseUIDLink(user);
    GetUserCtrl()->DelUser(user);
}

}  // namespace

int TackleHeartParam(uint8_t* overtimes, uint16_t* heartbeatTime)
{
    // Checked before the defaults are filled in, so a refusal changes neither value. 0 passes and
    // becomes 15, 180 is the highest accepted, and 7 or 185 is refused.
    if (*heartbeatTime % 5 != 0 || *heartbeatTime > 180) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (*heartbeatTime == 0) {
        *heartbeatTime = 15;
    }
    if (*overtimes == 0) {
        *overtimes = 3;
    }
    return 0;
}

// Each failure only leaves or sets a status and falls through to the common answer below, so the
// device gets a reply in every case. On success the socket stays with the heart link; otherwise it
// is closed here.
int CListenSession::ProcessLogonQuest(const uint8_t* content, uint32_t length, const uint8_t* head, int32_t sock)
{
    uint8_t c[kLogonContent] = {};
    Wipe wipeContent{c, sizeof c};
    USER_LOGIN_DATA data;
    Wipe wipeData{&data, sizeof data};
    int32_t user = -1;
    uint8_t status = kPushNotStarted;
    PUSH_REGISTER_ANSWER answer;
    // Zeroed so that content too short for a login is answered with zero heartbeat values, and a
    // callback that fills in nothing ends up with 15 seconds and a count of 3.
    std::memset(&answer, 0, sizeof answer);
    if (length < kLogonContent) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "push-device logon content too short[%d]", static_cast<int>(length));
    } else {
        std::memcpy(c, content, kLogonContent);
        uint32_t plainLength = 0;
        // Decrypts in place in the local copy, which leaves the caller's buffer untouched and lets
        // wipeContent clear the plain password.
        CipherDecryptListenField(c + 40, 16, c + 40, 16, &plainLength);
        char id[33] = {};
        std::memcpy(id, c + 8, 32);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "push-device start logon,deviceid = [%s]", id);
        FillLoginData(c, sock, &data);
        // Must come before AddUser; afterwards the scan could find the new entry and report it as
        // the earlier login.
        int32_t earlier = ReportEarlierLogin(data);
        int added = GetUserCtrl()->AddUser(&data, &user, 0);
        if (earlier >= 0) {
            // The new login takes a new index; only a full table makes it wait
            // for the earlier entry to go.
            const bool full = added != 0 && GetLastErrorNumber() == 46;
            // When the add failed there is no new index, and -1 cannot equal the earlier one, so
            // the old entry may still go. The full-table test is made first, because the logout
            // can change the last error.
            LogOutEarlierLogin(earlier, added == 0 ? user : -1, data);
            // Other add failures are not retried, since a freed entry would not cure them.
            if (full) {
                added = GetUserCtrl()->AddUser(&data, &user, 0);
            }
        }
        if (added != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "push--AddUser failed, nUserId = %d", user);
            user = -1;
        } else {
            PUSH_REGISTER_INFO info;
            FillPushRegisterInfo(data, 1, &info);
            info.wDevicePort = LoginPort(data);
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "push-RegMessageCallBack logon[%d]deviceid[%s]!", user, id);
            const int refused = MsgCallBack_RegisterMessage(user, &info, &answer);
            explicit_bzero(&info, sizeof info);
            if (refused != 0) {
                status = kPushRegisterRefused;
            } else if (TackleHeartParam(&answer.byOvertimes, &answer.wHeartbeatTime) != 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                            "push--TackleHeartParam failed, byOvertimes = %d, wHeartbeatTime = %d", answer.byOvertimes,
                            answer.wHeartbeatTime);
            } else {
                CCmsEngine* cms = GetCmsEngineInstance();
                int32_t handle = -1;
                if (cms->Init() != 0) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "push--CmsInit failed, nUserId = %d", user);
                } else if (cms->StartCmsWork(user, &handle, sock, answer.wHeartbeatTime, answer.byOvertimes) != 0) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "push--StartCmsWork failed, nUserId = %d, nCmsHandle[%d]",
                                user, handle);
                    // Balances the Init above, which succeeded on this path; when Init itself
                    // fails there is nothing to undo.
                    cms->Fini();
                } else {
                    status = kPushDone;
                    GetUserCtrl()->SetCmsHandleByIndex(user, handle);
                }
            }
        }
    }
    // Kept now, because sending the answer, deleting the user and closing the socket may each
    // overwrite it; the failure path puts it back for the caller.
    const uint32_t error = GetLastErrorNumber();
    uint8_t out[kLogonAnswer] = {};
    wire::PutBe16(out, kLogonAnswer);
    out[2] = 1;
    // A failed login reports 0xFFFFFFFF even if an entry was made, since that entry is deleted
    // below.
    wire::PutBe32(out + 4, status == kPushDone ? static_cast<uint32_t>(user) : 0xFFFFFFFFu);
    wire::PutBe32(out + 8, kClientVersion);
    wire::PutBe16(out + 12, answer.wHeartbeatTime);
    out[14] = answer.byOvertimes;
    SendPushAnswer(sock, head, PushAnswerForm{}, status, out, sizeof out);
    char id[33] = {};
    std::memcpy(id, c + 8, 32);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "push---device logon nRet = %d, status = %d,         nUserId[%d],deviceid = %s",
                status == kPushDone ? 0 : -1, status, user, id);
    if (status != kPushDone) {
        // The half-made entry goes before the device sees the close.
        if (user >= 0) {
            GetUserCtrl()->DelUser(user);
        }
        CloseAnswered(sock);
        SetLastErrorNumber(error);
        return -1;
    }
    // Raised only on success and after the answer was sent, with the index the device now has.
    MsgCallBack_ExceptionMessage(0x8030, user, 0, 0);
    SetLastErrorNumber(FLK_ERR_NONE);
    return 0;
}
