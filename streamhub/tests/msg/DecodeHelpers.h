#pragma once
// Feeds bytes to the message decoders as the engine does: appended to the
// connection's input, one Decode per arrival, a fresh decoder after each
// complete message.
#include "ShubByteBuffer.h"
#include "ShubHttpDecoder.h"
#include "ShubRtspDecoder.h"

#include <event2/buffer.h>

#include <memory>
#include <string>
#include <vector>

namespace msgtest {

inline std::string Unread(SHUB_ByteBuffer& in)
{
    std::string s(in.Length(), '\0');
    if (!s.empty())
        evbuffer_copyout(in.Raw(), &s[0], s.size());
    return s;
}

// One message from pieces that arrive one after another; the decoder's
// result after each piece is kept.
template <class Decoder>
struct Fed {
    std::unique_ptr<Decoder> dec{new Decoder};
    SHUB_ByteBuffer input;
    std::vector<int32_t> results;

    explicit Fed(const std::vector<std::string>& pieces)
    {
        for (const std::string& p : pieces) {
            input.Append(p.data(), static_cast<int32_t>(p.size()));
            results.push_back(dec->Decode(&input));
        }
    }
    bool Complete() const { return !results.empty() && results.back() == 0; }
};

} // namespace msgtest
