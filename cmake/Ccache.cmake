# ccache, which also takes headers written just now (a fresh clone). Paths
# below the source tree are hashed relative to it, so clones in other
# folders (CI's clean clone, a second work tree) share the cache.
find_program(VM_CCACHE ccache)
if(VM_CCACHE)
  set(_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${VM_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()
