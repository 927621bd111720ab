// The random source: a 32-bit linear congruential generator whose whole
// state is one file-level seed.  StepSeed and ScaleToRange are the pure
// parts; Draw applies them to that seed.
#pragma once

#include <cstdint>

std::uint32_t StepSeed(std::uint32_t seed);
std::int32_t ScaleToRange(std::uint32_t seed, std::int32_t range);
std::uint32_t MillisecondsSinceMidnight(int hour, int minute, int second, int millisecond);

void SetSeed(std::uint32_t seed);
void SeedFromClock();
std::int32_t Draw(std::int32_t range);
