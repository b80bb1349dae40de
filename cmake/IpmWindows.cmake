# What the 32-bit Windows build adds to every module and program.

enable_language(RC)

# The compiler's own runtimes go into each binary: a module must load on a
# plain Windows installation next to nothing but the system DLLs.
set(IPM_WINDOWS_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# Options for one filter module (called by ipm_add_filter_module).
function(ipm_windows_module_options module)
  # The .def file names the export undecorated; --kill-at drops the stdcall
  # suffix from the name __declspec(dllexport) would add beside it, so the
  # table holds IPMGETFUNCTIONS alone.
  target_link_options(${module} PRIVATE
    ${IPM_WINDOWS_STATIC_RUNTIME}
    -Wl,--kill-at
    -Wl,--no-undefined)
  # LoadImageA / dialogs (user32) and DeleteObject (gdi32).
  target_link_libraries(${module} PRIVATE user32 gdi32)
  install(TARGETS ${module} LIBRARY DESTINATION ${IPM_WINDOWS_PLUGIN_FOLDER} COMPONENT plugins)
  add_dependencies(windows_package ${module})
endfunction()

# Options for a program of this build (the conformance program, host tools).
function(ipm_windows_program_options target)
  target_link_options(${target} PRIVATE ${IPM_WINDOWS_STATIC_RUNTIME})
endfunction()

# The host is a 32-bit Windows program whose calls guarantee only 4-byte
# stack alignment, while GCC assumes 16 on entry. Telling it the truth makes
# every function with 16-byte aligned locals (the plane writer's staging
# buffers read by SSE2 loads) realign its own frame.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-mincoming-stack-boundary=2>)

# The i686 baseline computes doubles on the x87 unit, whose registers carry
# more precision than a double unless the caller's control word says
# otherwise. The tables built in Prepare must not depend on the host's
# control word, so every double variable is rounded to a double when it is
# stored, as on processors with SSE2 arithmetic.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffloat-store>)

# --- packaging: one folder with every module and the install note, ready to
# copy into the host's plug-in folder; `windows_package` zips it.
set(IPM_WINDOWS_PLUGIN_FOLDER "OruVivetone2" CACHE STRING
  "Folder under the install prefix that receives the Windows modules")
# The note with Windows line ends, as Notepad and every Windows editor show it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/../windows/INSTALL-Windows.txt ${CMAKE_BINARY_DIR}/INSTALL.txt
  @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/INSTALL.txt DESTINATION ${IPM_WINDOWS_PLUGIN_FOLDER} COMPONENT plugins)
set(IPM_WINDOWS_PACKAGE ${CMAKE_BINARY_DIR}/${IPM_WINDOWS_PLUGIN_FOLDER}-win32.zip)
add_custom_target(windows_package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/package
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${CMAKE_BINARY_DIR}/package
          --component plugins --strip
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package
          ${CMAKE_COMMAND} -E tar cf ${IPM_WINDOWS_PACKAGE} --format=zip ${IPM_WINDOWS_PLUGIN_FOLDER}
  COMMENT "Packing the Windows modules into ${IPM_WINDOWS_PACKAGE}"
  VERBATIM)
