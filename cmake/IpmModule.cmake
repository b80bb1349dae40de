# ipm_add_filter_module(<module>
#     CLASS <filter class>              identifier "vt2::<class>"
#     DISPLAY_NAME <name shown to the user and in the document>
#     CATEGORY Traditional|Stylizing    "Oru Vivetone 2.0: <category>"
#     SOURCES <filter sources>...
#     KERNELS <kernel sources>...
#     BASIC_PAGE <rows of the basic tab page, XML>
#     [ADVANCED_TAB]
#     [BITMAPS <id> <file.bmp> ...])
#
# Builds <module>.ipm in the build tree's modules/ folder from the filter's
# sources, its kernel sources once per implementation level
# (ipm_add_level_kernels), the shared frame (ipm_frame), the filter's entry
# in the module's list and its UI document assembled from the framework's
# frame and the filter's basic page (framework/module_identity.h), and the
# module's bitmap resources (the logo 666 is added to every module). Also
# defines <module>_objects, the filter alone, for tests that link one filter
# directly, and leaves the document in generated/<module>.ui.xml of the
# filter's build folder (the UI_DOCUMENT property of <module>_objects).

set(IPM_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The instruction sets of the levels' kernel units on x86: the portable
# level may use no MMX or SSE instruction (nor any of their successors), the
# SSE level MMX and SSE but nothing later, and the SSE2 level is compiled for
# SSE2, which a 32-bit build does not otherwise target.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|x86_64|AMD64|amd64)$")
  set(IPM_LEVEL_OPTIONS_ANSIC -mno-mmx -mno-sse)
  set(IPM_LEVEL_OPTIONS_SSE -mmmx -msse -mno-sse2)
  set(IPM_LEVEL_OPTIONS_SSE2 -msse2)
endif()

# ipm_add_level_kernels(<target> <kernel source>...)
#
# Compiles each kernel source into <target> once per implementation level,
# each unit with IPM_KERNEL_LEVEL set (framework/kernel_level.h) and that
# level's instruction set. A kernel source defines its entry points as
# templates of the level and instantiates them for ipm::UnitLevel.
function(ipm_add_level_kernels target)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${gen})
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME_WE)
    foreach(level ANSIC:1 SSE:2 SSE2:3)
      string(REPLACE ":" ";" parts ${level})
      list(GET parts 0 name)
      list(GET parts 1 number)
      string(TOLOWER ${name} lower)
      set(unit ${gen}/${stem}.${lower}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT
        "// Generated: ${source} compiled for the ${name} level.\n#include \"${path}\"\n" @ONLY)
      set_source_files_properties(${unit} PROPERTIES
        COMPILE_DEFINITIONS IPM_KERNEL_LEVEL=${number}
        COMPILE_OPTIONS "${IPM_LEVEL_OPTIONS_${name}}")
      target_sources(${target} PRIVATE ${unit})
    endforeach()
  endforeach()
endfunction()

# Writes the bytes of `input` as a C array; a fourth argument TERMINATE adds
# a zero byte at the end.
function(ipm_embed_bytes input array_name out_var)
  file(READ ${input} hex HEX)
  if(ARGV3 STREQUAL "TERMINATE")
    string(APPEND hex "00")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  set(${out_var} "const uint8_t ${array_name}[] = {\n${bytes}};\n" PARENT_SCOPE)
endfunction()

function(ipm_add_filter_module module)
  cmake_parse_arguments(ARG "ADVANCED_TAB" "CLASS;DISPLAY_NAME;CATEGORY;BASIC_PAGE" "SOURCES;KERNELS;BITMAPS" ${ARGN})
  if(NOT ARG_CATEGORY MATCHES "^(Traditional|Stylizing)$")
    message(FATAL_ERROR "${module}: CATEGORY must be Traditional or Stylizing")
  endif()
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${gen})
  set(ui_dir ${PROJECT_SOURCE_DIR}/framework/ui)

  # --- the UI document: frame, basic page, optional advanced page.
  set(DISPLAY_NAME "${ARG_DISPLAY_NAME}")
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_BASIC_PAGE} BASIC_PAGE_ROWS)
  if(ARG_ADVANCED_TAB)
    file(READ ${ui_dir}/advanced_tab_caption.xml ADVANCED_TAB_CAPTION)
    file(READ ${ui_dir}/advanced_tab_page.xml ADVANCED_TAB_PAGE)
  else()
    set(ADVANCED_TAB_CAPTION "")
    set(ADVANCED_TAB_PAGE "")
  endif()
  file(READ ${ui_dir}/document_frame.xml.in frame)
  string(CONFIGURE "${frame}" document @ONLY)
  file(CONFIGURE OUTPUT ${gen}/${module}.ui.xml CONTENT "${document}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_BASIC_PAGE} ${ui_dir}/document_frame.xml.in
    ${ui_dir}/advanced_tab_caption.xml ${ui_dir}/advanced_tab_page.xml)
  ipm_embed_bytes(${gen}/${module}.ui.xml kDocumentBytes document_array TERMINATE)
  file(CONFIGURE OUTPUT ${gen}/${module}_identity.cpp CONTENT
"// Generated: the filter's entry from the build's arguments, its document
// from ${ARG_BASIC_PAGE} and the framework's document frame.
#include <cstdint>
#include \"framework/module_identity.h\"
namespace {
${document_array}}
namespace ipm {
const ipmFilterDescriptor kModuleFilter = {
    nullptr, \"vt2::${ARG_CLASS}\", \"${ARG_DISPLAY_NAME}\", \"Oru Vivetone 2.0: ${ARG_CATEGORY}\", 2};
const char* const kModuleUiDocument = reinterpret_cast<const char*>(kDocumentBytes);
}
" @ONLY)

  # --- bitmap resources: the logo and the filter's own.
  set(bitmaps 666 ${PROJECT_SOURCE_DIR}/resources/logo.bmp ${ARG_BITMAPS})
  set(resource_arrays "")
  set(resource_rows "")
  set(rc_lines "")
  list(LENGTH bitmaps n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET bitmaps ${i} id)
    list(GET bitmaps ${j} file)
    if(NOT IS_ABSOLUTE ${file})
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    ipm_embed_bytes(${file} kBitmap${id} array)
    string(APPEND resource_arrays "${array}")
    string(APPEND resource_rows "    {${id}, kBitmap${id}, sizeof kBitmap${id}},\n")
    string(APPEND rc_lines "${id} BITMAP \"${file}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${gen}/${module}_resources.cpp CONTENT
"// Generated: the module's bitmap resources.
#include <cstdint>
#include \"platform/resources.h\"
namespace {
${resource_arrays}}
namespace ipm::platform {
const EmbeddedResource kEmbeddedResources[] = {
${resource_rows}    {0, nullptr, 0},
};
}
" @ONLY)
  file(CONFIGURE OUTPUT ${gen}/${module}.rc CONTENT
"#include \"${PROJECT_SOURCE_DIR}/platform/about_dialog.rc\"\n${rc_lines}" @ONLY)

  # --- the filter alone, then the module.
  add_library(${module}_objects OBJECT ${ARG_SOURCES} ${gen}/${module}_identity.cpp)
  set_target_properties(${module}_objects PROPERTIES UI_DOCUMENT ${gen}/${module}.ui.xml)
  ipm_add_level_kernels(${module}_objects ${ARG_KERNELS})
  if(NOT WIN32)
    target_sources(${module}_objects PRIVATE ${gen}/${module}_resources.cpp)
  endif()
  target_include_directories(${module}_objects PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${module}_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  add_library(${module} MODULE $<TARGET_OBJECTS:${module}_objects>)
  target_link_libraries(${module} PRIVATE ipm_frame)
  set_target_properties(${module} PROPERTIES
    PREFIX "" SUFFIX ".ipm"
    INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${IPM_MODULE_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${IPM_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${module} PRIVATE ${gen}/${module}.rc ${IPM_CMAKE_DIR}/module_exports.def)
    ipm_windows_module_options(${module})
  else()
    target_link_options(${module} PRIVATE
      -Wl,--version-script=${IPM_CMAKE_DIR}/module_exports.map -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY IPM_FILTER_MODULES ${module})
endfunction()

# Filled in by the Windows build.
if(NOT COMMAND ipm_windows_module_options)
  function(ipm_windows_module_options module)
  endfunction()
endif()
