// The device summary of the login data, built from the device information the same
// way by the first login, the re-login and the asynchronous login.
#include <cstring>

#include "base/usercontrol/UserCtrl.h"

void FillDevSummary(const FLK_DEVICE_INFO* info, DEVICE_SUMMARY* s)
{
    const uint8_t* d = reinterpret_cast<const uint8_t*>(info);
    std::memcpy(s->sSerialNumber, d, 48);
    s->byDevType8 = d[51];
    s->byInfo52 = d[52];
    s->byInfo53 = d[53];
    s->byInfo48 = d[48];
    s->byInfo49 = d[49];
    s->byInfo50 = d[50];
    s->byInfo54 = d[54];
    s->byCapabilityA = d[59];
    s->byCapabilityB = d[60];
    s->byCapabilityC = d[64];
    s->byCapabilityD = d[65];
    s->byCapabilityE = d[61];
    s->byInfo66 = d[66];
    s->byInfo67 = d[67];
    std::memcpy(s->wDevType16, d + 62, 2);
    s->byCapabilityF = d[69];
    s->byInfo73 = d[73];
    uint16_t word80 = static_cast<uint16_t>(d[68] * 256 + d[55]);
    std::memcpy(s->wInfo68And55, &word80, 2);
    s->byInfo74 = d[74];
}
