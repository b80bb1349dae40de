// Every refused or failed run: its one-line message, its exit status, and no
// output at all, with an existing file of the output's name left untouched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

// In the cases below, 1 stands for work that was begun and failed, such as an unreadable picture
// or a full disk, and 2 for a request refused as given, such as an unknown control or an output
// that is also an input.
constexpr int kFailure = 1;
constexpr int kUsage = 2;
// 128 plus 2, the number of SIGINT, as a shell reports a program ended by Ctrl-C.
constexpr int kExitCancelledStatus = 130;

// One row of the table. SaysWhyAndWritesNothing calls setup in a fresh folder, puts the file to
// protect in place, runs the program under the conditions and compares status, message and number
// of lines.
struct ErrorCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores. The test also looks for "UnreadableInput" by name: renaming that row would lose
  // its skip for root.
  const char* name;
  // Makes the inputs in the folder and returns the command line.
  std::function<std::vector<std::string>(const ScratchFolder&)> setup;
  // Relative to the folder, and written after setup. Where it names an input, as "in.png" in
  // OutputIsTheInput, the picture is replaced by those bytes, so the run must be refused before
  // anything tries to decode it.
  const char* output;  // exists before the run, with bytes that must survive
  int status;
  // Looked for anywhere in standard error once the progress line is removed, so a row may give
  // just the telling part.
  const char* message;
  RunConditions conditions = {};  // limits, a Ctrl-C, standard output, a terminal
  // Counted as line ends. A row that sets it must fill the conditions too, with {} if there are
  // none, as PipeInABatchFolder does for its 3 lines.
  std::size_t lines = 1;          // of standard error (a batch adds its summary)
};

// Lets GoogleTest print a failing parameter by its name instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.name; }

// Returns the path, so a call can stand directly in a command line. A second call under the same
// name overwrites the first picture, which is why rows with two inputs name the second one
// "b.png".
std::string Photo(const ScratchFolder& folder, const Layout& layout = {3, 8, false}, const char* name = "in.png") {
  SavePicture(SamplePicture(layout), folder / name);
  return folder / name;
}

// Keeps the first half of the bytes: the file still starts as a picture of its format, so it gets
// past the check of the format and fails in decoding. That is why these rows expect "corrupt or
// truncated" and not "not a JPEG, PNG, TIFF or PNM picture".
std::string Truncated(const ScratchFolder& folder, const char* name) {
  Photo(folder, {3, 8, false}, name);
  const std::string bytes = ReadFileBytes(folder / name);
  WriteFileBytes(folder / name, bytes.substr(0, bytes.size() / 2));
  return folder / name;
}

// Opening a pipe for reading waits until somebody opens it for writing, and no case here does. A
// run that opens it therefore hangs until the signal comes, unless it looks at the kind of file
// first.
std::string Fifo(const ScratchFolder& folder, const char* name) {
  ::mkfifo((folder / name).c_str(), 0600);
  return folder / name;
}

// A picture big enough that decoding it takes a while.
std::string BigPhoto(const ScratchFolder& folder) {
  // Twelve times each side turns 160 x 120 into 1920 x 1440, 144 times the pixels.
  SavePicture(SamplePicture({3, 8, false}).resize(12.0), folder / "big.png");
  return folder / "big.png";
}

// The same path may occur more than once: CtrlCDuringAContactSheet lists one big picture forty
// times to keep the run busy until the signal.
std::vector<std::string> ContactSheetOf(const std::string& sheet, const std::vector<std::string>& pictures) {
  std::vector<std::string> arguments = {"contact-sheet", sheet};
  for (const std::string& picture : pictures) arguments.insert(arguments.end(), {"--image", "caption", picture});
  return arguments;
}

// Typed as rlim_t so that products such as 400 * kMegabyte are computed in the type the limits
// take.
constexpr rlim_t kMegabyte = 1000000;

// Fixes the filter, the input in.png and the output out.png. Rows that need another filter or
// input name spell out their command line instead.
std::vector<std::string> Variations(const ScratchFolder& folder, const std::vector<std::string>& more) {
  std::vector<std::string> arguments = {"variations", "PhotoStylerVaritone", Photo(folder), folder / "out.png"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Only puts the words together, the options after the three names; it makes no file. The input
// must come from Photo or one of its relatives, or be missing on purpose.
std::vector<std::string> Apply(const std::string& filter, const std::string& input, const std::string& output,
                               std::vector<std::string> more = {}) {
  std::vector<std::string> arguments = {"apply", filter, input, output};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The setups are lambdas that run later, each inside its own test, so building this table at
// program start writes no file. Only the conditions, such as Limited(...), are worked out here.
const ErrorCase kCases[] = {
    {"MissingInput", [](const ScratchFolder& f) { return Apply("SkylightFilter", f / "none.png", f / "out.png"); },
     "out.png", kFailure, "none.png: cannot open: No such file or directory"},
    {"UnreadableInput",
     [](const ScratchFolder& f) {
       ::chmod(Photo(f).c_str(), 0);
       // Photo has already written in.png, and mode 0 now denies reading it to everyone but root.
       // The file can still be removed, since that depends on the folder's permissions.
       return Apply("SkylightFilter", f / "in.png", f / "out.png");
     },
     "out.png", kFailure, "in.png: cannot open: Permission denied"},
    {"FolderAsInput", [](const ScratchFolder& f) { return Apply("SkylightFilter", f.Path(), f / "out.png"); },
     "out.png", kUsage, "is a folder"},
    {"NotAPicture",
     [](const ScratchFolder& f) {
       // The name promises a PNG and the bytes are plain text, so the content has to decide what
       // the file is.
       WriteFileBytes(f / "text.png", "not a picture at all\n");
       return Apply("SkylightFilter", f / "text.png", f / "out.png");
     },
     "out.png", kFailure, "text.png: not a JPEG, PNG, TIFF or PNM picture"},
    // A missing output folder is made for the output, and goes again with it.
    {"NotAPictureIntoAMissingFolder",
     [](const ScratchFolder& f) {
       // The output asked for lies two folders deep that do not exist yet. The out.png of this row
       // is only the file that must survive, and a leftover folder "new" would show when the names
       // are compared.
       WriteFileBytes(f / "text.png", "not a picture at all\n");
       return Apply("SkylightFilter", f / "text.png", f / "new/deeper/out.png");
     },
     "out.png", kFailure, "text.png: not a JPEG, PNG, TIFF or PNM picture"},
    {"OtherFormat",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f, {3, 8, false}, "in.webp"), f / "out.png"); },
     "out.png", kFailure, "in.webp: not a JPEG, PNG, TIFF or PNM picture"},
    {"TruncatedPng",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Truncated(f, "cut.png"), f / "out.png"); },
     "out.png", kFailure, "cut.png: corrupt or truncated picture"},
    {"TruncatedJpeg",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Truncated(f, "cut.jpg"), f / "out.png"); },
     "out.png", kFailure, "cut.jpg: corrupt or truncated picture"},
    {"FloatSamples",
     [](const ScratchFolder& f) {
       // TIFF can store float samples, so the file itself is sound and the refusal has to come
       // from the kind of its samples.
       SavePicture(SamplePicture({3, 8, false}).cast(VIPS_FORMAT_FLOAT), f / "float.tif");
       return Apply("SkylightFilter", f / "float.tif", f / "out.tif");
     },
     "out.tif", kFailure, "float.tif: unsupported pixel layout: float samples"},
    {"CmykPixels",
     [](const ScratchFolder& f) {
       SavePicture(SamplePicture({3, 8, false}).colourspace(VIPS_INTERPRETATION_CMYK), f / "cmyk.jpg");
       return Apply("SkylightFilter", f / "cmyk.jpg", f / "out.jpg");
     },
     "out.jpg", kFailure, "cmyk.jpg: unsupported pixel layout: cmyk colour space"},
    {"UnknownFilter", [](const ScratchFolder& f) { return Apply("NoSuchFilter", Photo(f), f / "out.png"); },
     "out.png", kUsage, "unknown filter \"NoSuchFilter\"; known filters: "},
    {"ModuleDoesNotLoad",
     [](const ScratchFolder& f) {
       // The row compares just the file's name; the reason that the dynamic loader gives is not
       // pinned down.
       WriteFileBytes(f / "broken.ipm", "not a shared library");
       return Apply(f / "broken.ipm", Photo(f), f / "out.png");
     },
     "out.png", kFailure, "broken.ipm"},
    {"ModuleRecordsWrong",
     [](const ScratchFolder& f) { return Apply(FakeBadVersionModule(), Photo(f), f / "out.png"); }, "out.png",
     kFailure, "version 7"},
    {"RenderFails", [](const ScratchFolder& f) { return Apply(FakeStatusModule(), Photo(f), f / "out.png"); },
     "out.png", kFailure, "filter \"Paint\": Render returned status 7 for rectangle"},
    // A misspelt filter, control or item gets the nearest names.
    {"MisspeltFilter", [](const ScratchFolder& f) { return Apply("Skylite", Photo(f), f / "out.png"); }, "out.png",
     kUsage, "unknown filter \"Skylite\" (did you mean \"SkylightFilter\"?); known filters: "},
    {"MisspeltControl",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--set", "strenght=40"}); },
     "out.png", kUsage, "has no control \"strenght\" (did you mean \"strength\"?); its controls are slider1val (strength)"},
    {"MisspeltItem",
     [](const ScratchFolder& f) { return Apply("PhotoStylerVaritone", Photo(f), f / "out.png", {"--set", "style=sepai"}); },
     "out.png", kUsage, "popup (style) has no item \"sepai\" (did you mean \"sepia\"?); its items are 0 blue"},
    {"AmbiguousFilterPrefix",
     [](const ScratchFolder& f) {
       const std::string paint = FakePaintModule().substr(0, FakePaintModule().rfind('/'));
       std::vector<std::string> arguments = {"--modules", paint};
       for (const std::string& word : Apply("p", Photo(f), f / "out.png")) arguments.push_back(word);
       return arguments;
     },
     "out.png", kUsage, "\"p\" could be any of test::Paint (\"Paint\"), vt2::PhotoStylerVaritone"},
    {"UnknownControl",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--set", "nope=1"}); },
     "out.png", kUsage, "--set nope=1: \"Skylight Filter\" has no control \"nope\"; its controls are slider1val"},
    {"SliderOutOfRange",
     [](const ScratchFolder& f) {
       // 101 is the first whole number above the range.
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--set", "slider1val=101"});
     },
     "out.png", kUsage, "--set slider1val=101: out of range; slider1val takes 0..100"},
    {"SliderBelowRange",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--set", "slider1val=-21"}); },
     "out.png", kUsage, "slider1val takes -20..20"},
    {"SliderNotANumber",
     [](const ScratchFolder& f) {
       // A parser that stopped at the first character it cannot use would take this as 4; the
       // whole text must be a number.
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--set", "slider1val=4x"});
     },
     "out.png", kUsage, "not a whole number; slider1val takes 0..100"},
    {"PopupOutOfRange",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--set", "popup=3"}); },
     "out.png", kUsage, "popup takes 0..2 (3 items)"},
    {"ColourComponentAboveOne",
     [](const ScratchFolder& f) {
       // The first and last components are within 0..1, so the middle one alone must be enough to
       // refuse the colour.
       return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--set", "advancedColor1=1.0,1.5,0"});
     },
     "out.png", kUsage, "advancedColor1 takes R,G,B (each 0..1) or #RRGGBB"},
    {"ColourBadHex",
     [](const ScratchFolder& f) {
       // The length is right for #RRGGBB, but G is no hexadecimal digit.
       return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--set", "advancedColor1=#12345G"});
     },
     "out.png", kUsage, "not a colour"},
    {"SixteenBitsIntoJpeg",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f, {3, 16, false}), f / "out.jpg"); },
     "out.jpg", kUsage, "out.jpg: JPEG holds only 8-bit samples, write .png, .tif or .ppm/.pgm, or give --depth 8"},
    {"AlphaIntoJpeg",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f, {3, 8, true}), f / "out.jpg"); },
     "out.jpg", kUsage, "out.jpg: JPEG holds no alpha channel, write .png or .tif, or give --flatten"},
    {"GreyIntoPpm",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f, {1, 8, false}), f / "out.ppm"); },
     "out.ppm", kUsage, ".ppm is for RGB pictures"},
    {"UnknownOutputExtension",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.bmp"); }, "out.bmp", kUsage,
     "out.bmp: unknown output format"},
    {"StatisticsWithoutAdvancedTab",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--stats"}); },
     "out.png", kUsage, "filter \"Skylight Filter\" has no advanced tab"},
    {"PickWithoutColourControl",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--pick", "1,1"}); },
     "out.png", kUsage, "--pick: filter \"Skylight Filter\" has no colour control advancedColor1"},
    {"PickOutsideThePicture",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--pick", "160,0"}); },
     "out.png", kUsage, "in.png: --pick 160,0 lies outside the picture (160 x 120)"},
    {"PickAndSetTogether",
     [](const ScratchFolder& f) {
       // Both options set advancedColor1, so neither may silently win over the other.
       return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--pick", "1,1", "--set", "advancedColor1=#000000"});
     },
     "out.png", kUsage, "give one"},
    {"BadTile",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--tile", "12xx"}); },
     "out.png", kUsage, "--tile"},
    // Every file a run writes is another than its inputs and than each other.
    {"OutputIsTheInput", [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "./in.png"); },
     "in.png", kUsage, "the output would replace the input"},
    {"HistogramIsTheInput",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--histogram", f / "in.png"}); },
     "in.png", kUsage, "would replace the input"},
    {"HistogramThroughALinkToTheInput",
     [](const ScratchFolder& f) {
       ::symlink((f / "in.png").c_str(), (f / "link.png").c_str());
       // The two paths differ as text and meet only when the link is followed, so comparing names
       // would not be enough.
       return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--histogram", f / "link.png"});
     },
     "in.png", kUsage, "would replace the input"},
    {"HistogramIsTheOutput",
     [](const ScratchFolder& f) {
       // No folder "sub" exists, so the path cannot be opened as written; it still has to be
       // recognised as out.png.
       return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--histogram", f / "sub/../out.png"});
     },
     "out.png", kUsage, "is the output"},
    // The output is committed only with the histogram.
    {"HistogramFolderMissing",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--histogram", f / "no/h.png"}); },
     "out.png", kFailure, "no/h.png: cannot create the output file in"},
    {"HistogramBeyondTheFileSizeLimit",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--histogram", f / "h.ppm"}); },
     "out.png", kFailure, "h.ppm: cannot write: file too large", Limited(RLIMIT_FSIZE, 100000)},
    {"OutputBeyondTheFileSizeLimit",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.ppm"); }, "out.ppm", kFailure,
     "out.ppm: cannot write: file too large", Limited(RLIMIT_FSIZE, 20000)},
    {"TiffBeyondTheFileSizeLimit",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.tif"); }, "out.tif", kFailure,
     "out.tif: cannot write: file too large", Limited(RLIMIT_FSIZE, 20000)},
    // Sized before the work: the decoder never starts.
    {"NotEnoughMemory",
     [](const ScratchFolder& f) {
       // The header alone says what the run would need.
       WriteFileBytes(f / "large.pgm", "P5\n20000 20000\n255\n" + std::string(4096, '\x80'));
       // 20000 x 20000 samples of one byte are 400,000,000 bytes, as much as the whole address
       // space allowed. The file holds only 4096 of them, so a decoder that had started would
       // complain of a truncated picture; the expected message shows that the size was weighed
       // first.
       return Apply("SkylightFilter", f / "large.pgm", f / "out.pgm");
     },
     "out.png", kFailure, "not enough memory for", Limited(RLIMIT_AS, 400 * kMegabyte)},
    {"TurnedPictureBeyondTheMemoryLimit",
     [](const ScratchFolder& f) {
       // Turning upright decodes the whole picture: sized before that too.
       vips::VImage black = vips::VImage::black(12000, 8000, vips::VImage::option()->set("bands", 3)).cast(VIPS_FORMAT_UCHAR);
       // Orientation 6 asks for a quarter turn, which needs pixels from all rows to make a single
       // one. Decoded, the picture takes 12000 x 8000 x 3 = 288,000,000 bytes of the 400,000,000
       // allowed.
       vips_image_set_int(black.get_image(), "orientation", 6);
       // Deflate shrinks an all-black picture to very little, so the file stays small on disk
       // although its decoded size is large.
       black.tiffsave((f / "turned.tif").c_str(), vips::VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE));
       return Apply("SkylightFilter", f / "turned.tif", f / "out.png");
     },
     "out.png", kFailure, "not enough memory for", Limited(RLIMIT_AS, 400 * kMegabyte)},
    {"CtrlCWhileAPipeHasNoWriter",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Fifo(f, "pipe.png"), f / "out.png"); }, "out.png",
     kExitCancelledStatus, "cancelled", CtrlCAfter(1000)},
    {"PipeInABatchFolder",
     [](const ScratchFolder& f) {
       ::mkdir((f / "in").c_str(), 0700);
       Fifo(f, "in/pipe.png");
       // The input is the folder that holds the pipe, not the pipe itself, which the program then
       // finds on its own and must refuse instead of waiting for a writer. Results would go to the
       // scratch folder, where the names are compared.
       return std::vector<std::string>{"apply", "SkylightFilter", f / "in", "--out-dir", f.Path()};
     },
     "out.png", kFailure, "pipe.png: a pipe found in a folder, not a picture file", {}, 3},
    {"CtrlCDuringAContactSheet",
     [](const ScratchFolder& f) { return ContactSheetOf(f / "out.png", std::vector<std::string>(40, BigPhoto(f))); },
     "out.png", kExitCancelledStatus, "cancelled", CtrlCAfter(1000)},
    {"ContactSheetNamesTheBadInput",
     [](const ScratchFolder& f) { return ContactSheetOf(f / "out.png", {Photo(f), Truncated(f, "cut.png")}); },
     "out.png", kFailure, "cut.png: corrupt or truncated picture"},
    {"ListIntoAFullDisk", [](const ScratchFolder&) { return std::vector<std::string>{"list"}; }, "out.png", kFailure,
     "cannot write to standard output", OutputInto("/dev/full")},
    {"StatisticsIntoAFullDisk",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--stats"}); }, "out.png",
     kFailure, "cannot write to standard output", OutputInto("/dev/full")},
    // What reaches the terminal holds no control character of a file name.
    {"EscapeInTheNameOnATerminal",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Truncated(f, "\x1b]0;title\x07.png"), f / "out.png"); },
     "out.png", kFailure, "\\x1b]0;title\\x07.png: corrupt or truncated picture", OnATerminal()},
    // Whole numbers are decimal digits, and a huge one is out of range.
    {"ThreadsInHexadecimal",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--threads", "0x10"}); },
     "out.png", kUsage, "--threads: expected a whole number in decimal digits"},
    {"QualityInHexadecimal",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.jpg", {"--quality", "0x32"}); },
     "out.jpg", kUsage, "--quality: expected a whole number in decimal digits"},
    {"SliderWithABlank",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--set", "slider1val= 40"}); },
     "out.png", kUsage, "not a whole number; slider1val takes 0..100"},
    {"SliderHuge",
     [](const ScratchFolder& f) {
       // Twenty nines exceed even an unsigned 64-bit integer. The answer must still be "out of
       // range", not "not a whole number" nor a value that wrapped around into 0..100.
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--set", "slider1val=99999999999999999999"});
     },
     "out.png", kUsage, "out of range; slider1val takes 0..100"},
    {"JpegWiderThanTheFormatHolds",
     [](const ScratchFolder& f) {
       // One row of 70000 pixels breaks the limit of 65500 a side while the picture stays small,
       // and PNG has no trouble storing it.
       SavePicture(vips::VImage::black(70000, 1, vips::VImage::option()->set("bands", 3)).cast(VIPS_FORMAT_UCHAR),
                   f / "wide.png");
       return Apply("SkylightFilter", f / "wide.png", f / "out.jpg");
     },
     "out.jpg", kUsage, "out.jpg: JPEG holds at most 65500 pixels a side"},
    // Presets, recorded settings and variations name the file, line or option at fault.
    {"SavedPresetIsTheOutput",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--save-preset", f / "out.png"}); },
     "out.png", kUsage, "is the output"},
    {"SavedPresetIsTheHistogram",
     [](const ScratchFolder& f) {
       // h.png does not exist before the run, so the clash must be found by comparing the two
       // options, and neither may have created the file.
       return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--histogram", f / "h.png", "--save-preset", f / "h.png"});
     },
     "out.png", kUsage, "is also written as --histogram"},
    {"SavedPresetWithPickInABatch",
     [](const ScratchFolder& f) {
       // The same position can have a different colour in each of the two inputs, while there is
       // one preset file to write. That file, out.txt, is the one protected here.
       return std::vector<std::string>{"apply", "WhiteNeutralizer", Photo(f), Photo(f, {3, 8, false}, "b.png"),
                                       "--out-dir", f / "o", "--pick", "1,1", "--save-preset", f / "out.txt"};
     },
     "out.txt", kUsage, "--save-preset with --pick needs a single input"},
    {"PresetMissing",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--preset", f / "none.txt"}); },
     "out.png", kUsage, "none.txt: cannot read the preset: No such file or directory"},
    {"PresetLineWithoutAValue",
     [](const ScratchFolder& f) {
       WriteFileBytes(f / "p.txt", "# mine\nslider1val 40\n");
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--preset", f / "p.txt"});
     },
     "out.png", kUsage, "p.txt:2: expected CONTROL=VALUE"},
    {"PresetValueOutOfRange",
     [](const ScratchFolder& f) {
       WriteFileBytes(f / "p.txt", "filter: SKYLIGHT FILTER\n\nslider1val = 400\n");
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--preset", f / "p.txt"});
     },
     "out.png", kUsage, "p.txt:3: slider1val=400: out of range; slider1val takes 0..100"},
    {"PresetUnknownControl",
     [](const ScratchFolder& f) {
       WriteFileBytes(f / "p.json", "{\n \"controls\": {\n  \"slider1val\": 40,\n  \"sliderX\": 1}}");
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--preset", f / "p.json"});
     },
     "out.png", kUsage, "p.json:4: sliderX=1: \"Skylight Filter\" has no control \"sliderX\""},
    {"PresetForAnotherFilter",
     [](const ScratchFolder& f) {
       // With no controls in the preset, the filter's name is the only thing left to object to.
       WriteFileBytes(f / "p.json", "{\"filter\": \"vt2::Foliage\", \"controls\": {}}");
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--preset", f / "p.json"});
     },
     "out.png", kUsage, "p.json:1: the settings are for \"vt2::Foliage\", not \"Skylight Filter\""},
    {"PresetJsonCut",
     [](const ScratchFolder& f) {
       WriteFileBytes(f / "p.json", "{\"controls\": {\"slider1val\": 40,\n\n}}");
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--preset", f / "p.json"});
     },
     "out.png", kUsage, "p.json:3: expected \""},
    {"PresetJsonUnknownKey",
     [](const ScratchFolder& f) {
       WriteFileBytes(f / "p.json", "{\"filter\": \"vt2::SkylightFilter\",\n \"slider1val\": 40}");
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--preset", f / "p.json"});
     },
     "out.png", kUsage, "p.json:2: unknown key \"slider1val\""},
    {"SettingsFromAPictureWithoutThem",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--settings-from", f / "in.png"}); },
     "out.png", kUsage, "in.png: its XMP records no settings of an ipmhost run"},
    {"SettingsFromAnotherFilter",
     [](const ScratchFolder& f) {
       // A real run makes the picture that carries the settings. Its status is not looked at here:
       // if it failed, foliage.png would be missing and the message expected below would not
       // appear.
       RunIpmhost(Apply("Foliage", Photo(f), f / "foliage.png", {}));
       return Apply("SkylightFilter", f / "in.png", f / "out.png", {"--settings-from", f / "foliage.png"});
     },
     "out.png", kUsage, "foliage.png: the settings are for \"Foliage\" (vt2::Foliage), not \"Skylight Filter\""},
    {"PickRadiusNotANumber",
     [](const ScratchFolder& f) { return Apply("WhiteNeutralizer", Photo(f), f / "out.png", {"--pick", "1,2,r"}); },
     "out.png", kUsage, "expected X,Y or X,Y,RADIUS"},
    {"VariationsOfAnUnknownControl",
     [](const ScratchFolder& f) { return Variations(f, {"--vary", "strength"}); },
     "out.png", kUsage, "--vary strength: \"Photo Styler: Varitone\" has no control \"strength\""},
    {"VariationsOfAColour",
     [](const ScratchFolder& f) {
       // Variations always uses PhotoStylerVaritone, so the row that needs a colour control gives
       // its own words.
       return std::vector<std::string>{"variations", "WhiteNeutralizer", Photo(f), f / "out.png", "--vary", "advancedColor1"};
     },
     "out.png", kUsage, "advancedColor1 is a colour control"},
    {"VariationsValueOutOfRange",
     [](const ScratchFolder& f) { return Variations(f, {"--vary", "popup=1,7"}); },
     "out.png", kUsage, "--vary popup=7: out of range; popup takes 0..6 (7 items)"},
    {"VariationsValueMissing",
     [](const ScratchFolder& f) { return Variations(f, {"--vary", "slider1val=10,,30"}); },
     "out.png", kUsage, "--vary slider1val=: not a whole number"},
    {"VariationsOverThePicture",
     [](const ScratchFolder& f) {
       // The input is saved as out.png and then overwritten with the protected bytes, so the
       // refusal must come from the paths alone.
       return std::vector<std::string>{"variations", "PhotoStylerVaritone", Photo(f, {3, 8, false}, "out.png"), f / "out.png"};
     },
     "out.png", kUsage, "the output would replace the input"},
    {"ThreeFilesWithoutOutDir",
     [](const ScratchFolder& f) {
       // Three files and no --out-dir fit neither the form with one input and one output nor a
       // batch, and the last name must not be taken for the output.
       return std::vector<std::string>{"apply", "SkylightFilter", Photo(f), Photo(f, {3, 8, false}, "b.png"),
                                       f / "out.png"};
     },
     "out.png", kUsage, "apply takes FILTER INPUT OUTPUT"},
};

// Has nothing to prepare; it only hands each ErrorCase to the test as its parameter.
class RefusedRun : public testing::TestWithParam<ErrorCase> {};

// Standard error without the progress line (redrawn after "\r", cleared by
// "\r" and erasing to the end of the line), as it reads once it is gone;
// `*shown` gets all of it without those control sequences.
std::string WithoutProgress(const std::string& text, std::string* shown) {
  *shown = text;
  // Only these two sequences are taken out. An escape or carriage return in any other form, as
  // from a raw file name, keeps its control byte or leaves a part behind for the caller's check; a
  // lone "\r" is the exception.
  for (const std::string sequence : {"\r", "\033[K"}) {
    for (std::size_t at; (at = shown->find(sequence)) != std::string::npos;) shown->erase(at, sequence.size());
  }
  const std::size_t cleared = text.rfind("\r\033[K");
  // The sequence is four bytes: carriage return, escape, "[" and "K". From "half
  // done\r\033[Kipmhost: cancelled\n" the result is "ipmhost: cancelled\n". Text without the
  // sequence comes back whole, and anything printed before the last clearing is dropped.
  return cleared == std::string::npos ? text : text.substr(cleared + 4);
}

TEST_P(RefusedRun, SaysWhyAndWritesNothing) {
  const ErrorCase& c = GetParam();
  if (std::string(c.name) == "UnreadableInput" && ::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  // Only a limit on address space clashes with a sanitizer; the cases that limit the file size run
  // there as well.
  const bool limitsSpace = std::any_of(c.conditions.limits.begin(), c.conditions.limits.end(),
                                       [](const auto& limit) { return limit.first == RLIMIT_AS; });
  if (limitsSpace && kUnderSanitizer) GTEST_SKIP() << "a sanitizer maps more address space than any limit";
  ScratchFolder folder;
  // The order matters: setup first, then the protected file, which may replace one of setup's
  // pictures, then the list of names. Taken earlier, the list would lack files that the test
  // itself made.
  const std::vector<std::string> arguments = c.setup(folder);
  WriteFileBytes(folder / c.output, "precious");
  const std::vector<std::string> before = folder.Names();

  // The conditions apply to this run alone; a run that setup makes, as in
  // SettingsFromAnotherFilter, goes without them.
  const ProgramRun run = RunIpmhost(arguments, {}, c.conditions);
  std::string shown;
  const std::string err = WithoutProgress(run.err, &shown);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_THAT(err, HasSubstr(c.message));
  // The program's name must open the text, so nothing may come before the message, not even a
  // library's own warning.
  EXPECT_EQ(err.rfind("ipmhost: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.lines) << "lines: " << run.err;
  // Nothing a file name holds reaches the terminal raw, progress line included.
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char byte) {
    // char may be signed, which would make bytes from 0x80 up, as in UTF-8 names, negative and so
    // smaller than 0x20. The cast keeps them allowed, while escape (0x1b) and bell (0x07) fail.
    return byte == '\n' || static_cast<unsigned char>(byte) >= 0x20;
  })) << run.err;
  EXPECT_EQ(ReadFileBytes(folder / c.output), "precious");
  // Catches leftovers that the bytes above cannot show, such as temporary files, a half-written
  // histogram or a new folder, and also an input that disappeared.
  EXPECT_EQ(folder.Names(), before);
}

// The last argument names each test after its row, as in
// EveryErrorCase/RefusedRun.SaysWhyAndWritesNothing/MissingInput, so a single case can be picked
// with --gtest_filter.
INSTANTIATE_TEST_SUITE_P(EveryErrorCase, RefusedRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

// A plain test beside the table, since it compares against the filters found at run time. Its
// suite is RefusedRun without the EveryErrorCase prefix, so a filter for one does not select the
// other.
TEST(RefusedRun, UnknownFilterListsTheKnownOnes) {
  ScratchFolder folder;
  const ProgramRun run = RunIpmhost(Apply("NoSuchFilter", Photo(folder), folder / "out.png"));
  for (const ListedFilter& filter : BuiltFilters()) EXPECT_THAT(run.err, HasSubstr(filter.identifier));
}

}  // namespace
}  // namespace ipmtest
