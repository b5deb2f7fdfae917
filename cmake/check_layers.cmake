# Keeps the dependencies pointing one way: module -> filter -> hosting -> sdk -> platform
# (tavlo/), filter -> editor; the scanner and the module's launcher on discovery/. Every
# #include of a product folder's sources naming one of our folders must name an allowed one;
# tests and benchmarks are left out. Run as: cmake -DSOURCE_DIR=<repository root> -P this file.
# Fails with one line per include that goes against the direction.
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
      if(target IN_LIST ours AND NOT target IN_LIST allowed_${folder})
        string(STRIP "${line}" line)
        list(APPEND faults "${source}: ${line} (${folder}/ may not include ${target}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes against the layering:\n${text}")
endif()
message(STATUS "check_layers: every include points down the layers")
