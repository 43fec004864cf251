/*
 * Counts the handlers in progress, so that only the one entered at depth 0 catches failures.
 */
#include "Dispatch.h"

#include "Application.h"

namespace {

int g_handlerDepth = 0;

class HandlerDepth final {
public:
    HandlerDepth() noexcept { ++g_handlerDepth; }
    ~HandlerDepth() { --g_handlerDepth; }
    HandlerDepth(const HandlerDepth &) = delete;
    HandlerDepth &operator=(const HandlerDepth &) = delete;
};

} // namespace

void RunHandler(const std::function<void()> &handler)
{
    if (g_handlerDepth > 0) {
        HandlerDepth nested;
        handler();
        return;
    }
    auto *application = qobject_cast<TApplication *>(QCoreApplication::instance());
    try {
        // Its scope ends before the catch block runs, so the depth is back at 0 during ShowFailure
        // and a handler started from there is again outermost.
        HandlerDepth outermost;
        handler();
    } catch (...) {
        if (!application)
            throw;
        application->ShowFailure(std::current_exception());
    }
}
