// SPDX-License-Identifier: MIT
// rgb-led-ctl's watch times: ISO 8601 with milliseconds and a numeric offset from UTC, in
// whatever zone the system is set to, on every system.
#include <cstdlib>
#include <ctime>

#include "check.h"
#include "tools/ctl/watch_lines.h"

namespace {

void SetZone(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone);
    _tzset();
#else
    setenv("TZ", zone, 1);
    tzset();
#endif
}

TEST_CASE(times_carry_the_zone_offset_as_a_number) {
    struct Case {
        const char* zone;  // POSIX and Windows read these alike: name, hours west of UTC
        const char* text;
    };
    const Case cases[] = {
        {"UTC0", "1970-01-02T00:00:00.123+00:00"},
        {"IST-5:30", "1970-01-02T05:30:00.123+05:30"},
        {"EST5", "1970-01-01T19:00:00.123-05:00"},
        {"NPT-5:45", "1970-01-02T05:45:00.123+05:45"},
    };
    const auto time = ctl::WallClock::from_time_t(86400) + std::chrono::milliseconds(123);
    for (const Case& c : cases) {
        SetZone(c.zone);
        CHECK_EQ(ctl::TimeText(time), std::string(c.text));
    }
}

}  // namespace
