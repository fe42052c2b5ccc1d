// What the upgrade sessions share (network, alarm-host and unpacked-package
// upgrades): the upgrade link, the file, the send thread with its semaphores,
// the state, and the stop that ends them in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "base/baseengine/DeviceJobLink.h"
#include "module/transfer/UpgradeState.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

class CUpgradeSessionBase {
protected:
    // The session's slot and its semaphores, made in turn; when one cannot be
    // made, those made go again and -1 carries 41.
    int InitUpgradeSession(int32_t index, std::initializer_list<XRT_SEM_T*> sems);
    static void DestroySems(std::initializer_list<XRT_SEM_T*> sems);
    // Stops the link's delivery, ends the send thread (woken by each of wake in
    // turn), closes the link and the file and drops the user's module link.
    void StopUpgrade(uint32_t moduleId, int32_t user, std::initializer_list<XRT_SEM_T*> wake);
    // Opens the upgrade link for job: a link that cannot be opened is error 7,
    // a refused start closes it. 0 or -1 with the last error.
    int OpenUpgradeJobLink(DEVICE_JOB_LINK job);
    // After the start command: the link's receive time-out and *tickLimit, the
    // running state, the link's delivery, then the send thread thread(session)
    // and the user's module link. A thread that cannot be made closes the link
    // and the file (41).
    int StartSending(uint32_t (*thread)(void*), void* session, uint32_t* tickLimit, uint32_t moduleId, int32_t user);
    // A link event that is no message: a receive time-out within the limit is
    // borne (false); the last one, or a receive failure, is logged (true: the
    // upgrade has failed on the network).
    bool LinkEventEnds(uint32_t code, uint32_t* ticks, uint32_t tickLimit) const;
    void CloseUpgradeLink();
    void CloseFile();
    // A getter's read: 17 without a place for the value.
    static int ReadValue(const std::atomic<int32_t>& value, int32_t* out);
    static int ReadStep(const std::atomic<int32_t>& step, const std::atomic<int32_t>& subProgress, int32_t* stepOut,
                        int32_t* subProgressOut);

    int32_t m_index = -1;
    std::atomic<int32_t> m_link{-1};
    char m_path[260] = {};
    std::mutex m_fileLock;
    XRT_FILE_T m_file = XRT_INVALID_FILE;
    XRT_THREAD_T m_thread = nullptr;
    std::atomic<int32_t> m_state{UPGRADE_NOT_BEGUN};
    XRT_SEM_T m_stopSem = nullptr;
    std::atomic<bool> m_stopping{false};
    bool m_moduleLinkAdded = false;
};
