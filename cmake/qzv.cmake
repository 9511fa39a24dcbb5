# QZV_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (gcc or
# clang): leaks are reported, and the first undefined behaviour ends the process. Optimised just
# enough to keep the suite fast; benchmarks are left out. QZV_FUZZ=ON implies it.
option(QZV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QZV_FUZZ "Build the fuzz targets with libFuzzer (needs clang)" OFF)
if(QZV_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QZV_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()
if(QZV_SANITIZE OR QZV_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
  if(QZV_FUZZ)
    # Coverage for libFuzzer in every library the targets call into.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  # The sanitizers' defaults and the third-party leak suppressions, built into every binary.
  add_library(qzv_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizeroptions.cpp)
  set_target_properties(qzv_sanitizer_options PROPERTIES AUTOMOC OFF)
  if(QZV_FUZZ)
    target_compile_definitions(qzv_sanitizer_options PRIVATE QZV_FUZZ_BUILD)
  endif()
  link_libraries(qzv_sanitizer_options)
endif()

# Start-up time goes largely into the dynamic loader's symbol look-ups. Inline functions and template
# code are bound inside the library that holds them instead of being exported, and a library's calls
# to its own functions are bound when it is linked: the loader then looks up only what crosses a
# library boundary. (No code here compares addresses of inline functions across libraries.)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:-Bsymbolic-functions>)

# Unity builds: the library and test targets compile their sources in batches, each batch as one
# translation unit, so that the Qt, standard-library and GoogleTest headers and the code generated
# from their templates are compiled once per batch instead of once per file (a cold build takes
# about 40% less CPU time). Names local to a source file (anonymous namespaces, static functions, macros) must
# therefore be unique within its target. -DQZV_UNITY_BUILD=OFF compiles file by file, which is
# quicker when editing one file over and over.
option(QZV_UNITY_BUILD "Compile library and test sources in batches (unity build)" ON)
set(QZV_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch in a unity build")
function(qzv_unity_build target)
  if(QZV_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QZV_UNITY_BATCH_SIZE})
    # gcc takes the included source files for headers and warns of every file-local type that a
    # class of that file uses, which is right for a source file.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# qzv_add_tests(<name> [QT] SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest executable and registers each of its tests with CTest. With QT the tests
# run inside a QApplication (offscreen), for event loops and widgets, and find the sources and the
# program folder through QZV_SOURCE_DIR and QZV_BIN_DIR (set by the test main).
function(qzv_add_tests name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qzv_test_main GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  qzv_unity_build(${name})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen
    DISCOVERY_TIMEOUT 60)
endfunction()

# qzv_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
# Benchmarks exist only when Google Benchmark is present; the plain build compiles them, so none
# goes stale unseen (`cmake --build out --target benchmarks` builds just them). They are run by
# hand, never by ctest.
add_custom_target(benchmarks)
function(qzv_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND OR QZV_SANITIZE OR QZV_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(benchmarks ${name})
endfunction()

# Every folder's sources are the .cpp and .h files directly in it; its tests are the .cpp files
# in its tests/ subfolder.
set(QZV_PCH_HEADERS <string> <string_view> <vector> <map> <memory> <functional> <algorithm>
    <QString> <QObject> <QWidget>)

# qzv_folder_library(<name> [SHARED] [NO_PCH] LIBS <targets...> [EXCLUDE <files...>])
# SHARED keeps the target's own name as the file name (see below). EXCLUDE leaves files of the
# folder to a library of their own.
function(qzv_folder_library name)
  cmake_parse_arguments(ARG "SHARED;NO_PCH" "" "LIBS;EXTRA_SOURCES;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  # Every layer is a shared library, so that the many test and replay programs each link a few
  # libraries instead of copying the whole house into themselves. SHARED marks a library whose file
  # name is its own (the access library, the platform); the others get the qzv_ prefix so that no
  # layer's file can be mistaken for a system library of the same name.
  add_library(${name} SHARED ${sources} ${ARG_EXTRA_SOURCES})
  if(NOT ARG_SHARED)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME qzv_${name})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  qzv_unity_build(${name})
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
  qzv_test_pch()
  target_precompile_headers(${name} REUSE_FROM qzv_test_pch)
endfunction()

# The folder tests' one precompiled header (each test program made its own, of about 150 MB). Its
# target is a test-like program, so that the header is compiled with the options of the programs that
# use it; the macros they have beside (their libraries' and Qt modules') are not read by its headers.
function(qzv_test_pch)
  if(TARGET qzv_test_pch)
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/qzv_test_pch.cpp CONTENT "int main() { return 0; }\n")
  add_executable(qzv_test_pch ${CMAKE_BINARY_DIR}/qzv_test_pch.cpp)
  target_link_libraries(qzv_test_pch PRIVATE Qt6::Widgets GTest::gtest)
  set_target_properties(qzv_test_pch PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_precompile_headers(qzv_test_pch PRIVATE <gtest/gtest.h> ${QZV_PCH_HEADERS})
endfunction()

# qzv_version_record(<target> PRODUCT_NAME <text> FILE_DESCRIPTION <text> ORIGINAL_FILENAME <name>
#                    [PRODUCT_VERSION_TEXT <text>] [COMPANY_NAME <text>] [LEGAL_COPYRIGHT <text>])
# Builds the binary's version record into it (what a version resource was), readable from the file
# with plat::readVersionRecord. File and product version come from the project's VERSION; the
# product-version text defaults to "<PRODUCT_NAME> <VERSION>" ("QZV-VKW 4.2.0.17").
function(qzv_version_record target)
  cmake_parse_arguments(ARG "" "PRODUCT_NAME;FILE_DESCRIPTION;ORIGINAL_FILENAME;PRODUCT_VERSION_TEXT;COMPANY_NAME;LEGAL_COPYRIGHT" "" ${ARGN})
  set(version "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(number "${PROJECT_VERSION_${part}}")
    if(number STREQUAL "")
      set(number 0)
    endif()
    list(APPEND version ${number})
  endforeach()
  list(JOIN version "." version)
  if(NOT DEFINED ARG_PRODUCT_VERSION_TEXT)
    if(ARG_PRODUCT_NAME)
      set(ARG_PRODUCT_VERSION_TEXT "${ARG_PRODUCT_NAME} ${version}")
    else()
      set(ARG_PRODUCT_VERSION_TEXT "${version}")
    endif()
  endif()
  if(NOT DEFINED ARG_COMPANY_NAME)
    set(ARG_COMPANY_NAME "Valtaro")
  endif()
  if(NOT DEFINED ARG_LEGAL_COPYRIGHT)
    string(TIMESTAMP year "%Y")
    set(ARG_LEGAL_COPYRIGHT "Copyright (C) ${year} Valtaro")
  endif()
  set(lines "")
  foreach(pair
      "FileVersion=${version}" "ProductVersion=${version}" "ProductVersionText=${ARG_PRODUCT_VERSION_TEXT}"
      "ProductName=${ARG_PRODUCT_NAME}" "FileDescription=${ARG_FILE_DESCRIPTION}"
      "CompanyName=${ARG_COMPANY_NAME}" "LegalCopyright=${ARG_LEGAL_COPYRIGHT}"
      "OriginalFilename=${ARG_ORIGINAL_FILENAME}")
    string(REPLACE "\\" "\\\\" pair "${pair}")
    string(REPLACE "\"" "\\\"" pair "${pair}")
    string(APPEND lines "    \"${pair}\\n\"\n")
  endforeach()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_versionrecord.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Generated by qzv_version_record: the version record of ${target}.
// It sits in a section of its own, which readVersionRecord finds through the file's section table;
// the marker (byte 1, \"QZV-VERSION-RECORD\", byte 1) lets it find the record in any other file.
namespace {
[[gnu::used, gnu::section(\"qzv_version\")]] const char qzvVersionRecord[] =
    \"\\x01\" \"QZV-VERSION-RECORD\\x01\"
${lines}    \"\\x01\" \"END\\x01\";
} // namespace
")
  target_sources(${target} PRIVATE ${source})
endfunction()

# qzv_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> CORPUS <folder>)
# A fuzz target defines LLVMFuzzerTestOneInput. With QZV_FUZZ=ON (clang) it is linked with
# libFuzzer and can be run by hand for as long as wanted; in every build it is also linked with a
# small driver that replays each file of its seed corpus once, registered with CTest as
# fuzz_<name>, so the corpus (and every input that once crashed) is a regression test that runs
# under the sanitizers too.
function(qzv_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT IS_ABSOLUTE "${ARG_CORPUS}")
    set(ARG_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
  endif()
  add_executable(${name}_replay ${ARG_SOURCES})
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} qzv_fuzz_replay)
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_test(NAME fuzz_${name} COMMAND ${name}_replay ${ARG_CORPUS})
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 300 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  if(QZV_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
endfunction()
