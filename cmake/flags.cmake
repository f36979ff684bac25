# Compile settings for the project's own code, carried by one interface target.
add_library(zorbel_flags INTERFACE)
add_library(zorbel::flags ALIAS zorbel_flags)

# Failed-check lines name the source path relative to the tree, whatever the build directory is
# and however the path reaches the compiler: absolute from the generator, or relative to the build
# directory from the compiler cache (CCACHE_BASEDIR). Each prefix ends in a slash, or "../../src"
# would leave "/tests/..." of "../../src/tests/...".
target_compile_options(zorbel_flags INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
file(RELATIVE_PATH zorbel_source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" zorbel_source_from_build "${zorbel_source_from_build}")
if(zorbel_source_from_build)
  target_compile_options(zorbel_flags INTERFACE -fmacro-prefix-map=${zorbel_source_from_build}/=)
endif()
target_compile_definitions(zorbel_flags INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_FOREACH
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00
  OPENSSL_API_COMPAT=0x10100000L)

# ccache can cache files compiled with a precompiled header only when GCC names the header in
# its preprocessed output.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zorbel_flags INTERFACE -fpch-preprocess)
endif()

# Warnings are errors in CI (.ci/run), not in a developer's own build.
option(ZORBEL_WERROR "Treat compiler warnings as errors" OFF)
if(ZORBEL_WERROR)
  target_compile_options(zorbel_flags INTERFACE -Werror)
endif()

# Unity builds: a target's sources are compiled a batch at a time, as one file, so the headers they
# share (Qt's, the test framework's, the core's) are parsed once a batch rather than once a file. A
# message still names the file and line it is about, and a batch of eight keeps the files that share
# one short. On for every build, so a name that two files of a target both define at file scope fails
# the build of the one who adds it, not only CI's.
option(ZORBEL_UNITY_BUILD "Compile the core areas and the tests a batch of files at a time" ON)
# GCC takes every file of a batch for a header, and a class (a lambda's closure too) with a field of
# a file's anonymous-namespace type in a header is what -Wsubobject-linkage is about; in a batch
# that is every test's fixture, so the warning is off where batches are compiled.
function(zorbel_unity_build target)
  if(ZORBEL_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# How much debug information the objects carry: "full" is the build type's (-g); "lines" (-g1)
# keeps functions and line tables, so a crash's backtrace still names files and lines, for a
# fraction of the objects to write and link (CI's builds, .ci/run); "none" (-g0) keeps nothing.
set(ZORBEL_DEBUG_INFO full CACHE STRING "Debug information of the project's objects: full, lines or none")
set_property(CACHE ZORBEL_DEBUG_INFO PROPERTY STRINGS full lines none)
if(ZORBEL_DEBUG_INFO STREQUAL "lines")
  target_compile_options(zorbel_flags INTERFACE -g1)
elseif(ZORBEL_DEBUG_INFO STREQUAL "none")
  target_compile_options(zorbel_flags INTERFACE -g0)
elseif(NOT ZORBEL_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "ZORBEL_DEBUG_INFO is full, lines or none, not ${ZORBEL_DEBUG_INFO}")
endif()
# The debug sections are written compressed, in the objects and in what links them: every test
# executable carries the whole core, and a build's folder is a third to a half of its size so
# (gdb and the sanitizers' symbolizer read them as they are). Costs no compile time, little link time.
option(ZORBEL_COMPRESS_DEBUG_INFO "Write the debug sections compressed" ON)
if(ZORBEL_COMPRESS_DEBUG_INFO AND NOT ZORBEL_DEBUG_INFO STREQUAL "none")
  target_compile_options(zorbel_flags INTERFACE -gz)
  target_link_options(zorbel_flags INTERFACE -Wl,--compress-debug-sections=zlib)
endif()

# lld (scripts/install-deps) links the executables, each of which takes in the whole core, in a
# fraction of the time and memory of the system's default linker.
option(ZORBEL_USE_LLD "Link with lld when it is installed" ON)
find_program(ZORBEL_LLD NAMES ld.lld)
if(ZORBEL_USE_LLD AND ZORBEL_LLD)
  target_link_options(zorbel_flags INTERFACE -fuse-ld=lld)
endif()

# The tests' own code (their fixtures, fakes and test functions, and the tools that drive the program
# in them) is compiled without optimisation: it is half of what a build compiles, takes a third to
# half as long at -O0 as at -O2, and runs for a small part of a test's time, which the optimised
# core and desktop spend. tests/CMakeLists.txt puts it on every target of its folders.
set(ZORBEL_TEST_OPTIMIZATION "-O0" CACHE STRING "The optimisation flag of the tests' own code (empty: the build type's)")

# A build of the libFuzzer targets (fuzz/) instruments all of the project's code, the libraries
# those targets link included, for the fuzzer's coverage and the address and undefined-behaviour
# sanitizers; undefined behaviour stops a run like a memory fault does.
if(ZORBEL_BUILD_FUZZERS)
  target_compile_options(zorbel_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitize-ignorelist.txt)
  target_link_options(zorbel_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
