// SPDX-License-Identifier: MIT
// How long the guest scenarios wait for an outcome: the guest is emulated (TCG), and may run on a
// loaded 2-core machine, where a plug, a write or a label can take seconds that a quiet machine
// takes milliseconds for. A wait ends as soon as its outcome arrives; only a fault waits it out.
#pragma once

constexpr int kOutcomeWaitMs = 30000;

/// usbhid's timeout for a write to a USB board. A click or a close that waits for a write in the
/// kernel takes that long; half of it tells such a wait from a busy machine.
constexpr int kKernelWriteTimeoutMs = 5000;
