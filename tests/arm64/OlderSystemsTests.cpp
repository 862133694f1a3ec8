// The stand-ins that let the arm64 sound binary load on older systems
// (lv2/OlderSystems.cpp), linked as that binary is: with the C++ run-time inside and
// the same symbols pointed at them. Run under the emulator with Debian's arm64 glibc,
// which has the newer functions too, to hold the stand-ins to them.

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int __real__dl_find_object (void*, dl_find_object*);
extern "C" double __real_pow (double, double);

namespace
{
__attribute__ ((noinline)) int throwsPast (int depth)
{
    if (depth == 0)
        throw std::runtime_error ("from below");
    return throwsPast (depth - 1) + 1;
}

int onceRuns = 0;
void countOnce() { ++onceRuns; }
} // namespace

TEST (OlderSystems, FindingAnObjectAgreesWithTheNewerGlibc)
{
    // In this program, in the C library, in the maths library, and nowhere.
    int onTheStack = 0;
    double (*const power) (double, double) = __real_pow;
    void* const addresses[] = {reinterpret_cast<void*> (&throwsPast),
                               reinterpret_cast<void*> (&dl_iterate_phdr),
                               reinterpret_cast<void*> (power),
                               &onTheStack};
    for (void* address : addresses)
    {
        dl_find_object ours {}, glibcs {};
        const int ourAnswer = _dl_find_object (address, &ours),
                  glibcsAnswer = __real__dl_find_object (address, &glibcs);
        EXPECT_EQ (ourAnswer, glibcsAnswer) << address;
        if (ourAnswer == 0 && glibcsAnswer == 0)
        {
            EXPECT_EQ (ours.dlfo_eh_frame, glibcs.dlfo_eh_frame) << address;
            EXPECT_EQ (ours.dlfo_map_start, glibcs.dlfo_map_start) << address;
            EXPECT_LE ((char*) ours.dlfo_map_start, (char*) address);
            EXPECT_GT ((char*) ours.dlfo_map_end, (char*) address);
        }
    }
    dl_find_object unused {};
    EXPECT_EQ (_dl_find_object (&onTheStack, &unused), -1) << "a stack address is in no object";
}

TEST (OlderSystems, ExceptionsUnwindAndTheRunTimeWorks)
{
    try
    {
        throwsPast (20);
        FAIL() << "nothing thrown";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ (std::string (error.what()), "from below");
    }
    EXPECT_THROW (std::vector<double> (std::size_t (1) << 60), std::length_error);

    static pthread_once_t once = PTHREAD_ONCE_INIT;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (pthread_once (&once, countOnce), 0);
    EXPECT_EQ (onceRuns, 1);

    // The older pow is the newer one behind the older error handling: the same numbers.
    for (double x : {0.5, 2.0, 10.0, 1.0e-3, 0.0, 7.3})
        for (double y : {-2.5, 0.0, 0.5, 3.0, 1.0 / 3.0})
            EXPECT_EQ (std::pow (x, y), __real_pow (x, y)) << x << " to the " << y;
}
