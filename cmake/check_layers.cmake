# Keeps the dependencies pointing one way: module -> filter -> hosting -> sdk -> platform
# (tavlo/), filter -> editor; the scanner and the module's launcher on discovery/. Every
# #include of a product folder's sources naming one of our folders must name an allowed one;
# tests and benchmarks are left out. Run as: cmake -DSOURCE_DIR=<repository root> -P this file.
# Fails with one line per include (or link of the hosting core or the application) that goes
# against the direction.
cmake_minimum_required(VERSION 3.22)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()

set(ours module filter hosting editor discovery scanner threads locale sdk tavlo)
# folder: the folders of ours its files may include (its own included).
set(allowed_module module filter hosting editor discovery threads locale sdk tavlo)
set(allowed_filter filter hosting editor discovery threads locale sdk tavlo)
set(allowed_hosting hosting threads sdk tavlo)
set(allowed_editor editor threads sdk tavlo)
set(allowed_discovery discovery threads sdk tavlo)
set(allowed_scanner scanner discovery threads sdk tavlo)
set(allowed_threads threads tavlo)
set(allowed_locale locale tavlo)
set(allowed_sdk sdk tavlo)
set(allowed_tavlo tavlo)

# Single headers a folder may include beyond its layers: the scanner's loader child applies the
# filter's rules for an effect (orvane_effect_rules: pure functions, no Qt), which live in
# hosting/ for now.
set(also_allowed_scanner "hosting/fixed_block_effects.h" "hosting/speaker_arrangement.h")

set(faults "")
foreach(folder module filter hosting editor discovery scanner threads locale sdk tavlo)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      if(NOT line MATCHES "[\"<]([A-Za-z0-9_.-]+)/")
        continue()
      endif()
      set(target ${CMAKE_MATCH_1})
      string(REGEX MATCH "[\"<]([^\">]+)[\">]" named "${line}")
      set(header ${CMAKE_MATCH_1})
      if(target IN_LIST ours AND NOT target IN_LIST allowed_${folder}
         AND NOT header IN_LIST also_allowed_${folder})
        string(STRIP "${line}" line)
        list(APPEND faults "${source}: ${line} (${folder}/ may not include ${target}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

# Links that would carry what the includes may not: the hosting core builds without widgets
# and X11 (every headless command loads it), and the application links no part of the module.
file(READ ${SOURCE_DIR}/hosting/CMakeLists.txt hosting_build)
string(REGEX REPLACE "#[^\n]*" "" hosting_build "${hosting_build}") # comments aside
if(hosting_build MATCHES "(Qt6::Widgets|X11|orvane_editor)")
  list(APPEND faults "hosting/CMakeLists.txt: links ${CMAKE_MATCH_1}")
endif()
file(READ ${SOURCE_DIR}/tavlo/app/CMakeLists.txt app_build)
string(REGEX REPLACE "#[^\n]*" "" app_build "${app_build}")
# The build's own functions (orvane_add_fuzz_target, orvane_discover_tests) are no module parts.
string(REGEX REPLACE "orvane_(add|discover)_[A-Za-z_]+" "" app_build "${app_build}")
if(app_build MATCHES "(orvane_[A-Za-z_]+)")
  list(APPEND faults "tavlo/app/CMakeLists.txt: links ${CMAKE_MATCH_1}")
endif()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes and links against the layering:\n${text}")
endif()
message(STATUS "check_layers: every include points down the layers")
