// The engine's internal objects return the handle API's codes.
#pragma once
#include "QdErrors.h"
