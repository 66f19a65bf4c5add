// A stand-in for a program the program starts (the volume control, the installer): it writes its
// process id to the file ORVALEN_STAND_IN_PID_FILE names and waits until a signal ends it. It
// changes nothing of the signal mask or dispositions it was started with (a shell script would:
// the shell clears its mask), so the test reads from the kernel what the start gave it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main()
{
    const char* pidFile = std::getenv("ORVALEN_STAND_IN_PID_FILE");
    if (pidFile == nullptr || *pidFile == '\0')
        return 2;
    // Whole or not at all: the test reads the file as soon as it is there.
    const std::string part = std::string(pidFile) + ".part";
    std::FILE* file = std::fopen(part.c_str(), "w");
    if (file == nullptr)
        return 2;
    std::fprintf(file, "%ld\n", long(::getpid()));
    if (std::fclose(file) != 0 || std::rename(part.c_str(), pidFile) != 0)
        return 2;
    for (;;)
        ::pause();
}
