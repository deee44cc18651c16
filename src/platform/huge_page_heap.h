// A heap on transparent huge pages for the programs that read big workbooks.
//
// A 100,000-row sheet fills about 100 MB of fresh memory. With 4 KB pages every first touch of a
// page is a fault, and on a virtual machine those faults cost as much as reading the cells. The C
// library can put its heap on 2 MB pages and grow it in large steps, but it reads those settings
// (GLIBC_TUNABLES) only while a program starts; so the program starts itself once more with them.
#pragma once

// The C library settings the restart adds: huge pages for the heap, growth in 64 MB steps, and
// blocks below 32 MB from the heap rather than from mappings of their own, so that freed memory
// is used again instead of being faulted in afresh.
inline constexpr const char* kHugePageHeapTunables =
    "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864:glibc.malloc.mmap_threshold=33554432";

// Call first thing in main, with main's argv. Unless GLIBC_TUNABLES is set already (by the user,
// to any value, or by the restart itself), replaces the process with the same program and
// arguments and the settings above; returns only when that is not possible, with the environment
// as it was.
void restart_with_huge_page_heap(char** argv);
