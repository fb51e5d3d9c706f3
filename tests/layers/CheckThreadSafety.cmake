# SPDX-License-Identifier: GPL-3.0-or-later
# Clang's lock checks bite: thread_safety/GoodUse.cpp compiles under -Wthread-safety
# -Werror=thread-safety, and thread_safety/Faults.cpp compiles without a fault but is refused with
# the right diagnostic for each fault in the table below.
#
#   cmake -DCLANGXX=<clang++> -DSOURCE_DIR=<project> -P CheckThreadSafety.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT CLANGXX OR NOT SOURCE_DIR)
    message(FATAL_ERROR "CLANGXX and SOURCE_DIR must be set")
endif()

set(here ${SOURCE_DIR}/tests/layers/thread_safety)
set(flags -std=c++20 -fsyntax-only -Wall -Wextra -Wthread-safety -Werror=thread-safety -I${SOURCE_DIR})

# fault|what Clang says about it
set(cases
    "HELPER_WITHOUT_LOCK|calling function 'AddLocked' requires holding mutex 'mutex' exclusively"
    "FIELD_WITHOUT_LOCK|writing variable 'count' requires holding mutex 'mutex' exclusively"
    "QUEUE_LOCK_TWICE|acquiring mutex 'mutex' that is already held"
    "ENTRY_POINT_UNDER_LOCK|cannot call function 'Add' while mutex 'mutex' is held"
    "LOCK_KEPT_AT_RETURN|mutex 'mutex' is still held at the end of function"
    "MODEL_GUARD_TWICE|acquiring mutex 'state.mutex' that is already held"
    "WITH_LOCK_UNDER_GUARD|cannot call function 'WithLock' while mutex 'state.mutex' is held"
    "SNAPSHOT_UNDER_GUARD|cannot call function 'Snapshot' while mutex 'state.mutex' is held"
    "FIELD_WITHOUT_GUARD|no member named 'channels' in 'kovarin::TDeviceState'"
    "VALUE_WITHOUT_GUARD|'value' is a private member of 'kovarin::TGuarded<kovarin::TDeviceModel>'"
)

set(failures 0)

# compile(SOURCE OUT_RESULT OUT_OUTPUT [DEFINE]): the compiler's exit code and what it printed.
function(compile source result output)
    execute_process(COMMAND ${CLANGXX} ${flags} ${ARGN} ${here}/${source}
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(${result} ${code} PARENT_SCOPE)
    set(${output} "${out}" PARENT_SCOPE)
endfunction()

foreach(source GoodUse.cpp Faults.cpp)
    compile(${source} code out)
    if(NOT code EQUAL 0 OR NOT out STREQUAL "")
        message("FAIL ${source} without a fault is refused or warned about:\n${out}")
        math(EXPR failures "${failures} + 1")
    else()
        message("ok   ${source} compiles cleanly")
    endif()
endforeach()

foreach(entry IN LISTS cases)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} fault)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${entry}" ${after} -1 expected)
    compile(Faults.cpp code out -DFAULT_${fault})
    string(FIND "${out}" "${expected}" at)
    if(code EQUAL 0)
        message("FAIL ${fault}: compiled, expected \"${expected}\"")
        math(EXPR failures "${failures} + 1")
    elseif(at EQUAL -1)
        message("FAIL ${fault}: refused, but not with \"${expected}\":\n${out}")
        math(EXPR failures "${failures} + 1")
    else()
        message("ok   ${fault}: ${expected}")
    endif()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} of the lock checks did not behave as expected")
endif()
