// Logo uploads over a command connection of their own (the header, then the
// picture once the device agrees), the logo switch, and the PTZ protocol list
// of a video platform with its built-in fallback.
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "ExportFrame.h"
#include "FlkMatrixLogo.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/StatusToError.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertDecChanNo.h"
#include "module/config/engine/ConvSpan.h"

using namespace flkexport;

namespace {

// The two upload commands differ in the header built for them. Upload then sends either one along
// the same path.
constexpr uint32_t kCmdUploadLogo = 0x4053E, kCmdUploadLogoNew = 0x111945;
constexpr uint32_t kCmdLogoSwitch = 0x40542, kCmdPtzProtocols = 0x4055D;
constexpr uint32_t kClientVersionWord = 0x4013049;
// The first value goes into the link parameters. The second bounds both waits of one attempt, the
// answer to the header and the answer to the picture.
constexpr uint32_t kConnectTimeout = 5000, kUploadTimeout = 30000;
// Status 1 is read twice in an upload: after the header it lets the picture go out, after the
// picture it means success. Status 30 counts only as the answer to a failed header exchange, where
// it leads to a new login.
constexpr uint32_t kStatusAccepted = 1, kStatusSessionLost = 30;
// A device that keeps forgetting the session is not logged in again forever.
constexpr int kMostAttempts = 3;
// The reply room follows from the entry limit: 8 head bytes plus 200 entries of 20 bytes make
// 4008. Change the two together.
constexpr uint32_t kPtzReply = 4008, kPtzMost = 200;
// This error alone makes FLK_GetPTZProtocol_Ex fill in the built-in list, and it is also the error
// that call then leaves behind.
constexpr uint32_t kPlatformOffline = 89;

// A name's position becomes its dwType, so the order is part of what callers see: the tenth name
// goes out as type 9. A name put in the middle would renumber those after it.
const char* const kBuiltInProtocols[] = {
    "CORVANTIS", "VIDO B-01", "LG MULTIX", "Samsung", "SAE", "YAAN-1", "Tiandy", "RedApple", "PELCO-P", "PELCO-D",
    "TIANDY-PELCO-P", "TIANDY-PELCO-D", "1602-PROTOCOL", "IntegrativeP", "SONY-EVI-D30/31", "SONY-EVI-D70",
    "SONY-EVI-D100/P", "TCL-PELCO-P", "TCL-PELCO-D", "TC-PELCO-P", "TC-PELCO-D", "Honewell", "Kony", "YF-06", "ADV",
    "PIH-1016", "YOULI", "Infinovadcp001a", "3609hd", "A-01", "AB-P", "AB-D", "ALSON", "ANTEN", "BBV-RS422",
    "BEWATOR-PELCO-D", "KC3360S", "LILIN", "RM110", "ACES", "DSCP", "PLD", "HY", "NITRO", "PELCO-RS422TY", "PHILPS-3",
    "VC-2000PTC-C", "LC-D2104", "TIANMIN-PELCO-P", "TIANMIN-PELCO-D", "Siemens", "SPD-2200", "DRAGON", "TL-HHX2000",
    "TL-PELCO-P", "TL-V1200", "VIDO B-02", "NAIJIE", "MAOWANG", "SHINEI", "YAAN-2",
};
// The fallback in FLK_GetPTZProtocol_Ex uses a plain 61 for its count and its loop, so a longer or
// shorter table has to stop the build here until those are changed too.
static_assert(sizeof kBuiltInProtocols / sizeof kBuiltInProtocols[0] == 61, "built-in PTZ protocols");

// The upload's own connection, closed when it goes.
class UploadLink {
public:
    // A failed open is not thrown. It leaves the index at -1, so a caller must ask Open() before
    // using Index().
    UploadLink(int32_t user, uint32_t command)
    {
        UserCtrl* users = GetUserCtrl();
        LINK_PARAM p;
        // Fields not set below reach the link layer as zero.
        std::memset(&p, 0, sizeof p);
        p.dwCommand = command;
        p.dwUserID = users->GetDevUserIDByIndex(user);
        p.dwDevVersion = users->GetDevVersionByIndex(user);
        p.dwLoginWord = kClientVersionWord;
        p.dwConnectTimeout = kConnectTimeout;
        // Set after the memset because 0 can be a real socket descriptor.
        p.iSocket = -1;
        users->GetDevAddrByIndex(user, &p.struDevAddr);
        if (OpenCommandConnection(&p, nullptr, nullptr, &m_index) != 0) {
            // Puts the index back to -1 whatever the failed open may have stored, so the
            // destructor has nothing to close.
            m_index = -1;
        }
    }
    ~UploadLink()
    {
        if (m_index >= 0) {
            // The destructor runs after a return statement in Upload has already set its error.
            // The error is saved here and put back, so that the clean-up calls cannot replace the
            // reason the caller will read.
            const uint32_t error = GetLastErrorNumber();
            // The buffer is released while its connection index is still open, then the connection
            // goes.
            FreeRecvBufferInConnection(m_index);
            CloseCommandConnection(m_index);
            SetLastErrorNumber(error);
        }
    }
    // A copy would hold the same index, and the connection would be closed twice.
    UploadLink(const UploadLink&) = delete;
    UploadLink& operator=(const UploadLink&) = delete;
    bool Open() const { return m_index >= 0; }
    int32_t Index() const { return m_index; }

private:
    // -1 stands for no connection; 0 is a usable index.
    int32_t m_index = -1;
};

// Both uploads once their header is built: the header on a connection of its
// own, the data after status 1, the final status into the last error.
int32_t Upload(int32_t user, uint32_t command, uint32_t number, std::vector<uint8_t>& header, const char* data,
               uint32_t dataLength, const char* headerFailed)
{
    // Lives outside the loop because the last status received, from the header or from the
    // picture, is judged after it.
    uint32_t status = 0;
    // The loop has no condition of its own: it ends by break or return and goes round only after a
    // successful new login. With three attempts, status 30 on attempts 0 and 1 logs in again,
    // while on attempt 2 the test 3 < 3 fails and the status is turned into an error.
    for (int attempt = 0;; ++attempt) {
        // Built inside the loop so that each attempt has a fresh connection: continue closes the
        // old one, and the constructor reads the user's ID again after the new login.
        UploadLink link(user, command);
        if (!link.Open()) {
            return FALSE;
        }
        uint8_t reply[16] = {};
        SEND_BUF send = {header.data(), uint32_t(header.size()), 0};
        RECV_BUF recv;
        std::memset(&recv, 0, sizeof recv);
        recv.pBuf = reply;
        recv.len = sizeof reply;
        recv.dwTimeout = kUploadTimeout;
        if (SendCommandWithRecv(link.Index(), command, &send, &recv) != 0) {
            FLK_EXPORT_LOG(SDK_LOG_ERR, headerFailed, user, number);
            // The status tells a device that answered with a refusal from one that did not answer.
            status = recv.nDvrStatus;
            if (status == 0) {
                return FALSE;   // no reply at all: the link's error stands
            }
            if (status == kStatusSessionLost && attempt + 1 < kMostAttempts) {
                if (ReLogonDevice(user) != 0) {
                    return FALSE;
                }
                continue;
            }
            // Any other refusal, or status 30 on the last attempt, is converted to an error below
            // the loop.
            break;
        }
        status = recv.nDvrStatus;
        FLK_EXPORT_LOG(SDK_LOG_INF, "UploadLogo SimpleCommandToDv , id: %d, status : %d, nCommandIndex : %d!", user,
                       status, link.Index());
        // An exchange that worked can still carry a status other than 1. The picture is then not
        // sent, and that status becomes the error.
        if (status == kStatusAccepted) {
            // The picture is sent from a private copy, so the caller's buffer stays as it was. The
            // caller must own dataLength readable bytes, since the length cannot be checked here.
            std::vector<char> copy;
            try {
                copy.assign(data, data + dataLength);
            } catch (const std::bad_alloc&) {
                // The length comes from the caller's record and may be huge. The exception is
                // caught because it must not leave through the extern "C" functions above this
                // one.
                return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
            }
            uint8_t answer[16] = {};
            SEND_BUF content = {copy.data(), dataLength, 0};
            RECV_BUF got;
            std::memset(&got, 0, sizeof got);
            got.pBuf = answer;
            got.len = sizeof answer;
            got.dwTimeout = kUploadTimeout;
            if (SendContentWithRecvInConnection(link.Index(), &content, &got) != 0) {
                FLK_EXPORT_LOG(SDK_LOG_ERR, "UploadLogo SimpleCommandToDvr failed, id: %d, status : %d!, nCommandIndex : %d",
                               user, status, link.Index());
                return FALSE;
            }
            // The status word follows the reply's length word.
            status = GetBe32(answer);
        }
        // Reached with the final status in hand; only the new login goes round again.
        break;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "UploadLogo SimpleCommandToDvr, id: %d, status : %d!", user, status);
    // Covers both stages: a refused header and a refused picture end here with their status as the
    // source of the last error.
    if (status != kStatusAccepted) {
        ConvertCommandStatusToErrorCode(status);   // sets the last error
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // namespace

// Builds a 32-byte header, the channel word and a 28-byte record, and leaves the exchange to
// Upload. Counted from the start of the record, the words lie at 0 and 4, the half words at 8 and
// 10, the flags at 16 and 17 and the picture length at 24. The bytes between them stay zero from
// the vector's fill.
extern "C" int32_t FLK_UploadLogo(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_LOGO* lpLogo, char* pData)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpLogo == nullptr || pData == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> header(4 + 28, 0);
    // The channel goes through the converter, not PutBe32, since its wire form depends on the
    // user's device.
    ConvertDecChanNo(lUserID, dwDispChan, header.data());
    uint8_t* h = header.data() + 4;
    PutBe32(h, lpLogo->dwValue0);
    PutBe32(h + 4, lpLogo->dwValue4);
    PutBe16(h + 8, lpLogo->wValue8);
    PutBe16(h + 10, lpLogo->wValue10);
    h[16] = lpLogo->byFlag16;
    h[17] = lpLogo->byFlag17;
    // The same length is announced here and passed to Upload, so the device is told exactly the
    // number of bytes that follow.
    PutBe32(h + 24, lpLogo->dwDataLength);
    return Upload(lUserID, kCmdUploadLogo, dwDispChan, header, pData, lpLogo->dwDataLength,
                  "UploadLogo SimpleCommandToDvr failed, id: %d, chan : %d!");
}

// Like FLK_UploadLogo, but addressed by logo number instead of channel, and with a 40-byte head
// after the number.
extern "C" int32_t FLK_UploadLogo_NEW(int32_t lUserID, uint32_t dwLogoNo, FLK_MATRIX_LOGO_V2* lpLogo, char* pData)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // The size must match exactly, which turns away a caller built with another layout of the
    // record before its other fields are used.
    if (lpLogo == nullptr || pData == nullptr || lpLogo->dwSize != sizeof(FLK_MATRIX_LOGO_V2)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> header(4 + 40, 0);
    PutBe32(header.data(), dwLogoNo);
    // The device reads this head's length low byte first.
    header[4] = 40;
    header[5] = 0;
    // Offset 4 of the head, after its length field, and high byte first, unlike that length. The
    // remaining bytes of the 44 stay zero.
    PutBe32(header.data() + 8, lpLogo->dwDataLength);
    return Upload(lUserID, kCmdUploadLogoNew, dwLogoNo, header, pData, lpLogo->dwDataLength,
                  "UploadLogo new SimpleCommandToDvr failed, id: %d, LogoNo : %d!");
}

// Sends the channel in the device's form and the value as a big-endian word. The value is not
// checked here, and no reply data is asked for.
extern "C" int32_t FLK_LogoSwitch(int32_t lUserID, uint32_t dwDecChan, uint32_t dwValue)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    uint8_t body[8] = {};
    ConvertDecChanNo(lUserID, dwDecChan, body);
    PutBe32(body + 4, dwValue);
    if (SimpleCommandToDvr(lUserID, kCmdLogoSwitch, body, sizeof body, 0, nullptr, 0, nullptr, 0, 0) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

extern "C" int32_t FLK_GetPTZProtocol_Ex(int32_t lUserID, uint32_t dwIndex, FLK_PTZ_PROTOCOL_LIST* lpList)
{
    // Taken before the first check, because a successful call puts this error back at its end and
    // so leaves the last error as it found it.
    const uint32_t errorBefore = GetLastErrorNumber();
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpList == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t request[4];
    PutBe32(request, dwIndex);
    std::vector<uint8_t> reply(kPtzReply, 0);
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kCmdPtzProtocols, request, sizeof request, 0, reply.data(), kPtzReply, &got, 0,
                           0) != 0) {
        // After any other failure the caller's list is left untouched.
        if (GetLastErrorNumber() != kPlatformOffline) {
            return FALSE;
        }
        // The code splitter is offline: the protocols every platform knows.
        std::memset(lpList, 0, sizeof *lpList);
        lpList->dwSize = sizeof *lpList;
        lpList->dwPtzNum = 61;
        for (uint32_t i = 0; i < 61; ++i) {
            lpList->struPtz[i].dwType = i;
            // strncpy fills the rest of the field with zeros. The longest names here have 15
            // characters, and the field takes 16 bytes in the device's case below, so a terminator
            // fits.
            std::strncpy(reinterpret_cast<char*>(lpList->struPtz[i].byDescribe), kBuiltInProtocols[i],
                         sizeof lpList->struPtz[i].byDescribe);
        }
        // The call returns FALSE although the list is filled. A caller has to look at the last
        // error: with this one, the list holds the built-in names.
        return Fail(kPlatformOffline, FALSE);
    }
    // The count lies at offset 4, so 8 bytes must have come before it is read.
    if (got < 8) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    const uint32_t count = GetBe32(reply.data() + 4);
    // The first test bounds the entries written to the list, the second keeps reads within the
    // bytes received. The sum is done in 64 bits so that it cannot wrap. Ten entries, for example,
    // need 208 bytes.
    if (count > kPtzMost || 8 + uint64_t(count) * 20 > got) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // The list is first touched here, after the last check, so a malformed reply does not destroy
    // what the caller had in it.
    std::memset(lpList, 0, sizeof *lpList);
    lpList->dwSize = sizeof *lpList;
    lpList->dwPtzNum = count;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry is a type word and 16 bytes of text; entry 3 starts at 8 + 60 = 68.
        const uint8_t* e = reply.data() + 8 + 20 * i;
        lpList->struPtz[i].dwType = GetBe32(e);
        std::memcpy(lpList->struPtz[i].byDescribe, e + 4, 16);
    }
    SetLastErrorNumber(errorBefore);
    return TRUE;
}
