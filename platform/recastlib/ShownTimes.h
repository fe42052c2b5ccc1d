#pragma once
// Presentation times for a video whose packets carry only decode times (AVI
// with B pictures): the order the decoder shows the pictures in, one decode
// slot each, late enough that no picture is shown before it is decoded.
extern "C" {
#include <libavformat/avformat.h>
}
#include <cstdint>
#include <vector>

namespace rcl {

// The times of the stream's packets in decode order, in its time base;
// empty when its packets carry their own or the file cannot be decoded.
std::vector<int64_t> ShownTimes(const char* path, int streamIndex);

} // namespace rcl
