#pragma once
// Drives one connection's bytes through a layer as the engine would: the
// input arrives in pieces, every complete message goes to the adapter with
// an echo handler, and a result other than 0 ends the connection. Shared by
// the mutation test and the fuzz targets.
#include "EchoHandlers.h"
#include "ShubByteBuffer.h"
#include "ShubMsgDecoder.h"
#include "ShubRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace msgtest {

// pieceSeed picks the sizes of the pieces the bytes arrive in.
template <class Adapter, class Inner>
int DriveConnection(const uint8_t* data, size_t size, uint32_t pieceSeed)
{
    Adapter adapter(new Inner);
    SHUB_ConnContext ctx;
    strcpy(ctx.peerAddress, "127.0.0.1");
    SHUB_OutputRecord start(0x00000400);
    if (adapter.CreateDecoder(&ctx, &start) != 0)
        return 0;
    SHUB_ByteBuffer input;
    size_t off = 0;
    uint32_t s = pieceSeed | 1;
    int messages = 0;
    while (off < size) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        size_t n = 1 + s % 700;
        if (n > size - off)
            n = size - off;
        input.Append(data + off, static_cast<int32_t>(n));
        off += n;
        for (;;) {
            size_t before = input.Length();
            int32_t r = ctx.Decoder()->Decode(&input);
            if (r != 0)
                break;
            SHUB_OutputRecord rec(0x00000400);
            ++messages;
            if (adapter.HandleMessage(&ctx, &rec) != 0)
                return messages;
            // A complete message always takes bytes: no endless loop on
            // what stays in the input.
            if (input.Length() >= before && before > 0)
                __builtin_trap();
        }
        // What the engine holds for a connection stays within the layer's
        // bounds (a head, a body and a piece).
        if (input.Length() > 16 * 1024 + 64 * 1024 + 700 + 64)
            __builtin_trap();
    }
    return messages;
}

inline int DriveHttp(const uint8_t* d, size_t n, uint32_t seed)
{
    return DriveConnection<SHUB_HttpHandlerAdapter, EchoHttpHandler>(d, n, seed);
}

inline int DriveRtsp(const uint8_t* d, size_t n, uint32_t seed)
{
    return DriveConnection<SHUB_RtspHandlerAdapter, EchoRtspHandler>(d, n, seed);
}

} // namespace msgtest
