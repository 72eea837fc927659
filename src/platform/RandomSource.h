#pragma once

#include <cstdint>
#include <random>

// Random integers in an inclusive range. Virtual so that tests can script
// the numbers a generator draws.
class RandomSource
{
public:
    RandomSource();
    explicit RandomSource(std::uint64_t seed);
    virtual ~RandomSource();

    // A number from low to high, both included.
    virtual int inRange(int low, int high);
    // A number in [0, 1).
    virtual double number();
    void seed(std::uint64_t value);

private:
    std::mt19937_64 m_engine;
};
