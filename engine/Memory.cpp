#include "Memory.h"

#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void EnsureMemory(qsizetype bytes)
{
    if (bytes <= 0)
        return;
    // Called as functions, not as a new-expression, so that the pair cannot be optimised away.
    void *room = ::operator new(std::size_t(bytes));
    ::operator delete(room);
}

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
