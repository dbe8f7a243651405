// SPDX-License-Identifier: MIT
#include "link_status.h"

#include <chrono>

#include "board/hid_controller.h"

LinkFacts LinkFactsOf(const board::HidDevice* device) {
    LinkFacts facts;
    facts.stall_seconds =
        std::chrono::duration<double>(board::HidController::kWriteStallTime).count();
    if (device == nullptr) {
        return facts;
    }
    facts.attached = true;
    facts.access = device->AccessState();
    facts.writes = device->WriteState();
    if (facts.access == board::Access::Denied) {
        facts.advice = device->NoPermissionAdvice();
    }
    facts.access_error_text = device->AccessErrorText();
    facts.write_error_text = device->WriteErrorText();
    facts.read_error_text = device->ReaderErrorText();
    return facts;
}

LinkStatus LinkStatusOf(const LinkFacts& facts) {
    if (!facts.attached) {
        return {QStringLiteral(" RGB Demo Board not Detected"), "#FF0000", {}};
    }
    switch (facts.access) {
        case board::Access::Denied: {
            LinkStatus status{QStringLiteral(" RGB Demo Board found, but no permission to open it"),
                              kNotDrivenColour,
                              QStringLiteral("There is no permission to open it")};
            if (!facts.advice.brief.empty()) {
                status.caption +=
                    QStringLiteral(" \u2014 ") + QString::fromStdString(facts.advice.brief);
            }
            if (!facts.advice.diagnosis.empty()) {
                status.cause +=
                    QStringLiteral(": ") + QString::fromStdString(facts.advice.diagnosis);
            }
            return status;
        }
        case board::Access::Failed:
            return {QStringLiteral(" RGB Demo Board found, but it cannot be opened (%1)")
                        .arg(QString::fromStdString(facts.access_error_text)),
                    kNotDrivenColour,
                    {}};
        case board::Access::Opening:
            // The system holds the open back, as it does while a write waits in it.
            return {QStringLiteral(" RGB Demo Board not responding"), kNotDrivenColour,
                    QStringLiteral("The system holds the opening of the board back (as it does "
                                   "while a write waits in it): it is opened as soon as the "
                                   "system lets it")};
        case board::Access::ReadWrite:
            break;
    }
    switch (facts.writes) {
        case board::WriteStatus::Stalled:
            return {QStringLiteral(" RGB Demo Board not responding"), kNotDrivenColour,
                    QStringLiteral("The board has not taken a report for %1 s (halted, or its USB "
                                   "link stalled): the newest report goes to it once it does")
                        .arg(facts.stall_seconds)};
        case board::WriteStatus::Failed:
            return {QStringLiteral(" RGB Demo Board not responding"), kNotDrivenColour,
                    QStringLiteral("Writing to the board fails (%1): the newest report is tried "
                                   "again until it goes through")
                        .arg(QString::fromStdString(facts.write_error_text))};
        case board::WriteStatus::Responding:
            break;
    }
    // Writes go through: the board is driven, and the cause only says why SW5 may be stale.
    QString cause;
    if (!facts.read_error_text.empty()) {
        cause = QStringLiteral(
                    "Reading from the board fails (%1): the switch's state shows the "
                    "last report until a read goes through again")
                    .arg(QString::fromStdString(facts.read_error_text));
    }
    return {QStringLiteral(" RGB Demo Board Detected"), "#008000", cause};
}
