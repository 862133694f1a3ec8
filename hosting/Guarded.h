#pragma once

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
