# SPDX-License-Identifier: GPL-3.0-or-later
#
# Reads CHANGELOG.md and writes what the package and the software centre make of it: the Debian
# changelog and the AppStream <releases> element. CHANGELOG.md holds, after a free introduction,
# one heading per release, newest first:
#
#   ## 1.0.0 (2026-12-16)
#
#   - One change, as a user sees it,
#     continued on lines indented by two spaces.
#   - The next change.

# Text taken apart into CMake lists must not carry the characters that lists treat specially; they
# travel as these control characters and are put back when the text is written out.
string(ASCII 28 _KOVARIN_SEMICOLON)
string(ASCII 29 _KOVARIN_OPEN_BRACKET)
string(ASCII 30 _KOVARIN_CLOSE_BRACKET)

function(_kovarin_protect text out)
    string(REPLACE ";" "${_KOVARIN_SEMICOLON}" text "${text}")
    string(REPLACE "[" "${_KOVARIN_OPEN_BRACKET}" text "${text}")
    string(REPLACE "]" "${_KOVARIN_CLOSE_BRACKET}" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_kovarin_unprotect text out)
    string(REPLACE "${_KOVARIN_SEMICOLON}" ";" text "${text}")
    string(REPLACE "${_KOVARIN_OPEN_BRACKET}" "[" text "${text}")
    string(REPLACE "${_KOVARIN_CLOSE_BRACKET}" "]" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Reads `file` into the caller's KOVARIN_RELEASES (the versions, newest first) and, for each
# version V, KOVARIN_RELEASE_DATE_V (YYYY-MM-DD) and KOVARIN_RELEASE_ITEMS_V (the changes, each one
# line of protected text).
function(kovarin_read_changelog file)
    file(READ "${file}" text)
    _kovarin_protect("${text}" text)
    string(REPLACE "\n" ";" lines "${text}")
    set(releases "")
    set(version "")
    set(item "")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
            _kovarin_end_item()
            set(version "${CMAKE_MATCH_1}")
            list(APPEND releases "${version}")
            set(date_${version} "${CMAKE_MATCH_2}")
            set(items_${version} "")
        elseif(version STREQUAL "")
            # The introduction before the first release.
        elseif(line MATCHES "^- (.+)$")
            _kovarin_end_item()
            set(item "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  +([^ ].*)$" AND NOT item STREQUAL "")
            string(APPEND item " ${CMAKE_MATCH_1}")
        elseif(line STREQUAL "")
            _kovarin_end_item()
        else()
            message(FATAL_ERROR "${file}:${number}: expected a release heading, a '- ' item or its "
                                "continuation indented by two spaces")
        endif()
    endforeach()
    _kovarin_end_item()
    if(releases STREQUAL "")
        message(FATAL_ERROR "${file}: no release heading '## VERSION (YYYY-MM-DD)'")
    endif()
    set(KOVARIN_RELEASES "${releases}" PARENT_SCOPE)
    foreach(version IN LISTS releases)
        if(items_${version} STREQUAL "")
            message(FATAL_ERROR "${file}: release ${version} lists no changes")
        endif()
        set(KOVARIN_RELEASE_DATE_${version} "${date_${version}}" PARENT_SCOPE)
        set(KOVARIN_RELEASE_ITEMS_${version} "${items_${version}}" PARENT_SCOPE)
    endforeach()
endfunction()

# Part of kovarin_read_changelog: the item collected so far joins its release.
macro(_kovarin_end_item)
    if(NOT item STREQUAL "")
        list(APPEND items_${version} "${item}")
        set(item "")
    endif()
endmacro()

# The day of the week of an ISO date, as Debian changelogs write it ("Wed").
function(_kovarin_weekday date out)
    string(REGEX MATCH "^0*([0-9]+)-0*([0-9]+)-0*([0-9]+)$" _ "${date}")
    set(year ${CMAKE_MATCH_1})
    set(month ${CMAKE_MATCH_2})
    set(day ${CMAKE_MATCH_3})
    # Sakamoto's method: 0 is a Sunday.
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR index "${month} - 1")
    list(GET offsets ${index} offset)
    if(month LESS 3)
        math(EXPR year "${year} - 1")
    endif()
    math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
    set(names Sun Mon Tue Wed Thu Fri Sat)
    list(GET names ${weekday} name)
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

# An ISO date as the Debian changelog's trailer writes it: "Wed, 16 Dec 2026 12:00:00 +0000".
function(_kovarin_rfc2822_date date out)
    _kovarin_weekday("${date}" weekday)
    string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${date}")
    set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    math(EXPR index "${CMAKE_MATCH_2} - 1")
    list(GET names ${index} month)
    set(${out} "${weekday}, ${CMAKE_MATCH_3} ${month} ${CMAKE_MATCH_1} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

# `text` broken into lines of at most `width` characters after `first` (on the first line) or
# `rest` (on the others), at blanks.
function(_kovarin_wrap text width first rest out)
    string(REPLACE " " ";" words "${text}")
    set(result "")
    set(line "")
    set(prefix "${first}")
    foreach(word IN LISTS words)
        if(line STREQUAL "")
            set(line "${word}")
            continue()
        endif()
        _kovarin_unprotect("${line} ${word}" candidate)
        string(LENGTH "${candidate}" length)
        if(length GREATER width)
            string(APPEND result "${prefix}${line}\n")
            set(prefix "${rest}")
            set(line "${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    string(APPEND result "${prefix}${line}\n")
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The Debian changelog of the releases that kovarin_read_changelog read, for `package` kept by
# `maintainer` ("Name <address>"). Inline code loses its backticks.
function(kovarin_debian_changelog package maintainer out)
    set(result "")
    foreach(version IN LISTS KOVARIN_RELEASES)
        string(APPEND result "${package} (${version}) unstable; urgency=medium\n\n")
        foreach(item IN LISTS KOVARIN_RELEASE_ITEMS_${version})
            string(REPLACE "`" "" item "${item}")
            _kovarin_wrap("${item}" 74 "  * " "    " wrapped)
            string(APPEND result "${wrapped}")
        endforeach()
        _kovarin_rfc2822_date("${KOVARIN_RELEASE_DATE_${version}}" date)
        string(APPEND result "\n -- ${maintainer}  ${date}\n\n")
    endforeach()
    string(REGEX REPLACE "\n\n$" "\n" result "${result}")
    _kovarin_unprotect("${result}" result)
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The AppStream <release> elements of the releases that kovarin_read_changelog read, each change
# an item of the release's description; inline code becomes <code>.
function(kovarin_appstream_releases out)
    set(result "")
    foreach(version IN LISTS KOVARIN_RELEASES)
        string(APPEND result "    <release version=\"${version}\" date=\"${KOVARIN_RELEASE_DATE_${version}}\">\n"
                             "      <description>\n        <ul>\n")
        foreach(item IN LISTS KOVARIN_RELEASE_ITEMS_${version})
            _kovarin_unprotect("${item}" item)
            string(REPLACE "&" "&amp;" item "${item}")
            string(REPLACE "<" "&lt;" item "${item}")
            string(REPLACE ">" "&gt;" item "${item}")
            string(REGEX REPLACE "`([^`]*)`" "<code>\\1</code>" item "${item}")
            _kovarin_protect("${item}" item)
            string(APPEND result "          <li>${item}</li>\n")
        endforeach()
        string(APPEND result "        </ul>\n      </description>\n    </release>\n")
    endforeach()
    _kovarin_unprotect("${result}" result)
    string(REGEX REPLACE "\n$" "" result "${result}")
    set(${out} "${result}" PARENT_SCOPE)
endfunction()
