/*
 * Hands the heap's free pages back to the system, keeping no padding.
 */
#include "platform/heap_trim.h"

#include <malloc.h>

void trim_heap() {
    malloc_trim(0);
}
