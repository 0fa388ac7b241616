#pragma once
// A table's large buffers are reserved at once and filled from start to end.
// Each first touch of a 4 KiB page is a fault, and on a virtual machine the
// faults cost more than filling the memory: asking for 2 MiB pages turns
// five hundred of them into one. Room never written to still costs nothing.

#include <cstddef>

namespace tavo_import {

// Advice only: the kernel may decline, and nothing changes but speed.
void prefer_huge_pages(void* data, std::size_t bytes);

}  // namespace tavo_import
