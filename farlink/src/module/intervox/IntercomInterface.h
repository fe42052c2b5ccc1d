// The intercom interface over the bound Intervox functions: argument checks,
// a log line for each failed call and Intervox's error numbers turned into
// SDK last errors. One object exists per user (a talk session, or the
// broadcast engine with its six pairs) and holds one reference on Intervox.
#pragma once

#include <cstdint>

#include "Intervox.h"

class IntercomInterface {
public:
    IntercomInterface() = default;
    virtual ~IntercomInterface() = default;
    IntercomInterface(const IntercomInterface&) = delete;
    IntercomInterface& operator=(const IntercomInterface&) = delete;

    // The first card, counting from 1, that reports its record; 605 when none.
    int GetSoundCardInfo(uint32_t* cardCount, void* cardInfo);
    // 0 when both ports were created; a failed play handle leaves the
    // capture handle made.
    int CreateHandles(int32_t* capturePort, int32_t* playPort, void* cardInfo);
    int Start(int32_t capturePort, int32_t playPort);
    int RegisterOutputDataCallBack(int32_t capturePort, int32_t type, INTERVOX_DATA_CALLBACK callback, void* user);
    int RegisterCaptureDataCallBack(int32_t capturePort, INTERVOX_DATA_CALLBACK callback, void* user);
    int RegisterDecodeDataCallBack(int32_t playPort, INTERVOX_DATA_CALLBACK callback, void* user);
    int OpenStream(int32_t playPort, int32_t type);
    int InputStreamData(int32_t playPort, const void* data, uint32_t length);
    int SetVolume(int32_t playPort, float volume);
    // Stops and releases the sides that were started; both calls of a side
    // are always tried.
    int Stop(int32_t capturePort, int32_t playPort);

    // 99 -> 619, n >= 0 -> 600 + n, negative -> 17.
    static uint32_t MapError(int32_t intervoxError);

private:
    int32_t m_unused = -1;
    int32_t m_captureStarted = 0;
    int32_t m_playStarted = 0;
};

// Loads Intervox (one reference) and makes an object; null when Intervox
// cannot be loaded or lacks a function (the caller sets 100).
IntercomInterface* CreateIntercomInterface();
// Null: last error 17 and -1. Else deletes it, drops its reference, 0.
int DestroyIntercomInterface(IntercomInterface* intercom);
