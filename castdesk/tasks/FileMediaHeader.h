// The media header a local file is published behind: its own first 40 bytes
// when it has one, else one built from the probe's result.
#pragma once
#include <cstddef>
#include <cstdint>

#include "MediaProbe.h"
#include "PublishCheck.h"

// Whether the bytes begin with a tag of the media header (the current form or
// an older one).
bool HasMediaHeaderTag(const uint8_t* data, size_t length);

// "ZQWB", 0x0101, then system format, video and audio codec, channels, bits
// per sample and sample rate as the probe found them; the rest zero.
MediaHeaderBytes MediaHeaderFromProbe(const MEDIA_PROBE_RESULT& probed);
