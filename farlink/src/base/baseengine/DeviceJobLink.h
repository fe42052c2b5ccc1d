// The link of a device job that the client watches: one command, with its
// body, on a link of its own. The device's reply status decides the start;
// afterwards the device reports on the same link. A reply of 30 re-logs the
// user in and tries again, as often as LinkRequestLoop allows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/protocol/LinkRecords.h"

struct DEVICE_JOB_LINK {
    int32_t user = -1;
    int32_t index = -1;  // the session's slot, for the log lines
    uint32_t command = 0;
    const void* body = nullptr;
    uint32_t bodyLength = 0;
    LINK_RECV_CALLBACK callback = nullptr;
    void* owner = nullptr;
    // A socket the device opened towards us: the link is attached to it and no
    // command is sent (the device's connection is its request).
    int32_t pushSocket = -1;
    uint8_t attach = 0;
    // The last error of a link that cannot be opened; 0 keeps the link's own.
    uint32_t openError = 0;
    // The buffer the reply's body is read into (at most replyRoom bytes, the rest
    // dropped); null: a buffer of the link's own.
    void* replyBody = nullptr;
    uint32_t replyRoom = 0;
    // The caller's reply buffer is cleared before each send: a refused try leaves nothing in it.
    uint8_t clearReply = 0;
    // Receives the last reply status of a failed open (0 when none came); may be null.
    uint32_t* lastStatus = nullptr;
    // ms; 0: the SDK's connect time-out.
    uint32_t connectTimeout = 0;
    // The receive time-out set on the link before the command goes; 0 leaves the link's.
    uint32_t commandRecvTimeout = 0;
    // The line logged when the link cannot be opened, after "[index] "; null:
    // the command and its error. quietOpen: no line at all.
    const char* openFailLog = nullptr;
    uint8_t quietOpen = 0;
    // Closes the link of a refused command; null: CloseDeviceJobLink.
    std::function<void()> closeLink;
};

// A job link of the user's for command with its body, delivering to callback(owner).
DEVICE_JOB_LINK DeviceJob(int32_t user, int32_t index, uint32_t command, const void* body, uint32_t bodyLength,
                          LINK_RECV_CALLBACK callback, void* owner);

// Opens the link and sends the command. The receive thread stays parked: the
// caller resumes it (SuspendRecvInConnection) once its own state is in place.
// 0 with *link set, or -1 with the last error; 12 when *link is already open.
int OpenDeviceJobLink(const DEVICE_JOB_LINK& job, std::atomic<int32_t>* link);
// The parameters of a TCP command link to the user's device: the command, the
// device's user id, version and address, the client's login word, no socket.
void FillDeviceJobParam(LINK_PARAM* p, int32_t user, uint32_t command);

// Sends the command with its body on an open link and reads the reply's body
// into reply (at most room bytes, the rest dropped; the buffer is not cleared).
// 0 when the device accepted it; else *status is the reply status (0 when none
// came), the link is closed by `close` and the last error is kept. answer, when
// not null, receives what the link reported (value, announced length) before
// `close` runs.
int SendDeviceJobCommand(int32_t link, uint32_t command, const void* body, uint32_t bodyLength, void* reply,
                         uint32_t room, uint32_t* status, const std::function<void()>& close,
                         RECV_BUF* answer = nullptr);

// Closes the link when one is open; *link becomes -1. name: the link's name in the log line.
void CloseDeviceJobLink(std::atomic<int32_t>* link, int32_t index, const char* name = "link");

// The per-receive time-out by the SDK's time-out mode.
uint32_t DeviceJobReceiveTimeout(uint32_t longModeMs, uint32_t normalModeMs);
// Consecutive receive time-outs tolerated: the SDK's wait time over one receive.
uint32_t DeviceJobTimeoutLimit(uint32_t perReceiveMs);

// The 32-bit big-endian word at offset `at` of a message of `length` bytes;
// a word the message does not hold reads as 0.
uint32_t DeviceJobWord(const void* message, uint32_t length, uint32_t at);
