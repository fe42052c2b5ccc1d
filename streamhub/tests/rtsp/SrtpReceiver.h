/*
 * Checks protected RTP packets for one SSRC: the constructor builds a libsrtp session from a
 * 30-byte master key, and Unprotect authenticates and decrypts through it. The session carries
 * replay and rollover state between calls, so packets must arrive roughly in sending order.
 */
#pragma once
// The receiving side of SRTP from libsrtp2's own code, as an oracle.
#include <srtp2/srtp.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace rtsptest {

class SrtpReceiver {
public:
    SrtpReceiver(const uint8_t* masterKey30, uint32_t ssrc)
    {
        // The static's initialiser runs srtp_init once per process, however many receivers are
        // made.
        static bool once = (srtp_init(), true);
        (void)once;
        memcpy(key_, masterKey30, 30);
        srtp_policy_t p;
        memset(&p, 0, sizeof p);
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&p.rtp);
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&p.rtcp);
        p.ssrc.type = ssrc_specific;
        p.ssrc.value = ssrc;
        p.key = key_;
        p.window_size = 128;
        ok_ = srtp_create(&session_, &p) == srtp_err_status_ok;
    }
    ~SrtpReceiver()
    {
        if (ok_)
            srtp_dealloc(session_);
    }
    SrtpReceiver(const SrtpReceiver&) = delete;
    SrtpReceiver& operator=(const SrtpReceiver&) = delete;

    bool Ok() const { return ok_; }
    // The packet unprotected, or empty when libsrtp refuses it.
    std::vector<uint8_t> Unprotect(std::vector<uint8_t> pkt)
    {
        // libsrtp takes the protected length here and writes back the shorter one without the tag,
        // which the resize below applies.
        int len = static_cast<int>(pkt.size());
        if (!ok_ || srtp_unprotect(session_, pkt.data(), &len) != srtp_err_status_ok)
            return {};
        pkt.resize(static_cast<size_t>(len));
        return pkt;
    }

private:
    uint8_t key_[30];
    srtp_t session_ = nullptr;
    bool ok_ = false;
};

} // namespace rtsptest
