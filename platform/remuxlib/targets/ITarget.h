// The output side of a handle: units in, detail records out.
#pragma once
#include <cstdint>
#include <memory>

#include "input/IUnitSource.h"
#include "input/MediaUnit.h"

namespace rmx {

// Hands one record to the callback. False: the handle stops, emit no more.
class IEmitter {
public:
    virtual ~IEmitter() = default;
    virtual bool Emit(const uint8_t* data, uint32_t length, uint16_t dataType, uint16_t frameKind,
                      uint32_t timeStamp) = 0;
};

class ITarget : public IUnitSink {
public:
    // The source starts again (a rewind): the output keeps running.
    virtual void Restart() = 0;
    // H.264 parameter sets from outside the stream (NAL units without start
    // codes), taken as if the stream had carried them.
    virtual void SetParameterSets(const Bytes& sps, const Bytes& pps) = 0;
};

// header: the 40 bytes given at Create. Null for a target this library does not make.
std::unique_ptr<ITarget> MakeTarget(uint32_t target, const uint8_t* header, const StreamHeader& desc,
                                    IEmitter* emitter);

} // namespace rmx
