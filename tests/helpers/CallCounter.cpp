#include "CallCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// glibc's own allocator, under the names it exports for wrappers like these.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
thread_local bool counting = false;
thread_local CallCounts counted;

// The next definition of a function after this program's own, looked up once.
template <typename Function> Function next (const char* name)
{
    static_assert (sizeof (Function) == sizeof (void*));
    void* found = dlsym (RTLD_NEXT, name);
    if (found == nullptr)
        std::abort();
    return reinterpret_cast<Function> (found);
}

void count (long CallCounts::*kind)
{
    if (counting)
        ++(counted.*kind);
}
} // namespace

ScopedCallCounting::ScopedCallCounting()
{
    counted = {};
    counting = true;
}

ScopedCallCounting::~ScopedCallCounting() { counting = false; }

CallCounts ScopedCallCounting::counts() const { return counted; }

extern "C"
{
    void* malloc (size_t size)
    {
        count (&CallCounts::heap);
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        count (&CallCounts::heap);
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        count (&CallCounts::heap);
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        if (p != nullptr)
            count (&CallCounts::heap);
        __libc_free (p);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        count (&CallCounts::heap);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        count (&CallCounts::heap);
        return __libc_memalign (alignment, size);
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        count (&CallCounts::locks);
        return real (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        count (&CallCounts::locks);
        return real (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        count (&CallCounts::locks);
        return real (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        count (&CallCounts::locks);
        return real (l);
    }

    ssize_t write (int fd, const void* data, size_t size)
    {
        static const auto real = next<ssize_t (*) (int, const void*, size_t)> ("write");
        count (&CallCounts::systemCalls);
        return real (fd, data, size);
    }

    ssize_t writev (int fd, const struct iovec* parts, int numParts)
    {
        static const auto real = next<ssize_t (*) (int, const struct iovec*, int)> ("writev");
        count (&CallCounts::systemCalls);
        return real (fd, parts, numParts);
    }

    ssize_t send (int fd, const void* data, size_t size, int flags)
    {
        static const auto real = next<ssize_t (*) (int, const void*, size_t, int)> ("send");
        count (&CallCounts::systemCalls);
        return real (fd, data, size, flags);
    }

    int pthread_cond_signal (pthread_cond_t* c)
    {
        static const auto real = next<int (*) (pthread_cond_t*)> ("pthread_cond_signal");
        count (&CallCounts::systemCalls);
        return real (c);
    }

    int pthread_cond_broadcast (pthread_cond_t* c)
    {
        static const auto real = next<int (*) (pthread_cond_t*)> ("pthread_cond_broadcast");
        count (&CallCounts::systemCalls);
        return real (c);
    }

    int sem_post (sem_t* s)
    {
        static const auto real = next<int (*) (sem_t*)> ("sem_post");
        count (&CallCounts::systemCalls);
        return real (s);
    }
}

void printCounts (const char* what, const CallCounts& counts, int number, const char* calls, unsigned frames)
{
    std::printf ("%s: %ld heap calls, %ld locks, %ld system calls in %d %s of %u frames\n",
                 what,
                 counts.heap,
                 counts.locks,
                 counts.systemCalls,
                 number,
                 calls,
                 frames);
}
