// The heap use of a program, for tests and benchmarks that must show a bound on the engine's
// memory: every operator new of the program is counted, so it can see the most that was held at
// once while it ran something. HeapMeter.cpp replaces the global allocation functions, so it is
// compiled into the programs that use it, never into a library.
#pragma once

#include <cstddef>

namespace heapmeter {

// Bytes held through operator new right now.
size_t liveBytes();

// Watches the peak from its construction on: peakAbove() is the most held at any moment since
// then, beyond what was held when it began.
class Peak {
public:
    Peak();
    size_t peakAbove() const;

private:
    size_t start_;
};

}  // namespace heapmeter
