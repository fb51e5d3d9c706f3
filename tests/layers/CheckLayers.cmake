# SPDX-License-Identifier: GPL-3.0-or-later
# The map of the code, checked on the sources themselves:
#   - device/ includes only device/ and the standard library: nothing above it, and no Qt;
#   - settings/ includes only device/ and settings/, and no Qt;
#   - hostsensors/ includes only device/ and hostsensors/, and no Qt;
#   - history/ includes nothing from ui/;
#   - core/ (the controller below the faces) includes nothing from ui/ nor the history's windows,
#     and no header of QtGui or QtWidgets: it links QtCore and QtDBus only;
#   - ui/, remote/ and history/ never include device/Protocol.h (they speak meanings, not command
#     codes), never take the model's lock and never use its lock guards (TLocked, TReadLocked,
#     WithLock, Snapshot): they read the model through the device's readers (TDeviceReader).
#
#   cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
#
# It prints each breach with its file and line and fails if there is one. With -DEXPECT=<kinds>
# it instead succeeds only when exactly those kinds of breach are found, and with
# -DEXPECT_BREACHES=<n> only when there are n breaches in all (so that a good line that is taken
# for a breach, or a bad one that is missed, shows), which is how the check is tested on a tree of
# bad examples.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(found_kinds "")
set(breaches 0)

function(breach kind file line text)
    message("${file}:${line}: ${kind}: ${text}")
    set(kinds ${found_kinds})
    list(APPEND kinds ${kind})
    list(REMOVE_DUPLICATES kinds)
    set(found_kinds ${kinds} PARENT_SCOPE)
    math(EXPR count "${breaches} + 1")
    set(breaches ${count} PARENT_SCOPE)
endfunction()

# The files of `folder`, relative to SOURCE_DIR.
function(sources_of folder out)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# Every line of `file` that matches `regex`, as "number|text" items.
function(matching_lines file regex out)
    file(STRINGS ${SOURCE_DIR}/${file} lines)
    set(found "")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "${regex}")
            string(REPLACE ";" "," line "${line}")
            list(APPEND found "${number}|${line}")
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

macro(split_match item)
    string(FIND "${item}" "|" bar)
    string(SUBSTRING "${item}" 0 ${bar} line_number)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${item}" ${after} -1 line_text)
endmacro()

set(include_regex "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")

# A core folder may include its own files, those of `allowed` folders and the standard library.
foreach(rule "device:device" "settings:device,settings" "hostsensors:device,hostsensors")
    string(REPLACE ":" ";" parts ${rule})
    list(GET parts 0 folder)
    list(GET parts 1 allowed)
    string(REPLACE "," "|" allowed "${allowed}")
    sources_of(${folder} files)
    foreach(file IN LISTS files)
        matching_lines(${file} "${include_regex}" includes)
        foreach(item IN LISTS includes)
            split_match("${item}")
            string(REGEX MATCH "${include_regex}" ignored "${line_text}")
            set(target "${CMAKE_MATCH_1}")
            if(line_text MATCHES "\"" AND NOT target MATCHES "^(${allowed})/")
                breach("${folder}-includes-above" ${file} ${line_number} "${target}")
            elseif(target MATCHES "^Q")
                breach("${folder}-includes-qt" ${file} ${line_number} "${target}")
            endif()
        endforeach()
    endforeach()
endforeach()

# The controller may use device/, settings/, services/, hostsensors/, the history's ring, remote/ and Qt's core
# and bus; a window's header would pull QtGui or QtWidgets into `--service`.
set(gui_headers "QtGui|QtWidgets|QIcon|QPixmap|QPainter|QImage|QColor|QFont|QPalette|QWidget|QApplication|QGuiApplication|QAction|QMenu|QSystemTrayIcon|QMessageBox|QSessionManager|QScreen")
sources_of(core files)
foreach(file IN LISTS files)
    matching_lines(${file} "${include_regex}" includes)
    foreach(item IN LISTS includes)
        split_match("${item}")
        string(REGEX MATCH "${include_regex}" ignored "${line_text}")
        set(target "${CMAKE_MATCH_1}")
        if(target MATCHES "^ui/" OR target MATCHES "^history/(History|HistoryWindow|HistoryPlot|HistoryCsv|Envelope)\\.h$")
            breach("core-includes-face" ${file} ${line_number} "${target}")
        elseif(target MATCHES "^(${gui_headers})([/.]|$)")
            breach("core-includes-gui" ${file} ${line_number} "${target}")
        endif()
    endforeach()
endforeach()

foreach(folder ui remote history)
    sources_of(${folder} files)
    foreach(file IN LISTS files)
        matching_lines(${file} "${include_regex}" includes)
        foreach(item IN LISTS includes)
            split_match("${item}")
            if(line_text MATCHES "\"device/Protocol\\.h\"")
                breach("front-end-includes-protocol" ${file} ${line_number} "device/Protocol.h")
            endif()
            if(folder STREQUAL "history" AND line_text MATCHES "\"ui/")
                breach("history-includes-ui" ${file} ${line_number} "${line_text}")
            endif()
        endforeach()

        # `state.lock`, `context.state.lock`, `state->lock` as a mutex; not a call such as `.lock()`.
        matching_lines(${file} "[.>]lock([^A-Za-z0-9_(]|$)" locks)
        foreach(item IN LISTS locks)
            split_match("${item}")
            breach("front-end-takes-model-lock" ${file} ${line_number} "${line_text}")
        endforeach()

        # The model's guards: `TDeviceState::TLocked`, `TReadLocked`, `state.WithLock(...)`, and
        # `state.Snapshot()` or `context.state->Snapshot()`; not the settings file's `Snapshot()`.
        matching_lines(${file}
                       "(^|[^A-Za-z0-9_])T(Read)?Locked([^A-Za-z0-9_]|$)|[.>][ \t]*WithLock[ \t]*\\(|[Ss]tate(\\(\\))?[ \t]*(\\.|->)[ \t]*Snapshot[ \t]*\\("
                       guards)
        foreach(item IN LISTS guards)
            split_match("${item}")
            breach("front-end-uses-model-guard" ${file} ${line_number} "${line_text}")
        endforeach()
    endforeach()
endforeach()

if(DEFINED EXPECT)
    list(SORT found_kinds)
    set(expected ${EXPECT})
    list(SORT expected)
    if(NOT found_kinds STREQUAL expected)
        message(FATAL_ERROR "expected the breaches ${expected}, found ${found_kinds}")
    endif()
    if(DEFINED EXPECT_BREACHES AND NOT breaches EQUAL EXPECT_BREACHES)
        message(FATAL_ERROR "expected ${EXPECT_BREACHES} breaches, found ${breaches}")
    endif()
    message("found exactly the expected breaches: ${found_kinds}")
elseif(breaches GREATER 0)
    message(FATAL_ERROR "${breaches} breaches of the map of the code")
else()
    message("the map of the code holds")
endif()
