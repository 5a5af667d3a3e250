# kestrelon_library(NAME DEPS ... [EXCLUDE files]): one library per source
# folder; the folder's own .cpp files are its sources, so adding a file needs
# no edit here. EXCLUDE leaves out files that another target of the folder builds.
function(kestrelon_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kestrelon_test(NAME DEPS ... LABELS ...): one GoogleTest program per test
# folder, built from the folder's .cpp files; none yet, no program.
function(kestrelon_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kestrelon_test_support GTest::gtest)
  if("kestrelon_test_support_qt" IN_LIST ARG_DEPS)
    target_link_libraries(${name} PRIVATE kestrelon_res)
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTRELON_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# kestrelon_private_bus_test(TARGET NAME FILTER): the cases of a test program
# that need a keyring, run as test NAME on a private session bus
# (tests/support/private-bus.conf), where they start a Secret Service of
# their own; elsewhere they skip.
function(kestrelon_private_bus_test target name filter)
  if(NOT TARGET ${target})
    return()
  endif()
  add_test(NAME ${name}
    COMMAND dbus-run-session --config-file=${PROJECT_SOURCE_DIR}/tests/support/private-bus.conf
      -- $<TARGET_FILE:${target}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES LABELS qt TIMEOUT 300
    ENVIRONMENT "KESTRELON_PRIVATE_BUS=1;QT_QPA_PLATFORM=offscreen;KESTRELON_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
