// Per-user protection of stored stream keys: libsodium's secretbox under a
// random key kept in $XDG_CONFIG_HOME/Lumavist/streamkey.key (mode 0600),
// made at the first protection.
#pragma once
#include <QByteArray>
#include <QString>

namespace keyprotect {

// The key file's path for the current environment.
QString KeyFilePath();
// nonce || secretbox(data); empty when no key file can be had.
QByteArray Protect(const QByteArray& data);
// The data, or false when the blob does not open with this user's key
// (another user, another machine, or damaged).
bool Unprotect(const QByteArray& blob, QByteArray* data);

}  // namespace keyprotect
