# SPDX-License-Identifier: GPL-3.0-or-later
# The map of the code in one table, for the checks of this folder: the sources' includes
# (CheckLayers.cmake), the libraries' links (CheckLibraries.cmake) and the compile tests
# (CheckIncludes.cmake, through CMakeLists.txt).
#
# Which folders' headers each folder may include: one line per folder, "folder|allowed,...", where
# "Qt" allows Qt's headers and "*" allows everything. A new folder adds its line here, its row to
# the map of the code in docs/DEVELOPING.md (which CheckLayers.cmake compares with this table) and
# its library (which CheckLibraries.cmake compares with it).
set(may_include
    "device|device"
    "settings|device,settings"
    "hostsensors|device,hostsensors"
    "services|services,Qt"
    "history|device,services,history,Qt"
    "remote|device,settings,hostsensors,remote,Qt"
    "core|device,settings,hostsensors,services,history,remote,core,Qt"
    "client|device,settings,hostsensors,services,history,remote,core,client,Qt"
    "ui|device,settings,hostsensors,services,history,remote,core,client,ui,Qt"
    "sim|device,sim"
    "tests|*"
    "bench|*"
)
