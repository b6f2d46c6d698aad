# Helpers that give every area the same shape: one folder src/<area>/, one
# static library kestrand_<area> built from its sources (tests/ and fuzz/
# aside), one test binary from src/<area>/tests/.
#
# Static registration (console commands and variables, keyword lists, value
# types, ...) lives in objects that nothing references by name, so a binary
# loads every area library it uses whole: kestrand_link_whole() puts the
# transitive closure of its areas between --whole-archive and
# --no-whole-archive, and the linker cannot drop a registrar. Areas link one
# another normally, which keeps the dependency order and the rebuilds right.
#
# The areas an area declares are also the only folders its files may include
# from: the `layering` test checks every quoted include against the declared
# closure, and the headers-alone targets compile every library header by
# itself.
#
# Compile time: libraries and test binaries compile as unity batches
# (KESTRAND_UNITY, KESTRAND_UNITY_BATCH files each): a batch of files is one
# translation unit, so the heavy standard and GoogleTest headers are parsed,
# and the templates both use are instantiated, once per batch rather than
# once per file. Files of a batch share one anonymous namespace, so their
# file-local names must differ within an area (a clash is a compile error,
# never a silent change): name a file-local helper for what it does in that
# file (TimerState(), not State()). A using-directive (`using namespace X;`)
# would reach into every later file of its batch (sharing batches between
# files with the same directives was tried: a directive still reaches the
# headers and file-local names of the files after it, and the tests clash),
# so a file that wants one opens a namespace of its own, named after the
# file (haze_tests.cpp: `namespace HazeTests {`, or nested, `namespace
# D3DXTest::EffectTests {`), before the directive and keeps its code inside
# it. A library file, whose definitions belong in its area's namespace,
# names what it takes from another namespace in using-declarations instead
# (`using D3D9::eSurface9;`): they reach the later files of its batch too,
# but a clash between them is a compile error. A file with a directive
# outside such a namespace compiles alone, found by reading the sources; so
# does a file marked in its area's CMakeLists.txt with kestrand_alone() (one
# that includes the system's macro-heavy headers, say). A batch can hide an include a file lacks (its neighbours made up for
# it): each file must still compile alone (KESTRAND_UNITY=OFF). Code
# generation, not parsing, is most of a batch's compile (parsing was an
# eighth to a third of it, measured), so the test binaries' own code is
# optimised only lightly (KESTRAND_TEST_OPTIMIZE) and the scripts keep line
# tables only for debug information. Precompiled headers could save only
# part of that parsing, for one more compile per target; they are not used.
#
# Compiles do not depend on the checkout's folder: paths below it are
# written relative to it (-ffile-prefix-map, and ccache's CCACHE_BASEDIR in
# the scripts), and the folders the tests read from reach them at run time
# (kestrand_test_path()), so a clone elsewhere finds this one's compiles in
# ccache.

# Unity batches for a target; its sources with a using-directive outside a
# namespace of their own stay out of them.
function(_kestrand_unity target)
  if(NOT KESTRAND_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KESTRAND_UNITY_BATCH})
  foreach(source IN LISTS ARGN)
    # The file's own namespace: its name in camel case (haze_tests.cpp:
    # HazeTests), alone or nested in another (D3DXTest::EffectTests).
    get_filename_component(stem ${source} NAME_WE)
    string(REPLACE "_" ";" words ${stem})
    set(own "")
    foreach(word IN LISTS words)
      string(SUBSTRING ${word} 0 1 first)
      string(SUBSTRING ${word} 1 -1 rest)
      string(TOUPPER ${first} first)
      string(APPEND own ${first}${rest})
    endforeach()
    file(STRINGS ${source} lines REGEX "^(using namespace |namespace ([A-Za-z0-9_]+::)*${own} {$)")
    if(lines)
      list(GET lines 0 line)
      if(line MATCHES "^using namespace ")
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# The order of a target's sources, which decides the files its batches
# join: reversed with KESTRAND_UNITY_REVERSED (the sanitizer build), so a
# file that compiles only because an earlier file of its batch included
# what it forgot meets other neighbours there and fails in one of the two
# builds.
macro(_kestrand_unity_order list)
  if(KESTRAND_UNITY_REVERSED)
    list(REVERSE ${list})
  endif()
endmacro()

# Keeps the given source files (relative to the calling folder) out of the
# unity batches, each compiled on its own: for a file whose file-local names
# or macros would clash with a neighbour's.
function(kestrand_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Records which areas an area links, for the closure below and the layering
# check. An area lives in src/<name>/ unless FOLDER names another folder
# below src/ (the test-support libraries of the upper layers sit inside
# src/testsupport/).
# kestrand_declare_area(<name> <lower areas...> [FOLDER <folder>])
function(kestrand_declare_area name)
  cmake_parse_arguments(A "" "FOLDER" "" ${ARGN})
  if(NOT A_FOLDER)
    set(A_FOLDER ${name})
  endif()
  set_property(GLOBAL PROPERTY KESTRAND_AREA_DEPS_${name} "${A_UNPARSED_ARGUMENTS}")
  set_property(GLOBAL PROPERTY KESTRAND_AREA_FOLDER_${name} "${A_FOLDER}")
  set_property(GLOBAL APPEND PROPERTY KESTRAND_AREAS ${name})
endfunction()

function(_kestrand_area_closure out)
  set(result "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending area)
    if(NOT area IN_LIST result)
      list(APPEND result ${area})
      get_property(deps GLOBAL PROPERTY KESTRAND_AREA_DEPS_${area})
      list(APPEND pending ${deps})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links a binary against the given areas, each loaded whole.
function(kestrand_link_whole target)
  _kestrand_area_closure(areas ${ARGN})
  set(files "")
  foreach(area IN LISTS areas)
    list(APPEND files "$<TARGET_FILE:kestrand_${area}>")
    target_link_libraries(${target} PRIVATE kestrand_${area})
  endforeach()
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" ${files} "LINKER:--no-whole-archive")
endfunction()

# The files of the calling folder's area matching the glob patterns
# (relative to the folder): its subfolders are searched too, except those
# that hold an area of their own (a CMakeLists.txt of their own), and the
# paths matching the area's EXCLUDE expression are left out.
function(_kestrand_area_files out exclude)
  set(patterns ${ARGN})
  list(TRANSFORM patterns PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(folders "")
  foreach(lists IN LISTS nested)
    get_filename_component(folder ${lists} DIRECTORY)
    list(APPEND folders "${folder}/")
  endforeach()
  set(kept "")
  foreach(file IN LISTS files)
    set(own TRUE)
    foreach(folder IN LISTS folders)
      string(FIND "${file}" "${folder}" at)
      if(at EQUAL 0)
        set(own FALSE)
      endif()
    endforeach()
    if(own)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(files ${kept})
  if(exclude)
    list(FILTER files EXCLUDE REGEX "${exclude}")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# kestrand_area(<name> [FOLDER <folder below src/>] AREAS <lower areas...>
#               LIBS <external libs...> [EXCLUDE <regex>])
# An area is the folder that calls this (src/<name>/ unless FOLDER names
# another, as the platform's services in src/platform/<service>/ do) with
# its subfolders, less those that are areas of their own. EXCLUDE leaves out
# the files whose path matches, for a back end that is built only when its
# library is found; the area's tests and headers follow the same rule.
function(kestrand_area name)
  cmake_parse_arguments(A "" "EXCLUDE;FOLDER" "AREAS;LIBS" ${ARGN})
  if(NOT A_FOLDER)
    set(A_FOLDER ${name})
  endif()
  _kestrand_area_files(sources "${A_EXCLUDE}" *.cpp *.c)
  list(FILTER sources EXCLUDE REGEX "/(tests|fuzz)/")
  _kestrand_unity_order(sources)
  add_library(kestrand_${name} STATIC ${sources})
  _kestrand_unity(kestrand_${name} ${sources})
  target_compile_options(kestrand_${name} PRIVATE ${KESTRAND_FUZZ_FLAGS})
  target_include_directories(kestrand_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(area IN LISTS A_AREAS)
    target_link_libraries(kestrand_${name} PUBLIC kestrand_${area})
  endforeach()
  if(A_LIBS)
    target_link_libraries(kestrand_${name} PUBLIC ${A_LIBS})
  endif()
  kestrand_declare_area(${name} ${A_AREAS} FOLDER ${A_FOLDER})
  set_property(GLOBAL PROPERTY KESTRAND_AREA_EXCLUDE_${name} "${A_EXCLUDE}")
  _kestrand_headers_alone(${name} ${A_FOLDER} "${A_EXCLUDE}")
endfunction()

# One translation unit per library header that includes nothing else, built
# with the normal build (KESTRAND_HEADERS_ALONE): a header that leans on what
# its includers happened to include before it breaks the build. They compile
# alone (no batch) and without code generation work worth the name (-O0, no
# debug information), in parallel with the rest.
#
# Parsing the standard library was two thirds of such a compile, for some
# nine hundred headers: they all take it from one precompiled header of the
# standard headers the project's headers use most (compiled once, by
# kestrand_headers_std). What the check is for, a project header that needs
# another project header it does not include, is still found; a header that
# forgets one of these standard headers is not (the standard library's own
# headers include one another anyway).
set(KESTRAND_HEADERS_STD
  <algorithm> <array> <atomic> <bit> <chrono> <cmath> <compare> <cstddef> <cstdint> <cstdlib> <cstring> <deque>
  <filesystem> <functional> <initializer_list> <limits> <map> <memory> <mutex> <optional> <set> <span> <string>
  <string_view> <thread> <tuple> <type_traits> <typeinfo> <unordered_map> <utility> <vector>)

# Made with the first area's headers: its definitions (SDL's -D_REENTRANT,
# which every area takes from the platform) are those of every area, and a
# precompiled header is used only where they match.
function(_kestrand_headers_std first)
  if(TARGET kestrand_headers_std)
    return()
  endif()
  set(unit ${CMAKE_BINARY_DIR}/headers_alone_std.cpp)
  if(NOT EXISTS ${unit})
    file(WRITE ${unit} "// The precompiled standard headers of the headers-alone compiles.\n")
  endif()
  add_library(kestrand_headers_std OBJECT ${unit})
  set_target_properties(kestrand_headers_std PROPERTIES UNITY_BUILD OFF)
  target_compile_options(kestrand_headers_std PRIVATE -O0 -g0)
  target_link_libraries(kestrand_headers_std PRIVATE kestrand_${first})
  target_precompile_headers(kestrand_headers_std PRIVATE ${KESTRAND_HEADERS_STD})
endfunction()

function(_kestrand_headers_alone name folder exclude)
  if(NOT KESTRAND_HEADERS_ALONE)
    return()
  endif()
  _kestrand_headers_std(${name})
  _kestrand_area_files(headers "${exclude}" *.h)
  list(FILTER headers EXCLUDE REGEX "/(tests|fuzz)/")
  if(NOT headers)
    return()
  endif()
  _kestrand_header_units(kestrand_${name}_headers ${folder} ${headers})
  target_link_libraries(kestrand_${name}_headers PRIVATE kestrand_${name})
endfunction()

# An object library <target> of one unit per header, each including it alone.
function(_kestrand_header_units target folder)
  set(units "")
  foreach(header IN LISTS ARGN)
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${header})
    string(MAKE_C_IDENTIFIER "${relative}" stem)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/${stem}.cpp)
    set(text "#include \"${folder}/${relative}\"\n")
    if(EXISTS ${unit})
      file(READ ${unit} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${unit} "${text}")
    endif()
    list(APPEND units ${unit})
  endforeach()
  add_library(${target} OBJECT ${units})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  target_compile_options(${target} PRIVATE -O0 -g0)
  target_precompile_headers(${target} REUSE_FROM kestrand_headers_std)
endfunction()

# kestrand_test_path(<variable> SOURCE|BUILD <path>)
# Sets the variable to a C++ expression, for a test binary's compile
# definition, that yields the path (a std::string) below the checkout
# (SOURCE) or the build folder (BUILD) the binary was built from. Neither
# folder is written into the compile itself: the test main (which alone is
# compiled with both) hands them over in KESTRAND_SOURCE_DIR and
# KESTRAND_BUILD_DIR, so the compiles of a clone in another folder are the
# same and ccache finds them.
# Test binaries that load and unload the OpenGL driver (see below).
set(KESTRAND_DRIVER_TESTS window device)

function(kestrand_test_path out kind path)
  set(${out} "(std::string(std::getenv(\"KESTRAND_${kind}_DIR\"))+\"/${path}\")" PARENT_SCOPE)
endfunction()

# kestrand_area_tests(<name> [LIBS <extra libs...>])
# One test binary from the files of every tests/ folder of the area (its
# EXCLUDE applies, so the tests of a back end left out go with it).
function(kestrand_area_tests name)
  if(NOT KESTRAND_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  get_property(exclude GLOBAL PROPERTY KESTRAND_AREA_EXCLUDE_${name})
  _kestrand_area_files(sources "${exclude}" *.cpp)
  list(FILTER sources INCLUDE REGEX "/tests/")
  # A new area may have no tests yet: it gets its binary with its first.
  if(NOT sources)
    return()
  endif()
  _kestrand_unity_order(sources)
  add_executable(${name}_tests ${sources})
  _kestrand_unity(${name}_tests ${sources})
  # The test code itself, not the libraries it tests, is optimised only
  # lightly (KESTRAND_TEST_OPTIMIZE): it is most of the compile and little
  # of the run.
  target_compile_options(${name}_tests PRIVATE ${KESTRAND_TEST_OPTIMIZE})
  kestrand_link_whole(${name}_tests ${name})
  target_link_libraries(${name}_tests PRIVATE kestrand_testsupport GTest::gtest ${A_LIBS})
  file(RELATIVE_PATH data ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  kestrand_test_path(data SOURCE ${data})
  target_compile_definitions(${name}_tests PRIVATE "KESTRAND_TEST_DATA=${data}")
  # The tests' own headers compile alone too, with what the binary links.
  _kestrand_area_files(headers "${exclude}" *.h)
  list(FILTER headers INCLUDE REGEX "/tests/")
  if(KESTRAND_HEADERS_ALONE AND headers)
    get_property(folder GLOBAL PROPERTY KESTRAND_AREA_FOLDER_${name})
    _kestrand_header_units(${name}_test_headers ${folder} ${headers})
    target_link_libraries(${name}_test_headers PRIVATE kestrand_${name} kestrand_testsupport GTest::gtest ${A_LIBS})
    target_compile_definitions(${name}_test_headers PRIVATE $<TARGET_PROPERTY:${name}_tests,COMPILE_DEFINITIONS>)
  endif()
  add_test(NAME ${name}_tests COMMAND ${name}_tests --gtest_brief=1)
  set_tests_properties(${name}_tests PROPERTIES
    ENVIRONMENT "KESTRAND_DOCUMENTS_DIR=${CMAKE_CURRENT_BINARY_DIR}/documents")
  # These tests start and stop the system's OpenGL driver through the window
  # system, which unloads the driver before the leak check: the fast unwinder
  # stops inside the driver's code, the report names no module and the
  # driver's suppressions cannot match it. The full unwinder reaches the
  # driver's loader, which they name; it is slow, so only these tests use it.
  if(KESTRAND_SANITIZE AND name IN_LIST KESTRAND_DRIVER_TESTS)
    set_property(TEST ${name}_tests APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0")
  endif()
endfunction()

# Called once after every area is declared: writes the closure of each area
# for the layering check and adds the layering test.
function(kestrand_structure_tests)
  if(NOT KESTRAND_TESTS)
    return()
  endif()
  get_property(areas GLOBAL PROPERTY KESTRAND_AREAS)
  set(map "")
  foreach(area IN LISTS areas)
    _kestrand_area_closure(closure ${area})
    list(JOIN closure " " closure_text)
    get_property(folder GLOBAL PROPERTY KESTRAND_AREA_FOLDER_${area})
    string(APPEND map "${area} ${folder}: ${closure_text}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layering.txt "${map}")
  add_test(NAME layering COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
    -DMAP=${CMAKE_BINARY_DIR}/layering.txt -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake)
endfunction()

# libFuzzer targets of an area, built only with KESTRAND_FUZZ (clang, which
# then instruments every area library for the fuzzer's coverage, so a target
# learns from every layer it reaches). Every target fuzz/<target>.cpp of an
# area goes into one binary, <area>_fuzzers, that links the area whole once:
# a link of a whole area costs as much as all its targets' compiles, and an
# area has up to ten targets. Each target's entry points are renamed
# (<target>_TestOneInput, <target>_Initialize) and the binary's generated
# entry points hand over to the target whose name it was started under: the
# build puts a link named after each target beside the binary, so
# build-asan/src/<folder>/<target> runs as a binary of its own did (build
# the target <area>_fuzzers to get them).
function(kestrand_fuzz_targets area)
  if(NOT KESTRAND_FUZZ)
    return()
  endif()
  get_property(known DIRECTORY PROPERTY KESTRAND_FUZZ_TARGETS)
  if(NOT known)
    # The binary is made once the folder's list is read, with every target
    # its calls named (a deferred call's arguments are read when it runs, so
    # the area waits in a property too).
    set_property(DIRECTORY PROPERTY KESTRAND_FUZZ_AREA ${area})
    cmake_language(DEFER CALL _kestrand_fuzz_binary)
  endif()
  set_property(DIRECTORY APPEND PROPERTY KESTRAND_FUZZ_TARGETS ${ARGN})
endfunction()

function(_kestrand_fuzz_binary)
  get_property(area DIRECTORY PROPERTY KESTRAND_FUZZ_AREA)
  get_property(targets DIRECTORY PROPERTY KESTRAND_FUZZ_TARGETS)
  set(binary ${area}_fuzzers)
  set(main ${CMAKE_CURRENT_BINARY_DIR}/${binary}_main.cpp)
  set(declarations "")
  set(rows "")
  set(sources "")
  foreach(target IN LISTS targets)
    list(APPEND sources fuzz/${target}.cpp)
    set_source_files_properties(fuzz/${target}.cpp PROPERTIES COMPILE_DEFINITIONS
      "LLVMFuzzerTestOneInput=${target}_TestOneInput;LLVMFuzzerInitialize=${target}_Initialize")
    string(APPEND declarations "extern \"C\" int ${target}_TestOneInput(const uint8_t* data, size_t size);\n")
    string(APPEND declarations "extern \"C\" __attribute__((weak)) int ${target}_Initialize(int* argc, char*** argv);\n")
    string(APPEND rows "    {\"${target}\", &${target}_TestOneInput, &${target}_Initialize},\n")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/fuzz_main.cpp.in ${main} @ONLY)
  add_executable(${binary} ${sources} ${main})
  target_compile_options(${binary} PRIVATE ${KESTRAND_FUZZ_FLAGS})
  target_link_options(${binary} PRIVATE -fsanitize=fuzzer)
  kestrand_link_whole(${binary} ${area})
  foreach(target IN LISTS targets)
    add_custom_command(TARGET ${binary} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${binary} ${target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
  endforeach()
endfunction()
