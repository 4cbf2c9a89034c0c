// test-crash: a Windows program that crashes on purpose (a write through a null pointer), for the
// check that a crash under Wine ends the run at once and is reported as a crash.
#include <cstdio>

int main() {
    std::fputs("test-crash: writing through a null pointer\n", stderr);
    std::fflush(stderr);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
