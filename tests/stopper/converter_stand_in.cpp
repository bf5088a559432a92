// Stands in for a running converter in the stopper's tests: a program that waits until it is
// ended. With the argument "ignore-term" it ignores SIGTERM, so only SIGKILL ends it. It writes
// "ready" to standard output once its signal setup is done, and ends by itself after two minutes
// so that nothing outlives an aborted test run for long.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "ignore-term") == 0) {
        std::signal(SIGTERM, SIG_IGN);
    }
    std::puts("ready");
    std::fflush(stdout);
    for (int second = 0; second < 120; ++second) {
        ::sleep(1);
    }
    return 0;
}
