// Device actions by API command number: the remote-control tables settle the
// device command and the wire size, the converters build the body, and one
// command without a reply goes to the device.
#include <cstring>
#include <memory>
#include <new>

#include "ExportFrame.h"
#include "FlkTools.h"
#include "base/usercontrol/CommandWithUser.h"
#include "RemoteControlChain.h"
#include "module/config/ConfigRemoteCtrlChain.h"

using namespace flkexport;

namespace {

constexpr uint32_t kTestAlive = 20005;

// Asks the slots in order until one gives -1 or more. A lower result means the slot declines, so
// the next is tried; if none accepts, the negative result becomes a parameter error in
// RemoteControlBody.
int RunTables(REMOTE_CTRL_PARAM* c)
{
    int result = -2;
    for (const RemoteCtrlSlot& slot : kRemoteCtrlSlots) {
        if (slot.fn == nullptr) {
            continue;
        }
        result = slot.fn(c);
        if (result >= -1) {
            return result;
        }
    }
    return result;
}

// The first converter to return 0 ends the search, so slot order matters when two could take the
// same command. With no taker the result is 0 and the caller gives up without setting an error
// itself.
int RunConverters(REMOTE_CTRL_PARAM* c)
{
    for (const RemoteCtrlConverterSlot& slot : kRemoteCtrlConverterSlots) {
        if (slot.fn != nullptr && slot.fn(c) == 0) {
            return 1;
        }
    }
    return 0;
}

int32_t RemoteControlBody(const RemoteControlChain& chain, int32_t userId, uint32_t command, void* in,
                          uint32_t inSize, uint32_t errorBefore)
{
    REMOTE_CTRL_PARAM c;
    std::memset(&c, 0, sizeof c);
    UserCtrl* users = GetUserCtrl();
    c.lUserID = userId;
    c.dwDevVersion = users->GetDevVersionByIndex(userId);
    c.dwCommand = command;
    c.dwDirection = 0;
    c.lpSdkBuffer = in;
    c.lpCondBuffer = in;
    c.dwSdkBufSize = inSize;
    c.dwCondBufferSize = inSize;
    c.dwOutBufferSize = inSize;
    USER_LOGIN_DATA data;
    std::memset(&data, 0, sizeof data);
    users->GetUserDataByIndex(userId, &data);
    const DEVICE_SUMMARY s = data.struSummary;
    // The login record is wiped as soon as its summary is copied out. A plain memset on a dying
    // local could be optimised away; explicit_bzero is not.
    explicit_bzero(&data, sizeof data);
    c.dwCapabilityA = s.byCapabilityA;
    c.dwCapabilityB = s.byCapabilityB;
    c.dwCapabilityC = s.byCapabilityC;
    c.byCapabilityE = s.byCapabilityE;
    c.byCapabilityF = s.byCapabilityF;
    c.bySummaryByte72 = s.byInfo73;
    c.bySummaryByte82 = s.byInfo74;
    std::memcpy(&c.wDevType, s.wDevType16, 2);

    // The table result picks the path: -1 fails with the error number left alone, 1 succeeds with
    // nothing sent, 0 goes on to build and send the body, and other values are refused as a bad
    // parameter.
    int r = chain.tables(&c);
    if (r == -1) {
        return FALSE;
    }
    if (r == 1) {
        return Succeed(TRUE);
    }
    if (r != 0) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::unique_ptr<uint8_t[]> wire;
    // The size is read again from c because the tables receive it by pointer and may change it.
    // Zero means no conversion and a null body of length 0. Otherwise the wire buffer starts
    // zeroed and has at least one byte, even for a wire size of 0.
    if (c.dwSdkBufSize != 0) {
        wire.reset(new (std::nothrow) uint8_t[c.dwTempBufSize == 0 ? 1 : c.dwTempBufSize]());
        if (!wire) {
            FLK_EXPORT_LOG(SDK_LOG_ERR, "RemoteControl alloc memory failed");
            return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
        }
        c.lpWireBuffer = wire.get();
        if (!chain.convert(&c)) {
            return FALSE;
        }
    } else {
        c.dwTempBufSize = 0;
    }
    FLK_EXPORT_LOG(SDK_LOG_DBG, "Remote control dwCommToDVR[%#x] dwDVRReturn[%d]  dwoutBufSize[%d]", c.dwCommToDVR,
                   c.dwDVRReturn, c.dwSdkBufSize);
    uint8_t scratch[4];
    uint32_t got = 0;
    if (SimpleCommandToDvr(userId, c.dwCommToDVR, wire.get(), c.dwTempBufSize, 0, scratch, sizeof scratch, &got, 0,
                           1) != 0) {
        return FALSE;
    }
    // The success path leaves the last error as the call found it.
    SetLastErrorNumber(errorBefore);
    return TRUE;
}

}  // namespace

const RemoteControlChain kRemoteControlChain = {&RunTables, &RunConverters};

int32_t RemoteControlWith(const RemoteControlChain& chain, int32_t lUserID, uint32_t dwCommand, void* lpInBuffer,
                          uint32_t dwInBufferSize)
{
    // Read before the checks, so that the success path can put back the number the caller had,
    // whatever happens to it in between.
    const uint32_t errorBefore = GetLastErrorNumber();
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (dwCommand == kTestAlive) {
        return FLK_TestDVRAlive(lUserID);
    }
    return RemoteControlBody(chain, lUserID, dwCommand, lpInBuffer, dwInBufferSize, errorBefore);
}

extern "C" int32_t FLK_RemoteControl(int32_t lUserID, uint32_t dwCommand, void* lpInBuffer, uint32_t dwInBufferSize)
{
    return RemoteControlWith(kRemoteControlChain, lUserID, dwCommand, lpInBuffer, dwInBufferSize);
}
