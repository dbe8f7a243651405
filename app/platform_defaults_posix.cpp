// SPDX-License-Identifier: MIT
#include "platform_defaults.h"

void SetPlatformDefaults() {}
