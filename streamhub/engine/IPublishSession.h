/*
 * An abstract class with no state or code of its own: each operation is left to the deriving
 * class, and the virtual destructor lets an owner delete a session through this type.
 */
#pragma once
// One publish: what the publish table calls under the slot's mutexes.
#include "ShubApi.h"

#include <cstdint>

class IPublishSession {
public:
    virtual ~IPublishSession() = default;
    virtual int32_t Init(SHUB_PUBLISH_INFO* info) = 0;
    virtual void SetIndex(int32_t index) = 0;
    virtual int32_t GetUrl(char** out) = 0;
    virtual int32_t Start() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t InputData(int32_t dataType, void* data, int32_t len) = 0;
    virtual int32_t SetParam(int32_t paramType, void* block, int32_t len) = 0;
    virtual int32_t SetMsgCallBack(SHUB_MsgCallBack cb, void* user) = 0;
};
