// The command line a Linux user expects of a desktop program: --help and --version answered
// without a display, Qt's own options (-platform, -display, -style, ...) left to Qt, anything
// else refused with exit code 2, and a missing display said in one line with exit code 1.
#pragma once

#include <optional>

namespace znk {

// Answers --help (-h) and --version (-v) on standard output; the exit code when one was asked
// (0), nothing when the program is to start.
[[nodiscard]] std::optional<int> answerInformationOptions(int argc, char **argv);

// The arguments Qt left once it took its own: none, or the exit code (2) after a one-line
// error and the usage on standard error.
[[nodiscard]] std::optional<int> refuseLeftoverArguments(int argc, char **argv);

// While it lives, a platform that cannot be started (no display) ends the program with one line,
// "znakovnik: no display: ...", and exit code 1, in place of Qt's abort; Qt's other messages
// meanwhile are held back and passed on when it ends. `argc`, `argv`: the command line, for a
// platform named there.
class NoDisplayGuard final {
public:
    NoDisplayGuard(int argc, char **argv);
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard &) = delete;
    NoDisplayGuard &operator=(const NoDisplayGuard &) = delete;
};

} // namespace znk
