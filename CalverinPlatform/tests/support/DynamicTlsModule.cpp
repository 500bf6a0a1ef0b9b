// A module with a small thread-local block, loaded by the leak check's test at run time: each
// thread that touches it gets its block from malloc, 48 bytes, which the allocator places 16 bytes
// into a page.
thread_local void* slots[6];

extern "C" __attribute__((visibility("default"))) void* calverinTouchSlots() {
  slots[0] = new int[4];
  return slots;
}
