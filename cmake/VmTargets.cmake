# Helpers shared by every folder's CMakeLists.txt.
#
# Each source folder builds one static library from the sources it holds
# (its ui/ subfolder builds a second one). Sources are collected by glob so
# that adding a file needs no edit of a CMakeLists.txt.

set(VM_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VM_WARNINGS -Wshadow=local)
  # In a batch, every source is a header of the batch's own source: each
  # file-local type used in a class would be reported.
  if(VM_UNITY AND NOT VM_FUZZ)
    list(APPEND VM_WARNINGS -Wno-subobject-linkage)
  endif()
endif()
if(VM_WERROR)
  list(APPEND VM_WARNINGS -Werror)
endif()

if(VM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings, include root and Qt defines of every target; its sources compiled
# in batches (VM_UNITY), so names local to a source must be unique within
# its target.
function(vm_set_common target)
  target_compile_options(${target} PRIVATE ${VM_WARNINGS})
  if(VM_UNITY AND NOT VM_FUZZ)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VM_UNITY_BATCH})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
endfunction()

# vm_add_library(<name> [DEPS <libs>...] [QT <components>...])
# Builds every source of the calling folder and of its subfolders, except
# subfolders that build a library of their own (they hold a CMakeLists.txt).
function(vm_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;QT" ${ARGN})
  set(_here ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${_here}/*.cpp ${_here}/*.h ${_here}/*.qrc)
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${_here}/*/CMakeLists.txt)
  foreach(_list IN LISTS _lists)
    get_filename_component(_sub ${_list} DIRECTORY)
    list(FILTER _sources EXCLUDE REGEX "^${_sub}/")
  endforeach()
  add_library(${name} STATIC ${_sources})
  vm_set_common(${name})
  set(_qt Qt6::Core)
  foreach(c IN LISTS ARG_QT)
    list(APPEND _qt Qt6::${c})
  endforeach()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${_qt})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
endfunction()
