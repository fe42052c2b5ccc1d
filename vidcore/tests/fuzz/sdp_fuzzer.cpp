// Fuzz target: the session description that opens an RTP stream in place of a
// media header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/SessionDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    SDP_SESSION s{};
    ParseSdp(text.data(), uint32_t(text.size()), &s);
    if (s.nCount > SDP_MAX_MEDIA)
        __builtin_trap();
    uint8_t header[40];
    BuildHeaderFromSession(s, header);
    BuildHeaderFromSessionText(1, 1, text.data(), int32_t(text.size()), header);
    // The zero-ended form of the same text.
    std::vector<char> z(text);
    z.push_back('\0');
    BuildHeaderFromSessionText(1, 1, z.data(), 0, header);
    return 0;
}
