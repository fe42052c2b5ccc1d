// The kinds of device command link and the choice of kind by command.
#pragma once

#include <cstdint>

#include "base/protocol/CommandInterface.h"

enum {
    LINK_KIND_PRIVATE = 0,
    LINK_KIND_RTSP = 1,
    LINK_KIND_ASYNC = 3,
    LINK_KIND_COUNT = 4,
};

typedef ICommandInterface* (*LINK_CREATE_FN)();
typedef int (*LINK_DESTROY_FN)(ICommandInterface* link);
typedef int (*LINK_CHECK_FN)(ICommandInterface* link);

// The kind a command and link mode choose (0, 1 or 3).
uint32_t ChooseLinkKind(uint32_t command, uint32_t linkMode);

// Fills a kind's three functions; each kind's own code calls it once per process.
void RegisterLinkKind(uint32_t kind, LINK_CREATE_FN create, LINK_DESTROY_FN destroy, LINK_CHECK_FN check);

void RegisterPrivateLinkKind();
void RegisterRtspLinkKind();
void RegisterAsyncLinkKind();

// Registers the kinds and creates a link of the chosen kind; null with the last
// error set when it cannot.
ICommandInterface* CreateLinkInstanceByCommand(const LINK_PARAM* param);
// 0, or -1 with error 17 when the object is of no registered kind.
int ReleaseLinkInstance(ICommandInterface* link);
