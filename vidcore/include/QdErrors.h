/* Result codes of the handle API (QD_ functions) and of the engine's internal
 * objects: QD_OK for success, one of these for failure. Vcx_GetLastError
 * reports them as the public numbers of VcxApi.h. */
#ifndef QD_ERRORS_H
#define QD_ERRORS_H

#define QD_OK 0u
#define QD_ERR_HANDLE 0x80000001u       /* invalid handle, or the handle could not be made */
#define QD_ERR_FILE_END 0x80000002u     /* no more data in the file (or its start, reading backwards) */
#define QD_ERR_NO_MEMORY 0x80000003u    /* out of memory, or a thread or timer could not be made */
#define QD_ERR_NOT_SUPPORTED 0x80000004u
#define QD_ERR_STATE 0x80000005u        /* not allowed in the current state */
#define QD_ERR_NEED_DATA 0x80000006u    /* not enough data yet */
#define QD_ERR_QUEUE_FULL 0x80000007u   /* a queue is full; the data was not taken */
#define QD_ERR_PARAM 0x80000008u        /* bad argument or null pointer */
#define QD_ERR_BLOCK_SIZE 0x80000009u   /* a codec's work block is smaller than it needs */
#define QD_ERR_DECODE 0x8000000au       /* a frame could not be decoded */
#define QD_ERR_NO_DISPLAY 0x8000000bu
#define QD_ERR_SOUND 0x8000000cu        /* sound device error */
#define QD_ERR_NO_OBJECT 0x8000000du    /* a needed module or object is missing */
#define QD_ERR_VIDEO_FULL 0x8000000eu   /* the video queue downstream is now full */
#define QD_ERR_AUDIO_FULL 0x8000000fu   /* the audio queue downstream is now full */
#define QD_ERR_STREAM_END 0x80000010u   /* no more data in a pushed stream */
#define QD_ERR_PRIVATE_FULL 0x80000011u /* the private-data queue downstream is now full */
#define QD_ERR_NO_NEAR_FRAME 0x80000012u
#define QD_ERR_NO_NEXT_KEY 0x80000013u  /* no key frame after the given one */

/* Codes of the fisheye functions (QD_FEC_): 0x500..0x509 and 0x510..0x515. */
#define QD_FEC_ERR_BASE 0x500u
#define QD_FEC_ERR_NOT_ENABLED 0x501u   /* not enabled, no video display yet, or the library is missing */
#define QD_FEC_ERR_NOT_IN_USE 0x502u    /* the sub-port is not in use (or not added) */
#define QD_FEC_ERR_NO_FREE_PORT 0x504u
#define QD_FEC_ERR_NO_MODE 0x505u       /* placement and correction type give no mode */
#define QD_FEC_ERR_REFUSED 0x507u       /* the library refused a PTZ position or wide-scan angle */
#define QD_FEC_ERR_BAD_CIRCLE 0x508u
#define QD_FEC_ERR_WRONG_TYPE 0x509u    /* the update does not suit the correction type */
#define QD_FEC_ERR_HIGH_BASE 0x510u
#define QD_FEC_ERR_NULL_PARAM 0x511u
#define QD_FEC_ERR_BAD_PORT 0x512u      /* sub-port outside 1..31, or the library refused it */
#define QD_FEC_ERR_BAD_ZOOM 0x513u
#define QD_FEC_ERR_TOO_MANY 0x514u      /* four displays already use the fisheye library */
#define QD_FEC_ERR_ALREADY 0x515u       /* already enabled on this display */

#endif
