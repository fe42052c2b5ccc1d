// The speech codec layer of voice talk and of the exported codec calls:
// instances made with the parameters the devices use, owning their memory,
// with faults reported as SDK errors (17 for a bad argument, 41 when a codec
// cannot be made). Instance values are pointer-sized; -1 and 0 mean none.
#pragma once
#include <cstdint>

#include "speechcodec/G726Codec.h"

// G.711, 160 samples a frame; a non-zero type is A-law, 0 is mu-law.
int32_t CodecEncodeG711Frame(int32_t type, const int16_t* pcm, uint8_t* code);
int32_t CodecDecodeG711Frame(int32_t type, const uint8_t* code, int16_t* pcm);

// The 16 kHz wideband codec: 80 code bytes to 1280 PCM bytes (two 20 ms
// frames at 16000 bit/s) and back.
intptr_t CodecInitG722Decoder(int32_t bitRate);
void CodecReleaseG722Decoder(intptr_t decoder);
int32_t CodecDecodeG722Frame(intptr_t decoder, const uint8_t* code, uint8_t* pcm);
intptr_t CodecInitG722Encoder();
void CodecReleaseG722Encoder(intptr_t encoder);
int32_t CodecEncodeG722Frame(intptr_t encoder, const uint8_t* pcm, uint8_t* code);

// G.726 at 16000 bit/s: 320 samples to 80 code bytes and back. Init returns
// the block to release and writes the codec handle that frames are coded with.
intptr_t CodecInitG726Encoder(void** handle);
int32_t CodecEncodeG726Frame(void* handle, G726_ENC_PROC* frame);
void CodecReleaseG726Encoder(intptr_t block);
intptr_t CodecInitG726Decoder(void** handle);
int32_t CodecDecodeG726Frame(void* handle, G726_DEC_PROC* frame);
void CodecReleaseG726Decoder(intptr_t block);
