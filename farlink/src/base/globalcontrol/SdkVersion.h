// The SDK version, 4.3.0.6 unless the build sets it.
#pragma once

#ifndef FLK_SDK_VERSION_MAJOR
#define FLK_SDK_VERSION_MAJOR 4
#define FLK_SDK_VERSION_MINOR 3
#define FLK_SDK_VERSION_REVISION 0
#define FLK_SDK_VERSION_BUILD 6
#endif
