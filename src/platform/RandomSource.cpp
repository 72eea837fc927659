/*
 * Draws integers and fractions from one 64-bit Mersenne Twister engine, seeded either from a given
 * value for repeatable sequences or from the device and the clock.
 */
#include "platform/RandomSource.h"

#include <chrono>

RandomSource::RandomSource()
{
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    // Device bits are shifted high and XORed with the clock's tick count, so the seed mixes both
    // sources.
    seed((static_cast<std::uint64_t>(device()) << 32) ^ now);
}

RandomSource::RandomSource(std::uint64_t value)
{
    seed(value);
}

RandomSource::~RandomSource() = default;

void RandomSource::seed(std::uint64_t value)
{
    m_engine.seed(value);
}

int RandomSource::inRange(int low, int high)
{
    // Reversed bounds are swapped, so inRange(5, 2) draws from 2 to 5 rather than handing the
    // distribution an invalid range.
    if (high < low)
        std::swap(low, high);
    std::uniform_int_distribution<int> distribution(low, high);
    return distribution(m_engine);
}

double RandomSource::number()
{
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    return distribution(m_engine);
}
