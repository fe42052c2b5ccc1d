// The Flowguard binding: the library loaded by name and shared with a use
// count; each call wrapped so that a failure becomes an SDK error number.
#pragma once

#include <cstdint>

typedef void (*QOS_RAW_DATA_CB)(int client, const void* data, int len, void* user);

class CQosOperate {
public:
    CQosOperate() : m_nClient(-1) {}

    // 1, or 0 with the error set.
    static int LoadQosLib();
    // Always 1.
    static int UnloadQosLib();

    // A client index (0 up) or -1.
    static int private_qos_client_create(const void* param);
    static int private_qos_client_destroy(int client);
    static int private_qos_client_set_mode(int client, int mode);
    static int private_qos_client_add_pacekt(int client, const void* data, int len);
    static int private_qos_client_set_cb_for_raw_data(int client, QOS_RAW_DATA_CB cb, void* user);

    static int32_t InitCount();

    // The client of the owning live-view session, -1 for none.
    int32_t m_nClient;
};
