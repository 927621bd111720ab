// What the plugin needs of the system it runs on, one file per system
// (platform_posix.cpp, platform_windows.cpp): the clock, and storage of
// each host thread's own.
#pragma once

struct TimeOfDay {
    int hour;        // 0 to 23
    int minute;      // 0 to 59
    int second;      // 0 to 59
    int millisecond; // 0 to 999
};

// The current UTC time of day: the plugin's one use of the system clock.
TimeOfDay ReadUtcTimeOfDay();

// FuncProc's result text, one buffer per thread: valid until the next
// FuncProc call on the same thread, and never written by a call on another
// one.  The loader sets the buffers up when it loads the plugin or starts a
// thread, so a call neither allocates nor locks to find its own.
char (&ThreadResultText())[12];
