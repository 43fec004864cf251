#include "Memory.h"

#include <new>

void EnsureMemory(qsizetype bytes)
{
    if (bytes <= 0)
        return;
    // Called as functions, not as a new-expression, so that the pair cannot be optimised away.
    void *room = ::operator new(std::size_t(bytes));
    ::operator delete(room);
}
