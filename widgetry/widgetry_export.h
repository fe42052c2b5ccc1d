// Export marker of the widget library: everything else stays hidden.
#pragma once

#define WIDGETRY_EXPORT __attribute__((visibility("default")))
