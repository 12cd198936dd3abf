# The layer rule, run as a test: cmake -DSOURCE_DIR=<repository> -P TarvoLayerRule.cmake
#
# Each folder of src/ is a layer, and a layer uses only those below it:
#   platform < data < core < features < app
# A feature may use another feature's domain/, application/ and services/ folders (its public face), never
# its presentation/ (screens, page states and their models). The host (runner/) loads the App library as a plug-in and may use only
# platform/runtime/, the small library the two share.
#
# Every `#include "..."` under src/ and runner/ is read; each one that looks up, sideways into a sibling
# feature's private folder, or out of the host's reach is printed as "<file>:<line>: ..." and the test fails.
# ALLOWED lists the exceptions as "<including file>|<included file>" (none today).
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layer rule: pass -DSOURCE_DIR=<repository root>")
endif()

set(ALLOWED "")

set(LAYERS platform data core features app)
set(PUBLIC_FEATURE_FOLDERS domain application services)

function(layer_rank path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  list(FIND LAYERS "${top}" rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/runner/*.h" "${SOURCE_DIR}/runner/*.cpp")
list(SORT sources)

set(violations 0)
foreach(source IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  if(NOT lines)
    continue()
  endif()
  # Line numbers: read the file once more with every line, only for files that include something.
  file(STRINGS "${SOURCE_DIR}/${source}" all_lines)
  set(line_no 0)
  foreach(line IN LISTS all_lines)
    math(EXPR line_no "${line_no} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    if(NOT included MATCHES "/")
      continue()  # a file next to this one
    endif()
    if("${source}|${included}" IN_LIST ALLOWED)
      continue()
    endif()
    set(problem "")
    if(source MATCHES "^runner/")
      if(NOT included MATCHES "^platform/runtime/")
        set(problem "the host may include only platform/runtime/")
      endif()
    else()
      string(REGEX REPLACE "^src/" "" own "${source}")
      layer_rank("${own}" own_rank)
      layer_rank("${included}" included_rank)
      if(included_rank GREATER own_rank)
        string(REGEX MATCH "^[^/]+" own_layer "${own}")
        string(REGEX MATCH "^[^/]+" included_layer "${included}")
        set(problem "${own_layer} includes ${included_layer}, a higher layer")
      elseif(own MATCHES "^features/([^/]+)/" AND included MATCHES "^features/([^/]+)/([^/]+)/")
        set(included_feature "${CMAKE_MATCH_1}")
        set(included_folder "${CMAKE_MATCH_2}")
        string(REGEX MATCH "^features/([^/]+)/" _ "${own}")
        set(own_feature "${CMAKE_MATCH_1}")
        if(NOT own_feature STREQUAL included_feature AND NOT included_folder IN_LIST PUBLIC_FEATURE_FOLDERS)
          set(problem "features/${own_feature} reaches into features/${included_feature}/${included_folder}/")
        endif()
      endif()
    endif()
    if(problem)
      message("${source}:${line_no}: #include \"${included}\": ${problem}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "layer rule: ${violations} include(s) break the layers (see ARCHITECTURE.md)")
endif()
list(LENGTH sources count)
message("layer rule: ${count} files, every include looks down")
