# cmake -DOUTPUT=<source> -DNAMESPACE=<ns> -DFILES=<a;b;...> -P embed_files.cmake
#
# Turns files (a page's HTML, CSS and JavaScript) into a C++ source that
# defines `NAMESPACE::kPageAssets[]` (name, bytes, size of each file, named
# by its file name) and `NAMESPACE::kPageAssetCount`.
cmake_minimum_required(VERSION 3.25)

set(arrays "")
set(entries "")
set(number 0)
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  file(READ ${file} bytes HEX)
  string(LENGTH "${bytes}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  # Lines of 32 bytes.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n  " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kAsset${number}[] = {\n  ${bytes}0x00};\n")
  string(APPEND entries "  {\"${name}\", kAsset${number}, ${size}},\n")
  math(EXPR number "${number} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp
  "// Made by cmake/embed_files.cmake from the page's files; edit those instead.\n"
  "#include \"page_assets.h\"\n\n"
  "namespace ${NAMESPACE} {\nnamespace {\n${arrays}}  // namespace\n\n"
  "extern const PageAsset kPageAssets[];\nextern const std::size_t kPageAssetCount;\n"
  "const PageAsset kPageAssets[] = {\n${entries}};\n"
  "const std::size_t kPageAssetCount = ${number};\n\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
