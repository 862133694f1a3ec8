#pragma once

// Counts the heap allocations made on the calling thread while it lives. The test
// binary that compiles AllocationCounter.cpp has its global operator new replaced
// for every allocation, its own and JUCE's alike; only counting is switched per thread.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    int startCount;
};
