// The platform layer on systems without Windows: resources come from the
// table the build embeds in the module, bitmaps are BitmapObjects, the about
// window is a record of its own state, and the processor is asked directly.
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/bitmap_object.h"
#include "platform/bmp_file.h"
#include "platform/platform.h"
#include "platform/platform_posix.h"
#include "platform/resources.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace ipm::platform {
namespace {

void* g_instance = nullptr;

struct OwnedBitmap {
  BitmapObject object;
  RgbPicture picture;
};

// Shared images live as long as the module: one per resource, made on first use.
struct SharedImage {
  int id;
  OwnedBitmap* bitmap;
};
constexpr int kMaxShared = 32;
SharedImage g_shared[kMaxShared];
int g_sharedCount = 0;
std::mutex g_sharedMutex;

AboutWindowState g_about;

OwnedBitmap* MakeBitmap(int id, bool shared) {
  const EmbeddedResource* resource = FindEmbeddedResource(id);
  if (resource == nullptr) return nullptr;
  auto* bitmap = new (std::nothrow) OwnedBitmap();
  if (bitmap == nullptr) return nullptr;
  if (!DecodeBmp24(resource->data, resource->size, &bitmap->picture)) {
    delete bitmap;
    return nullptr;
  }
  bitmap->object.magic = kBitmapMagic;
  bitmap->object.width = bitmap->picture.width;
  bitmap->object.height = bitmap->picture.height;
  bitmap->object.bitsPerPixel = 24;
  bitmap->object.rgb = bitmap->picture.rgb.data();
  bitmap->object.shared = shared ? 1 : 0;
  return bitmap;
}

struct SharedImagesRelease {
  ~SharedImagesRelease() {
    for (int i = 0; i < g_sharedCount; ++i) {
      g_shared[i].bitmap->object.magic = 0;
      delete g_shared[i].bitmap;
    }
    g_sharedCount = 0;
  }
} g_sharedRelease;

}  // namespace

const EmbeddedResource* FindEmbeddedResource(int id) {
  for (const EmbeddedResource* r = kEmbeddedResources; r->data != nullptr; ++r) {
    if (r->id == id) return r;
  }
  return nullptr;
}

void SetModuleInstance(void* instance) { g_instance = instance; }
void* ModuleInstance() { return g_instance; }

BitmapHandle LoadBitmapResource(int id, BitmapOwnership ownership) {
  if (ownership == BitmapOwnership::kOwned) {
    OwnedBitmap* bitmap = MakeBitmap(id, false);
    return bitmap ? &bitmap->object : nullptr;
  }
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  for (int i = 0; i < g_sharedCount; ++i) {
    if (g_shared[i].id == id) return &g_shared[i].bitmap->object;
  }
  if (g_sharedCount == kMaxShared) return nullptr;
  OwnedBitmap* bitmap = MakeBitmap(id, true);
  if (bitmap == nullptr) return nullptr;
  g_shared[g_sharedCount++] = {id, bitmap};
  return &bitmap->object;
}

void DeleteBitmap(BitmapHandle handle) {
  if (handle == nullptr) return;
  auto* object = static_cast<BitmapObject*>(handle);
  // Shared images belong to the module; deleting one is refused as the
  // graphics system would refuse it.
  if (object->magic != kBitmapMagic || object->shared) return;
  object->magic = 0;
  delete reinterpret_cast<OwnedBitmap*>(object);
}

void ShowAboutWindow() {
  if (g_about.open) {
    ++g_about.broughtToFront;
    return;
  }
  g_about.open = true;
  ++g_about.created;
}

void DestroyAboutWindow() {
  if (!g_about.open) return;
  g_about.open = false;
  ++g_about.destroyed;
}

const AboutWindowState& AboutWindow() { return g_about; }
void CloseAboutWindowByUser() { DestroyAboutWindow(); }

CpuFeatures QueryCpuFeatures() {
  CpuFeatures features;
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid checks first that the identification instruction exists.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    features.sse = (edx & bit_SSE) != 0;
    features.sse2 = (edx & bit_SSE2) != 0;
  }
#endif
  return features;
}

}  // namespace ipm::platform
