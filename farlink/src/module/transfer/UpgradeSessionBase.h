// What the upgrade sessions share (network, alarm-host and unpacked-package
// upgrades): the upgrade link, the file, the send thread with its semaphores,
// the state, and the stop that ends them in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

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
