/*
 * Picks the reader for a handle by the header's system format number and ties it to the given
 * sink. Formats 2 and 3 share one class, which treats 3 as transport stream and 2 as program
 * stream.
 */
#include "input/IUnitSource.h"
#include "input/AviUnitSource.h"
#include "input/GroupUnitSource.h"
#include "input/PsTsUnitSource.h"
#include "input/RtpUnitSource.h"

namespace rmx {

std::unique_ptr<IUnitSource> MakeUnitSource(const StreamHeader& header, IUnitSink* sink)
{
    switch (header.systemFormat) {
    case 1: return std::unique_ptr<IUnitSource>(new GroupUnitSource(header, sink));
    case 2:
    case 3: return std::unique_ptr<IUnitSource>(new PsTsUnitSource(header, sink));
    case 4: return std::unique_ptr<IUnitSource>(new RtpUnitSource(header, sink));
    case 7: return std::unique_ptr<IUnitSource>(new AviUnitSource(header, sink));
    default: return nullptr;
    }
}

} // namespace rmx
