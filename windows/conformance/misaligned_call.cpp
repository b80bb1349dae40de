#include "misaligned_call.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

#if defined(_WIN32) && defined(__i386__)
// int32_t CallWithStackOffset(entry, a, b, offset): calls the stdcall
// `entry(a, b)` with the stack pointer at (offset + 8) mod 16 below a 16-byte
// boundary at the call; offsets 0, 4, 8 and 12 give every 4-byte alignment.
asm(".text\n"
    ".globl _ipmCallWithStackOffset\n"
    "_ipmCallWithStackOffset:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  andl $-16, %esp\n"
    "  subl 20(%ebp), %esp\n"
    "  pushl 16(%ebp)\n"
    "  pushl 12(%ebp)\n"
    "  call *8(%ebp)\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n");
extern "C" int32_t ipmCallWithStackOffset(void* entry, void* a, void* b, uint32_t offset);
#define IPM_MISALIGN 1
#endif

namespace conformance {

MisalignedRenderTable::MisalignedRenderTable(ipmFilterInterface* filter) : table_{*filter, filter->Render} {
  static_assert(std::is_standard_layout_v<Table>, "the entry finds the table from the copy's address");
  table_.copy.Render = &Render;
}

int32_t IPM_CALL MisalignedRenderTable::Render(ipmFilterInterface* filter, ipmRenderRequest* request) {
  const auto* table = reinterpret_cast<const Table*>(filter);
#if IPM_MISALIGN
  static std::atomic<uint32_t> calls{0};
  const uint32_t offset = (calls.fetch_add(1) % 4) * 4;
  void* entry = reinterpret_cast<void*>(table->render);
  return ipmCallWithStackOffset(entry, filter, request, offset);
#else
  return table->render(filter, request);
#endif
}

}  // namespace conformance
