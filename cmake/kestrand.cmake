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
# closure, and `headers_alone` compiles every library header by itself.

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

# kestrand_area(<name> AREAS <lower areas...> LIBS <external libs...>
#               [EXCLUDE <regex>])
# EXCLUDE leaves out the sources whose path matches, for a back end that is
# built only when its library is found.
function(kestrand_area name)
  cmake_parse_arguments(A "" "EXCLUDE" "AREAS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/(tests|fuzz)/")
  if(A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  add_library(kestrand_${name} STATIC ${sources})
  target_include_directories(kestrand_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(area IN LISTS A_AREAS)
    target_link_libraries(kestrand_${name} PUBLIC kestrand_${area})
  endforeach()
  if(A_LIBS)
    target_link_libraries(kestrand_${name} PUBLIC ${A_LIBS})
  endif()
  kestrand_declare_area(${name} ${A_AREAS})
  _kestrand_headers_alone(${name} "${A_EXCLUDE}")
endfunction()

# One translation unit per library header that includes nothing else, built
# by the headers_alone test: a header that leans on what its includers
# happened to include before it fails there.
# A header whose source file the build leaves out (a back end on a library
# not found) is left out too.
function(_kestrand_headers_alone name exclude)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER headers EXCLUDE REGEX "^(tests|fuzz)/")
  if(exclude)
    set(kept "")
    foreach(header IN LISTS headers)
      string(REGEX REPLACE "\\.h$" ".cpp" unit "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
      if(NOT unit MATCHES "${exclude}")
        list(APPEND kept ${header})
      endif()
    endforeach()
    set(headers ${kept})
  endif()
  if(NOT headers)
    return()
  endif()
  set(units "")
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER "${header}" stem)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/${stem}.cpp)
    set(text "#include \"${name}/${header}\"\n")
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
  add_library(kestrand_${name}_headers OBJECT EXCLUDE_FROM_ALL ${units})
  target_link_libraries(kestrand_${name}_headers PRIVATE kestrand_${name})
  set_property(GLOBAL APPEND PROPERTY KESTRAND_HEADER_TARGETS kestrand_${name}_headers)
endfunction()

# kestrand_area_tests(<name> [LIBS <extra libs...>])
function(kestrand_area_tests name)
  if(NOT KESTRAND_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  add_executable(${name}_tests ${sources})
  kestrand_link_whole(${name}_tests ${name})
  target_link_libraries(${name}_tests PRIVATE kestrand_testsupport GTest::gtest ${A_LIBS})
  target_compile_definitions(${name}_tests PRIVATE
    KESTRAND_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name}_tests COMMAND ${name}_tests --gtest_brief=1)
  set_tests_properties(${name}_tests PROPERTIES
    ENVIRONMENT "KESTRAND_DOCUMENTS_DIR=${CMAKE_CURRENT_BINARY_DIR}/documents")
endfunction()

# Called once after every area is declared: writes the closure of each area
# for the layering check and adds the two structural tests.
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

  # A compile-only check: the sanitizer build would only repeat it.
  if(NOT KESTRAND_SANITIZE)
    get_property(header_targets GLOBAL PROPERTY KESTRAND_HEADER_TARGETS)
    add_custom_target(kestrand_headers_alone DEPENDS ${header_targets})
    add_test(NAME headers_alone COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target kestrand_headers_alone)
  endif()
endfunction()

# libFuzzer targets of an area, built only with KESTRAND_FUZZ (clang): the
# area's library gets the fuzzer's coverage instrumentation and the
# sanitizers (build with KESTRAND_SANITIZE=ON as well to instrument the
# libraries below it), and each target fuzz/<target>.cpp links the area whole.
option(KESTRAND_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
function(kestrand_fuzz_targets area)
  if(NOT KESTRAND_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTRAND_FUZZ needs clang (libFuzzer); set CMAKE_CXX_COMPILER=clang++")
  endif()
  set(common -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(kestrand_${area} PRIVATE -fsanitize=fuzzer-no-link,address,undefined ${common})
  foreach(target ${ARGN})
    add_executable(${target} fuzz/${target}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined ${common})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined ${common})
    kestrand_link_whole(${target} ${area})
  endforeach()
endfunction()
