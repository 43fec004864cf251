// Runs a handler that the toolkit calls from inside Qt's event handling. A failure of the
// outermost handler is shown by the application's error box right there, so that it never
// unwinds through Qt's own code, which is not written to be left by exceptions (it leaks the
// event it was delivering). A handler run from inside another one lets its failure go on to the
// outer handler, which it ends, as a failure in a platform operation a handler calls does.
#pragma once

#include <functional>

void RunHandler(const std::function<void()> &handler);
