// One command to a logged-in device for a user ID, and the re-login after the
// device has forgotten the session (reply status 30).
#pragma once

#include <cstdint>

#include "base/protocol/LinkRecords.h"

// The time-out when it is not 0, else the SDK receive time-out times the command's factor.
uint32_t GetCommandRecvTimeout(uint32_t command, uint32_t timeoutMs);

// On success *recvBuf becomes the buffer the link used (allocated by the link when
// it was null) and *recvLen the bytes received; on failure only *recvLen changes.
int SendCommandWithUser(int32_t userId, uint32_t command, const void* sendBuf, uint32_t sendLen, uint32_t timeoutMs,
                        void** recvBuf, uint32_t* recvLen, uint8_t linkFlag, uint32_t cutToBuffer);
int SimpleCommandToDvr(int32_t userId, uint32_t command, const void* sendBuf, uint32_t sendLen, uint32_t timeoutMs,
                       void* recvBuf, uint32_t recvLen, uint32_t* actualLen, uint8_t linkFlag, uint32_t cutToBuffer);
int SendContentWithUser(int32_t userId, uint32_t command, const void* content, uint32_t contentLen);

// 0 when the user's session works again (or never stopped working), else -1.
int ReLogonDevice(int32_t userId);

// The carrier of a push-mode user's commands: (user, heart-link handle, request)
// -> 0 / -1. The heartbeat module sets it when it is loaded; without it such a
// command fails with 12.
typedef int (*HEART_LINK_SENDER)(int32_t userId, int32_t handle, SHORT_CMD_REQ* request);
void SetHeartLinkSender(HEART_LINK_SENDER sender);
