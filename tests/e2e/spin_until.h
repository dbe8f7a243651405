// SPDX-License-Identifier: MIT
// Waiting in the guest tests for a moment that is to be timed.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include "outcome_wait.h"

/// Spins the event loop until @p done(), tightly, so that the moment is caught to the ms.
/// False if @p timeout_ms ran out first.
template <typename Done>
bool SpinUntil(Done done, int timeout_ms = kOutcomeWaitMs) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}
