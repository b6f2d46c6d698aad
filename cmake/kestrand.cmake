# Helpers that give every area the same shape: one static library built from
# the sources of src/<area>/ (and its subfolders other than tests/), one test
# binary from src/<area>/tests/.
#
# Static registration (console commands and variables, keyword lists, value
# types, ...) lives in objects that nothing references by name, so a binary
# loads every area library it uses whole: kestrand_link_whole() puts the
# transitive closure of its areas between --whole-archive and
# --no-whole-archive, and the linker cannot drop a registrar. Areas link one
# another normally, which keeps the dependency order and the rebuilds right.

# Records which areas an area links, for the closure below.
function(kestrand_declare_area name)
  set_property(GLOBAL PROPERTY KESTRAND_AREA_DEPS_${name} "${ARGN}")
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
#               [SUBLIBS <subfolders built as libraries of their own>])
function(kestrand_area name)
  cmake_parse_arguments(A "" "" "AREAS;LIBS;SUBLIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/(tests|fuzz)/")
  foreach(sub IN LISTS A_SUBLIBS)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  add_library(kestrand_${name} STATIC ${sources})
  target_include_directories(kestrand_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(area IN LISTS A_AREAS)
    target_link_libraries(kestrand_${name} PUBLIC kestrand_${area})
  endforeach()
  if(A_LIBS)
    target_link_libraries(kestrand_${name} PUBLIC ${A_LIBS})
  endif()
  kestrand_declare_area(${name} ${A_AREAS})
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
