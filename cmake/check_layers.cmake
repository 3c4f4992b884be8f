# The native folders are layers, lowest first; a file includes headers of its own folder
# and of folders listed before it, never after, so no two folders include each other.
# Run as a script: cmake -DSOURCE_DIR=<checkout> -P check_layers.cmake
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(LAYERS
  base app
  athlete profile auth video/library video/render video/saved_edits video/media tracking
  secure_share tracker/engine tracker
  composition platform/linux)

# The longest listed folder that holds `path`, or "" for none.
function(layer_of path out)
  set(found "")
  foreach(layer ${LAYERS})
    string(LENGTH "${layer}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    string(LENGTH "${found}" found_length)
    if(head STREQUAL "${layer}/" AND length GREATER found_length)
      set(found "${layer}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(src "${SOURCE_DIR}/src")
file(GLOB_RECURSE files RELATIVE "${src}" "${src}/*.cpp" "${src}/*.hpp" "${src}/*.hpp.in")
set(wrong "")
foreach(file ${files})
  layer_of("${file}" from)
  if(from STREQUAL "")
    list(APPEND wrong "${file} is in no layer")
    continue()
  endif()
  list(FIND LAYERS "${from}" from_rank)
  file(STRINGS "${src}/${file}" includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    # Headers of other libraries and generated ones from a template.
    if(NOT EXISTS "${src}/${header}" AND NOT EXISTS "${src}/${header}.in")
      continue()
    endif()
    layer_of("${header}" to)
    list(FIND LAYERS "${to}" to_rank)
    if(to_rank GREATER from_rank)
      list(APPEND wrong "${file} -> ${header}")
    endif()
  endforeach()
endforeach()
if(wrong)
  list(JOIN wrong "\n  " wrong_text)
  message(FATAL_ERROR "Includes against the layers:\n  ${wrong_text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files keep the layers")
