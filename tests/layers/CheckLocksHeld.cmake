# SPDX-License-Identifier: GPL-3.0-or-later
# Clang's lock checks over the real sources of one folder, for the quick loop: the plain tree is
# built with GCC, which does not know -Wthread-safety, so without this pass a field touched without
# its lock would first fail in the Clang trees of `make test`. Syntax only: nothing is compiled
# twice, and a folder of plain C++ takes a few seconds.
#
#   cmake -DCLANGXX=<clang++> -DFOLDER=<project>/device -DSOURCES=<a|b|...> -DINCLUDES=<a|b|...>
#         -DLIBRARY_DIR=<the library's folder> -P CheckLocksHeld.cmake
#
# SOURCES and INCLUDES are a library's own lists, separated by "|"; the sources under FOLDER are
# checked, each with the headers it includes.
cmake_minimum_required(VERSION 3.25)

if(NOT CLANGXX OR NOT FOLDER OR NOT SOURCES OR NOT LIBRARY_DIR)
    message(FATAL_ERROR "CLANGXX, FOLDER, SOURCES and LIBRARY_DIR must be set")
endif()

string(REPLACE "|" ";" listed "${SOURCES}")
string(REPLACE "|" ";" includes "${INCLUDES}")
# Sources named in add_library() stay relative to the library's folder; target_sources() makes them
# absolute.
set(sources "")
foreach(source IN LISTS listed)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${LIBRARY_DIR}" NORMALIZE)
    list(APPEND sources "${source}")
endforeach()
list(FILTER sources INCLUDE REGEX "^${FOLDER}/.*\\.cpp$")
if(NOT sources)
    message(FATAL_ERROR "no sources under ${FOLDER}")
endif()
list(TRANSFORM includes PREPEND "-I")

execute_process(COMMAND ${CLANGXX} -std=c++20 -fsyntax-only -Wall -Wextra -Wthread-safety
                        -Werror=thread-safety ${includes} ${sources}
                RESULT_VARIABLE code)
list(LENGTH sources count)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "Clang's lock checks refuse the sources of ${FOLDER}")
endif()
message("the locks hold in the ${count} sources of ${FOLDER}")
