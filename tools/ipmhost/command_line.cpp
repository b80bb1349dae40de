/*
 * Declares ipmhost's commands and options with CLI11 and binds them to the fields of one
 * CommandLine record, which a parse then fills. The constructor sets up the program first and then
 * adds the commands, with the validators and two option groups shared between them. CLI11 keeps
 * references to the bound fields, so record and app live together in the parser, which cannot be
 * copied. Chosen() needs a successful parse before it; HelpText() works from the declarations
 * alone. Values are checked one at a time, and no rule between two options is declared here.
 */
#include "command_line.h"

#include <algorithm>

#include "cli_error.h"
#include "eyedropper.h"
#include "output_conversion.h"
#include "host/embed/names.h"
#include "tile_size.h"

#ifndef IPMHOST_VERSION
// A build that defines this must give a quoted string literal, because the constructor joins it to
// the literals beside it.
#define IPMHOST_VERSION "0"
#endif

namespace ipmhost {
namespace {

void AddCommonOptions(CLI::App& app, CommonOptions& common) {
  // One folder per --modules: with extra values allowed, `apply --modules DIR FILTER INPUT OUTPUT`
  // could lose words meant as positionals to the folder list.
  app.add_option("--modules", common.moduleFolders,
                 "Folder to search for filter modules first (repeatable); then IPM_MODULE_PATH, then next to "
                 "the program")
      ->allow_extra_args(false)
      ->check(CLI::ExistingDirectory);
  app.add_flag("-q,--quiet", common.quiet, "No progress display, and no line per file a batch writes");
  app.add_flag("--check", common.check,
               "Check what the filters do against the host's rules (guard bytes around the pictures, locks, "
               "work images, control reads); a filter that breaks one fails the run. Slower");
}

// Whole numbers in decimal digits only: CLI11 alone would take "0x10" as
// sixteen, "010" as eight (octal) and " 4" as four. Leading zeros go, so
// that what CLI11 converts is decimal.
CLI::Validator DecimalValidator() {
  // Attach it with transform(), not check(): check() works on a copy, so the zeros taken off would
  // be back for the conversion, and transform() also runs ahead of the Range check. A sign is
  // refused, being no digit. Length is not limited here; Range refuses a number too large for an
  // int.
  return CLI::Validator(
      [](std::string& text) {
        // CLI11 takes a returned text as the error message and an empty one as acceptance. Empty
        // input needs its own test, since find_first_not_of finds nothing wrong in it.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
          return "expected a whole number in decimal digits, got \"" + text + "\"";
        }
        // Keeps the last digit even when all are zeros: for "000" the search gives npos and min()
        // picks 2, leaving "0"; for "010" it gives 1, leaving "10".
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
        return std::string();
      },
      "");
}

CLI::Validator TileValidator() {
  return CLI::Validator(
      [](std::string& text) {
        // The size parsed here is thrown away: the validator passes on the message, and the --tile
        // callback parses the same text again to store it.
        TileSize ignored;
        return ParseTileSize(text, &ignored);
      },
      "WxH|0");
}

CLI::Validator PickValidator() {
  return CLI::Validator(
      [](std::string& text) {
        // ApplyOptions::pick keeps the text itself, so this parse just turns a malformed position
        // into a command-line error. --flatten and its validator work the same way.
        PixelPosition ignored;
        return ParsePixelPosition(text, &ignored);
      },
      "X,Y[,R]");
}

CLI::Validator BackgroundValidator() {
  return CLI::Validator(
      [](std::string& text) {
        std::array<uint8_t, 3> ignored;
        return ParseBackground(text, &ignored);
      },
      "COLOUR");
}

// --set, --preset and --settings-from, as apply and variations take them.
void AddSettingsOptions(CLI::App* command, SettingsOptions& options) {
  // Works on the SettingsOptions base that ApplyOptions and VariationsOptions share. --set is left
  // to the two commands, which word its help differently. A file that does not exist gets past the
  // parse, as neither option checks for it.
  command->add_option("--preset", options.preset,
                      "Read control values from a preset file: CONTROL=VALUE lines (# comments, an optional "
                      "line filter: NAME) or JSON {\"filter\": NAME, \"controls\": {CONTROL: VALUE, ...}}; "
                      "--set overrides them");
  command->add_option("--settings-from", options.settingsFrom,
                      "Take the control values back from a picture an earlier run wrote (its XMP); a preset "
                      "and --set override them");
}

// Combinations such as --in-place with --out-dir, and the split of FILES into inputs and output,
// pass the parser as they are; the code that runs the command has to sort them out.
void AddApplyCommand(CLI::App& app, ApplyOptions& options) {
  CLI::App* apply = app.add_subcommand("apply", "Apply a filter to pictures");
  apply->footer(
      "Forms:\n"
      "  ipmhost apply FILTER INPUT OUTPUT [options]\n"
      "  ipmhost apply FILTER INPUT... --out-dir DIR [options]   (an INPUT may be a folder)\n"
      "  ipmhost apply FILTER INPUT... --suffix TEXT|--format EXT [options]   (beside the inputs)\n"
      "  ipmhost apply FILTER FILE... --in-place [options]   (each file replaced by its result)\n"
      "FILTER is an identifier (vt2::SkylightFilter), a class name (SkylightFilter), a display name\n"
      "(\"Skylight Filter\", any case), the start of one (skylight) or the path of a module file.\n"
      "The output format follows the output's extension: .jpg .jpeg .png .tif .tiff .pgm .ppm .pnm.\n"
      "Exit status: 0 done, 1 a file, module or render failed, 2 refused command line, 130 cancelled\n"
      "with Ctrl-C.");
  // Positionals fill in the order declared: the first free word is FILTER and the rest go to
  // FILES, so swapping these two declarations would change the command line.
  apply->add_option("FILTER", options.filter, "The filter to apply")->required();
  // One list serves both forms: `apply skylight a.jpg b.jpg` gives {a.jpg, b.jpg}, with the output
  // last unless an option asks for a batch. required() demands one entry, not two.
  apply->add_option("FILES", options.files, "INPUT OUTPUT, or the inputs of a batch (--out-dir, --in-place, --suffix, --format)")->required();
  apply->add_option("-o,--out-dir", options.outDir,
                    "Write every input under its own name into this folder (created if missing)");
  apply->add_flag("--in-place", options.inPlace,
                  "Replace each input by its result (still written whole before it replaces the input); "
                  "without it no output may be an input");
  apply->add_flag("-n,--no-clobber", options.noClobber, "Keep every existing output: its input is skipped");
  apply->add_flag("-r,--recursive", options.recursive,
                  "Batch: enter the sub-folders of a folder given, mirrored under --out-dir");
  apply->add_option("--suffix", options.suffix,
                    "Batch: add TEXT to each output's name before its extension (photo.jpg -> photo-warm.jpg); "
                    "without --out-dir, beside the input");
  // ignore_case affects the comparison alone: check() leaves the stored text as typed, so --format
  // JPG passes and options.format holds "JPG".
  apply->add_option("--format", options.format,
                    "Batch: write every output in this format, by its extension; without --out-dir, beside the input")
      ->check(CLI::IsMember({"jpg", "jpeg", "png", "tif", "tiff", "pgm", "ppm", "pnm"}, CLI::ignore_case));
  apply->add_flag("--keep-orientation", options.keepOrientation,
                  "Filter the pixels as stored and carry the orientation tag on, instead of turning the "
                  "picture upright as it is displayed (and writing it with orientation 1)");
  // One --set takes one CONTROL=VALUE; with extra values allowed, file names after it could be
  // taken as settings. The text is not examined here, because the controls depend on the filter.
  apply->add_option("-s,--set", options.settings,
                    "Set a control by its name or alias, in any case: slider1val=40 or strength=40, popup=2 or "
                    "style=sepia, advancedColor1=1.0,0.92,0.63 or white-point=#FFEBA0 (repeatable; "
                    "`ipmhost info FILTER` lists the controls, their aliases and items)")
      ->allow_extra_args(false);
  AddSettingsOptions(apply, options);
  apply->add_option("--save-preset", options.savePreset,
                    "Write the run's settings, every control, as a preset (JSON for a .json name, else text)");
  // CLI11 runs the check before the callback, so ParseTileSize has already accepted the text and
  // its result can be dropped. default_str() changes just the help; the default itself is
  // TileSize::Default() in ApplyOptions.
  apply
      ->add_option_function<std::string>(
          "--tile", [&options](const std::string& text) { ParseTileSize(text, &options.tile); },
          "Request grid: tiles of W×H pixels from the top-left in raster order, 0 for the whole "
          "image as one request, or auto: full-width strips for filters without margins, "
          "1024x256 tiles for the others")
      ->check(TileValidator())
      ->default_str("auto");
  // The stored 0, one thread per core, cannot be typed: the range begins at 1, so --threads 0 is
  // refused and leaving the option out gives the default.
  apply->add_option("-j,--threads", options.threads,
                    "Rectangles rendered at once (default: one per core; at most one per row of rectangles)")
      ->transform(DecimalValidator())
      ->check(CLI::Range(1, kMaxThreads));
  apply->add_option("--level", options.level, "Implementation level of the filters (sets PHOTARIS_IMPLSEL)")
      ->check(CLI::IsMember({"ANSIC", "SSE", "SSE2", "ALTIVEC"}));
  apply->add_option("--quality", options.save.jpegQuality, "JPEG quality of the output")
      ->transform(DecimalValidator())
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  apply->add_flag("--strip", options.save.stripMetadata, "Drop ICC profile, EXIF and XMP instead of copying them");
  // {white} is the value stored for a bare --flatten. Another colour must be joined with "=": a
  // flag takes no following word, so in `--flatten black` the word black would be read as a
  // positional.
  apply->add_flag("--flatten{white}", options.flatten,
                  "Drop the alpha channel, laying the picture over white or --flatten=COLOUR (black, #RRGGBB): "
                  "for JPEG and PNM outputs")
      ->check(BackgroundValidator())
      ->option_text("[=COLOUR]");
  apply->add_option("--depth", options.depth, "Reduce 16-bit samples to 8 (rounded): for JPEG outputs")
      ->check(CLI::IsMember({"8"}));
  apply->add_option("--png-compression", options.save.pngCompression,
                    "PNG compression effort, 0 (none, fastest) to 9 (smallest, slowest)")
      ->transform(DecimalValidator())
      ->check(CLI::Range(0, 9))
      ->capture_default_str();
  apply->add_option("--tiff-compression", options.save.tiffCompression, "TIFF compression")
      ->check(CLI::IsMember({"none", "lzw", "deflate"}))
      ->capture_default_str();
  apply->add_flag("--runstats", options.runStats, "Print the time of the run and of decoding, rendering and encoding apart, megapixels per second "
                  "of rendering and peak memory");
  apply->add_flag("--stats", options.stats,
                  "Print the four clipping statistics of filters with the advanced tab (RedIntegral ...), then "
                  "a line for each saying what it measures");
  apply->add_option("--histogram", options.histogram,
                    "Write the histogram the filter shows on its advanced tab as a picture (e.g. hist.png), "
                    "with its zones' labels and a level axis");
  apply
      ->add_option("--pick", options.pick,
                   "Eyedropper: set the colour control advancedColor1 from the input's pixel at column X, row Y (as "
                   "displayed), "
                   "or the mean of a disc of radius R around it; prints the colour taken")
      ->check(PickValidator());
}

// --columns, --size and --quality of a contact sheet.
void AddSheetOptions(CLI::App* command, int& columns, int& size, int& quality, const char* columnsMeaning,
                     const char* sizeMeaning) {
  // The range starts at 1 although the field starts at 0 for an automatic layout. No default is
  // captured, as the help would show that 0; columnsMeaning explains it instead.
  command->add_option("--columns", columns, columnsMeaning)
      ->transform(DecimalValidator())
      ->check(CLI::Range(1, 100));
  // The default shown is what the bound variable holds at this point: 320 from
  // ContactSheetRequest, 800 from VariationsOptions.
  command->add_option("--size", size, sizeMeaning)
      ->transform(DecimalValidator())
      ->check(CLI::Range(16, 4096))
      ->capture_default_str();
  command->add_option("--quality", quality, "JPEG quality of the sheet")
      ->transform(DecimalValidator())
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
}

void AddContactSheetCommand(CLI::App& app, ContactSheetRequest& request) {
  CLI::App* sheet = app.add_subcommand("contact-sheet", "Lay pictures out side by side, each captioned");
  sheet->footer("Form:\n  ipmhost contact-sheet OUTPUT --image CAPTION FILE [--image CAPTION FILE]...");
  sheet->add_option("OUTPUT", request.output, "The contact sheet to write (.jpg, .png, .tif ...)")->required();
  // Two words per picture, stored as a pair: `--image Before a.jpg` gives {"Before", "a.jpg"}, and
  // WriteContactSheet opens the second and captions it with the first. Swapping them would take
  // captions for paths.
  sheet->add_option("-i,--image", request.pictures, "A caption and the picture shown above it (repeatable)")
      ->required();
  AddSheetOptions(sheet, request.columns, request.cellSize, request.save.jpegQuality,
                  "Pictures per row (default: all, at most 4)", "Longest side of each picture in pixels");
}

void AddVariationsCommand(CLI::App& app, VariationsOptions& options) {
  CLI::App* variations =
      app.add_subcommand("variations", "Render a picture once per value of a control, side by side on one sheet");
  variations->footer(
      "Form:\n"
      "  ipmhost variations FILTER PICTURE SHEET [--vary CONTROL[=V1,V2,...]] [options]\n"
      "Each value renders a preview of PICTURE; without values, a pop-up shows every item and a slider\n"
      "five values over its usual range. Without --vary: the filter's pop-up, else its first slider.");
  variations->add_option("FILTER", options.filter, "The filter to apply")->required();
  variations->add_option("PICTURE", options.picture, "The picture to render")->required();
  variations->add_option("SHEET", options.sheet, "The contact sheet to write (.jpg, .png, .tif ...)")->required();
  variations->add_option("--vary", options.vary, "The control to vary, and optionally its values: popup, slider1val=20,40,60");
  variations->add_option("-s,--set", options.settings, "Set a control for every rendering (repeatable)")
      ->allow_extra_args(false);
  AddSettingsOptions(variations, options);
  AddSheetOptions(variations, options.columns, options.size, options.save.jpegQuality,
                  "Previews per row (default: all, at most 4; five in one row)",
                  "Longest side of each preview in pixels (the picture is shrunk first)");
}

void AddServeCommand(CLI::App& app, ServeOptions& options) {
  CLI::App* serve = app.add_subcommand("serve", "Show each filter's settings panel in the browser, with a live preview");
  serve->footer(
      "Form:\n"
      "  ipmhost serve [PHOTO|FOLDER]... [--port P] [--open]\n"
      "Prints the address to open; it carries the session's token, without which the server answers\n"
      "nothing. Only the named pictures (and those uploaded in the page) are shown.");
  serve->add_option("PICTURES", options.pictures, "Photos, or folders of photos, to show (more can be uploaded in the page)");
  // Unlike --threads, 0 can be typed here and equals the default, any free port.
  serve->add_option("--port", options.port, "Port to listen on (default: any free one)")
      ->transform(DecimalValidator())
      ->check(CLI::Range(0, 65535));
  serve->add_option("--listen", options.listen,
                    "Address to listen on; anything but the loopback address lets other machines connect")
      ->capture_default_str();
  serve->add_flag("--open", options.open, "Open the address in the desktop's browser");
  serve->add_option("--preview-size", options.previewSize, "Longest side of the preview in pixels")
      ->transform(DecimalValidator())
      ->check(CLI::Range(64, 8192))
      ->capture_default_str();
}

}  // namespace

// The initialisers of line_ have run before the body binds it, so the defaults captured for the
// help are those of the option structs.
CommandLineParser::CommandLineParser()
    : app_("ipmhost " IPMHOST_VERSION
           " - apply Oru Vivetone filter modules to pictures (JPEG, PNG, TIFF, PGM/PPM; 8/16-bit grey/RGB)") {
  // Without a fixed name CLI11 would show argv[0] in the help; HelpText() also reads it when
  // nothing has been parsed.
  app_.name("ipmhost");
  // CLI11 reports --version, like --help, by throwing from parse(), so the caller must not take
  // every CLI::ParseError for a failure.
  app_.set_version_flag("--version", "ipmhost " IPMHOST_VERSION);
  app_.require_subcommand(1);
  // Has to come before the commands are added, because a sub-command copies this setting from its
  // parent when created. Without it `ipmhost list --quiet` would be refused, as --quiet belongs to
  // the program.
  app_.fallthrough();  // global options may follow the command's own

  AddCommonOptions(app_, line_.common);

  list_ = app_.add_subcommand("list", "List every filter found: identifier, display name, category, module");
  list_->add_flag("--tsv", line_.tabSeparated, "Tab-separated, without heading, for scripts");

  info_ = app_.add_subcommand("info", "Describe what a filter does and each control: its caption, name, alias, "
                                      "range, usual range, default, items and angles");
  info_->add_option("FILTER", line_.infoFilter,
                    "Identifier, class name, display name (or the start of one), or module path")
      ->required();
  info_->add_flag("--json", line_.infoJson, "The same as JSON, for scripts (keys in the README)");

  help_ = app_.add_subcommand("help", "Show the help of the program or of one command");
  // Optional and unchecked: left empty it gives the program's help, and HelpText() refuses an
  // unknown name with a suggestion.
  help_->add_option("COMMAND", line_.helpCommand, "list, info, apply, contact-sheet, variations or serve");

  app_.footer(
      "Forms:\n"
      "  ipmhost list [--tsv]\n"
      "  ipmhost info FILTER [--json]\n"
      "  ipmhost apply FILTER INPUT OUTPUT [--set CONTROL=VALUE]... [--preset FILE] [--save-preset FILE]\n"
      "        [--settings-from PICTURE] [--stats] [--histogram FILE] [options]\n"
      "  ipmhost apply FILTER INPUT... --out-dir DIR [options]   (or --in-place, --suffix, --format)\n"
      "  ipmhost contact-sheet OUTPUT --image CAPTION FILE [--image CAPTION FILE]...\n"
      "  ipmhost variations FILTER PICTURE SHEET [--vary CONTROL[=V1,V2,...]] [--set ...] [--size N]\n"
      "  ipmhost serve [PHOTO|FOLDER]... [--port P] [--open]\n"
      "Every option of a command: ipmhost COMMAND --help, or ipmhost help COMMAND.\n"
      "Start with: ipmhost list, then ipmhost info FILTER for its controls and how to set them.");

  AddApplyCommand(app_, line_.apply);
  AddContactSheetCommand(app_, line_.sheet);
  AddVariationsCommand(app_, line_.variations);
  AddServeCommand(app_, line_.serve);
}

// contact-sheet is what remains when no test matches, so a command added to the constructor
// without a line here would be reported as kContactSheet, and so would a call without a successful
// parse.
Command CommandLineParser::Chosen() const {
  if (*list_) return Command::kList;
  if (*info_) return Command::kInfo;
  if (*help_) return Command::kHelp;
  if (app_.got_subcommand("apply")) return Command::kApply;
  if (app_.got_subcommand("variations")) return Command::kVariations;
  if (app_.got_subcommand("serve")) return Command::kServe;
  return Command::kContactSheet;
}

std::string CommandLineParser::HelpText(const std::string& command) const {
  // The formatter itself: App::help() would show the help of the command
  // parsed, which is `help`.
  const auto formatter = app_.get_formatter();
  if (command.empty()) return formatter->make_help(&app_, app_.get_name(), CLI::AppFormatMode::Normal);
  std::vector<std::string> names;
  // The filter that accepts everything is needed: without an argument get_subcommands() returns
  // the commands parsed, not those declared. If no name matches, the loop has gathered them all
  // for the error.
  for (const CLI::App* sub : app_.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->get_name() == command) return formatter->make_help(sub, "ipmhost " + command, CLI::AppFormatMode::Normal);
    names.push_back(sub->get_name());
  }
  std::string known;
  for (const std::string& name : names) known += (known.empty() ? "" : ", ") + name;
  throw CliError("help: no command \"" + command + "\"" + ipm::embed::DidYouMean(command, names) +
                     "; the commands are " + known,
                 kExitUsage);
}

}  // namespace ipmhost
