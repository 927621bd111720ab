#include "random.h"

#include "clock.h"

namespace {

std::uint32_t seed = 0;

} // namespace

std::uint32_t StepSeed(std::uint32_t seed)
{
    return seed * 134775813u + 1u;
}

// The upper half of range * seed, with a negative range read as range + 2^32:
// no division and no retry, so every draw costs exactly one step.
std::int32_t ScaleToRange(std::uint32_t seed, std::int32_t range)
{
    std::uint64_t product = std::uint64_t{static_cast<std::uint32_t>(range)} * seed;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(product >> 32));
}

std::uint32_t MillisecondsSinceMidnight(int hour, int minute, int second, int millisecond)
{
    return static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
}

void SetSeed(std::uint32_t value)
{
    seed = value;
}

void SeedFromClock()
{
    TimeOfDay now = ReadUtcTimeOfDay();
    seed = MillisecondsSinceMidnight(now.hour, now.minute, now.second, now.millisecond);
}

std::int32_t Draw(std::int32_t range)
{
    seed = StepSeed(seed);
    return ScaleToRange(seed, range);
}
