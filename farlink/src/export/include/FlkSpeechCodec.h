/* The voice talk's speech codecs without a device: G.711 frames, the 16 kHz
 * wideband codec and G.726 at 16 kbit/s. Handles are pointer-sized; -1 is none. */
#ifndef FLK_SPEECH_CODEC_H
#define FLK_SPEECH_CODEC_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 160 samples (320 bytes, host order) to 160 code bytes and back; a non-zero type is A-law, 0 mu-law. */
FLK_API int32_t FLK_EncodeG711Frame(uint32_t iType, uint8_t* pInBuffer, uint8_t* pOutBuffer);
FLK_API int32_t FLK_DecodeG711Frame(uint32_t iType, uint8_t* pInBuffer, uint8_t* pOutBuffer);

/* The wideband codec: 80 code bytes to 1280 PCM bytes and back. */
FLK_API intptr_t FLK_InitG722Decoder(int32_t nBitrate);
FLK_API void FLK_ReleaseG722Decoder(intptr_t pDecHandle);
FLK_API int32_t FLK_DecodeG722Frame(intptr_t pDecHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer);
FLK_API intptr_t FLK_InitG722Encoder(void);
FLK_API void FLK_ReleaseG722Encoder(intptr_t pEncodeHandle);
FLK_API int32_t FLK_EncodeG722Frame(intptr_t pEncodeHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer);

/* G.726: 80 code bytes to 640 PCM bytes and back. Init writes the codec handle
 * that frames are coded with and returns the block to release. */
FLK_API intptr_t FLK_InitG726Decoder(void** pDecHandle);
FLK_API void FLK_ReleaseG726Decoder(intptr_t pDecMemHandle);
FLK_API int32_t FLK_DecodeG726Frame(void* pDecHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer, uint8_t byReset);
FLK_API intptr_t FLK_InitG726Encoder(void** pEncHandle);
FLK_API void FLK_ReleaseG726Encoder(intptr_t pEncMemHandle);
FLK_API int32_t FLK_EncodeG726Frame(void* pEncHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer, uint8_t byReset);

#ifdef __cplusplus
}
#endif

#endif /* FLK_SPEECH_CODEC_H */
