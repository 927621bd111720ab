// The current UTC time of day: the library's one use of the system clock.
#pragma once

struct TimeOfDay {
    int hour;        // 0 to 23
    int minute;      // 0 to 59
    int second;      // 0 to 59
    int millisecond; // 0 to 999
};

TimeOfDay ReadUtcTimeOfDay();
