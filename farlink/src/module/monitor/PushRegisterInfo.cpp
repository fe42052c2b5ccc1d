/*
 * Builds the register record from the stored login: clearing it first leaves the reserved bytes
 * and the fields not copied at zero.
 */
#include "module/monitor/PushRegisterInfo.h"

#include <cstring>

void FillPushRegisterInfo(const USER_LOGIN_DATA& login, uint8_t loginFlag, PUSH_REGISTER_INFO* out)
{
    // The clear must come before the copies, since it would wipe them; out must point to a whole
    // record, as it is written without a null check.
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->sDeviceID, login.sUserName, sizeof out->sDeviceID);
    std::memcpy(out->sPassword, login.sPassword, sizeof out->sPassword);
    std::memcpy(out->sSerialNumber, login.struSummary.sSerialNumber, sizeof out->sSerialNumber);
    out->byLogin = loginFlag;
    out->byDeviceByte = login.struSummary.byPushOption;
}
