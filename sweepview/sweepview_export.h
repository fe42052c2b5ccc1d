// Export marker of the panorama player library: everything else stays hidden.
#pragma once

#define SWEEPVIEW_EXPORT __attribute__((visibility("default")))
