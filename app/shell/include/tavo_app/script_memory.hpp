#pragma once
// How much garbage the page's script engine lets pile up. JavaScriptCore sizes
// its heap's growth by the machine's memory: with many gigabytes it lets the
// heap double before it collects, so a screen that reads 200,000 customers
// still holds the garbage of the previous reading (the inflated answer, its
// text, the slices' copies) when the next one arrives.

namespace tavo_app {

// Before the web view exists: has the web processes size their script heaps
// as on a machine of 512 MiB, so that a heap past 256 MiB grows by a quarter
// before a collection rather than doubling. Leaves a JSC_forceRAMSize already set (the
// user's own choice stands) and a machine with less memory as they are.
void bound_script_heap_growth();

}  // namespace tavo_app
