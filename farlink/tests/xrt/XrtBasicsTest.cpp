#include "xrt/XrtBase.h"
#include <gtest/gtest.h>
TEST(XrtBasics, Placeholder) {}
