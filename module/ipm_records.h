// The records a module shares with its host by memory layout.
//
// Every field is declared in the order and with the width the host expects:
// 32-bit integers, and pointers that are 32 bits wide in the real 32-bit
// host. Slots the modules never touch are kept as reserved fields so that the
// used ones land on their offsets. The static_asserts at the end pin the
// 32-bit layout; on 64-bit builds the same declarations give the natural
// LP64 layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/ipm_abi.h"

// Declared ahead because the function pointer types below name these before their definitions.
// ipmFilter is held by pointer alone, so this header need not include ipm_filter.h, which itself
// includes this one.
struct ipmHost;
struct ipmImage;
struct ipmFilterInterface;
class ipmFilter;

// A bitmap handle: an HBITMAP on Windows, a platform bitmap elsewhere
// (platform/bitmap_object.h).
using ipmBitmapHandle = void*;

// An origin and a size, not two corners: with x 10 and width 5 the right edge is at 15. It takes
// 16 bytes on 32-bit and 64-bit builds alike.
struct ipmRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// ---------------------------------------------------------------- module

using ipmFilterFactory = ipmFilter* (IPM_CALL*)(ipmHost* host);

// A node of the list headed by ipmModuleInfo::filters. Each node is allocated, linked and freed by
// its ipmFilterRegistrar, which puts it at the front, so the filter registered last is listed
// first.
struct ipmFilterEntry {
  ipmFilterEntry* next;
  // CreateFilter compares this byte by byte and stops at the first match, so of two entries with
  // equal identifiers the one registered later hides the other. The registrar copies the pointer
  // and not the text, so the string must outlive the entry.
  const char* identifier;
  const char* displayName;
  const char* category;
  int32_t kind;
  // May return null or throw; CreateFilter answers null to the host in both cases.
  ipmFilterFactory factory;
};

// The first five fields of an entry, as a static record per filter.
struct ipmFilterDescriptor {
  // The registrar does not read this field; it links the entry it allocates instead. The field
  // keeps the descriptor laid out like the start of an entry.
  ipmFilterEntry* next;
  const char* identifier;
  const char* displayName;
  const char* category;
  int32_t kind;
};

struct ipmModuleInfo {
  int32_t version;
  const char* vendor;
  // Null while no filter is registered. Registrars change it as they come and go, so it is the
  // live head of the list and not a snapshot.
  ipmFilterEntry* filters;
  const char* aboutMenuKey;
};

struct ipmModuleFunctions {
  int32_t version;
  ipmModuleInfo* (IPM_CALL* GetModuleInfo)();
  // Returns the table embedded in a new filter, which the host ends through that table's Release.
  // A null or unknown identifier gives null, as does a filter that cannot be made.
  ipmFilterInterface* (IPM_CALL* CreateFilter)(ipmHost* host, const char* identifier);
  void (IPM_CALL* ShowAbout)(void* unused);
};

using ipmGetFunctionsProc = const ipmModuleFunctions* (IPM_CALL*)();

// ------------------------------------------------------ filter interface

struct ipmRegionRequest {
  int32_t imageWidth;
  int32_t imageHeight;
  ipmRect requested;
  // The answer field: GetRegionOfInterest writes it from requested, which stays as the host set
  // it.
  ipmRect needed;
  // Two integers and two rectangles come first, 8 + 16 + 16 = 40, a multiple of 8, so no padding
  // appears whether the compiler aligns a double to 4 or to 8 bytes.
  double scale;
};

// Both arrays must keep the same length, since the default DescribeOutput copies input over output
// as one block.
struct ipmFormatRequest {
  int32_t input[7];
  int32_t output[7];
};

struct ipmOptionsQuery {
  int32_t untouched;
  int32_t flagA;
  int32_t flagB;
};

struct ipmControlEvent {
  const char* name;
};

struct ipmControlQuery {
  const char* name;
  // A single byte, followed by padding that carries nothing; a reader must look at this byte and
  // not at a 32-bit value.
  uint8_t enabled;
};

struct ipmRenderRequest {
  ipmImage* source;
  ipmImage* destination;
  ipmRect rect;
  double scale;
};

// What UpdateDisplay receives: its second field is the image to measure.
struct ipmDisplayRequest {
  int32_t reserved0;
  ipmImage* image;
};

// The order of these fields is the contract with the host. It differs from the order of the
// virtual methods in ipmFilter, where GetRegionOfInterest comes before DescribeOutput, so neither
// may be rearranged to match the other.
struct ipmFilterInterface {
  int32_t version;
  // Read by each thunk to find the object.
  ipmFilter* self;
  int32_t (IPM_CALL* Release)(ipmFilterInterface* fi);
  int32_t (IPM_CALL* DescribeOutput)(ipmFilterInterface* fi, ipmFormatRequest* request);
  int32_t (IPM_CALL* GetRegionOfInterest)(ipmFilterInterface* fi, ipmRegionRequest* request);
  int32_t (IPM_CALL* GetUserInterface)(ipmFilterInterface* fi, const char** document);
  int32_t (IPM_CALL* Prepare)(ipmFilterInterface* fi, ipmRenderRequest* request);
  int32_t (IPM_CALL* Render)(ipmFilterInterface* fi, ipmRenderRequest* request);
  int32_t (IPM_CALL* ButtonPressed)(ipmFilterInterface* fi, ipmControlEvent* event);
  int32_t (IPM_CALL* IsControlEnabled)(ipmFilterInterface* fi, ipmControlQuery* query);
  int32_t (IPM_CALL* UpdateDisplay)(ipmFilterInterface* fi, ipmDisplayRequest* request);
  int32_t (IPM_CALL* QueryOptions)(ipmFilterInterface* fi, ipmOptionsQuery* query);
  int32_t (IPM_CALL* QueryA)(ipmFilterInterface* fi, void* unused);
  int32_t (IPM_CALL* QueryB)(ipmFilterInterface* fi, void* unused);
};

// ---------------------------------------------------------------- images

enum ipmPixelType : int32_t {
  // Each value is the number of bits in a whole pixel: three channels of 16 bits give 48.
  ipmPixelGrey8 = 8,
  ipmPixelGrey16 = 16,
  ipmPixelRGB24 = 24,
  ipmPixelRGB48 = 48,
};

enum ipmLockMode : int32_t {
  ipmLockRead = 1,
  ipmLockWrite = 2,
};

// The two strides are neighbours of the same type, so swapping them would still compile on a
// 64-bit build; the checks at the end catch it on a 32-bit one.
struct ipmTile {
  uint8_t* data;
  int32_t planeStride;
  int32_t rowStride;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

struct ipmTileSet {
  ipmRect bounds;
  int32_t count;
  // The number in a reserved field's name is its byte offset in the 32-bit layout: bounds takes 16
  // bytes and count 4, which gives 20.
  int32_t reserved20;
  int32_t reserved24;
  ipmTile* tiles;
};

struct ipmImageOperations {
  int32_t (IPM_CALL* LockRegion)(ipmImage* image, const ipmRect* rect, int32_t mode, ipmTileSet* set);
  int32_t (IPM_CALL* UnlockRegion)(ipmImage* image, ipmTileSet* set);
};

// The operations are reached through the image and take it again as their first argument, as in
// image->operations->LockRegion(image, ...).
struct ipmImage {
  int32_t reserved0;
  int32_t width;
  int32_t height;
  int32_t reserved12;
  int32_t reserved16;
  int32_t pixelType;
  const ipmImageOperations* operations;
};

// ------------------------------------------------------------------ host

struct ipmHistogram {
  int32_t reserved0;
  int32_t reserved4;
  // The record does not say how many values these four arrays hold, so the length has to be agreed
  // elsewhere.
  double* combined;
  double* red;
  double* green;
  double* blue;
  // Takes the record itself, so the code that ends its use need not know how it was allocated.
  void (IPM_CALL* release)(ipmHistogram* histogram);
};

struct ipmParameterServices {
  void* reserved0;
  int32_t (IPM_CALL* GetParameter)(ipmHost* host, const char* name, int32_t* value);
  int32_t (IPM_CALL* SetParameterDefault)(ipmHost* host, const char* name, int32_t value);
  // Reserved slots are declared as pointers, so they widen together with the function pointers
  // around them. Here 12 + 4 * 4 puts GetColorParameter at 28 on a 32-bit build.
  void* reserved12[4];
  // Colours travel as doubles, unlike the int32_t of GetParameter; the getter writes through rgb,
  // while the default setter takes it as const.
  int32_t (IPM_CALL* GetColorParameter)(ipmHost* host, const char* name, double* rgb);
  int32_t (IPM_CALL* SetColorParameterDefault)(ipmHost* host, const char* name, const double* rgb);
  void* reserved36[5];
  int32_t (IPM_CALL* SetHistogram)(ipmHost* host, const char* name, ipmHistogram* histogram);
  void* reserved60[3];
  int32_t (IPM_CALL* SetImageLabel)(ipmHost* host, const char* name, ipmBitmapHandle bitmap);
  void* reserved76;
  int32_t (IPM_CALL* SetText)(ipmHost* host, const char* name, const char* text);
};

struct ipmImageServices {
  void* reserved0[3];
  int32_t (IPM_CALL* BlurImage)(ipmImage* source, ipmImage* destination, double radius, const ipmRect* rect);
  void* reserved16[2];
  // The result can be null, the case kStatusNoWorkImage exists for. An image made here is given
  // back through ReleaseImage.
  ipmImage* (IPM_CALL* CreateImage)(ipmImage* like, const ipmRect* rect);
  void* reserved28[2];
  ipmHistogram* (IPM_CALL* GetHistogram)(ipmImage* image);
  void* reserved40[7];
  int32_t (IPM_CALL* ReleaseImage)(ipmImage* image);
};

struct ipmHost {
  void* reserved0[4];
  uint8_t (IPM_CALL* IsCancelled)(ipmHost* host);
  const ipmParameterServices* parameters;
  void* reserved24[2];
  const ipmImageServices* images;
};

// ------------------------------------------------------- 32-bit layout

#define IPM_LAYOUT(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "." #field " must sit at offset " #offset)

#if UINTPTR_MAX == 0xFFFFFFFFu
// These checks compile on 32-bit targets alone, so a 64-bit build says nothing about a moved
// field. After changing a record, build for 32 bits.
IPM_LAYOUT(ipmModuleFunctions, version, 0);
IPM_LAYOUT(ipmModuleFunctions, GetModuleInfo, 4);
IPM_LAYOUT(ipmModuleFunctions, CreateFilter, 8);
IPM_LAYOUT(ipmModuleFunctions, ShowAbout, 12);
static_assert(sizeof(ipmModuleFunctions) == 16, "ipmModuleFunctions is 16 bytes");

IPM_LAYOUT(ipmModuleInfo, version, 0);
IPM_LAYOUT(ipmModuleInfo, vendor, 4);
IPM_LAYOUT(ipmModuleInfo, filters, 8);
IPM_LAYOUT(ipmModuleInfo, aboutMenuKey, 12);
static_assert(sizeof(ipmModuleInfo) == 16, "ipmModuleInfo is 16 bytes");

IPM_LAYOUT(ipmFilterEntry, next, 0);
IPM_LAYOUT(ipmFilterEntry, identifier, 4);
IPM_LAYOUT(ipmFilterEntry, displayName, 8);
IPM_LAYOUT(ipmFilterEntry, category, 12);
IPM_LAYOUT(ipmFilterEntry, kind, 16);
IPM_LAYOUT(ipmFilterEntry, factory, 20);
static_assert(sizeof(ipmFilterEntry) == 24, "ipmFilterEntry is 24 bytes");
// One pointer less than an entry: 24 - 4 = 20, with factory left out.
static_assert(sizeof(ipmFilterDescriptor) == 20, "ipmFilterDescriptor holds five fields");

IPM_LAYOUT(ipmFilterInterface, version, 0);
IPM_LAYOUT(ipmFilterInterface, self, 4);
IPM_LAYOUT(ipmFilterInterface, Release, 8);
IPM_LAYOUT(ipmFilterInterface, DescribeOutput, 12);
IPM_LAYOUT(ipmFilterInterface, GetRegionOfInterest, 16);
IPM_LAYOUT(ipmFilterInterface, GetUserInterface, 20);
IPM_LAYOUT(ipmFilterInterface, Prepare, 24);
IPM_LAYOUT(ipmFilterInterface, Render, 28);
IPM_LAYOUT(ipmFilterInterface, ButtonPressed, 32);
IPM_LAYOUT(ipmFilterInterface, IsControlEnabled, 36);
IPM_LAYOUT(ipmFilterInterface, UpdateDisplay, 40);
IPM_LAYOUT(ipmFilterInterface, QueryOptions, 44);
IPM_LAYOUT(ipmFilterInterface, QueryA, 48);
IPM_LAYOUT(ipmFilterInterface, QueryB, 52);
static_assert(sizeof(ipmFilterInterface) == 56, "ipmFilterInterface is 56 bytes");

IPM_LAYOUT(ipmRegionRequest, imageWidth, 0);
IPM_LAYOUT(ipmRegionRequest, imageHeight, 4);
IPM_LAYOUT(ipmRegionRequest, requested, 8);
IPM_LAYOUT(ipmRegionRequest, needed, 24);
IPM_LAYOUT(ipmRegionRequest, scale, 40);
IPM_LAYOUT(ipmFormatRequest, output, 28);
static_assert(sizeof(ipmFormatRequest) == 56, "ipmFormatRequest holds fourteen values");
IPM_LAYOUT(ipmOptionsQuery, flagA, 4);
IPM_LAYOUT(ipmOptionsQuery, flagB, 8);
IPM_LAYOUT(ipmControlQuery, enabled, 4);
IPM_LAYOUT(ipmDisplayRequest, image, 4);

IPM_LAYOUT(ipmRenderRequest, source, 0);
IPM_LAYOUT(ipmRenderRequest, destination, 4);
IPM_LAYOUT(ipmRenderRequest, rect, 8);
static_assert(offsetof(ipmRenderRequest, rect) + offsetof(ipmRect, height) == 20,
              "the request's rectangle height sits at offset 20");
IPM_LAYOUT(ipmRenderRequest, scale, 24);

IPM_LAYOUT(ipmImage, width, 4);
IPM_LAYOUT(ipmImage, height, 8);
IPM_LAYOUT(ipmImage, pixelType, 20);
IPM_LAYOUT(ipmImage, operations, 24);

IPM_LAYOUT(ipmTile, data, 0);
IPM_LAYOUT(ipmTile, planeStride, 4);
IPM_LAYOUT(ipmTile, rowStride, 8);
IPM_LAYOUT(ipmTile, x, 12);
IPM_LAYOUT(ipmTile, y, 16);
IPM_LAYOUT(ipmTile, width, 20);
IPM_LAYOUT(ipmTile, height, 24);
// The size matters as much as the offsets, because tiles is an array: tile 2 starts at byte 56.
static_assert(sizeof(ipmTile) == 28, "ipmTile is 28 bytes");

IPM_LAYOUT(ipmTileSet, bounds, 0);
IPM_LAYOUT(ipmTileSet, count, 16);
IPM_LAYOUT(ipmTileSet, tiles, 28);
static_assert(sizeof(ipmTileSet) == 32, "ipmTileSet is 32 bytes");

IPM_LAYOUT(ipmHistogram, combined, 8);
IPM_LAYOUT(ipmHistogram, red, 12);
IPM_LAYOUT(ipmHistogram, green, 16);
IPM_LAYOUT(ipmHistogram, blue, 20);
IPM_LAYOUT(ipmHistogram, release, 24);

IPM_LAYOUT(ipmParameterServices, GetParameter, 4);
IPM_LAYOUT(ipmParameterServices, SetParameterDefault, 8);
IPM_LAYOUT(ipmParameterServices, GetColorParameter, 28);
IPM_LAYOUT(ipmParameterServices, SetColorParameterDefault, 32);
IPM_LAYOUT(ipmParameterServices, SetHistogram, 56);
IPM_LAYOUT(ipmParameterServices, SetImageLabel, 72);
IPM_LAYOUT(ipmParameterServices, SetText, 80);

IPM_LAYOUT(ipmImageServices, BlurImage, 12);
IPM_LAYOUT(ipmImageServices, CreateImage, 24);
IPM_LAYOUT(ipmImageServices, GetHistogram, 36);
// The last slot checks the ones before it: seven reserved pointers after offset 40 give 40 + 28 =
// 68.
IPM_LAYOUT(ipmImageServices, ReleaseImage, 68);

IPM_LAYOUT(ipmHost, IsCancelled, 16);
IPM_LAYOUT(ipmHost, parameters, 20);
IPM_LAYOUT(ipmHost, images, 32);
#endif

#undef IPM_LAYOUT
