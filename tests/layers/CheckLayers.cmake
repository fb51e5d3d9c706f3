# SPDX-License-Identifier: GPL-3.0-or-later
# The map of the code, checked on the sources themselves.
#
# Which folders' headers each folder may include: one line per folder, "folder|allowed,...", where
# "Qt" allows Qt's headers and "*" allows everything. A new folder adds its line here (and its row
# to the map of the code in docs/DEVELOPING.md, which the check compares with this table).
set(may_include
    "device|device"
    "settings|device,settings"
    "hostsensors|device,hostsensors"
    "services|services,Qt"
    "history|device,services,history,Qt"
    "remote|device,settings,hostsensors,remote,Qt"
    "core|device,settings,hostsensors,services,history,remote,core,Qt"
    "ui|device,settings,hostsensors,services,history,remote,core,ui,Qt"
    "sim|device,sim"
    "tests|*"
    "bench|*"
)
# The faces speak meanings, not command codes, and read the model through the device's readers
# (TDeviceReader): they never include device/Protocol.h, never take the model's lock and never use
# its lock guards (TLocked, TReadLocked, WithLock, Snapshot).
set(faces ui remote history)
# The windows go further: they reach the program through its face (core/ControllerFace.h) alone, so
# no file of theirs names the model, its copy or its guard, nor the settings file: TDeviceState,
# TDeviceModel, TDeviceSnapshot, TGuarded, TIniFile (and TLocked, TReadLocked, as every face).
set(windows ui)
#
# An include counts in any of its forms: "folder/X.h" from the project root, "../folder/X.h" or
# "dialogs/X.h" from the including file's own folder, and a bare "X.h" that is not in the including
# file's own folder but elsewhere in the tree (through an include path); <folder/X.h> too. A bare
# name found nowhere in the tree is a generated header of the build (moc, D-Bus adaptors).
#
#   cmake -DSOURCE_DIR=<tree> [-DREADME=<README.md>] -P CheckLayers.cmake
#
# It prints each breach with its file, line and kind, and fails if there is one. With README it
# also compares the map's "Includes from" column with the table above. With -DEXPECT_MARKED=ON it
# instead succeeds only when the breaches found are exactly the lines marked "breach: <kind>" in
# the tree (and the files marked "breach of this file: <kind>"), which is how the check is tested
# on a tree of bad examples and good look-alikes.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(found "") # "file:line:kind" items
set(folders "")
foreach(row IN LISTS may_include)
    string(REPLACE "|" ";" cells "${row}")
    list(GET cells 0 folder)
    list(GET cells 1 allowed)
    string(REPLACE "," ";" allowed "${allowed}")
    list(APPEND folders ${folder})
    set(allowed_from_${folder} ${allowed})
endforeach()

function(breach kind file line text)
    message("${file}:${line}: ${kind}: ${text}")
    set(items ${found})
    list(APPEND items "${file}:${line}:${kind}")
    set(found ${items} PARENT_SCOPE)
endfunction()

# The C++ files of `folder`, relative to SOURCE_DIR.
function(sources_of folder out)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# The lines of `path`, empty ones too, so that their numbers are right. A ";" would split a line in
# two and an unmatched "[" would keep two together, so they read as "," and "(", ")".
function(read_lines path out)
    file(READ ${path} content)
    string(REPLACE ";" "," content "${content}")
    string(REPLACE "[" "(" content "${content}")
    string(REPLACE "]" ")" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Every line of `file` that matches `regex`, as "number|text" items.
function(matching_lines file regex out)
    read_lines(${SOURCE_DIR}/${file} lines)
    set(matches "")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "${regex}")
            list(APPEND matches "${number}|${line}")
        endif()
    endforeach()
    set(${out} ${matches} PARENT_SCOPE)
endfunction()

macro(split_match item)
    string(FIND "${item}" "|" bar)
    string(SUBSTRING "${item}" 0 ${bar} line_number)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${item}" ${after} -1 line_text)
endmacro()

# The top folder of a path relative to SOURCE_DIR.
function(top_folder path out)
    string(REGEX REPLACE "/.*" "" top "${path}")
    set(${out} ${top} PARENT_SCOPE)
endfunction()

# Every folder with C++ sources needs a line in the table; build trees inside the source tree
# (they hold a CMakeCache.txt) and hidden folders are not sources.
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(top IN LISTS tops)
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${top} OR top MATCHES "^\\." OR EXISTS ${SOURCE_DIR}/${top}/CMakeCache.txt)
        continue()
    endif()
    list(FIND folders ${top} known)
    if(known EQUAL -1)
        sources_of(${top} files)
        if(files)
            list(GET files 0 first)
            breach("folder-not-in-table" ${first} 0 "${top}/ has C++ sources but no line in the table")
        endif()
    endif()
endforeach()

# Where each header name lives, for the bare includes that come through an include path.
foreach(folder IN LISTS folders)
    sources_of(${folder} files_of_${folder})
    foreach(file IN LISTS files_of_${folder})
        # The check's own example trees are on no include path.
        if(NOT file MATCHES "^tests/layers/fixture/")
            get_filename_component(name ${file} NAME)
            list(APPEND "homes_of_${name}" ${file})
        endif()
    endforeach()
endforeach()

# The files that `include`, as written in `file`, reaches, relative to SOURCE_DIR; "Qt" for Qt's
# own headers. A path that does not exist in the tree (the fixture's) still names its folder.
function(resolve_include file include angled out)
    get_filename_component(dir ${file} DIRECTORY)
    set(result "")
    if(angled)
        top_folder("${include}" top)
        if(include MATCHES "^Q")
            set(result Qt)
        elseif(include MATCHES "/" AND top IN_LIST folders)
            set(result ${include})
        endif()
    elseif(include MATCHES "^\\.\\.?/" OR EXISTS ${SOURCE_DIR}/${dir}/${include})
        cmake_path(SET result NORMALIZE "${dir}/${include}")
    elseif(include MATCHES "/")
        set(result ${include})
    else()
        # A name found in the file's own folder as well is taken to be that one.
        set(result ${homes_of_${include}})
        top_folder("${file}" own)
        set(own_homes ${result})
        list(FILTER own_homes INCLUDE REGEX "^${own}/")
        if(own_homes)
            set(result ${own_homes})
        endif()
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

set(include_regex "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")

foreach(folder IN LISTS folders)
    set(allowed ${allowed_from_${folder}})
    foreach(file IN LISTS files_of_${folder})
        matching_lines(${file} "${include_regex}" includes)
        foreach(item IN LISTS includes)
            split_match("${item}")
            string(REGEX MATCH "${include_regex}" ignored "${line_text}")
            set(angled OFF)
            if(CMAKE_MATCH_1 STREQUAL "<")
                set(angled ON)
            endif()
            set(include "${CMAKE_MATCH_2}")
            resolve_include(${file} "${include}" ${angled} paths)
            foreach(path IN LISTS paths)
                top_folder("${path}" target)
                if(target STREQUAL "..")
                    breach("${folder}-includes-outside-the-tree" ${file} ${line_number} "${include}")
                elseif((target STREQUAL "Qt" OR target IN_LIST folders)
                       AND NOT "*" IN_LIST allowed AND NOT target IN_LIST allowed)
                    string(TOLOWER ${target} target_name)
                    breach("${folder}-includes-${target_name}" ${file} ${line_number} "${include}")
                endif()
                if(folder IN_LIST faces AND path STREQUAL "device/Protocol.h")
                    breach("face-includes-protocol" ${file} ${line_number} "${include}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

# The controller links QtCore and QtDBus only, so that `--service` never maps QtGui or QtWidgets:
# none of its files includes a header of those, nor the history's windows, which need them.
set(gui_headers "QtGui|QtWidgets|QIcon|QPixmap|QPainter|QImage|QColor|QFont|QPalette|QWidget|QApplication|QGuiApplication|QAction|QMenu|QSystemTrayIcon|QMessageBox|QSessionManager|QScreen")
sources_of(core core_files)
foreach(file IN LISTS core_files)
    matching_lines(${file} "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]" includes)
    foreach(item IN LISTS includes)
        split_match("${item}")
        string(REGEX MATCH "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]" ignored "${line_text}")
        set(target "${CMAKE_MATCH_1}")
        if(target MATCHES "^history/(History|HistoryWindow|HistoryPlot|HistoryCsv|Envelope)\\.h$")
            breach("core-includes-window" ${file} ${line_number} "${target}")
        elseif(target MATCHES "^(${gui_headers})([/.]|$)")
            breach("core-includes-gui" ${file} ${line_number} "${target}")
        endif()
    endforeach()
endforeach()

foreach(folder IN LISTS faces)
    foreach(file IN LISTS files_of_${folder})
        # `state.lock`, `context.state.lock`, `state->lock` as a mutex; not a call such as `.lock()`.
        matching_lines(${file} "[.>]lock([^A-Za-z0-9_(]|$)" locks)
        foreach(item IN LISTS locks)
            split_match("${item}")
            breach("face-takes-model-lock" ${file} ${line_number} "${line_text}")
        endforeach()

        # The model's guards: `TDeviceState::TLocked`, `TReadLocked`, `state.WithLock(...)`, and
        # `state.Snapshot()` or `context.state->Snapshot()`; not the settings file's `Snapshot()`.
        matching_lines(${file}
                       "(^|[^A-Za-z0-9_])T(Read)?Locked([^A-Za-z0-9_]|$)|[.>][ \t]*WithLock[ \t]*\\(|[Ss]tate(\\(\\))?[ \t]*(\\.|->)[ \t]*Snapshot[ \t]*\\("
                       guards)
        set(guard_lines "")
        foreach(item IN LISTS guards)
            split_match("${item}")
            breach("face-uses-model-guard" ${file} ${line_number} "${line_text}")
            list(APPEND guard_lines ${line_number})
        endforeach()

        # A line that uses a guard has been reported once already, whatever else it names.
        if(NOT folder IN_LIST windows)
            continue()
        endif()
        matching_lines(${file}
                       "(^|[^A-Za-z0-9_])(TDeviceState|TDeviceModel|TDeviceSnapshot|TGuarded|TIniFile)([^A-Za-z0-9_]|$)"
                       names)
        foreach(item IN LISTS names)
            split_match("${item}")
            if(NOT line_number IN_LIST guard_lines)
                breach("window-names-model" ${file} ${line_number} "${line_text}")
            endif()
        endforeach()
    endforeach()
endforeach()

# The README's map: a row per folder, "| `folder/` | what it holds | includes from |", whose last
# column names the same folders as the table ("`device/`", "Qt", "everything" for "*").
if(README)
    read_lines(${README} lines)
    get_filename_component(readme_name ${README} NAME)
    set(number 0)
    set(mapped "")
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*\\|[ \t]*`[a-z]+/`")
            continue()
        endif()
        string(REGEX REPLACE "^[ \t]*\\|" "" row "${line}")
        string(REPLACE "|" ";" cells "${row}")
        list(LENGTH cells count)
        if(count LESS 3)
            continue()
        endif()
        list(GET cells 0 names)
        list(GET cells 2 includes)
        string(REGEX MATCHALL "`[a-z]+/`" named "${names}")
        string(REGEX MATCHALL "`[a-z]+/`" listed "${includes}")
        list(TRANSFORM named REPLACE "`([a-z]+)/`" "\\1")
        list(TRANSFORM listed REPLACE "`([a-z]+)/`" "\\1")
        if(includes MATCHES "Qt")
            list(APPEND listed Qt)
        endif()
        if(includes MATCHES "everything")
            list(APPEND listed "*")
        endif()
        list(SORT listed)
        foreach(folder IN LISTS named)
            list(APPEND mapped ${folder})
            set(expected ${allowed_from_${folder}})
            list(SORT expected)
            if(NOT folder IN_LIST folders AND NOT listed)
                continue() # a folder without C++ sources, such as packaging/
            endif()
            if(NOT listed STREQUAL expected)
                breach("readme-map-differs" ${readme_name} ${number}
                       "${folder}/ includes from \"${listed}\" in the README, \"${expected}\" in the check")
            endif()
        endforeach()
    endforeach()
    foreach(folder IN LISTS folders)
        if(NOT folder IN_LIST mapped)
            breach("readme-map-differs" ${readme_name} 0 "${folder}/ has no row in the map")
        endif()
    endforeach()
endif()

if(EXPECT_MARKED)
    file(GLOB_RECURSE marked_files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
    set(expected "")
    foreach(file IN LISTS marked_files)
        matching_lines(${file} "breach( of this file)?: [a-z-]+" marks)
        foreach(item IN LISTS marks)
            split_match("${item}")
            string(REGEX MATCH "breach( of this file)?: ([a-z-]+)" ignored "${line_text}")
            if(CMAKE_MATCH_1)
                set(line_number 0) # the file as a whole
            endif()
            list(APPEND expected "${file}:${line_number}:${CMAKE_MATCH_2}")
        endforeach()
    endforeach()
    list(SORT expected)
    list(SORT found)
    set(missed ${expected})
    list(REMOVE_ITEM missed ${found})
    set(unmarked ${found})
    list(REMOVE_ITEM unmarked ${expected})
    if(missed OR unmarked OR NOT expected)
        message(FATAL_ERROR "marked but not found: ${missed}\nfound but not marked: ${unmarked}")
    endif()
    list(LENGTH found count)
    message("found exactly the ${count} marked breaches")
elseif(found)
    list(LENGTH found count)
    message(FATAL_ERROR "${count} breaches of the map of the code")
else()
    message("the map of the code holds")
endif()
