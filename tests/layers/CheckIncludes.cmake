# SPDX-License-Identifier: GPL-3.0-or-later
# A folder's library sees only what it may use: with the include directories, definitions and
# options that the library's own sources compile with, a one-line source that includes a header of
# each folder it may not use must fail with that header not found, and one source that includes a
# header of each folder it may use must compile. Syntax only, so a folder takes a second or two.
#
#   cmake -DCXX=<compiler> -DSTANDARD=<20> -DWORK_DIR=<dir> -DINCLUDES=<a|b|...>
#         -DDEFINITIONS=<a|b|...> -DOPTIONS=<a|b|...> -DFORBIDDEN=<folder/X.h|...>
#         -DALLOWED=<folder/X.h|...> [-DEXPECT_BREACHES=<kind:header|...>] -P CheckIncludes.cmake
#
# It prints each breach, "forbidden-found:<header>" (a forbidden header was reached) or
# "allowed-fails" (the allowed headers did not compile), and fails if there is one. With
# EXPECT_BREACHES it instead succeeds only when the breaches found are exactly those, which is how
# the check itself is tested.
cmake_minimum_required(VERSION 3.25)

foreach(variable CXX STANDARD WORK_DIR)
    if(NOT ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()
if(NOT FORBIDDEN AND NOT ALLOWED)
    message(FATAL_ERROR "neither FORBIDDEN nor ALLOWED is set: nothing to check")
endif()

set(expecting OFF)
if(DEFINED EXPECT_BREACHES)
    set(expecting ON)
endif()
foreach(list INCLUDES DEFINITIONS OPTIONS FORBIDDEN ALLOWED EXPECT_BREACHES)
    string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(flags -std=c++${STANDARD} -fsyntax-only -fPIC ${OPTIONS})
foreach(directory IN LISTS INCLUDES)
    list(APPEND flags "-I${directory}")
endforeach()
foreach(definition IN LISTS DEFINITIONS)
    list(APPEND flags "-D${definition}")
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(found "")

# Each forbidden header alone: the compiler must stop at it, not found (GCC: "X.h: No such file or
# directory", Clang: "'X.h' file not found"). A failure for any other reason means the header was
# reached.
set(number 0)
foreach(header IN LISTS FORBIDDEN)
    math(EXPR number "${number} + 1")
    set(source ${WORK_DIR}/forbidden${number}.cpp)
    file(WRITE ${source} "#include \"${header}\"\n")
    execute_process(COMMAND ${CXX} ${flags} ${source} RESULT_VARIABLE code OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${header}")
    if(code EQUAL 0 OR NOT output MATCHES "${pattern}: No such file|'${pattern}' file not found")
        message("forbidden-found:${header}: reached from this library\n${output}")
        list(APPEND found "forbidden-found:${header}")
    endif()
endforeach()

# The allowed headers together must compile.
if(ALLOWED)
    set(source ${WORK_DIR}/allowed.cpp)
    list(TRANSFORM ALLOWED REPLACE "(.+)" "#include \"\\1\"" OUTPUT_VARIABLE lines)
    list(JOIN lines "\n" text)
    file(WRITE ${source} "${text}\n")
    execute_process(COMMAND ${CXX} ${flags} ${source} RESULT_VARIABLE code OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT code EQUAL 0)
        message("allowed-fails: ${ALLOWED} do not compile\n${output}")
        list(APPEND found "allowed-fails")
    endif()
endif()

list(LENGTH FORBIDDEN forbidden_count)
list(LENGTH ALLOWED allowed_count)
if(expecting)
    list(SORT found)
    list(SORT EXPECT_BREACHES)
    if(NOT found STREQUAL EXPECT_BREACHES)
        message(FATAL_ERROR "expected the breaches \"${EXPECT_BREACHES}\", found \"${found}\"")
    endif()
    message("found exactly the expected breaches: ${found}")
elseif(found)
    message(FATAL_ERROR "the include path lets through what the map forbids: ${found}")
else()
    message("${forbidden_count} forbidden headers not found, ${allowed_count} allowed headers compile")
endif()
