#pragma once

// Counts what a thread asks of the C library that an audio thread must not: heap
// calls, mutex locks, and system calls that write or wake another thread. The
// program that links CallCounter.cpp interposes those functions for every library it
// loads (a plug-in's JUCE and C++ run-time included); only the thread inside a
// ScopedCallCounting is counted. Not for sanitizer builds, whose run-times interpose
// the same functions.
struct CallCounts
{
    long heap = 0, locks = 0, systemCalls = 0;

    long total() const { return heap + locks + systemCalls; }

    CallCounts& operator+= (const CallCounts& other)
    {
        heap += other.heap;
        locks += other.locks;
        systemCalls += other.systemCalls;
        return *this;
    }
};

// Prints what `number` calls ("runs", "blocks") of `frames` frames each asked, as one
// line headed `what`.
void printCounts (const char* what, const CallCounts& counts, int number, const char* calls, unsigned frames);

class ScopedCallCounting
{
public:
    ScopedCallCounting();
    ~ScopedCallCounting();

    // What the calling thread did since this began.
    CallCounts counts() const;

    ScopedCallCounting (const ScopedCallCounting&) = delete;
    ScopedCallCounting& operator= (const ScopedCallCounting&) = delete;
};
