// The table operations of the user table.
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserTable.h"

namespace usertable {

// Holds the login table and its operations, served by one static UserCtrlInstance. An entry is
// free while its lUserIndex is -1: AddUser claims, fills and publishes it, and DelUser withdraws
// and wipes it. The table lock covers claiming, freeing and the user counts, the address lock
// covers short copies of login data, and each entry's own lock lets a caller hold one user through
// longer work. Where the first two nest, the table lock is taken first. An entry's state is 0
// while free or reserved, 1 once logged in and 2 after a failed login.
USER_ENTRY g_entries[kMaxUsers];
XRT_MUTEX_T g_tableLock;
XRT_MUTEX_T g_addrLock;
uint32_t g_totalUsers = 0;
uint32_t g_directUsers = 0;
uint32_t g_pushUsers = 0;
// Where the last search in AddUser stopped. The starting value -1 makes the first search begin at
// index 0.
int32_t g_currentIndex = -1;
std::atomic<uint32_t> g_keepAliveFailures{0};

}  // namespace usertable

using namespace usertable;

namespace {

// Scoped, so the early returns in methods such as RefreshDevAddrByIndex release the lock too.
// Nothing here takes the table lock while holding this one; doing so would reverse the order used
// by AddUser and DelUser and could deadlock.
class AddrLock {
public:
    AddrLock() { XRT_MutexLock(&g_addrLock); }
    ~AddrLock() { XRT_MutexUnlock(&g_addrLock); }
};

// Checks neither index nor offset: the caller has validated the index, and the offsets passed in
// are those noted beside the fields of DEVICE_SUMMARY.
uint8_t SummaryByte(int32_t index, size_t offset)
{
    AddrLock g;
    return reinterpret_cast<const uint8_t*>(&g_entries[index].struLoginData.struSummary)[offset];
}

class UserCtrlInstance : public UserCtrl {
public:
    // Runs during static initialization, after g_entries because that is defined earlier in the
    // same file. Static constructors in other files have no fixed order to this one, so they must
    // not use the table: its mutexes may not exist yet.
    UserCtrlInstance()
    {
        XRT_MutexCreate(&g_tableLock, 0);
        XRT_MutexCreate(&g_addrLock, 0);
        for (int32_t i = 0; i < kMaxUsers; ++i) {
            XRT_MutexCreate(&g_entries[i].hUserLock, 0);
        }
        // Hands over the function that closes the remaining logins, so that the module registry
        // can call it without knowing this class.
        RegisterUserCtrlFini(CloseAllUserLinks);
    }
    ~UserCtrlInstance() override
    {
        for (int32_t i = 0; i < kMaxUsers; ++i) {
            XRT_MutexDestroy(&g_entries[i].hUserLock);
        }
        XRT_MutexDestroy(&g_addrLock);
        XRT_MutexDestroy(&g_tableLock);
    }

    int CheckUserIndex(int32_t index) override
    {
        if (index < 0 || index >= kMaxUsers) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        // The state is tested before the index, so a freed entry, with state 0 and index -1,
        // reports "not logged in" and not "does not exist".
        if (g_entries[index].dwState.load() != 1) {
            SetLastErrorNumber(FLK_ERR_USER_NOT_LOGGED_IN);
            return -1;
        }
        if (g_entries[index].lUserIndex.load() != index) {
            SetLastErrorNumber(FLK_ERR_USER_NOT_EXIST);
            return -1;
        }
        return 0;
    }

    int CheckUserIndexValid(int32_t index) override
    {
        if (index < 0 || index >= kMaxUsers) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        if (g_entries[index].lUserIndex.load() != index) {
            SetLastErrorNumber(FLK_ERR_USER_NOT_EXIST);
            return -1;
        }
        return 0;
    }

    uint32_t GetUserState(int32_t index) override
    {
        // An index out of range gives 0, the same answer as a free or reserved entry, and sets no
        // error.
        return index >= 0 && index < kMaxUsers ? g_entries[index].dwState.load() : 0;
    }

    int AddUser(const USER_LOGIN_DATA* data, int32_t* indexOut, int reserve) override
    {
        // The loop is left with the table lock held, so every return further down has to release
        // it. The state is tested again after each join, because the lock was free in between.
        for (;;) {
            XRT_MutexLock(&g_tableLock);
            if (!KeepAliveStopping()) {
                break;
            }
            // A keep-alive thread told to stop has not ended yet; a first direct login
            // starts a new one only after it has.
            XRT_MutexUnlock(&g_tableLock);
            // Joined without the table lock, since the thread being waited for may itself need
            // that lock to finish its walk.
            JoinStoppedKeepAlive();
        }
        if (g_totalUsers >= static_cast<uint32_t>(kMaxUsers)) {
            SetLastErrorNumber(FLK_ERR_OVER_SDK_LIMIT);
            XRT_MutexUnlock(&g_tableLock);
            return -1;
        }
        // The search goes round from the index after the last one given, so a freed index is not
        // handed out again at once. With g_currentIndex 5, entry 6 in use and entry 7 free, it
        // ends with candidate 7 and tried 2; after 2047 it wraps to 0.
        int32_t candidate = g_currentIndex;
        int tried = 0;
        bool found = false;
        while (tried < kMaxUsers) {
            candidate = (candidate + 1) % kMaxUsers;
            ++tried;
            if (g_entries[candidate].lUserIndex.load() == -1) {
                found = true;
                break;
            }
        }
        g_currentIndex = candidate;
        if (!found) {
            XRT_MutexUnlock(&g_tableLock);
            SetLastErrorNumber(FLK_ERR_OVER_SDK_LIMIT);
            return -1;
        }
        uint8_t pushMode = data != nullptr ? data->struSummary.byPushMode : 0;
        // Done before the entry is touched, so a failure leaves the entry free. Only the search
        // position has moved by then.
        if (IncUserNumWorker(pushMode) != 0) {
            XRT_MutexUnlock(&g_tableLock);
            return -1;
        }
        USER_ENTRY& e = g_entries[candidate];
        {
            AddrLock g;
            StoreByte(e.struLoginData.struSummary.byExceptionPosted, 0);
            if (reserve == 0 && data != nullptr) {
                // The flag is cleared in a private copy, so the caller's data stays unchanged and
                // the entry receives the record in one piece. The copy holds the password and is
                // therefore wiped, with explicit_bzero because a plain memset of a dying local may
                // be optimized away.
                USER_LOGIN_DATA copy = *data;
                copy.struSummary.byExceptionPosted = 0;
                std::memcpy(&e.struLoginData, &copy, sizeof copy);
                explicit_bzero(&copy, sizeof copy);
            } else if (data != nullptr) {
                // The push mode is stored even for a reservation, because it has just decided how
                // this user is counted.
                e.struLoginData.struSummary.byPushMode = pushMode;
            }
        }
        if (pushMode == 1) {
            ++g_pushUsers;
        } else {
            ++g_directUsers;
        }
        // The state goes in before the index. CheckUserIndexValid accepts the entry as soon as
        // lUserIndex matches, and by then its data and state must be in place.
        e.dwState.store(reserve == 0 ? 1 : 0);
        e.lUserIndex.store(candidate);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[UserCtrlInstance::AddUser] m_nCurrentUserIndex=%d, i=%d, m_nTotalUserNum=%d",
                    candidate, tried, g_totalUsers);
        if (indexOut != nullptr) {
            *indexOut = candidate;
        }
        XRT_MutexUnlock(&g_tableLock);
        return 0;
    }

    int DelUser(int32_t index) override
    {
        XRT_MutexLock(&g_tableLock);
        // Tested under the table lock, so of two threads deleting the same index one succeeds and
        // the other gets -1, and the user is counted down once.
        if (CheckUserIndexValid(index) != 0) {
            XRT_MutexUnlock(&g_tableLock);
            return -1;
        }
        // Called while the entry is still intact, before its index, state and login data are
        // cleared.
        DecUserNum(index);
        USER_ENTRY& e = g_entries[index];
        // The index is withdrawn first, so new index checks fail before the login data is wiped.
        // AddUser cannot claim the entry halfway through, because it needs the table lock held
        // here.
        e.lUserIndex.store(-1);
        e.dwState.store(0);
        {
            AddrLock g;
            explicit_bzero(&e.struLoginData, sizeof e.struLoginData);
        }
        // Sessions still open at this point are forgotten here; their later DecModuleSession calls
        // fail the index check and leave these counters alone.
        e.dwSessionCount.store(0);
        for (std::atomic<uint32_t>& m : e.dwModuleSessions) {
            m.store(0);
        }
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] DelUser CurrentUserIndex %d total[%d]", index, g_currentIndex,
                    g_totalUsers);
        XRT_MutexUnlock(&g_tableLock);
        // The keep-alive thread is joined only now: its walk may be waiting for the lock.
        JoinStoppedKeepAlive();
        return 0;
    }

    int LockUserByIndex(int32_t index) override
    {
        // Takes the index unchecked. The entry can be freed while a caller waits, so the index has
        // to be checked again once the lock is held, as ReLogonDevice does.
        XRT_MutexLock(&g_entries[index].hUserLock);
        return 0;
    }
    int TryLockUserByIndex(int32_t index) override
    {
        // Returns at once when the lock is taken and sets no last error of its own. ReLogonDevice
        // builds its wait on this: 100 tries with 50 ms between them, a little under 5 seconds.
        return XRT_MutexTryLock(&g_entries[index].hUserLock) == 0 ? 0 : -1;
    }
    int UnLockUserByIndex(int32_t index) override
    {
        XRT_MutexUnlock(&g_entries[index].hUserLock);
        return 0;
    }

    int SetDevUserIDByIndex(int32_t index, uint32_t value) override
    {
        AddrLock g;
        // Stored through StoreWord because GetDevUserIDByIndex reads the word with LoadWord and
        // without the address lock. The device version is handled the same way.
        StoreWord(g_entries[index].struLoginData.dwDevUserID, value);
        return 0;
    }
    int SetDevVersionByIndex(int32_t index, uint32_t value) override
    {
        AddrLock g;
        StoreWord(g_entries[index].struLoginData.dwDevVersion, value);
        return 0;
    }
    int SetStreamProtocolByIndex(int32_t index, uint32_t value) override
    {
        AddrLock g;
        g_entries[index].struLoginData.dwStreamProtocol = value;
        return 0;
    }
    int SetCmsHandleByIndex(int32_t index, int32_t value) override
    {
        AddrLock g;
        // Copied bytewise because lCmsHandle is a byte array; a cast pointer would break the
        // aliasing rules.
        std::memcpy(g_entries[index].struLoginData.struSummary.lCmsHandle, &value, 4);
        return 0;
    }
    int32_t GetCmsHandleByIndex(int32_t index) override
    {
        AddrLock g;
        int32_t v;
        std::memcpy(&v, g_entries[index].struLoginData.struSummary.lCmsHandle, 4);
        return v;
    }
    int SetDevSummaryByIndex(int32_t index, const DEVICE_SUMMARY* summary) override
    {
        AddrLock g;
        DEVICE_SUMMARY& s = g_entries[index].struLoginData.struSummary;
        // The report flag belongs to the keep-alive, not to the device.
        uint8_t posted = LoadByte(s.byExceptionPosted);
        std::memcpy(&s, summary, sizeof s);
        StoreByte(s.byExceptionPosted, posted);
        return 0;
    }

    // Compares texts exactly, so addrText must be spelled the way XRT_GetAddrString writes the
    // address. If several logins share an address, the lowest index wins. On a miss or a null
    // text, indexOut receives -1 and no last error is set here.
    int FindUserByAddress(const char* addrText, int32_t* indexOut) override
    {
        int32_t found = -1;
        if (addrText != nullptr) {
            XRT_MutexLock(&g_tableLock);
            for (int32_t i = 0; i < kMaxUsers && found < 0; ++i) {
                if (!InUse(i)) {
                    continue;
                }
                char text[64] = {0};
                {
                    // Taken afresh for each entry and only for the formatting, so other users of
                    // the address lock are not held up for the whole walk.
                    AddrLock g;
                    XRT_GetAddrString(&g_entries[i].struLoginData.struDevAddr, text, sizeof text);
                }
                if (std::strcmp(text, addrText) == 0) {
                    found = i;
                }
            }
            XRT_MutexUnlock(&g_tableLock);
        }
        if (indexOut != nullptr) {
            *indexOut = found;
        }
        return found >= 0 ? 0 : -1;
    }

    uint32_t GetDevUserIDByIndex(int32_t index) override { return LoadWord(g_entries[index].struLoginData.dwDevUserID); }

    int GetDevAddrByIndex(int32_t index, XRT_ADDR_T* out) override
    {
        AddrLock g;
        std::memcpy(out, &g_entries[index].struLoginData.struDevAddr, sizeof *out);
        return 0;
    }

    void SetAsynLogonResult(int32_t index, int success, const USER_LOGIN_DATA* data) override
    {
        if (index < 0 || index >= kMaxUsers) {
            return;
        }
        USER_ENTRY& e = g_entries[index];
        // Success without data counts as a failure. A failed login keeps its index, with state 2,
        // until DelUser frees it.
        if (success != 0 && data != nullptr) {
            {
                AddrLock g;
                // The flag is carried across the copy, because data would otherwise overwrite it
                // along with the rest of the summary.
                uint8_t posted = LoadByte(e.struLoginData.struSummary.byExceptionPosted);
                std::memcpy(&e.struLoginData, data, sizeof *data);
                StoreByte(e.struLoginData.struSummary.byExceptionPosted, posted);
            }
            // Set after the data is stored, so that a caller passing CheckUserIndex finds the
            // finished login and not the reservation.
            e.dwState.store(1);
        } else {
            e.dwState.store(2);
        }
    }

    // Works out the device address again from the stored text, for devices whose host name now
    // leads elsewhere. The text is copied out under the address lock, resolved with no lock held
    // since a name lookup can take seconds, and the result stored under the lock again. On each
    // failure the old address stays, which lets Probe ignore the result and carry on.
    int RefreshDevAddrByIndex(int32_t index) override
    {
        // One byte longer than the field, so a text that fills all 128 bytes still ends in a zero.
        char given[129] = {0};
        {
            AddrLock g;
            std::memcpy(given, g_entries[index].struLoginData.sDevAddress, 128);
        }
        bool letter = false;
        bool dot = false;
        for (const char* p = given; *p != 0; ++p) {
            letter = letter || std::isalpha(static_cast<unsigned char>(*p)) != 0;
            dot = dot || *p == '.';
        }
        char text[64] = {0};
        // Only a text with both a letter and a dot is looked up as a name. A dotted IPv4 literal
        // has no letter and an ordinary IPv6 literal has no dot, so both take the other branch. A
        // host name without a dot is not looked up either.
        if (letter && dot) {
            addrinfo* list = nullptr;
            if (getaddrinfo(given, nullptr, nullptr, &list) != 0 || list == nullptr) {
                // The old address stays: an empty text would be the any-address.
                SetLastErrorNumber(FLK_ERR_PARAMETER);
                return -1;
            }
            for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
                char t[64] = {0};
                if (a->ai_family == AF_INET) {
                    XRT_InetNtop(XRT_AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, t, sizeof t);
                } else if (a->ai_family == AF_INET6) {
                    XRT_InetNtop(XRT_AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, t, sizeof t);
                } else {
                    continue;
                }
                // The first usable answer wins. The IPv6 loopback is passed over, because it would
                // point back at this machine and not at the device.
                if (std::strcmp(t, "::1") != 0) {
                    std::memcpy(text, t, sizeof text);
                    break;
                }
            }
            freeaddrinfo(list);
            // Reached when the lookup worked but gave nothing usable, for instance just the
            // loopback.
            if (text[0] == 0) {
                SetLastErrorNumber(FLK_ERR_PARAMETER);
                return -1;
            }
        } else {
            // Copies at most 63 characters; the zero-filled buffer supplies the terminator.
            std::strncpy(text, given, sizeof text - 1);
        }
        // Turns away a text such as the IPv4 any-address. Unlike the other failures, this one sets
        // no last error.
        if (text[0] == '0') {
            return -1;
        }
        bool v6 = std::strchr(text, ':') != nullptr;
        // A dotted IPv4 address has at most 15 characters, so a longer text without a colon, such
        // as a long name without a dot, is refused before parsing.
        if (!v6 && std::strlen(text) > 16) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        AddrLock g;
        XRT_ADDR_T& addr = g_entries[index].struLoginData.struDevAddr;
        XRT_ADDR_T fresh;
        // The port comes from the address already stored, as the text supplies only the host.
        // Building into fresh keeps the entry unchanged when parsing fails.
        if (XRT_MakeAddrByString(v6 ? XRT_AF_INET6 : XRT_AF_INET, text, XRT_GetAddrPort(&addr), &fresh) != 0) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        addr = fresh;
        return 0;
    }

    // Returns a pointer into the entry, not a copy, so the text vanishes when DelUser wipes the
    // entry. GetUserDataByIndex gives a copy made under the address lock.
    const char* GetUserNameByIndex(int32_t index) override { return g_entries[index].struLoginData.sUserName; }
    const char* GetPasswordByIndex(int32_t index) override { return g_entries[index].struLoginData.sPassword; }
    uint32_t GetDevVersionByIndex(int32_t index) override { return LoadWord(g_entries[index].struLoginData.dwDevVersion); }

    int GetStreamProtocolByIndex(int32_t index, uint8_t* out36) override
    {
        if (out36 == nullptr) {
            return -1;
        }
        AddrLock g;
        // Deliberately reads past the one word into the packet type and reserved bytes behind it,
        // so out36 must have room for all 36 bytes.
        std::memcpy(out36, &g_entries[index].struLoginData.dwStreamProtocol, 36);
        return 0;
    }
    const char* GetStreamKeyByIndex(int32_t index) override { return g_entries[index].struLoginData.sStreamKey; }
    int SetStreamKeyByIndex(int32_t index, const char* key16) override
    {
        AddrLock g;
        // Always takes 16 bytes and adds no terminator, so key16 must be that long, and a key that
        // fills the field cannot be read as a C string.
        std::memcpy(g_entries[index].struLoginData.sStreamKey, key16, 16);
        return 0;
    }

    uint8_t GetCapabilityAByIndex(int32_t index) override { return SummaryByte(index, 55); }
    uint8_t GetCapabilityBByIndex(int32_t index) override { return SummaryByte(index, 56); }
    uint8_t GetCapabilityEByIndex(int32_t index) override { return SummaryByte(index, 59); }
    uint8_t GetCapabilityCByIndex(int32_t index) override { return SummaryByte(index, 57); }
    uint8_t GetCapabilityFByIndex(int32_t index) override { return SummaryByte(index, 71); }
    uint8_t GetSummaryByte72ByIndex(int32_t index) override { return SummaryByte(index, 72); }
    uint8_t GetSummaryByte82ByIndex(int32_t index) override { return SummaryByte(index, 82); }
    uint32_t GetDevTypeByIndex(int32_t index) override
    {
        AddrLock g;
        const DEVICE_SUMMARY& s = g_entries[index].struLoginData.struSummary;
        // The 8-bit type takes precedence and the 16-bit one counts only when it is 0: byDevType8
        // 0 with wDevType16 300 gives 300, while byDevType8 31 gives 31 whatever the other holds.
        if (s.byDevType8 != 0) {
            return s.byDevType8;
        }
        uint16_t t;
        std::memcpy(&t, s.wDevType16, 2);
        return t;
    }
    uint8_t GetCapabilityDByIndex(int32_t index) override { return SummaryByte(index, 58); }

    int GetUserDataByIndex(int32_t index, USER_LOGIN_DATA* out) override
    {
        if (CheckUserIndex(index) != 0) {
            return -1;
        }
        return CopyData(index, out);
    }
    // Also serves entries that are not in state 1. The copy includes the password, so the caller
    // should wipe it after use, as LogonAgain does.
    int GetUserDataByIndexValid(int32_t index, USER_LOGIN_DATA* out) override
    {
        if (CheckUserIndexValid(index) != 0) {
            return -1;
        }
        return CopyData(index, out);
    }
    const DEVICE_SUMMARY* GetDevSummaryByIndex(int32_t index) override
    {
        return &g_entries[index].struLoginData.struSummary;
    }
    int32_t GetSummaryWord80ByIndex(int32_t index) override
    {
        if (CheckUserIndex(index) != 0) {
            return -1;
        }
        AddrLock g;
        uint16_t w;
        std::memcpy(&w, g_entries[index].struLoginData.struSummary.wInfo68And55, 2);
        return w;
    }

    int GetUserNum(uint32_t* out) override
    {
        XRT_MutexLock(&g_tableLock);
        uint32_t n = g_totalUsers;
        XRT_MutexUnlock(&g_tableLock);
        if (out != nullptr) {
            *out = n;
        }
        return 0;
    }

    int IncModuleSession(uint32_t moduleId, int32_t index) override
    {
        // Both checks come before any count, so a refused call changes nothing and needs no
        // matching DecModuleSession.
        if (moduleId >= kModuleCount || CheckUserIndex(index) != 0) {
            return -1;
        }
        IncModuleRef(moduleId);
        g_entries[index].dwModuleSessions[moduleId].fetch_add(1);
        g_entries[index].dwSessionCount.fetch_add(1);
        return 0;
    }
    int DecModuleSession(uint32_t moduleId, int32_t index) override
    {
        if (moduleId >= kModuleCount) {
            return -1;
        }
        // The module's own count drops even if the user is already gone, because IncModuleSession
        // raised it. The entry's counters are touched only while the login stands: DelUser has
        // zeroed them, and subtracting from 0 would wrap an unsigned count to 4294967295.
        DecModuleRef(moduleId);
        if (CheckUserIndex(index) == 0) {
            g_entries[index].dwModuleSessions[moduleId].fetch_sub(1);
            g_entries[index].dwSessionCount.fetch_sub(1);
        }
        return 0;
    }
    int IncExtraSession(uint32_t id) override
    {
        // There is a single extra counter, so 0 is the only id accepted.
        if (id != 0) {
            return -1;
        }
        IncExtraModuleRef();
        return 0;
    }
    int DecExtraSession(uint32_t id) override
    {
        if (id != 0) {
            return -1;
        }
        DecExtraModuleRef();
        return 0;
    }
    int GetModuleSessionTotal(uint32_t moduleId, int32_t* out) override
    {
        if (moduleId >= kModuleCount || out == nullptr) {
            return -1;
        }
        *out = GetModuleRef(moduleId);
        return 0;
    }
    int GetExtraSessionTotal(uint32_t id, int32_t* out) override
    {
        if (id != 0 || out == nullptr) {
            return -1;
        }
        *out = GetExtraModuleRef();
        return 0;
    }

private:
    static int CopyData(int32_t index, USER_LOGIN_DATA* out)
    {
        // A null out gives -1 without setting a last error, unlike a failed index check in the
        // callers.
        if (out == nullptr) {
            return -1;
        }
        AddrLock g;
        std::memcpy(out, &g_entries[index].struLoginData, sizeof *out);
        return 0;
    }
};

// Defined after the table and the locks, so it is destroyed before them and its destructor can
// still reach the entries.
UserCtrlInstance g_instance;

}  // namespace

UserCtrl* GetUserCtrl() { return &g_instance; }
