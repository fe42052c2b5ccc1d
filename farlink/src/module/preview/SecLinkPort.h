// Where the second link of a UDP, RTP or multicast live view goes: its port by
// the source kind and link mode, and the multicast group in its order of
// sources ending in 234.5.6.7.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/preview/PreviewPara.h"
#include "module/preview/PreviewReply.h"

uint16_t GetSecLinkPort(const PREVIEW_PARA& para, uint16_t devicePort, const PREVIEW_STREAM_HEAD& head,
                        bool pushMode);

const uint32_t kNetConfigCommand = 1000;
const size_t kNetConfigLength = 1956;

// The group text and its family (4 or 6): the record's IPv4 text, its IPv6
// text, the device's network configuration (null when it could not be read),
// then "234.5.6.7".
int ChooseMulticastGroup(const PREVIEW_PARA& para, const uint8_t* netConfig, size_t length, char* out, size_t room);
