# OpenCASCADE for the outside checks of our IGES output (tool tests) and
# as a peer in the benchmarks. Found by header and libraries: Debian's
# package configuration asks for development packages we do not need.
# Sets ZV_OCC_FOUND, ZV_OCC_INCLUDE_DIR and ZV_OCC_LIBRARIES.
find_path(ZV_OCC_INCLUDE_DIR IGESControl_Reader.hxx PATH_SUFFIXES opencascade)
set(ZV_OCC_LIBRARIES "")
set(ZV_OCC_FOUND FALSE)
if(ZV_OCC_INCLUDE_DIR)
  set(ZV_OCC_FOUND TRUE)
endif()
foreach(lib TKIGES TKXSBase TKTopAlgo TKBRep TKG3d TKGeomBase TKMath TKernel)
  find_library(ZV_OCC_${lib} ${lib})
  if(NOT ZV_OCC_${lib})
    set(ZV_OCC_FOUND FALSE)
  endif()
  list(APPEND ZV_OCC_LIBRARIES ${ZV_OCC_${lib}})
endforeach()

# zv_use_occ(<target>): its headers as system headers (no warnings of
# ours) and its libraries.
function(zv_use_occ target)
  target_include_directories(${target} SYSTEM PRIVATE ${ZV_OCC_INCLUDE_DIR})
  target_link_libraries(${target} PRIVATE ${ZV_OCC_LIBRARIES})
endfunction()
