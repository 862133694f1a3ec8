#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

// The data of the host's feature with the given URI, or null when the host has not
// offered it.
inline void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// A host's call into Pivor, from C: no exception may leave it, so any (an allocation
// that fails, say) ends the call with `failed`.
template <typename Result, typename Call> Result guarded (Result failed, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return failed;
    }
}

template <typename Call> void guarded (Call&& call) noexcept
{
    try
    {
        call();
    }
    catch (...)
    {
    }
}
