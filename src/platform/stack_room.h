// How much of the calling thread's stack is left: deep evaluations measure what they use
// against it, so that they stay within any thread's stack, a small one of a worker included.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of the calling thread's stack below the address `here` (an address on that stack,
// such as a frame address); nothing known (0) when the system does not tell.
std::size_t stack_room_below(std::uintptr_t here);
