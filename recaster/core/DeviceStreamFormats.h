// The parts of the live device source that stand without a device: the
// picture size of a device's resolution code and video standard, the live
// link mode word, and the name of a live conversion's output file.
#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>

// Picture size for resolution code `code` under video standard `standard`
// (1 or 2). A code whose size depends on the standard leaves *width and
// *height as the caller set them under any other standard.
void MapDeviceResolution(int code, int standard, int* width, int* height);

// The live client record's link mode: the stream choice (0 main, 1 sub) in
// bit 31, transport 0 in bits 0 to 30.
uint32_t LiveLinkMode(int nStreamType);

// StripExtension of the stem, "_yyyyMMddhhmmss" of the start, then the
// target container's extension.
QString LiveOutputName(const QString& dstPath, const QDateTime& start, const QString& ext);
