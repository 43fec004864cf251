// Room in memory for an operation, asked for before the operation changes anything. Qt's text
// classes do not survive a failed allocation (a text document that cannot grow crashes rather
// than throws), so a field asks for the memory a new text will take before it hands the text to
// Qt, and an operation that is to fill both fields asks for both at once: a lack of memory then
// shows as "Out of memory" with the fields as they were. This is a check at one moment, not a
// reservation: what runs afterwards may still find less.
#pragma once

#include <QtGlobal>

// Takes `bytes` of address space and gives them back at once; fails with std::bad_alloc when
// they cannot be had now.
void EnsureMemory(qsizetype bytes);

// Hands memory that is free again back to the system. The C library keeps what a large text
// freed (its many small pieces) for the process otherwise, so the resident size would stay that
// of the largest text the fields ever held. Costs a few milliseconds: for after a large text went.
void ReturnFreedMemory();
