#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local int countersAlive = 0;
thread_local int allocations = 0;
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocations)
{
    ++countersAlive;
}
ScopedAllocationCounter::~ScopedAllocationCounter() { --countersAlive; }
int ScopedAllocationCounter::count() const { return allocations - startCount; }

void* operator new (std::size_t size)
{
    if (countersAlive > 0)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
