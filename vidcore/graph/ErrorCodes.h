// The engine's internal objects return the handle API's codes.
#pragma once
#include "handle/QdErrors.h"
