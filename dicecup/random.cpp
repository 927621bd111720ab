#include "random.h"

#include "platform.h"

#include <atomic>

namespace {

// A relaxed atomic: as cheap as a plain variable, and a host that breaks
// the one-call-at-a-time rule loses draws instead of meeting a data race.
std::atomic<std::uint32_t> seed{0};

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
    seed.store(value, std::memory_order_relaxed);
}

void SeedFromClock()
{
    TimeOfDay now = ReadUtcTimeOfDay();
    SetSeed(MillisecondsSinceMidnight(now.hour, now.minute, now.second, now.millisecond));
}

std::int32_t Draw(std::int32_t range)
{
    std::uint32_t next = StepSeed(seed.load(std::memory_order_relaxed));
    seed.store(next, std::memory_order_relaxed);
    return ScaleToRange(next, range);
}
