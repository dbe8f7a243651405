// SPDX-License-Identifier: MIT
// The Windows HID headers. mingw-w64 10's hidsdi.h and hidpi.h declare C functions without
// extern "C", so they are wrapped here, once.
#pragma once

#include <windows.h>
// windows.h first: the headers below need its types.
#include <ntdef.h>
#include <setupapi.h>

extern "C" {
#include <hidsdi.h>  // and hidusage.h, hidpi.h
}
