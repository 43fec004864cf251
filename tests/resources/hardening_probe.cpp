// Built with the project's own flags: a read into a buffer of known size, of a length known only
// at run time. Fortified, the compiler turns it into the checked call __read_chk.
#include <cstddef>
#include <unistd.h>

int main(int argc, char **)
{
    char buffer[16];
    const ssize_t got = ::read(0, buffer, static_cast<std::size_t>(argc) * 8);
    return got > 0 ? buffer[0] : 0;
}
