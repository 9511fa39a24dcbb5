# qzv_add_tests(<name> [QT] SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest executable and registers each of its tests with CTest. With QT the tests
# run inside a QApplication (offscreen), for event loops and widgets.
function(qzv_add_tests name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qzv_test_main GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QZV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QZV_BIN_DIR=${QZV_BIN_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# qzv_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
# Benchmarks are built only when Google Benchmark is present and are run by hand, never by ctest.
function(qzv_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Every folder's sources are the .cpp and .h files directly in it; its tests are the .cpp files
# in its tests/ subfolder.
set(QZV_PCH_HEADERS <string> <string_view> <vector> <map> <memory> <functional> <algorithm>
    <QString> <QObject> <QWidget>)

# qzv_folder_library(<name> [SHARED] [NO_PCH] LIBS <targets...>)
function(qzv_folder_library name)
  cmake_parse_arguments(ARG "SHARED;NO_PCH" "" "LIBS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources} ${ARG_EXTRA_SOURCES})
  else()
    add_library(${name} STATIC ${sources} ${ARG_EXTRA_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(NOT ARG_NO_PCH)
    target_precompile_headers(${name} PRIVATE ${QZV_PCH_HEADERS})
  endif()
endfunction()

# qzv_folder_tests(<name> LIBS <targets...>): the folder's tests/*.cpp, run inside a QApplication.
function(qzv_folder_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT sources)
    return()
  endif()
  qzv_add_tests(${name} QT SOURCES ${sources} LIBS ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${QZV_PCH_HEADERS})
endfunction()
