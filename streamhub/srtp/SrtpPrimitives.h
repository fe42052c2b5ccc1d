#pragma once
// What the SRTP layer takes from libsrtp 2.5 beyond its installed headers:
// the AES-ICM-128 and HMAC-SHA1 type records, the replay database with index
// estimation, and the key-usage limit. Declared to match libsrtp 2.5's
// rdbx.h, key.h and datatypes.h; CMake checks that they link.
#include <srtp2/auth.h>
#include <srtp2/cipher.h>

#include <cstdint>

extern "C" {

extern const srtp_cipher_type_t srtp_aes_icm_128;
extern const srtp_auth_type_t srtp_hmac;

typedef struct {
    uint32_t length;
    uint32_t* word;
} bitvector_t;

typedef uint64_t srtp_xtd_seq_num_t;
typedef uint32_t srtp_rollover_counter_t;
typedef uint16_t srtp_sequence_number_t;

typedef struct {
    srtp_xtd_seq_num_t index;
    bitvector_t bitmask;
} srtp_rdbx_t;

srtp_err_status_t srtp_rdbx_init(srtp_rdbx_t* rdbx, unsigned long ws);
srtp_err_status_t srtp_rdbx_dealloc(srtp_rdbx_t* rdbx);
int32_t srtp_rdbx_estimate_index(const srtp_rdbx_t* rdbx, srtp_xtd_seq_num_t* guess, srtp_sequence_number_t s);
srtp_err_status_t srtp_rdbx_check(const srtp_rdbx_t* rdbx, int difference);
srtp_err_status_t srtp_rdbx_add_index(srtp_rdbx_t* rdbx, int delta);
srtp_rollover_counter_t srtp_rdbx_get_roc(const srtp_rdbx_t* rdbx);

typedef enum {
    srtp_key_event_normal,
    srtp_key_event_soft_limit,
    srtp_key_event_hard_limit
} srtp_key_event_t;

typedef enum {
    srtp_key_state_normal,
    srtp_key_state_past_soft_limit,
    srtp_key_state_expired
} srtp_key_state_t;

typedef struct {
    srtp_xtd_seq_num_t num_left;
    srtp_key_state_t state;
} srtp_key_limit_ctx_t;

srtp_err_status_t srtp_key_limit_set(srtp_key_limit_ctx_t* key, const srtp_xtd_seq_num_t s);
srtp_key_event_t srtp_key_limit_update(srtp_key_limit_ctx_t* key);
}
