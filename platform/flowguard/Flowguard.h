#pragma once
// Flowguard: orders and repairs a live stream received over an unreliable
// transport. This stand-in is an in-order pass-through: every packet added to a
// client reaches the client's raw-data callback, in the order added, on a
// thread of the client's own.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FLOWGUARD_API __attribute__((visibility("default")))

// Results: 0, or one of these (the SDK adds 700 to name them).
#define ORV_QOS_ERR_GENERAL        (-1)
#define ORV_QOS_ERR_INVALID_ARG    (-2)
#define ORV_QOS_ERR_NO_SESSION     (-3)
#define ORV_QOS_ERR_NOT_INIT       (-4)
#define ORV_QOS_ERR_NO_MEMORY      (-5)
#define ORV_QOS_ERR_PACKET_LENGTH  (-12)
#define ORV_QOS_ERR_PACKET_TOO_BIG (-13)

#define ORV_QOS_MAX_PACKET (1024 * 1024)

// Feedback toward the sender (a packet of its own 8-byte head and body); the
// pass-through never has any to send.
typedef int (*ORV_QOS_SEND_CB)(int client, const void* data, int len, void* user);

// Creation parameters; a null pointer takes the defaults.
typedef struct {
    uint32_t dwSize;  // sizeof this record
    uint32_t dwMode;  // initial mode, kept
    ORV_QOS_SEND_CB fnSend;
    void* pSendUser;
    uint32_t dwValues[3];  // the client's tuning values, kept as given
    uint8_t byRes[4];
} ORV_QOS_CREATE_PARAM;

// Mode 1: each packet begins with the sender's 8-byte transport head, which
// the raw data leaves out (a packet of no more than the head gives none).
#define ORV_QOS_MODE_HEADED 1
#define ORV_QOS_HEAD_LENGTH 8

typedef struct {
    uint32_t dwSize;
    uint32_t dwMode;
    uint64_t qwPacketsIn;
    uint64_t qwPacketsOut;
    uint32_t dwQueued;
    uint8_t byRes[4];
} ORV_QOS_INFO;

// Raw data of one packet, on the client's thread; data lives during the call.
typedef void (*ORV_QOS_RAW_DATA_CB)(int client, const void* data, int len, void* user);

FLOWGUARD_API int orv_qos_lib_init(void);
FLOWGUARD_API int orv_qos_lib_fini(void);
// A client index (0 up), or a negative result.
FLOWGUARD_API int orv_qos_client_create(const ORV_QOS_CREATE_PARAM* param);
// Returns after the client's thread has ended; no callback follows.
FLOWGUARD_API int orv_qos_client_destroy(int client);
FLOWGUARD_API int orv_qos_client_add_pacekt(int client, const void* data, int len);
FLOWGUARD_API int orv_qos_client_set_cb_for_raw_data(int client, ORV_QOS_RAW_DATA_CB cb, void* user);
FLOWGUARD_API int orv_qos_client_set_mode(int client, int mode);
FLOWGUARD_API int orv_qos_get_qos_info(int client, ORV_QOS_INFO* info);
FLOWGUARD_API const char* orv_qos_get_err_string(int result);
FLOWGUARD_API const char* orv_qos_lib_get_version(void);

#ifdef __cplusplus
}
static_assert(sizeof(ORV_QOS_CREATE_PARAM) == 40, "creation record size");
static_assert(sizeof(ORV_QOS_INFO) == 32, "info record size");
#endif
