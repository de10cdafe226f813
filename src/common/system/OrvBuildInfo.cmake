# Facts of the build for the version banner, captured when the build is
# configured: the build machine's system, the compiler, POCO and OpenSSL
# versions, and the first line of a few tools' version output.

function(orv_c_text out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# First line of a tool's version output, empty when the tool is missing.
function(orv_tool_line out tool)
  set(line "")
  find_program(ORV_TOOL_${tool} NAMES ${tool})
  if(ORV_TOOL_${tool})
    execute_process(COMMAND ${ORV_TOOL_${tool}} ${ARGN}
      OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 20)
    if(text STREQUAL "")
      set(text "${errors}")
    endif()
    string(REGEX REPLACE "\n.*" "" line "${text}")
    string(STRIP "${line}" line)
  endif()
  orv_c_text(line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

set(ORV_BUILD_OS "${CMAKE_SYSTEM_NAME}")
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release pretty REGEX "^PRETTY_NAME=")
  if(pretty)
    string(REGEX REPLACE "^PRETTY_NAME=\"?([^\"]*)\"?$" "\\1" ORV_BUILD_OS "${pretty}")
  endif()
endif()
orv_c_text(ORV_BUILD_OS "${ORV_BUILD_OS}")

set(ORV_BUILD_INFO_1 "" CACHE STRING "First build-information text of the version (empty: none)")
set(ORV_BUILD_INFO_2 "" CACHE STRING "Second build-information text of the version (empty: none)")
orv_c_text(ORV_BUILD_INFO_1_TEXT "${ORV_BUILD_INFO_1}")
orv_c_text(ORV_BUILD_INFO_2_TEXT "${ORV_BUILD_INFO_2}")

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(ORV_COMPILER_NAME "gcc")
else()
  string(TOLOWER "${CMAKE_CXX_COMPILER_ID}" ORV_COMPILER_NAME)
endif()
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _ "${CMAKE_CXX_COMPILER_VERSION}")
set(ORV_COMPILER_MAJOR "${CMAKE_MATCH_1}")
set(ORV_COMPILER_MINOR "${CMAKE_MATCH_2}")
set(ORV_CXX_STANDARD "${CMAKE_CXX_STANDARD}")

# POCO: major, minor and revision in the top three bytes.
set(ORV_POCO_VERSION_NUMBER 0)
if(Poco_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)")
  math(EXPR ORV_POCO_VERSION_NUMBER
  "(${CMAKE_MATCH_1} << 24) | (${CMAKE_MATCH_2} << 16) | (${CMAKE_MATCH_3} << 8)" OUTPUT_FORMAT HEXADECIMAL)
endif()

# OpenSSL 3 numeric form: major, minor and patch as 0xMNN00PP0.
set(ORV_OPENSSL_VERSION_NUMBER 0)
if(OPENSSL_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)")
  math(EXPR ORV_OPENSSL_VERSION_NUMBER
  "(${CMAKE_MATCH_1} << 28) | (${CMAKE_MATCH_2} << 20) | (${CMAKE_MATCH_3} << 4)" OUTPUT_FORMAT HEXADECIMAL)
endif()

orv_tool_line(ORV_TOOL_LINE_CMAKE cmake --version)
orv_tool_line(ORV_TOOL_LINE_GIT git --version)
orv_tool_line(ORV_TOOL_LINE_AS as --version)
orv_tool_line(ORV_TOOL_LINE_NASM nasm -v)
orv_tool_line(ORV_TOOL_LINE_PYTHON python3 --version)

configure_file(${CMAKE_CURRENT_LIST_DIR}/OrvBuildInfo.h.in ${PROJECT_BINARY_DIR}/src/common/system/OrvBuildInfo.h @ONLY)
