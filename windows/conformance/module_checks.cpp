/*
 * Checks one loaded module against a table of expected names and behaviour, and writes the
 * findings to the report. GetFunctions comes first, as the other checks call through its table;
 * CheckRecords then yields the identifier with which CheckBitmaps and CheckReleaseCycles create
 * their objects. A failed expectation is recorded and the checks go on, returning early where a
 * later step would need what is missing. CheckAbout leaves its last window open for the caller,
 * who watches what unloading the module does to it.
 */
#include "module_checks.h"

#include <cstring>
#include <map>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "about_probe.h"
#include "bitmap_probe.h"
#include "tests/support/test_host.h"

namespace conformance {
namespace {

// What one module must declare, compared exactly. The flag at the end also decides which bitmaps
// must survive an object's Release in CheckBitmaps and CheckReleaseCycles.
struct ExpectedFilter {
  const char* module;
  const char* identifier;
  const char* displayName;
  const char* category;
  // Swatches loaded as the module's shared images rather than copies of
  // the object's own.
  bool sharedSwatches;
};

constexpr const char* kTraditional = "Oru Vivetone 2.0: Traditional";
constexpr const char* kStylizing = "Oru Vivetone 2.0: Stylizing";

// Keyed by the module's file name without its extension. A module absent from this table fails in
// CheckRecords, and the bitmap checks then treat its swatches as the object's own.
const ExpectedFilter kExpected[] = {
    {"oruVT_ReflectorSoftGold", "vt2::ReflectorSoftGold", "Reflector: Soft Gold", kTraditional, false},
    {"oruVT_PhotoStylerVaritone", "vt2::PhotoStylerVaritone", "Photo Styler: Varitone", kStylizing, false},
    {"oruVT_GraduatedOrange", "vt2::GraduatedOrange", "Graduated Orange", kTraditional, false},
    {"oruVT_Foliage", "vt2::Foliage", "Foliage", kStylizing, true},
    {"oruVT_SkylightFilter", "vt2::SkylightFilter", "Skylight Filter", kTraditional, false},
    {"oruVT_WhiteNeutralizer", "vt2::WhiteNeutralizer", "White Neutralizer", kTraditional, false},
};

const ExpectedFilter* FindExpected(const std::string& module) {
  for (const ExpectedFilter& e : kExpected) {
    if (module == e.module) return &e;
  }
  return nullptr;
}

// A null from the module counts as a mismatch instead of reaching strcmp; the expected text must
// not be null.
bool Same(const char* actual, const char* expected) {
  return actual != nullptr && std::strcmp(actual, expected) == 0;
}

// A missing string prints as a bare null, which stays distinct from the text "null" in its quotes.
std::string Quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

}  // namespace

// Returns null when the export is missing or gives no table. The table belongs to the module, so
// the pointer is good only while the library stays open.
const ipmModuleFunctions* GetFunctions(const ModuleLibrary& library, const std::string& module,
                                       Report& report) {
  void* symbol = library.Symbol("IPMGETFUNCTIONS");
  if (!report.Expect(symbol != nullptr, module, "no export IPMGETFUNCTIONS")) return nullptr;
  ipmGetFunctionsProc get = nullptr;
  static_assert(sizeof get == sizeof symbol, "an export's address fits a function pointer");
  // Copies the bits, because standard C++ does not promise a cast from an object pointer to a
  // function pointer.
  std::memcpy(&get, &symbol, sizeof get);
  const ipmModuleFunctions* functions = get();
  if (!report.Expect(functions != nullptr, module, "IPMGETFUNCTIONS returned null")) return nullptr;
  report.Expect(get() == functions, module, "IPMGETFUNCTIONS returns a different table each call");
  return functions;
}

// Returns the filter's identifier, or an empty string when the later checks have nothing to work
// with. Wrong names, versions or kinds are recorded but do not stop it, so one run reports as many
// differences as it can.
std::string CheckRecords(const ipmModuleFunctions& functions, const std::string& module,
                         Report& report) {
  // These three entries are called further on without another test, so a table lacking one ends
  // the checks here.
  if (!report.Expect(functions.version == 2 && functions.GetModuleInfo != nullptr &&
                         functions.CreateFilter != nullptr && functions.ShowAbout != nullptr,
                     module, "function table is not version 2 with three entries")) {
    return "";
  }
  const ipmModuleInfo* info = functions.GetModuleInfo();
  if (!report.Expect(info != nullptr, module, "GetModuleInfo returned null")) return "";
  report.Expect(info->version == 2, module, "module info version " + std::to_string(info->version));
  report.Expect(Same(info->vendor, "Oru Software Inc."), module, "vendor " + Quoted(info->vendor));
  report.Expect(Same(info->aboutMenuKey, "@oruVT.aboutMenu"), module,
                "about menu key " + Quoted(info->aboutMenuKey));
  report.Line("module " + module + " functions=2 info=" + std::to_string(info->version) +
              " vendor=" + Quoted(info->vendor) + " about=" + Quoted(info->aboutMenuKey));

  const ipmFilterEntry* entry = info->filters;
  if (!report.Expect(entry != nullptr, module, "the filter list is empty after load")) return "";
  report.Expect(entry->next == nullptr, module, "the module lists more than one filter");
  report.Expect(entry->kind == 2, module, "filter kind " + std::to_string(entry->kind));
  report.Expect(entry->factory != nullptr, module, "the filter entry has no factory");
  const ExpectedFilter* expected = FindExpected(module);
  if (report.Expect(expected != nullptr, module, "not one of the product's modules")) {
    report.Expect(Same(entry->identifier, expected->identifier), module,
                  "identifier " + Quoted(entry->identifier));
    report.Expect(Same(entry->displayName, expected->displayName), module,
                  "display name " + Quoted(entry->displayName));
    report.Expect(Same(entry->category, expected->category), module,
                  "category " + Quoted(entry->category));
  }
  if (entry->identifier == nullptr) return "";
  const std::string identifier = entry->identifier;

  // CreateFilter matches byte for byte, terminating zero included.
  ipmtest::TestHost host;
  ipmFilterInterface* first = functions.CreateFilter(host.Record(), identifier.c_str());
  if (!report.Expect(first != nullptr, module, "CreateFilter(" + identifier + ") returned null")) {
    return "";
  }
  report.Expect(first->version == 3 && first->self != nullptr, module,
                "the filter interface is not version 3 with its object");
  std::string upper = identifier;
  // Only ASCII letters change, whatever the locale: "vt2::Foliage" becomes "VT2::FOLIAGE".
  for (char& c : upper) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // Near misses that must all be refused: nothing, the bare prefix, a trailing space, the wrong
  // case, the last character cut off ("vt2::Foliag") and the identifier of another module.
  const std::string others[] = {"", "vt2::", identifier + " ", upper, identifier.substr(0, identifier.size() - 1),
                                module == "oruVT_Foliage" ? "vt2::SkylightFilter" : "vt2::Foliage"};
  for (const std::string& other : others) {
    ipmFilterInterface* none = functions.CreateFilter(host.Record(), other.c_str());
    if (!report.Expect(none == nullptr, module, "CreateFilter(\"" + other + "\") created a filter")) {
      none->Release(none);
    }
  }
  // Created while the first is still alive; after a Release the same address could be handed out
  // again and the comparison would mean nothing.
  ipmFilterInterface* second = functions.CreateFilter(host.Record(), identifier.c_str());
  report.Expect(second != nullptr && second != first && second->self != first->self, module,
                "two CreateFilter calls did not give two objects");
  const char* document = nullptr;
  report.Expect(first->GetUserInterface(first, &document) == 0 && document != nullptr, module,
                "GetUserInterface gave no document");
  report.Line("filter " + module + " id=" + Quoted(entry->identifier) + " name=" +
              Quoted(entry->displayName) + " category=" + Quoted(entry->category) +
              " kind=" + std::to_string(entry->kind) + " interface=" + std::to_string(first->version));

  // Both objects declared the same; the first declaration is the record,
  // the numbers first, then the colours.
  std::string defaults = "defaults " + module;
  // Counts names over both passes. The two objects share one host, so a name declared by both
  // comes up twice and only its first value is written. A colour whose name a number already took
  // is left out.
  std::map<std::string, int> seen;
  const std::vector<ipm::host::ParameterDeclaration> declared = host.Declarations();
  for (const ipm::host::ParameterDeclaration& d : declared) {
    // The colour test comes first, so this pass does not count colours and leaves them for the
    // next one.
    if (!d.isColor && seen[d.name]++ == 0) defaults += " " + d.name + "=" + std::to_string(d.value);
  }
  for (const ipm::host::ParameterDeclaration& d : declared) {
    if (!d.isColor || seen[d.name]++ != 0) continue;
    // Six fixed decimals keep the line comparable between builds, and snprintf bounds the text to
    // the buffer.
    char text[96];
    std::snprintf(text, sizeof text, " %s=(%.6f,%.6f,%.6f)", d.name.c_str(), d.color.red, d.color.green,
                  d.color.blue);
    defaults += text;
  }
  report.Line(defaults);
  first->Release(first);
  if (second != nullptr) second->Release(second);
  return identifier;
}

// Creates two objects, each with a host of its own, so their labels can be matched by position.
// Both stay alive during the comparison; then one is released to see which of its bitmaps go with
// it.
void CheckBitmaps(const ipmModuleFunctions& functions, const std::string& identifier,
                  const std::string& module, Report& report) {
  ipmtest::TestHost hostA, hostB;
  ipmFilterInterface* a = functions.CreateFilter(hostA.Record(), identifier.c_str());
  ipmFilterInterface* b = functions.CreateFilter(hostB.Record(), identifier.c_str());
  // One of the two may have been created, and it still has to be released.
  if (!report.Expect(a != nullptr && b != nullptr, module, "CreateFilter failed")) {
    if (a) a->Release(a);
    if (b) b->Release(b);
    return;
  }
  const std::vector<ipm::host::ImageLabelRecord> labelsA = hostA.ImageLabels();
  const std::vector<ipm::host::ImageLabelRecord> labelsB = hostB.ImageLabels();
  report.Expect(!labelsA.empty() && labelsA.front().name == "oruvtplogo", module,
                "the logo is not the first label handed over");
  report.Expect(labelsA.size() == labelsB.size(), module, "two objects handed over different labels");

  const ExpectedFilter* expected = FindExpected(module);
  std::vector<std::pair<ipmBitmapHandle, bool>> handlesOfA;  // handle, shared
  // Stops at the shorter list; a difference in length was already reported above.
  for (size_t i = 0; i < labelsA.size() && i < labelsB.size(); ++i) {
    const std::string& name = labelsA[i].name;
    const BitmapFacts facts = ProbeBitmap(labelsA[i].handle);
    const bool logo = name == "oruvtplogo";
    // A prefix test: "popupa3" passes, while a name shorter than six characters compares unequal.
    const bool swatch = name.compare(0, 6, "popupa") == 0;
    report.Expect(logo || swatch, module, "unexpected image label " + name);
    // Whatever is not the logo is held to the swatch size, an unexpected label included.
    const int32_t width = logo ? 129 : 87, height = logo ? 19 : 18;
    report.Expect(facts.valid && facts.width == width && facts.height == height && facts.bitsPerPixel == 24,
                  module, name + " is " + Describe(facts) + ", not " + std::to_string(width) + "x" +
                              std::to_string(height) + "x24");
    // Compares size, depth and pixel hash through their text. Two unreadable bitmaps would compare
    // equal here, but the check before has already failed for them.
    report.Expect(Describe(ProbeBitmap(labelsB[i].handle)) == Describe(facts), module,
                  name + " differs between two objects");
    const bool shared = swatch && expected != nullptr && expected->sharedSwatches;
    // The object's own copy is a bitmap of its own. Whether shared loads give
    // one handle is the graphics system's affair (Wine makes a new one each
    // time), so only the copies are compared.
    if (!shared) {
      report.Expect(labelsA[i].handle != labelsB[i].handle, module,
                    name + ": two objects got the same bitmap, not copies of their own");
    }
    handlesOfA.emplace_back(labelsA[i].handle, shared);
    report.Line("bitmap " + module + " " + name + " " + Describe(facts));
  }

  a->Release(a);
#if defined(_WIN32)
  // Release deletes the object's own bitmaps and leaves the shared ones to
  // the module: the graphics system knows which handles are still alive.
  for (const auto& [handle, shared] : handlesOfA) {
    // A handle that can no longer be read counts as deleted. Shared and alive passes, as does
    // owned and gone; the other two combinations fail.
    const bool alive = ProbeBitmap(handle).valid;
    report.Expect(alive == shared, module,
                  std::string(shared ? "a shared image was deleted by" : "an owned bitmap outlived") +
                      " the object's Release");
  }
  report.Note(module, "Release deleted the owned bitmaps and kept the shared ones");
#endif
  b->Release(b);
}

#if defined(_WIN32)
namespace {

// Enough cycles for a small leak to add up: one object lost per cycle makes a difference of 999
// between the two counts, since the first cycle is not measured.
constexpr int kReleaseCycles = 1000;

// GetObjectType gives 0 for a handle that names no object, so a deleted bitmap does not match.
bool Alive(ipmBitmapHandle handle) { return GetObjectType(static_cast<HGDIOBJ>(handle)) == OBJ_BITMAP; }

// 0 where the system keeps no count (Wine).
DWORD GraphicsObjects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

}  // namespace
#endif

// Creates and releases one object after another while a keeper object lives through all the
// cycles. Each Release must delete the bitmaps of its own object and leave the keeper's alone.
// Does nothing outside Windows.
void CheckReleaseCycles(const ipmModuleFunctions& functions, const std::string& identifier,
                        const std::string& module, Report& report) {
#if defined(_WIN32)
  const ExpectedFilter* expected = FindExpected(module);
  auto isShared = [&](const std::string& name) {
    return expected != nullptr && expected->sharedSwatches && name.compare(0, 6, "popupa") == 0;
  };
  ipmtest::TestHost keeperHost;
  ipmFilterInterface* keeper = functions.CreateFilter(keeperHost.Record(), identifier.c_str());
  if (!report.Expect(keeper != nullptr, module, "CreateFilter failed")) return;
  // The first cycle loads what the module keeps for its lifetime.
  DWORD before = 0;
  bool held = true;
  // The loop ends after the first cycle with a failed bitmap check, so a broken module does not
  // fill the report with the same failure.
  for (int cycle = 0; cycle < kReleaseCycles && held; ++cycle) {
    if (cycle == 1) before = GraphicsObjects();
    ipmtest::TestHost host;
    ipmFilterInterface* filter = functions.CreateFilter(host.Record(), identifier.c_str());
    if (!report.Expect(filter != nullptr, module, "CreateFilter failed in cycle " + std::to_string(cycle))) break;
    // Collected before Release; afterwards the handles serve only to ask the system whether they
    // still name a bitmap.
    std::vector<ipmBitmapHandle> owned;
    for (const ipm::host::ImageLabelRecord& label : host.ImageLabels()) {
      if (!isShared(label.name)) owned.push_back(label.handle);
    }
    filter->Release(filter);
    for (ipmBitmapHandle handle : owned) {
      // Expect stands before held, so the check runs and is recorded for every handle even after
      // one has failed.
      held = report.Expect(!Alive(handle), module, "cycle " + std::to_string(cycle) + ": an owned bitmap outlived Release") && held;
    }
    // Covers the keeper's own copies and the shared images it uses, as neither may go with another
    // object.
    for (const ipm::host::ImageLabelRecord& label : keeperHost.ImageLabels()) {
      held = report.Expect(Alive(label.handle), module,
                           "cycle " + std::to_string(cycle) + ": another object's Release deleted " + label.name) &&
             held;
    }
  }
  // Counted before the keeper is released, so its objects are in both numbers.
  const DWORD after = GraphicsObjects();
  keeper->Release(keeper);
  // Two zeros mean that the system keeps no count, and comparing them would prove nothing.
  if (before != 0 || after != 0) {
    report.Expect(after == before, module, std::to_string(after) + " graphics objects after the cycles, " +
                                               std::to_string(before) + " before");
  }
  if (held) {
    report.Note(module, std::to_string(kReleaseCycles) + " create/release cycles deleted every owned bitmap and " +
                            (before != 0 || after != 0 ? "left the graphics object count as it was"
                                                       : "no shared one (the system counts no graphics objects)"));
  }
#else
  (void)functions;
  (void)identifier;
  (void)module;
  (void)report;
#endif
}

// Opens, closes and reopens the about window, then returns the handle of the one left open, or
// null where windows cannot be observed or none was found. The caller unloads the module with that
// window still open.
void* CheckAbout(const ipmModuleFunctions& functions, const std::string& module, Report& report) {
  functions.ShowAbout(nullptr);
  functions.ShowAbout(nullptr);
  // The two calls above run on every platform; only what they show goes unchecked here.
  if (!CanObserveWindows()) return nullptr;

  std::vector<void*> dialogs = ThreadDialogs();
  // ThreadDialogs lists this thread's visible dialogs whoever opened them, so one left over from
  // an earlier module would be counted too.
  if (!report.Expect(dialogs.size() == 1, module,
                     std::to_string(dialogs.size()) + " about windows after two ShowAbout calls")) {
    return nullptr;
  }
  void* window = dialogs.front();
  report.Expect(IsForeground(window), module, "the second ShowAbout left the window behind");
  CloseByUser(window);
  // Two tests, because a window that was merely hidden would be missing from the list while its
  // handle still existed.
  report.Expect(!WindowExists(window) && ThreadDialogs().empty(), module,
                "closing the about window did not destroy it");
  functions.ShowAbout(nullptr);
  dialogs = ThreadDialogs();
  report.Expect(dialogs.size() == 1, module,
                "ShowAbout after a close did not open a new window");
  report.Note(module, "ShowAbout twice gives one window; closing ends it; a later call opens a new one");
  return dialogs.empty() ? nullptr : dialogs.front();
}

}  // namespace conformance
