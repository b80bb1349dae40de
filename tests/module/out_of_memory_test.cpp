// Allocation failures inside a module reach the host as a status or a null
// filter, never as an exception. Only large allocations are made to fail
// (the tone curves' tables and smoothing buffers), so the test framework's
// own small ones go on working.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "module/ipm_registry.h"
#include "module/ipm_status.h"
#include "tests/support/filter_harness.h"

namespace {
std::atomic<bool> g_failLarge{false};
constexpr size_t kLarge = 16 * 1024;

void* Allocate(size_t size) {
  if (g_failLarge.load() && size >= kLarge) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every form is replaced, so all of a process's allocations pair with free.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

struct FailLarge {
  FailLarge() { g_failLarge = true; }
  ~FailLarge() { g_failLarge = false; }
};

TEST(OutOfMemory, CreateFilterGivesNullAndLeaksNothing) {
  ipm::host::Host host;
  ipmFilterInterface* fi = nullptr;
  {
    FailLarge failing;
    fi = ipm::ModuleFunctions()->CreateFilter(host.Record(), "vt2::SkylightFilter");
  }
  EXPECT_EQ(fi, nullptr);
}

TEST(OutOfMemory, PrepareReportsItAndTheFilterStaysUsable) {
  ipmtest::FilterHarness f("vt2::SkylightFilter");
  {
    FailLarge failing;
    EXPECT_EQ(f.Prepare(), ipm::kStatusOutOfMemory);
  }
  EXPECT_EQ(f.Prepare(), 0);
  f.Set("slider1val", 100);
  EXPECT_EQ(f.RenderPixel(24, 4, 4, 1, 1, {128, 128, 128}), (ipmtest::Pixel{175, 138, 114}));
}

}  // namespace
