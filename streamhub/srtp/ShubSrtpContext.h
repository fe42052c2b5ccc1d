#pragma once
// The sending side of SRTP (AES_CM_128_HMAC_SHA1_80): up to three streams,
// each with session keys derived from its master key (key derivation rate 0).
#include "ShubApi.h"

#include <cstdint>

struct SHUB_SrtpStream;

class SHUB_SrtpContext {
public:
    static constexpr int32_t kStreams = 3;

    SHUB_SrtpContext();
    ~SHUB_SrtpContext();
    SHUB_SrtpContext(const SHUB_SrtpContext&) = delete;
    SHUB_SrtpContext& operator=(const SHUB_SrtpContext&) = delete;

    // 0, or 0x80000003 for missing parameters or a refused type.
    int32_t AddStream(const SHUB_SRTP_PARAM* param);
    // The slot of the sending stream with this SSRC, or -1.
    int32_t FindStream(uint32_t ssrc) const;
    // The tag room a packet of this SSRC needs (0 without a stream).
    int32_t TagRoom(uint32_t ssrc) const;
    // length counts the packet and its tag room. 0 on success or when no
    // stream has the packet's SSRC; 0x80000003 on failure.
    int32_t Protect(uint8_t* packet, int32_t length);

    // Key derivation of one label (RFC 3711 4.3.1, rate 0) into out; the
    // master key is 16 bytes and the salt 14. False when the cipher fails.
    static bool DeriveKey(const uint8_t* masterKey, const uint8_t* masterSalt, uint8_t label, uint8_t* out, int32_t len);

private:
    SHUB_SrtpStream* streams_[kStreams] = {};
};
