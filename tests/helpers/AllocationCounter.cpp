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

// Every form that the deletes below may free is replaced, the no-throw one included
// (std::stable_sort's buffer uses it): a sanitizer's run-time brings its own of each,
// and one of its allocations handed to free() here would be a mismatch.
namespace
{
void* countedMalloc (std::size_t size) noexcept
{
    if (countersAlive > 0)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

void* operator new (std::size_t size)
{
    if (void* p = countedMalloc (size))
        return p;
    throw std::bad_alloc();
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedMalloc (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
