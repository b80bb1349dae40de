# The shared UI document checks (ui_document_check.h) as a small library:
#   include(${PROJECT_SOURCE_DIR}/tests/support/ui_document_check.cmake)
#   target_link_libraries(<tests> PRIVATE ipm_ui_document_check)
# Safe to include from several test folders; pugixml is found in each, so its
# imported target is visible wherever the library is linked.
find_package(pugixml REQUIRED)
if(NOT TARGET ipm_ui_document_check)
  add_library(ipm_ui_document_check STATIC ${CMAKE_CURRENT_LIST_DIR}/ui_document_check.cpp)
  target_include_directories(ipm_ui_document_check PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(ipm_ui_document_check PUBLIC GTest::gtest pugixml::pugixml)
endif()
