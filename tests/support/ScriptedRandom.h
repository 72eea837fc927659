#pragma once

#include "platform/RandomSource.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// A random source whose numbers the test chooses, recording every range it
// is asked for, in order.
class ScriptedRandom : public RandomSource
{
public:
    using Range = std::pair<int, int>;

    // The answers in turn, cycled, each kept within the range asked for.
    std::vector<int> answers;
    // Or every answer from this, given the draw's index and range; what it
    // returns is the answer, in the range or not.
    std::function<int(int index, int low, int high)> answer;
    // Without either, every answer is the low end.

    std::vector<Range> calls;

    int inRange(int low, int high) override
    {
        const int index = static_cast<int>(calls.size());
        calls.emplace_back(low, high);
        if (answer)
            return answer(index, low, high);
        if (answers.empty())
            return low;
        return std::clamp(answers[m_next++ % answers.size()], low, high);
    }

private:
    size_t m_next = 0;
};
