# corvex_library(<target> [LINK <libs>...])
#   One library a folder, built from every .cpp/.h of that folder (not its tests/).
function(corvex_library target)
  cmake_parse_arguments(ARG "SHARED" "" "LINK" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(ARG_SHARED)
    add_library(${target} SHARED ${_src})
  else()
    add_library(${target} STATIC ${_src})
  endif()
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  if(ARG_LINK)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
  endif()
endfunction()

# corvex_tests([LINK <libs>...] [LABELS <labels>...])
#   Every tests/*.cpp of the current folder becomes its own test program (so one half-written test
#   file never stops the others from building), run by CTest on Qt's offscreen platform with
#   a data folder inside the build (XDG_DATA_HOME) as the program folder's default.
function(corvex_tests)
  if(NOT CORVEX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINK;LABELS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" _prefix "${_rel}")
  foreach(_t ${_tests})
    get_filename_component(_name "${_t}" NAME_WE)
    set(_exe "${_prefix}_${_name}")
    add_executable(${_exe} "${_t}")
    set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_link_libraries(${_exe} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${_exe} PRIVATE "${CMAKE_SOURCE_DIR}")
    # Test records are written with designated initialisers that leave the other members at
    # their defaults on purpose.
    target_compile_options(${_exe} PRIVATE -Wno-missing-field-initializers)
    target_compile_definitions(${_exe} PRIVATE
      CORVEX_BIN_DIR="${CORVEX_BIN_DIR}"
      CORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      CORVEX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    # In the memory-checking build, the leak checker's suppressions (and so for the programs the
    # tests start). A property of one value, before the others: the discovered tests get the
    # properties as one list, in which the environment below is cut at its ";".
    set(_sanitizer_properties)
    if(CORVEX_LSAN_SUPPRESSIONS)
      set(_sanitizer_properties ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:suppressions=${CORVEX_LSAN_SUPPRESSIONS}")
    endif()
    gtest_discover_tests(${_exe}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${_exe}."
      PROPERTIES ${_sanitizer_properties}
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data-home"
                 LABELS "${_rel};${ARG_LABELS}")
  endforeach()
endfunction()
