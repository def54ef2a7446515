#pragma once

#include <QtGlobal>

#include <cstddef>
#include <random>

namespace vela::bench {

// A deterministic source of choices for the generators: the sequence of std::mt19937 is fixed
// by the standard, whereas the standard library's distributions differ between
// implementations.
class Dice
{
public:
    explicit Dice(quint32 seed)
        : m_engine(seed)
    {}

    int below(int n) { return int(m_engine() % quint32(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template<typename T, size_t N>
    const T &pick(const T (&items)[N])
    {
        return items[below(int(N))];
    }

private:
    std::mt19937 m_engine;
};

} // namespace vela::bench
