// SPDX-License-Identifier: MIT
#include "input_run.h"

#include <algorithm>
#include <vector>

namespace virtual_board {

InputRun InputRun::Flood(int rate, int count, std::optional<bool> steady, Clock::time_point now) {
    InputRun run(Kind::Flood, count,
                 std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / rate, now);
    run.steady_ = steady;
    return run;
}

InputRun InputRun::Bounce(int count, int span_ms, Clock::time_point now) {
    return InputRun(
        Kind::Bounce, count,
        std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(span_ms)) / count,
        now);
}

InputRun::Clock::time_point InputRun::NextDue() const {
    const Clock::time_point due = start_ + sent_ * period_;
    if (!paced_ || !last_sent_) return due;
    return std::max(due, *last_sent_ + kFrame);
}

InputRun::Clock::duration InputRun::Timeout(Clock::time_point now) const {
    const Clock::time_point due = NextDue();
    return due <= now ? Clock::duration::zero() : due - now;
}

bool InputRun::Pressed(int number) {
    if (kind_ == Kind::Bounce) return number % 2 == 0;
    if (steady_) return *steady_;
    random_ = static_cast<std::uint32_t>(random_ * 48271ULL % 2147483647ULL);
    return (random_ >> 16) & 1;
}

std::optional<std::string> InputRun::SendDue(VirtualDevice& device, std::string& error,
                                             Clock::time_point now) {
    while (sent_ < count_ && NextDue() <= now) {
        const bool pressed = Pressed(sent_);
        const std::vector<std::uint8_t> report = {
            static_cast<std::uint8_t>(pressed ? 0 : 1), static_cast<std::uint8_t>(sent_),
            static_cast<std::uint8_t>(sent_ >> 8), static_cast<std::uint8_t>(sent_ >> 16)};
        if (!device.SendInputReport(report, error)) break;
        if (paced_) last_sent_ = now;
        last_pressed_ = pressed;
        ++sent_;
    }
    if (sent_ < count_ && error.empty()) return std::nullopt;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
    return std::string(kind_ == Kind::Flood ? "flooded " : "bounced ") + std::to_string(sent_) +
           " in " + std::to_string(ms.count()) + " ms, last " +
           (last_pressed_ ? "pressed" : "released");
}

}  // namespace virtual_board
