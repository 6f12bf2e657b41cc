# cmake --install: the workstation, vmtool, the help pages, and the desktop
# entry, the record file type and the icons in the freedesktop places of the
# prefix. The desktop's caches of the prefix are refreshed unless the
# install is staged (DESTDIR), which leaves that to the package's triggers.
include(GNUInstallDirs)

install(TARGETS velmora vmtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/help)
install(CODE "
  set(VM_VMTOOL \"$<TARGET_FILE:vmtool>\")
  set(VM_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(VM_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallDesktopFiles.cmake)
