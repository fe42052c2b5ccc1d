// Login and logout, the re-login switch, and the resolve-server lookups that
// share the login's address normalisation.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>

#include "ExportFrame.h"
#include "module/cms/CmsEngine.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "base/protocol/ResolveQuery.h"
#include "base/protocol/ShellExecuteCommand.h"
#include "base/usercontrol/AsynLogonDevice.h"
#include "base/usercontrol/Logonoff.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSocket.h"

using namespace flkexport;

namespace {

const uint32_t kLogoutCommand = 0x10100;
// The login record's address field is terminated at this index, so the field holds at least 129
// characters.
const size_t kAddressChars = 128;
const size_t kUserNameChars = 63;
const size_t kPasswordChars = 16;
const size_t kAddressText = 64;  // the longest numeric address text and its NUL
// What the players read as "no stream key".
const char kNoStreamKey[16] = {'O', 'b', 'w', 'o', 'z', 'w', 'S', 'y', 'j', 'J', 'k', 'l', 'e', 'z', 'n', 'y'};

// A text with a letter and a dot is a host name: it is resolved and the first
// address other than "::1" taken. 0, or -1 with error 17 and an empty result
// when the name does not resolve. Any other text is taken as it stands.
int NormaliseAddress(const char* given, char out[kAddressText])
{
    // Zeroing the whole buffer also terminates the strncpy below, which copies at most 63
    // characters.
    std::memset(out, 0, kAddressText);
    bool letter = false;
    bool dot = false;
    for (const char* p = given; *p != 0; ++p) {
        // The cast to unsigned char is needed because isalpha is undefined for negative char
        // values.
        letter = letter || std::isalpha(static_cast<unsigned char>(*p)) != 0;
        dot = dot || *p == '.';
    }
    if (!letter || !dot) {
        std::strncpy(out, given, kAddressText - 1);
        return 0;
    }
    addrinfo* list = nullptr;
    if (getaddrinfo(given, nullptr, nullptr, &list) != 0 || list == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // The loop ends at the first usable address, in the resolver's order. An entry of another
    // family leaves text empty and is passed over.
    for (addrinfo* a = list; a != nullptr && out[0] == 0; a = a->ai_next) {
        char text[kAddressText] = {0};
        if (a->ai_family == AF_INET) {
            XRT_InetNtop(XRT_AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
        } else if (a->ai_family == AF_INET6) {
            XRT_InetNtop(XRT_AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, text, sizeof text);
        }
        if (text[0] != 0 && std::strcmp(text, "::1") != 0) {
            std::memcpy(out, text, kAddressText);
        }
    }
    freeaddrinfo(list);
    // A list that held nothing but "::1" also ends here as a failure, with out still empty.
    return out[0] != 0 ? 0 : Fail(FLK_ERR_PARAMETER, -1);
}

// The device address of a normalised text; one that is no address is the
// any-address, whose connect is refused.
void MakeDeviceAddress(const char* text, uint16_t port, XRT_ADDR_T* addr)
{
    // A colon occurs in IPv6 texts but not in dotted IPv4, so it is enough to choose the family.
    int family = std::strchr(text, ':') != nullptr ? XRT_AF_INET6 : XRT_AF_INET;
    if (XRT_MakeAddrByString(family, text, port, addr) != 0) {
        XRT_MakeAddrByString(XRT_AF_INET, "", port, addr);
    }
}

// The logout command as a one-shot command: 0 on success or when the device
// had already dropped the session (status 30).
int SendLogout(uint32_t devUserId, uint32_t devVersion, const XRT_ADDR_T& addr)
{
    SHORT_CMD_REQ req;
    // Zeroing also leaves the receive buffer pointer null, so the free below is harmless when the
    // command stored nothing there.
    std::memset(&req, 0, sizeof req);
    req.dwSize = sizeof req;
    req.struLinkParam.dwCommand = kLogoutCommand;
    req.struLinkParam.iSocket = -1;
    req.struLinkParam.dwUserID = devUserId;
    req.struLinkParam.dwDevVersion = devVersion;
    req.struLinkParam.struDevAddr = addr;
    // GetConnectTime yields a timeout and a number of tries; the timeout alone goes into the
    // request.
    uint32_t tries = 0;
    GetGlobalCtrl()->GetConnectTime(&req.struLinkParam.dwConnectTimeout, &tries);
    int r = ShellExecuteCommand::CreateCommandInstance(&req);
    // A body the device adds goes into a buffer of the link's, which nobody reads.
    std::free(req.struRecvBuf.pBuf);
    return r == 0 || req.struRecvBuf.nDvrStatus == 30 ? 0 : -1;
}

// Reads the device's user id, version and address from the user entry, so it has to run before
// DelUser removes that entry. Returns -1 for an index that is not valid.
int LogoffDevice(int32_t userId)
{
    UserCtrl* users = GetUserCtrl();
    if (users->CheckUserIndex(userId) != 0) {
        return -1;
    }
    XRT_ADDR_T addr;
    users->GetDevAddrByIndex(userId, &addr);
    return SendLogout(users->GetDevUserIDByIndex(userId), users->GetDevVersionByIndex(userId), addr);
}

// Reserves a user entry, fills the login item that belongs to its id and posts the work. The id is
// returned before the login is decided; the outcome goes to the callback, which is therefore
// required.
int32_t LoginAsynchronously(const FLK_LOGIN_PARAM* p, USER_LOGIN_DATA* data)
{
    if (p->cbLoginResult == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    UserCtrl* users = GetUserCtrl();
    int32_t id = -1;
    if (users->AddUser(data, &id, 1) != 0) {
        return -1;
    }
    ASYN_LOGON_TABLE* table = GetAsynLogonTable();
    ASYN_LOGON_ITEM* item = GetAsynLogonItem(table, id);
    // The item needs its own copy, because data lives on the stack of FLK_Login_V40 and is wiped
    // when that returns.
    std::memcpy(&item->struLoginData, data, sizeof *data);
    std::memset(&item->struDeviceInfo, 0, sizeof item->struDeviceInfo);
    item->cbLoginResult = p->cbLoginResult;
    item->pUser = p->pUser;
    // The id is stored after the other fields and before the work is posted, so whoever finds it
    // in the item also finds the callback and the login data in place.
    item->lUserID.store(id);
    // Clearing the error first lets the failure branch tell whether the post set one. If it is
    // still 0 there, 41 is reported instead.
    SetLastErrorNumber(FLK_ERR_NONE);
    if (PostAsynLogonWork(table, id) != 0) {
        // Nothing will ever end this login: the reserved entry goes again, so no
        // logout waits for it.
        uint32_t error = GetLastErrorNumber();
        ReleaseAsynLogonItem(id);
        // The item's copy holds the user name and password. explicit_bzero is used because a
        // compiler may drop a plain memset whose result is not read again.
        explicit_bzero(&item->struLoginData, sizeof item->struLoginData);
        users->DelUser(id);
        return Fail(error != 0 ? error : 41, -1);
    }
    return Succeed(id);
}

// Logs on at the device first and creates the user entry only after that, so a refused login
// leaves no entry behind. The caller's device information is written on success alone.
int32_t LoginSynchronously(USER_LOGIN_DATA* data, FLK_DEVICE_INFO* lpDeviceInfo)
{
    FLK_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    LOGIN_STREAM_PROTOCOL stream = {0, 0};
    if (LogonDev(&data->struDevAddr, data->sUserName, data->sPassword, &info, &data->dwDevUserID,
                 &data->dwDevVersion, &stream) != 0) {
        // The error is taken before the log call and set again by Fail, so logging can't replace
        // the reason the caller sees.
        uint32_t error = GetLastErrorNumber();
        FLK_EXPORT_LOG(SDK_LOG_ERR, "LogonDev2 %s, err=%d", data->sDevAddress, error);
        return Fail(error, -1);
    }
    // The stream settings and the summary must be in data before AddUser, which builds the entry
    // from it.
    data->dwStreamProtocol = stream.dwStreamProtocol;
    data->byStreamPacketType = stream.byStreamPacketType;
    FillDevSummary(&info, &data->struSummary);
    UserCtrl* users = GetUserCtrl();
    int32_t id = -1;
    if (users->AddUser(data, &id, 0) != 0) {
        // The device holds a session nobody will use: it is told to drop it.
        uint32_t error = GetLastErrorNumber();
        SendLogout(data->dwDevUserID, data->dwDevVersion, data->struDevAddr);
        return Fail(error, -1);
    }
    // The ability lookup needs the id, so it can only follow AddUser. When it returns 1 the
    // summary is filled again from info and replaces the one stored with the entry; starting from
    // a copy keeps whatever FillDevSummary does not set.
    if (SetDeviceAbilityVersion(id, &info) == 1) {
        DEVICE_SUMMARY summary = data->struSummary;
        FillDevSummary(&info, &summary);
        users->SetDevSummaryByIndex(id, &summary);
    }
    if (lpDeviceInfo != nullptr) {
        std::memcpy(lpDeviceInfo, &info, sizeof info);
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Login success. UserID=%d, DevIP=%s", id, data->sDevAddress);
    return Succeed(id);
}

// Shared by both logouts. The order matters: wait for a running login, close the user's sessions
// if asked, end the link to the device, and only then delete the entry, since the earlier steps
// look things up by its index.
int32_t Logout(int32_t lUserID, bool closeSessions)
{
    if (!Started()) {
        return FALSE;
    }
    if (!UserHeld(lUserID)) {
        return FALSE;
    }
    UserCtrl* users = GetUserCtrl();
    // An asynchronous login still runs: its outcome comes first, except when this
    // logout comes from inside that login's own callback. A login whose pool is
    // ended is failed, so this never waits forever.
    while (users->GetUserState(lUserID) == 0 && !IsInAsynLogonCallback(lUserID)) {
        // Another thread may log the same user out during the wait, so the entry is checked again
        // in each round before sleeping 5 ms.
        if (!UserHeld(lUserID)) {
            return FALSE;
        }
        XRT_Sleep(5);
    }
    if (closeSessions) {
        FLK_EXPORT_LOG(SDK_LOG_DBG, "[%d] Logout_v30 in CallRigisteredFuncCloseUIDLink", lUserID);
        CallRigisteredFuncCloseUIDLink(lUserID);
    } else {
        FLK_EXPORT_LOG(SDK_LOG_DBG, "[%d] Logout in LogoffDevice", lUserID);
    }
    USER_LOGIN_DATA data;
    WipeOnExit wipe(&data, sizeof data);
    // Read after the wait, so the push-mode flag and the handle are those of the finished login.
    // The copy includes the credentials and is wiped on each return below.
    if (users->GetUserDataByIndexValid(lUserID, &data) != 0) {
        return FALSE;
    }
    // A push-mode user's link is its heart session; only direct, logged-in
    // users are logged off at the device. Neither answer stops the logout.
    if (data.struSummary.byPushMode != 0) {
        int32_t cmsHandle = -1;
        // The handle is copied out of the summary by its bytes, which needs no alignment of the
        // source field.
        std::memcpy(&cmsHandle, data.struSummary.lCmsHandle, sizeof cmsHandle);
        if (GetCmsEngineInstance()->StopCmsWork(cmsHandle) != 0 && closeSessions) {
            FLK_EXPORT_LOG(SDK_LOG_ERR, "push--[%d] Logout_v30 in StopCmsWork failed, lHandle[%d]", lUserID, cmsHandle);
        }
    } else if (users->GetUserState(lUserID) == 1) {
        LogoffDevice(lUserID);
    }
    if (users->DelUser(lUserID) != 0) {
        if (closeSessions) {
            FLK_EXPORT_LOG(SDK_LOG_ERR, "[%d] Logout_v30 out deluser failed", lUserID);
        }
        return FALSE;
    }
    // The login item goes only after the entry is deleted; when DelUser fails it is kept along
    // with the entry.
    ReleaseAsynLogonItem(lUserID);
    if (closeSessions) {
        FLK_EXPORT_LOG(SDK_LOG_DBG, "[%d] Logout_v30 in DelUser success", lUserID);
    }
    return Succeed(TRUE);
}

}  // namespace

extern "C" {

// Returns the user id, or -1 with the error set. With bUseAsynLogin the id comes back while the
// login still runs, and lpDeviceInfo is not filled.
int32_t FLK_Login_V40(FLK_LOGIN_PARAM* pLoginInfo, FLK_DEVICE_INFO* lpDeviceInfo)
{
    if (!Started()) {
        return -1;
    }
    if (pLoginInfo == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // Both terminators are written into the caller's own record, which must be writable. The
    // password gets none; its copy below is limited to 16 characters instead.
    pLoginInfo->sDeviceAddress[kAddressChars] = 0;
    pLoginInfo->sUserName[kUserNameChars] = 0;

    char text[kAddressText];
    // The result is not needed: a name that does not resolve leaves text empty, which passes the
    // next test and becomes the any-address in MakeDeviceAddress.
    NormaliseAddress(pLoginInfo->sDeviceAddress, text);
    // Refuses a text that starts with '0', and one of more than 16 characters without a colon,
    // since the longest dotted IPv4 text has 15. A 20-character name without a dot fails here.
    if (text[0] == '0' || (std::strchr(text, ':') == nullptr && std::strlen(text) > 16)) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }

    USER_LOGIN_DATA data;
    // Declared right after data, so the credentials are cleared on every return that follows, also
    // after a failed login.
    WipeOnExit wipe(&data, sizeof data);
    std::memset(&data, 0, sizeof data);
    // The caller's text as given: a host name stays a name, for re-logins.
    std::strncpy(data.sDevAddress, pLoginInfo->sDeviceAddress, sizeof data.sDevAddress);
    std::memcpy(data.sStreamKey, kNoStreamKey, sizeof data.sStreamKey);
    MakeDeviceAddress(text, pLoginInfo->wPort, &data.struDevAddr);
    std::strncpy(data.sUserName, pLoginInfo->sUserName, sizeof data.sUserName);
    std::strncpy(data.sPassword, pLoginInfo->sPassword, kPasswordChars);

    if (pLoginInfo->bUseAsynLogin != 0) {
        return LoginAsynchronously(pLoginInfo, &data);
    }
    return LoginSynchronously(&data, lpDeviceInfo);
}

int32_t FLK_Login_V30(const char* sDVRIP, uint16_t wDVRPort, const char* sUserName, const char* sPassword,
                      FLK_DEVICE_INFO* lpDeviceInfo)
{
    // The texts are checked before the start.
    if (sDVRIP == nullptr || sUserName == nullptr || sPassword == nullptr ||
        BoundedLength(sDVRIP, kAddressChars) > kAddressChars ||
        BoundedLength(sUserName, kUserNameChars) > kUserNameChars ||
        BoundedLength(sPassword, kPasswordChars) > kPasswordChars) {
        // The limits themselves still pass: 16 password characters are accepted, 17 are refused
        // rather than cut.
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    FLK_LOGIN_PARAM param;
    WipeOnExit wipe(&param, sizeof param);
    // The zeroed record leaves bUseAsynLogin at 0, so this form always logs in synchronously and
    // an id it returns belongs to a finished login.
    std::memset(&param, 0, sizeof param);
    std::strncpy(param.sDeviceAddress, sDVRIP, sizeof param.sDeviceAddress);
    param.wPort = wDVRPort;
    std::strncpy(param.sUserName, sUserName, sizeof param.sUserName);
    std::strncpy(param.sPassword, sPassword, sizeof param.sPassword);
    return FLK_Login_V40(&param, lpDeviceInfo);
}

int32_t FLK_Login(const char* sDVRIP, uint16_t wDVRPort, const char* sUserName, const char* sPassword,
                  FLK_DEVICE_INFO_SHORT* lpDeviceInfo)
{
    // The login fills a full record here, and the short one is copied from its start. This relies
    // on the short record being a prefix of the full one; the caller's record is left alone on
    // failure.
    FLK_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    int32_t id = FLK_Login_V30(sDVRIP, wDVRPort, sUserName, sPassword, &info);
    if (id >= 0 && lpDeviceInfo != nullptr) {
        static_assert(sizeof(FLK_DEVICE_INFO_SHORT) == 54, "the first 54 bytes");
        std::memcpy(lpDeviceInfo, &info, sizeof *lpDeviceInfo);
    }
    return id;
}

int32_t FLK_Logout(int32_t lUserID) { return Logout(lUserID, false); }

int32_t FLK_Logout_V30(int32_t lUserID) { return Logout(lUserID, true); }

// Any nonzero value enables; the second parameter is ignored.
int32_t FLK_EnableRelogon(int32_t bEnableRecon, uint32_t)
{
    if (!Started()) {
        return FALSE;
    }
    GetGlobalCtrl()->EnableRelogon(bEnableRecon != 0 ? 1 : 0);
    return Succeed(TRUE);
}

int32_t FLK_GetDVRIPByResolveSvr_EX(const char* sServerIP, uint16_t wServerPort, const uint8_t* sDVRName,
                                    uint16_t wDVRNameLen, const uint8_t* sDVRSerialNumber, uint16_t wDVRSerialLen,
                                    char* sGetIP, uint32_t* dwPort)
{
    if (!Started()) {
        return FALSE;
    }
    if (sServerIP == nullptr || BoundedLength(sServerIP, kAddressChars) > kAddressChars) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    char server[kAddressText];
    NormaliseAddress(sServerIP, server);
    // At least one of name and serial number must have a length, and a length needs its pointer: a
    // name length of 5 with a null name fails even beside a good serial number. The upper limits,
    // 64 and 48, are one less than the local arrays below.
    if (server[0] == '0' || sGetIP == nullptr || dwPort == nullptr || (wDVRNameLen == 0 && wDVRSerialLen == 0) ||
        (sDVRName == nullptr && sDVRSerialNumber == nullptr) || (wDVRNameLen != 0 && sDVRName == nullptr) ||
        wDVRNameLen > 64 || (wDVRSerialLen != 0 && sDVRSerialNumber == nullptr) || wDVRSerialLen > 48) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Terminated copies: the caller's texts are bytes of the given lengths.
    char name[65] = {0};
    char serial[49] = {0};
    if (sDVRName != nullptr) {
        std::memcpy(name, sDVRName, wDVRNameLen);
    }
    if (sDVRSerialNumber != nullptr) {
        std::memcpy(serial, sDVRSerialNumber, wDVRSerialLen);
    }
    // A null pointer, unlike an empty text, tells the HTTP query that the caller gave no such text
    // at all.
    const char* namePtr = sDVRName != nullptr ? name : nullptr;
    const char* serialPtr = sDVRSerialNumber != nullptr ? serial : nullptr;
    auto byHttp = [&]() -> int32_t {
        char address[kResolveAddressText] = {0};
        int port = 0;
        if (QueryDeviceIPByHttp(server, wServerPort, namePtr, wDVRNameLen, serialPtr, wDVRSerialLen, address,
                                &port) != 0) {
            return FALSE;
        }
        // Copies the full array whatever the text's length, so the caller's buffer must hold
        // kResolveAddressText bytes.
        std::memcpy(sGetIP, address, sizeof address);
        *dwPort = static_cast<uint32_t>(port);
        return Succeed(TRUE);
    };
    // Port 80 uses HTTP alone. On other ports the private query goes first and HTTP is the
    // fallback, except on 7071.
    if (wServerPort == 80) {
        return byHttp();
    }
    RESOLVE_QUERY query;
    std::memset(&query, 0, sizeof query);
    query.dwQueryType = kResolveByName;
    XRT_MakeAddrByString(XRT_AF_INET, server, wServerPort, &query.struServerAddr);
    // A name longer than the query's field is cut to the field's size.
    std::memcpy(query.sNickName, name, wDVRNameLen < sizeof query.sNickName ? wDVRNameLen : sizeof query.sNickName);
    std::memcpy(query.sSerialNumber, serial, wDVRSerialLen);
    RESOLVE_RESULT result;
    std::memset(&result, 0, sizeof result);
    int r = QueryDeviceIPByPrivate(&query, &result);
    if (r != 0 && wServerPort != 7071) {
        return byHttp();
    }
    // On port 7071 a failed query also arrives here; a result still zeroed has kind 0 and is
    // reported as a receive error.
    if (result.byReplyKind != 1) {
        return Fail(FLK_ERR_NETWORK_RECV, FALSE);
    }
    // The whole field is copied and its last byte then set to NUL, so sGetIP must be as large as
    // the field even for a short address.
    std::memcpy(sGetIP, result.struAddress.sAddress, sizeof result.struAddress.sAddress);
    sGetIP[sizeof result.struAddress.sAddress - 1] = 0;
    *dwPort = result.struAddress.wPort;
    return Succeed(TRUE);
}

int32_t FLK_GetDVRIPByResolveSvr(const char* sServerIP, uint16_t wServerPort, const uint8_t* sDVRName,
                                 uint16_t wDVRNameLen, const uint8_t* sDVRSerialNumber, uint16_t wDVRSerialLen,
                                 char* sGetIP)
{
    // The extended call refuses a null port pointer, so a local takes the port and is dropped.
    uint32_t port = 0;
    return FLK_GetDVRIPByResolveSvr_EX(sServerIP, wServerPort, sDVRName, wDVRNameLen, sDVRSerialNumber, wDVRSerialLen,
                                       sGetIP, &port);
}

// The reverse lookup, from a device address to its name. It uses the private query on every port
// and has no HTTP fallback.
int32_t FLK_GetDVRNAMEByResolveSvr(const char* sServerIP, uint16_t wServerPort, const char* sIP, char* sDVRName)
{
    if (!Started()) {
        return FALSE;
    }
    if (sServerIP == nullptr || sIP == nullptr || BoundedLength(sServerIP, kAddressChars) > kAddressChars ||
        BoundedLength(sIP, kAddressChars) > kAddressChars) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    char server[kAddressText];
    char device[kAddressText];
    NormaliseAddress(sServerIP, server);
    NormaliseAddress(sIP, device);
    if (server[0] == '0' || device[0] == '0' || sDVRName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    RESOLVE_QUERY query;
    std::memset(&query, 0, sizeof query);
    query.dwQueryType = kResolveByAddress;
    XRT_MakeAddrByString(XRT_AF_INET, server, wServerPort, &query.struServerAddr);
    XRT_MakeAddrByString(XRT_AF_INET, device, 0, &query.struDevAddr);
    RESOLVE_RESULT result;
    std::memset(&result, 0, sizeof result);
    if (QueryDeviceIPByPrivate(&query, &result) != 0) {
        return FALSE;
    }
    // An address lookup is answered with reply kind 3, a name lookup with kind 1.
    if (result.byReplyKind != 3) {
        return Fail(FLK_ERR_OPERATION_FAIL, FALSE);
    }
    // The length is bounded because the reply's name may lack a terminator. The caller's buffer
    // needs n + 1 bytes, at most the size of sName.
    size_t n = strnlen(result.sName, sizeof result.sName - 1);
    std::memcpy(sDVRName, result.sName, n);
    sDVRName[n] = 0;
    return Succeed(TRUE);
}

}  // extern "C"
