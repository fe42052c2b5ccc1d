// The user table: every login Farlink keeps, indexed by user ID 0..2047, and the
// keep-alive that watches the direct logins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/usercontrol/DeviceInfo.h"
#include "xrt/XrtSocket.h"

// Defines what is kept for a logged-in device and the interface through which other modules reach
// it. A login hands its USER_LOGIN_DATA to AddUser and gets back an index, which most other calls
// then take. A login that finishes later reserves the index first and delivers its data through
// SetAsynLogonResult. DelUser gives the index back. Callers check an index with CheckUserIndex or
// CheckUserIndexValid first, because many accessors go straight into the table with it. Both
// structs have a fixed layout, since they are copied whole and partly read by offset.
const int32_t kMaxUsers = 2048;

// What the login keeps of the device beside its session: 84 bytes that the modules
// read whole or by offset.
struct DEVICE_SUMMARY {
    uint8_t sSerialNumber[48];
    uint8_t byDevType8;      // 48
    uint8_t byInfo52;        // 49
    uint8_t byInfo53;        // 50
    uint8_t byInfo48;        // 51
    uint8_t byInfo49;        // 52
    uint8_t byInfo50;        // 53
    uint8_t byInfo54;        // 54
    uint8_t byCapabilityA;   // 55
    uint8_t byCapabilityB;   // 56
    uint8_t byCapabilityC;   // 57
    uint8_t byCapabilityD;   // 58
    uint8_t byCapabilityE;   // 59
    uint8_t byInfo66;        // 60
    uint8_t byInfo67;        // 61
    // Held as bytes, like the other multi-byte values here, so the struct has alignment 1 and no
    // padding. Read it with memcpy, as GetDevTypeByIndex does.
    uint8_t wDevType16[2];   // 62, host order as the device information holds it
    uint8_t dwUserWord[4];   // 64, host order
    uint8_t byPushOption;    // 68
    uint8_t byPushMode;      // 69
    // AddUser starts this at 0, and later stores of a summary keep the table's value, so whatever
    // a caller puts here is dropped.
    uint8_t byExceptionPosted;  // 70
    uint8_t byCapabilityF;   // 71
    uint8_t byInfo73;        // 72
    uint8_t byRes73[3];
    uint8_t lCmsHandle[4];   // 76, host order
    uint8_t wInfo68And55[2]; // 80, host order
    uint8_t byInfo74;        // 82
    uint8_t byRes83;
};
// SummaryByte fetches fields by plain number, for example 55 for byCapabilityA. A moved field
// would silently return its neighbour, so the layout is fixed at build time.
static_assert(sizeof(DEVICE_SUMMARY) == 84, "device summary size");
static_assert(offsetof(DEVICE_SUMMARY, byDevType8) == 48 && offsetof(DEVICE_SUMMARY, byCapabilityA) == 55 &&
                  offsetof(DEVICE_SUMMARY, wDevType16) == 62 && offsetof(DEVICE_SUMMARY, dwUserWord) == 64 &&
                  offsetof(DEVICE_SUMMARY, byPushMode) == 69 && offsetof(DEVICE_SUMMARY, byExceptionPosted) == 70 &&
                  offsetof(DEVICE_SUMMARY, byInfo73) == 72 && offsetof(DEVICE_SUMMARY, lCmsHandle) == 76 &&
                  offsetof(DEVICE_SUMMARY, wInfo68And55) == 80 && offsetof(DEVICE_SUMMARY, byInfo74) == 82,
              "device summary offsets");

struct USER_LOGIN_DATA {
    // The session number of the device's own login. ReLogonDevice replaces it when the device has
    // forgotten the session, while the table index the caller holds stays the same.
    uint32_t dwDevUserID;
    XRT_ADDR_T struDevAddr;
    char sUserName[64];
    char sPassword[64];
    uint32_t dwDevVersion;
    // Start of a block that is handed out in one piece: 4 bytes here, 1 of packet type and 31
    // reserved make 36, which runs from offset 164 up to sStreamKey at 200.
    uint32_t dwStreamProtocol;
    uint8_t byStreamPacketType;
    uint8_t byRes[31];
    char sStreamKey[16];
    DEVICE_SUMMARY struSummary;
    // The address as text, host name or literal, from which RefreshDevAddrByIndex works out
    // struDevAddr again. A text that fills all 128 bytes needs no terminator.
    char sDevAddress[128];
};
static_assert(sizeof(USER_LOGIN_DATA) == 428, "login data size");
static_assert(offsetof(USER_LOGIN_DATA, struDevAddr) == 4 && offsetof(USER_LOGIN_DATA, sUserName) == 32 &&
                  offsetof(USER_LOGIN_DATA, sPassword) == 96 && offsetof(USER_LOGIN_DATA, dwDevVersion) == 160 &&
                  offsetof(USER_LOGIN_DATA, dwStreamProtocol) == 164 &&
                  offsetof(USER_LOGIN_DATA, byStreamPacketType) == 168 && offsetof(USER_LOGIN_DATA, sStreamKey) == 200 &&
                  offsetof(USER_LOGIN_DATA, struSummary) == 216 && offsetof(USER_LOGIN_DATA, sDevAddress) == 300,
              "login data offsets");

// The summary the three logins build from the device information.
void FillDevSummary(const FLK_DEVICE_INFO* info, DEVICE_SUMMARY* summary);

// Results are 0 or -1 with the last error set unless an operation says otherwise.
class UserCtrl {
public:
    virtual ~UserCtrl() {}
    virtual int CheckUserIndex(int32_t index) = 0;
    // Ignores the login state, so it also accepts a reserved index or one whose login failed.
    // DelUser and ReLogonDevice rely on this.
    virtual int CheckUserIndexValid(int32_t index) = 0;
    virtual uint32_t GetUserState(int32_t index) = 0;
    // A nonzero reserve claims the index with state 0 and takes only the push mode from data; the
    // rest is expected through SetAsynLogonResult.
    virtual int AddUser(const USER_LOGIN_DATA* data, int32_t* indexOut, int reserve) = 0;
    virtual int DelUser(int32_t index) = 0;
    virtual int LockUserByIndex(int32_t index) = 0;
    virtual int TryLockUserByIndex(int32_t index) = 0;
    virtual int UnLockUserByIndex(int32_t index) = 0;
    virtual int SetDevUserIDByIndex(int32_t index, uint32_t value) = 0;
    virtual int SetDevVersionByIndex(int32_t index, uint32_t value) = 0;
    virtual int SetStreamProtocolByIndex(int32_t index, uint32_t value) = 0;
    virtual int SetCmsHandleByIndex(int32_t index, int32_t value) = 0;
    virtual int32_t GetCmsHandleByIndex(int32_t index) = 0;
    virtual int SetDevSummaryByIndex(int32_t index, const DEVICE_SUMMARY* summary) = 0;
    virtual int FindUserByAddress(const char* addrText, int32_t* indexOut) = 0;
    virtual uint32_t GetDevUserIDByIndex(int32_t index) = 0;
    virtual int GetDevAddrByIndex(int32_t index, XRT_ADDR_T* out) = 0;
    virtual void SetAsynLogonResult(int32_t index, int success, const USER_LOGIN_DATA* data) = 0;
    virtual int RefreshDevAddrByIndex(int32_t index) = 0;
    virtual const char* GetUserNameByIndex(int32_t index) = 0;
    virtual const char* GetPasswordByIndex(int32_t index) = 0;
    virtual uint32_t GetDevVersionByIndex(int32_t index) = 0;
    virtual int GetStreamProtocolByIndex(int32_t index, uint8_t* out36) = 0;
    virtual const char* GetStreamKeyByIndex(int32_t index) = 0;
    virtual int SetStreamKeyByIndex(int32_t index, const char* key16) = 0;
    virtual uint8_t GetCapabilityAByIndex(int32_t index) = 0;
    virtual uint8_t GetCapabilityBByIndex(int32_t index) = 0;
    virtual uint8_t GetCapabilityEByIndex(int32_t index) = 0;
    virtual uint8_t GetCapabilityCByIndex(int32_t index) = 0;
    virtual uint8_t GetCapabilityFByIndex(int32_t index) = 0;
    virtual uint8_t GetSummaryByte72ByIndex(int32_t index) = 0;
    virtual uint8_t GetSummaryByte82ByIndex(int32_t index) = 0;
    virtual uint32_t GetDevTypeByIndex(int32_t index) = 0;
    virtual uint8_t GetCapabilityDByIndex(int32_t index) = 0;
    virtual int GetUserDataByIndex(int32_t index, USER_LOGIN_DATA* out) = 0;
    virtual int GetUserDataByIndexValid(int32_t index, USER_LOGIN_DATA* out) = 0;
    // Points into the table, not at a copy: later stores show through it, and DelUser zeroes what
    // it points at.
    virtual const DEVICE_SUMMARY* GetDevSummaryByIndex(int32_t index) = 0;
    // A good result lies in 0 to 65535, so -1 can only mean that the index check failed.
    virtual int32_t GetSummaryWord80ByIndex(int32_t index) = 0;
    virtual int GetUserNum(uint32_t* out) = 0;
    virtual int IncModuleSession(uint32_t moduleId, int32_t index) = 0;
    virtual int DecModuleSession(uint32_t moduleId, int32_t index) = 0;
    virtual int IncExtraSession(uint32_t id) = 0;
    virtual int DecExtraSession(uint32_t id) = 0;
    virtual int GetModuleSessionTotal(uint32_t moduleId, int32_t* out) = 0;
    virtual int GetExtraSessionTotal(uint32_t id, int32_t* out) = 0;
};

UserCtrl* GetUserCtrl();
