// The two links of a passive session: the command link the start goes on and,
// for UDP, the data link towards the device's port.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/protocol/LinkRecords.h"

// The parameters of a passive link to the user's device, with the SDK's connect time-out.
void FillPassiveLinkParam(LINK_PARAM* p, int32_t user, uint32_t command);

// Closes both links of the session.
void ClosePassiveLinks(std::atomic<int32_t>* commandLink, std::atomic<int32_t>* dataLink);

// Opens the data link on p; one that cannot be opened closes both links, keeping the last error.
int OpenPassiveDataLink(LINK_PARAM* p, LINK_RECV_CALLBACK callback, void* owner, std::atomic<int32_t>* commandLink,
                        std::atomic<int32_t>* dataLink);
