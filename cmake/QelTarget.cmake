# Sanitizer build for every target, compile and link alike: "address" (AddressSanitizer with
# UndefinedBehaviorSanitizer; any finding stops the program) or "thread" (ThreadSanitizer). Set globally rather
# than per target, so libraries, tools and tests that do not call qel_target_options are instrumented too: a
# half-instrumented program misses faults (ASan) or reports races that are not there (TSan).
set(QEL_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (ASan + UBSan) or thread (TSan)")
set_property(CACHE QEL_SANITIZE PROPERTY STRINGS "" address thread)
if(QEL_SANITIZE STREQUAL "address")
  set(QEL_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(QEL_SANITIZE STREQUAL "thread")
  set(QEL_SANITIZE_FLAGS -fsanitize=thread)
elseif(NOT QEL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QEL_SANITIZE must be empty, \"address\" or \"thread\", not \"${QEL_SANITIZE}\"")
endif()
if(QEL_SANITIZE_FLAGS)
  add_compile_options(${QEL_SANITIZE_FLAGS})
  add_link_options(${QEL_SANITIZE_FLAGS})
  # GCC's own manual warns that sanitizer instrumentation raises false -Wmaybe-uninitialized reports (GCC 12
  # with ASan and UBSan gives them inside <regex> and <functional>); the normal build keeps the warning as an
  # error.
  if(QEL_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

option(QEL_PCH "Precompile the Qt headers of the desktop program's library" ON)

# Common compile settings for every target of the project.
function(qel_target_options target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    if(QEL_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# A static core library of every *.cpp in the calling folder (a new file joins it at the next build); its
# folder's parent is the include root ("logging/LogFile.h").
function(qel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  qel_target_options(${name})
endfunction()

# The *Test.cpp files of the calling folder in out, but for those named after EXCLUDE (the files of the
# folder's other test programs): a new test file joins the folder's main test program at the next build.
function(qel_test_sources out)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM files ${ARG_EXCLUDE})
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A GoogleTest executable registered with CTest.
function(qel_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  qel_target_options(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
