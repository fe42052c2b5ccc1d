// The address by which other machines reach this host, for published URLs.
#pragma once
#include <QString>

// Writes the address as dotted text (empty until a lookup has succeeded).
// True only for the call whose lookup succeeded; later calls use the cache.
// CASTDESK_LOCAL_IP, when set, is taken as the address (for tests).
bool GetLocalIp(QString& out);
