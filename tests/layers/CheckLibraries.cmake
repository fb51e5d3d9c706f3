# SPDX-License-Identifier: GPL-3.0-or-later
# The map of the code, checked on the CMake libraries: what each folder's libraries link must give
# its sources exactly the folders that the map (LayerMap.cmake) lets them include, so that the map,
# the README's table (which CheckLayers.cmake compares with the map) and the build cannot drift
# apart. And no target has the source tree on a public include path, nor a library of a folder in
# the map on its own include path: a folder is seen only through the libraries that link it.
#
#   cmake -DLIBRARIES=<libraries.cmake> [-DPARTIAL=ON] [-DEXPECT_BREACHES=<a|b|...>]
#         -P CheckLibraries.cmake
#
# LIBRARIES is the file that tests/layers/CMakeLists.txt writes at configure time: for each target,
# its folder and its properties as CMake holds them. A folder's sources see its own folder, and the
# folders of the libraries they link, followed through the libraries' public links; Qt's targets
# count as "Qt". With PARTIAL (a build without the Qt program) a folder without a library is left
# out. It prints each breach, "links-differ:<folder>", "no-library:<folder>" or
# "source-tree-included:<target>", and fails if there is one; with EXPECT_BREACHES it instead
# succeeds only when the breaches found are exactly those, which is how the check itself is tested.
cmake_minimum_required(VERSION 3.25)

if(NOT LIBRARIES)
    message(FATAL_ERROR "LIBRARIES is not set")
endif()
set(expecting OFF)
if(DEFINED EXPECT_BREACHES)
    set(expecting ON)
    string(REPLACE "|" ";" EXPECT_BREACHES "${EXPECT_BREACHES}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/LayerMap.cmake)
# kovarin_targets, source_dir, binary_dir and, per target, folder_of_<t>, links_of_<t>,
# interface_links_of_<t>, includes_of_<t> and interface_includes_of_<t>.
include(${LIBRARIES})

set(found "")
function(breach kind text)
    message("${kind}: ${text}")
    set(items ${found})
    list(APPEND items "${kind}")
    set(found ${items} PARENT_SCOPE)
endfunction()

# The folders whose headers the libraries `links` give the target that links them, into `out`: each
# library's own folder, and those of the libraries it links publicly, in turn. Static libraries may
# link each other in a cycle, so each is visited once.
function(seen_through links out)
    set(result "")
    set(visited "")
    set(pending ${links})
    while(pending)
        list(POP_FRONT pending target)
        if(target IN_LIST visited)
            continue()
        endif()
        list(APPEND visited ${target})
        if(target MATCHES "^Qt6?::")
            list(APPEND result Qt)
        elseif(target IN_LIST kovarin_targets)
            if(interface_includes_of_${target} AND NOT folder_of_${target} STREQUAL "")
                list(APPEND result ${folder_of_${target}})
            endif()
            foreach(link IN LISTS interface_links_of_${target})
                # A static library's private links reach its users' link line, not their includes.
                if(NOT link MATCHES "^\\$<LINK_ONLY:")
                    list(APPEND pending ${link})
                endif()
            endforeach()
        endif()
    endwhile()
    list(REMOVE_DUPLICATES result)
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Under the source tree but not in the build tree (which may lie inside it).
function(in_source_tree path out)
    cmake_path(IS_PREFIX source_dir "${path}" NORMALIZE in_source)
    cmake_path(IS_PREFIX binary_dir "${path}" NORMALIZE in_binary)
    if(in_source AND NOT in_binary)
        set(${out} ON PARENT_SCOPE)
    else()
        set(${out} OFF PARENT_SCOPE)
    endif()
endfunction()

set(mapped "")
foreach(row IN LISTS may_include)
    string(REPLACE "|" ";" cells "${row}")
    list(GET cells 0 folder)
    list(GET cells 1 allowed)
    string(REPLACE "," ";" allowed "${allowed}")
    if("*" IN_LIST allowed)
        continue() # tests/ and bench/ may include everything
    endif()
    list(APPEND mapped ${folder})
    set(targets "")
    set(seen ${folder})
    foreach(target IN LISTS kovarin_targets)
        if(NOT folder_of_${target} STREQUAL folder)
            continue()
        endif()
        list(APPEND targets ${target})
        seen_through("${links_of_${target}}" more)
        list(APPEND seen ${more})
    endforeach()
    if(NOT targets)
        if(NOT PARTIAL)
            breach("no-library:${folder}" "${folder}/ has no library")
        endif()
        continue()
    endif()
    list(REMOVE_DUPLICATES seen)
    list(SORT seen)
    list(SORT allowed)
    if(NOT seen STREQUAL allowed)
        breach("links-differ:${folder}"
               "the libraries of ${folder}/ (${targets}) give it \"${seen}\", the map says \"${allowed}\"")
    endif()
endforeach()

foreach(target IN LISTS kovarin_targets)
    set(directories ${interface_includes_of_${target}})
    if(folder_of_${target} IN_LIST mapped)
        list(APPEND directories ${includes_of_${target}})
    endif()
    foreach(directory IN LISTS directories)
        in_source_tree("${directory}" inside)
        if(inside)
            breach("source-tree-included:${target}" "${target} has ${directory} on its include path")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES found)

if(expecting)
    list(SORT found)
    list(SORT EXPECT_BREACHES)
    if(NOT found STREQUAL EXPECT_BREACHES)
        message(FATAL_ERROR "expected the breaches \"${EXPECT_BREACHES}\", found \"${found}\"")
    endif()
    message("found exactly the expected breaches: ${found}")
elseif(found)
    list(LENGTH found count)
    message(FATAL_ERROR "${count} breaches of the map of the code in the libraries")
else()
    list(LENGTH kovarin_targets count)
    message("the ${count} targets' links keep to the map of the code")
endif()
