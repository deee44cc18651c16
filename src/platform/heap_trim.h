// Giving the heap's free memory back to the system once a big read is over: the C library keeps
// freed blocks for the process otherwise, and a conversion that goes on writing would carry the
// reader's buffers in its resident size to the end.
#pragma once

// Returns the free pages of every heap arena to the system. Costs a walk over the heap: call it
// once after a read, not per part.
void trim_heap();
