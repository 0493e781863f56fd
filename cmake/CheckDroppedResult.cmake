# The build refuses a dropped result: a call that drops the result of a
# [[nodiscard]] function must not compile with the options every file of this
# build gets, and must be refused for that reason; the same call with its
# result cast to void must compile. Run as a CTest test:
#   cmake -DCXX=<compiler> -DSTANDARD=20 "-DOPTIONS=<options>" -DWORK=<folder> -P CheckDroppedResult.cmake
cmake_policy(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
set(head "[[nodiscard]] static bool Save() { return false; }\n")
file(WRITE ${WORK}/dropped.cpp "${head}int main() { Save(); }\n")
file(WRITE ${WORK}/handled.cpp "${head}int main() { static_cast<void>(Save()); }\n")
foreach(kind dropped handled)
  execute_process(COMMAND ${CXX} -std=c++${STANDARD} ${OPTIONS} -fsyntax-only ${WORK}/${kind}.cpp
                  RESULT_VARIABLE ${kind}_result ERROR_VARIABLE ${kind}_text OUTPUT_QUIET)
endforeach()
if(dropped_result EQUAL 0)
  message(FATAL_ERROR "a dropped [[nodiscard]] result compiles with: ${OPTIONS}\n${dropped_text}")
endif()
if(NOT dropped_text MATCHES "unused-result")
  message(FATAL_ERROR "the dropped result is refused, but not as one:\n${dropped_text}")
endif()
if(NOT handled_result EQUAL 0)
  message(FATAL_ERROR "the result cast to void does not compile:\n${handled_text}")
endif()
message(STATUS "refused: ${dropped_text}")
