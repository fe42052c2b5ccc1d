// The checks of a login reply and its parse into the device information.
#pragma once

#include <cstdint>

#include "base/usercontrol/DeviceInfo.h"

// One exchange's reply, from the link's RECV_BUF.
struct LOGIN_REPLY {
    uint32_t nDvrStatus;
    uint32_t dwRawWord;  // the reply head's second word as received
    uint32_t dwValue;    // the device version
    uint32_t dwRecvLen;  // body length
    const uint8_t* pBody;
};

const uint32_t kLoginVersionNew = 0x0300209C;
const uint32_t kLoginVersionOld = 0x02011A0E;

// Outcomes of the checks and of the retry decision.
const uint32_t LOGIN_CHECK_NONE = 0;
const uint32_t LOGIN_RETRY_CHALLENGE = 1;
const uint32_t LOGIN_RETRY_CIPHER = 2;
const uint32_t LOGIN_RETRY_GIVE_UP = 3;
const uint32_t LOGIN_CHECK_VERSION = 4;
const uint32_t LOGIN_CHECK_SUM = 5;
const uint32_t LOGIN_CHECK_LENGTH = 6;
const uint32_t LOGIN_CHECK_USER_ID = 7;
const uint32_t LOGIN_CHECK_PASSED = 8;

// A reply whose status is not 1: what the exchange does next.
uint32_t DecideLoginRetry(const LOGIN_REPLY* reply);
// The first reply with status 1.
uint32_t CheckLoginReplyReg3(const LOGIN_REPLY* reply);
// Later replies with status 1, after the given decision.
uint32_t CheckLoginReply(const LOGIN_REPLY* reply, uint32_t lastDecision);

int ParseLoginReply(const uint8_t* body, uint32_t bodyLength, uint32_t devVersion, uint32_t* sessionOut,
                    FLK_DEVICE_INFO* info, LOGIN_STREAM_PROTOCOL* streamOut);
