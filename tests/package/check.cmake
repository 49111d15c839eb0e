# Installs the HCL library from a configured build tree into a temporary
# prefix, builds the consumer project against it and checks its output.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P check.cmake
foreach(v BUILD_DIR SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check.cmake needs -D${v}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component hcl --prefix ${prefix})
if(NOT EXISTS ${prefix}/include/hcl/parser.h)
  message(FATAL_ERROR "the headers were not installed under ${prefix}/include/hcl")
endif()
if(EXISTS ${prefix}/include/hcl/tests OR EXISTS ${prefix}/include/helper)
  message(FATAL_ERROR "the install holds more than the library's headers")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
find_program(consumer hcl_consumer PATHS ${WORK_DIR}/build ${WORK_DIR}/build/Release NO_DEFAULT_PATH REQUIRED)
run(${consumer})

set(expected "resource aws_vpc main [0,66)\n  cidr_block [28,52)\nresource \"aws_vpc\" \"main\" {\n  cidr_block = \"10.0.0.0/16\" # the range\n}\n")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "unexpected output:\n${out}\nwanted:\n${expected}")
endif()
message(STATUS "the installed library builds and runs in another project")
