# Compiler caching. Every build folder of every clone on one machine shares ccache's cache: paths under the
# source folder are hashed relative to it and the working directory is left out of the hash, so a fresh clone
# (CI's) compiles only what differs from builds made before it. Precompiled headers need the two sloppiness
# flags; the mtime flags let a file checked out just now (a fresh clone) still hit. QEL_CCACHE=OFF turns it off.
option(QEL_CCACHE "Compile through ccache when it is installed" ON)
if(QEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(QEL_CCACHE_PROGRAM ccache)
  if(QEL_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=20G
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${QEL_CCACHE_PROGRAM})
  endif()
endif()
