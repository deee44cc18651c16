#include "platform/huge_page_heap.h"

#include <stdlib.h>
#include <unistd.h>

void restart_with_huge_page_heap(char** argv) {
    constexpr const char* kVariable = "GLIBC_TUNABLES";
    if (argv == nullptr || argv[0] == nullptr || getenv(kVariable) != nullptr) return;
    if (setenv(kVariable, kHugePageHeapTunables, 1) != 0) return;
    execv("/proc/self/exe", argv);
    unsetenv(kVariable);  // no /proc, or the program file is gone: go on as started
}
