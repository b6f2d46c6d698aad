cmake_minimum_required(VERSION 3.25)
# The layering test: every include of the form "<folder>/..." or
# <folder>/... in an area's folder, where <folder> is a folder of src/, must
# name the area itself or an area of its declared closure
# (MAP, written at configure time: "<area> <folder>: <area> <lower areas...>").
# An area's folder is src/<area>/ unless declared otherwise; a file belongs to
# the area with the longest folder that holds it, and an include to the area
# with the longest folder its path starts with. Files under tests/ and fuzz/
# may also include the base test support (testsupport) and every other
# test-support library whose closure, test support aside, lies within their
# area's.
# Usage: cmake -DSOURCE_DIR=<src> -DMAP=<layering.txt> -P check_layering.cmake

file(STRINGS ${MAP} lines)
set(areas "")
set(support_areas "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([a-z0-9_]+) ([a-z0-9_/]+): (.*)$" _ "${line}")
  set(area ${CMAKE_MATCH_1})
  set(folder_${area} ${CMAKE_MATCH_2})
  string(REPLACE " " ";" closure "${CMAKE_MATCH_3}")
  set(closure_${area} ${closure})
  list(APPEND areas ${area})
  if(area MATCHES "^testsupport")
    list(APPEND support_areas ${area})
  endif()
endforeach()

# The area whose folder is the longest prefix of `path` (a path below src/),
# or empty.
function(owning_area path out)
  set(best "")
  set(best_length 0)
  foreach(area IN LISTS areas)
    set(folder ${folder_${area}})
    string(LENGTH "${folder}" length)
    string(FIND "${path}" "${folder}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best ${area})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# What the tests of an area may include beyond its closure: the base test
# support, and each other test-support library whose closure, less the base
# test support's, lies within the area's.
function(test_allowance area out)
  set(result "")
  foreach(support IN LISTS support_areas)
    set(fits TRUE)
    if(NOT support STREQUAL "testsupport")
      foreach(needed IN LISTS closure_${support})
        if(NOT needed MATCHES "^testsupport" AND NOT needed IN_LIST closure_${area}
           AND NOT needed IN_LIST closure_testsupport)
          set(fits FALSE)
        endif()
      endforeach()
    endif()
    if(fits)
      list(APPEND result ${closure_${support}})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

file(GLOB folders RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(faults 0)
foreach(area IN LISTS areas)
  set(folder ${folder_${area}})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    message(SEND_ERROR "area ${area} has no folder src/${folder}/")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  test_allowance(${area} test_extra)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
    ${SOURCE_DIR}/${folder}/*.c)
  foreach(file IN LISTS files)
    owning_area(${file} owner)
    if(NOT owner STREQUAL area)
      continue()  # a nested area's file: checked with that area
    endif()
    set(allowed ${closure_${area}})
    if(file MATCHES "^${folder}/(.*/)?(tests|fuzz)/")
      list(APPEND allowed ${test_extra})
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(include IN LISTS includes)
      string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${include}")
      set(path ${CMAKE_MATCH_1})
      if(path MATCHES "^\\.\\./")
        message(SEND_ERROR "${file}: \"${path}\" reaches out of its folder by a relative path")
        math(EXPR faults "${faults} + 1")
      elseif(path MATCHES "^([^/]+)/")
        set(top ${CMAKE_MATCH_1})
        if(top IN_LIST folders)
          owning_area(${path} target)
          if(NOT target OR NOT target IN_LIST allowed)
            message(SEND_ERROR "${file}: includes \"${path}\", but ${area} links only: ${closure_${area}}")
            math(EXPR faults "${faults} + 1")
          endif()
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder})
    owning_area(${folder}/ owner)
    if(NOT owner)
      message(SEND_ERROR "src/${folder}/ is not a declared library")
      math(EXPR faults "${faults} + 1")
    endif()
  endif()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} layering fault(s)")
endif()
list(LENGTH areas n)
message(STATUS "layering: ${n} libraries, every include within its library's closure")
