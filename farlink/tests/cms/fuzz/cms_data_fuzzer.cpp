// Fuzz target: bytes of a heart link through the packet reassembly, cut into
// deliveries as the link would hand them over. The first byte picks the size
// of the deliveries. The session has no link: answers fail to go, which the
// reassembly must survive as it survives everything else.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "module/cms/CmsSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const size_t kCuts[8] = {1, 4, 7, 20, 32, 100, 4096, 1u << 30};
    const size_t cut = kCuts[data[0] & 7];
    const std::vector<uint8_t> input(data + 1, data + size);
    CCmsSession* s = new CCmsSession;
    if (s == nullptr || s->InitSession(0, -1, -1, 15, 3) != 0) {
        delete s;
        return 0;
    }
    for (size_t at = 0; at < input.size();) {
        const size_t n = input.size() - at < cut ? input.size() - at : cut;
        s->ProcessCmsData(input.data() + at, static_cast<uint32_t>(n));
        at += n;
    }
    s->Fini();
    delete s;
    return 0;
}
