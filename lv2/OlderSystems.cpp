// The LV2's sound binary for arm64 boards and pedalboards, which run older systems
// than the one it is built on (Raspberry Pi OS bullseye and Ubuntu 20.04 have glibc
// 2.31, older units 2.27). The C++ run-time is linked in, and the parts of it that
// would bind to symbols of a newer glibc are pointed here instead (the linker's --wrap,
// see lv2/CMakeLists.txt), each standing in with what every glibc since 2.17 has:
//
//   pthread_once, __pthread_key_create  2.34 (moved into libc)  -> their 2.17 versions
//   __libc_single_threaded             2.32                    -> "not single-threaded"
//   _dl_find_object                    2.35 (the unwinder)     -> dl_iterate_phdr
//   arc4random                         2.36 (random_device)    -> getentropy (2.25)
//   pow                                2.29                    -> its 2.17 version
//
// The 2.17 versions are what a program built on an older system binds to; glibc keeps
// them for that. Before 2.34, pthread_once lives in libpthread, which a host may not
// have loaded: then the process has but one thread, and a plain once does.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

extern "C"
{
    int olderPthreadOnce (pthread_once_t*, void (*)()) __attribute__ ((weak));
    int olderPthreadKeyCreate (pthread_key_t*, void (*) (void*)) __attribute__ ((weak));
    double olderPow (double, double);
}
__asm__(".symver olderPthreadOnce, pthread_once@GLIBC_2.17");
__asm__(".symver olderPthreadKeyCreate, __pthread_key_create@GLIBC_2.17");
__asm__(".symver olderPow, pow@GLIBC_2.17");

extern "C"
{
    // The C++ run-time reads this to leave out atomic operations while a process has
    // one thread. Always answering "more than one" is what it does where it cannot tell.
    char __wrap___libc_single_threaded = 0;

    int __wrap_pthread_once (pthread_once_t* once, void (*function)())
    {
        if (olderPthreadOnce != nullptr)
            return olderPthreadOnce (once, function);
        if (*once == PTHREAD_ONCE_INIT)
        {
            *once = PTHREAD_ONCE_INIT + 1;
            function();
        }
        return 0;
    }

    int __wrap___pthread_key_create (pthread_key_t* key, void (*destructor) (void*))
    {
        return olderPthreadKeyCreate != nullptr ? olderPthreadKeyCreate (key, destructor) : ENOSYS;
    }

    double __wrap_pow (double x, double y) { return olderPow (x, y); }

    unsigned int __wrap_arc4random()
    {
        unsigned int value = 0;
        if (getentropy (&value, sizeof value) == 0)
            return value;
        const int device = open ("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (device >= 0)
        {
            if (read (device, &value, sizeof value) != (ssize_t) sizeof value)
                value = 0;
            close (device);
        }
        return value;
    }
}

namespace
{
struct Search
{
    std::uintptr_t address;
    dl_find_object* result;
};

// The loaded object whose segments hold the address, with where its unwinding tables
// (the PT_GNU_EH_FRAME segment) are, as _dl_find_object gives them.
int visit (dl_phdr_info* info, std::size_t, void* data)
{
    auto& search = *static_cast<Search*> (data);
    std::uintptr_t start = UINTPTR_MAX, end = 0;
    bool holds = false;
    void* ehFrame = nullptr;
    for (int i = 0; i < (int) info->dlpi_phnum; ++i)
    {
        const auto& header = info->dlpi_phdr[i];
        const std::uintptr_t from = info->dlpi_addr + header.p_vaddr, to = from + header.p_memsz;
        if (header.p_type == PT_LOAD)
        {
            start = from < start ? from : start;
            end = to > end ? to : end;
            holds = holds || (from <= search.address && search.address < to);
        }
        else if (header.p_type == PT_GNU_EH_FRAME)
            ehFrame = reinterpret_cast<void*> (from);
    }
    if (!holds)
        return 0;
    search.result->dlfo_flags = 0;
    search.result->dlfo_map_start = reinterpret_cast<void*> (start);
    search.result->dlfo_map_end = reinterpret_cast<void*> (end);
    search.result->dlfo_link_map = nullptr;
    search.result->dlfo_eh_frame = ehFrame;
    return 1;
}
} // namespace

extern "C" int __wrap__dl_find_object (void* address, dl_find_object* result)
{
    Search search {reinterpret_cast<std::uintptr_t> (address), result};
    return dl_iterate_phdr (visit, &search) != 0 ? 0 : -1;
}
