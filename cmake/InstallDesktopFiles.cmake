# Runs at install time, after VM_VMTOOL, VM_BINDIR and VM_DATADIR are set:
# the desktop's files of the installed program, named in the manifest.
foreach(_dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${VM_${_dir}}")
    set(_${_dir} "${VM_${_dir}}")
  else()
    set(_${_dir} "${CMAKE_INSTALL_PREFIX}/${VM_${_dir}}")
  endif()
endforeach()
set(_share "$ENV{DESTDIR}${_DATADIR}")

message(STATUS "Installing: the desktop entry, the record file type and the icons below ${_share}")
execute_process(COMMAND "${VM_VMTOOL}" desktop-files "${_share}" "${_BINDIR}/velmora"
                RESULT_VARIABLE _result OUTPUT_QUIET ERROR_VARIABLE _errors)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "vmtool desktop-files failed (${_result}): ${_errors}")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES
     "${_share}/applications/velmora.desktop"
     "${_share}/mime/packages/velmora.xml"
     "${_share}/icons/hicolor/scalable/apps/velmora.svg")
foreach(_size 16 24 32 48 64 128 256)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_share}/icons/hicolor/${_size}x${_size}/apps/velmora.png")
endforeach()

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(_mime update-mime-database)
  if(_mime)
    execute_process(COMMAND "${_mime}" "${_share}/mime" OUTPUT_QUIET ERROR_QUIET)
  endif()
  find_program(_desktop update-desktop-database)
  if(_desktop)
    execute_process(COMMAND "${_desktop}" "${_share}/applications" OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
