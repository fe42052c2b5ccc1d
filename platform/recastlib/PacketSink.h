#pragma once
// Where encoded or copied packets go: the output's interleaving writer.
extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/rational.h>
}
#include <functional>

namespace rcl {
// The packet's times are in tb; the sink rescales them to its stream.
// Returns 0 or a negative FFmpeg error.
using PacketSink = std::function<int(AVPacket* pkt, AVRational tb)>;
} // namespace rcl
