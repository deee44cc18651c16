#include "platform/stack_room.h"

#include <pthread.h>

namespace {

// The lowest address of the calling thread's stack (stacks grow down), 0 when unknown. Asking
// reads /proc for the main thread, so each thread asks once.
std::uintptr_t stack_bottom() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    std::size_t size = 0;
    const int code = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    return code == 0 ? reinterpret_cast<std::uintptr_t>(low) : 0;
}

}  // namespace

std::size_t stack_room_below(std::uintptr_t here) {
    thread_local const std::uintptr_t bottom = stack_bottom();
    return bottom != 0 && here > bottom ? here - bottom : 0;
}
