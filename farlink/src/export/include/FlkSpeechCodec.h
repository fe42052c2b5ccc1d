/* The voice talk's speech codecs without a device: G.711 frames, the 16 kHz
 * wideband codec and G.726 at 16 kbit/s. Handles are pointer-sized; -1 is none. */
#ifndef FLK_SPEECH_CODEC_H
#define FLK_SPEECH_CODEC_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* None of these takes a user ID or logs; each fails with FLK_ERR_NOT_INIT
 * before FLK_Init and leaves FLK_ERR_NONE after a success. Buffers stay the
 * caller's; the functions only read or write them during the call. */

/* G.711: 160 samples (320 bytes, host order) to 160 code bytes and back; a
 * non-zero type is A-law, 0 mu-law. */

/** Encodes one G.711 frame: iType non-zero A-law, 0 mu-law; pInBuffer 160
 * 16-bit samples, pOutBuffer receives 160 code bytes. TRUE, or FALSE with
 * FLK_ERR_PARAMETER for a null buffer. */
FLK_API int32_t FLK_EncodeG711Frame(uint32_t iType, uint8_t* pInBuffer, uint8_t* pOutBuffer);
/** Decodes one G.711 frame: iType as FLK_EncodeG711Frame; pInBuffer 160 code
 * bytes, pOutBuffer receives 160 16-bit samples (320 bytes). TRUE, or FALSE
 * with FLK_ERR_PARAMETER for a null buffer. */
FLK_API int32_t FLK_DecodeG711Frame(uint32_t iType, uint8_t* pInBuffer, uint8_t* pOutBuffer);

/* The wideband codec: 80 code bytes to 1280 PCM bytes and back. A handle is
 * the caller's until it passes it to the matching release function. */

/** Makes a wideband decoder for nBitrate bits per second. The decoder handle,
 * or -1: FLK_ERR_ALLOC_RESOURCE for no memory or a bit rate the codec refuses. */
FLK_API intptr_t FLK_InitG722Decoder(int32_t nBitrate);
/** Frees a decoder of FLK_InitG722Decoder; does nothing before FLK_Init. */
FLK_API void FLK_ReleaseG722Decoder(intptr_t pDecHandle);
/** Decodes one frame: pInBuffer 80 code bytes, pOutBuffer receives 1280 PCM
 * bytes. TRUE; FALSE with FLK_ERR_PARAMETER for a null or -1 handle or a null
 * buffer, else FALSE when the codec refuses the frame. */
FLK_API int32_t FLK_DecodeG722Frame(intptr_t pDecHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer);
/** Makes a wideband encoder at 16000 bit/s. The encoder handle, or -1 with
 * FLK_ERR_ALLOC_RESOURCE. */
FLK_API intptr_t FLK_InitG722Encoder(void);
/** Frees an encoder of FLK_InitG722Encoder; does nothing before FLK_Init. */
FLK_API void FLK_ReleaseG722Encoder(intptr_t pEncodeHandle);
/** Encodes one frame: pInBuffer 1280 PCM bytes (two 20 ms frames of 320
 * samples), pOutBuffer receives 80 code bytes. TRUE, or FALSE as
 * FLK_DecodeG722Frame. */
FLK_API int32_t FLK_EncodeG722Frame(intptr_t pEncodeHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer);

/* G.726 at 16 kbit/s: 80 code bytes to 640 PCM bytes and back. Init writes the
 * codec handle that frames are coded with and returns the memory handle to
 * release; both are the caller's until that release. */

/** Makes a G.726 decoder; *pDecHandle receives the codec handle for
 * FLK_DecodeG726Frame. The memory handle for FLK_ReleaseG726Decoder, or -1:
 * FLK_ERR_PARAMETER for a null pDecHandle, FLK_ERR_ALLOC_RESOURCE. */
FLK_API intptr_t FLK_InitG726Decoder(void** pDecHandle);
/** Frees a decoder by the memory handle of FLK_InitG726Decoder; does nothing
 * before FLK_Init. */
FLK_API void FLK_ReleaseG726Decoder(intptr_t pDecMemHandle);
/** Decodes one frame: pInBuffer 80 code bytes, pOutBuffer receives 640 PCM
 * bytes; byReset is passed to the codec as its reset flag. TRUE; FALSE with
 * FLK_ERR_PARAMETER for a null or -1 handle or a null buffer, else FALSE when
 * the codec refuses the frame. */
FLK_API int32_t FLK_DecodeG726Frame(void* pDecHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer, uint8_t byReset);
/** Makes a G.726 encoder; *pEncHandle receives the codec handle for
 * FLK_EncodeG726Frame. The memory handle for FLK_ReleaseG726Encoder, or -1:
 * FLK_ERR_PARAMETER for a null pEncHandle, FLK_ERR_ALLOC_RESOURCE. */
FLK_API intptr_t FLK_InitG726Encoder(void** pEncHandle);
/** Frees an encoder by the memory handle of FLK_InitG726Encoder; does nothing
 * before FLK_Init. */
FLK_API void FLK_ReleaseG726Encoder(intptr_t pEncMemHandle);
/** Encodes one frame: pInBuffer 640 PCM bytes, pOutBuffer receives 80 code
 * bytes; byReset as FLK_DecodeG726Frame. TRUE, or FALSE as
 * FLK_DecodeG726Frame. */
FLK_API int32_t FLK_EncodeG726Frame(void* pEncHandle, uint8_t* pInBuffer, uint8_t* pOutBuffer, uint8_t byReset);

#ifdef __cplusplus
}
#endif

#endif /* FLK_SPEECH_CODEC_H */
