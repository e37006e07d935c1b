# The built-in content: the generator (tools/contentgen) is built for the build
# machine as a project of its own, always optimised, with the project's warnings and
# without sanitizers, also in a cross build, and its output is embedded into the
# library. It runs again only when the generator's executable changes. A sanitized
# build also builds the generator under the sanitizers, for a test that runs it.
include(ExternalProject)

if(CMAKE_CROSSCOMPILING)
  find_program(DROV_HOST_CXX NAMES c++ g++ clang++ REQUIRED DOC "C++ compiler of the build machine")
else()
  set(DROV_HOST_CXX "${CMAKE_CXX_COMPILER}" CACHE FILEPATH "C++ compiler of the build machine")
endif()

set(DROV_CONTENTGEN_DIR "${CMAKE_BINARY_DIR}/host-tools/contentgen")
set(DROV_CONTENTGEN "${DROV_CONTENTGEN_DIR}/drov_contentgen${CMAKE_HOST_EXECUTABLE_SUFFIX}" CACHE INTERNAL "")
ExternalProject_Add(drov_contentgen_host
  SOURCE_DIR "${PROJECT_SOURCE_DIR}/tools/contentgen"
  BINARY_DIR "${DROV_CONTENTGEN_DIR}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${DROV_HOST_CXX}"
             "-DDROV_RUNTIME_DIR=${PROJECT_SOURCE_DIR}/runtime" "-DDROV_WERROR=${DROV_WERROR}"
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${DROV_CONTENTGEN}")

if(DROV_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  set(DROV_CONTENTGEN_SANITIZED_DIR "${CMAKE_BINARY_DIR}/host-tools/contentgen-sanitized")
  set(DROV_CONTENTGEN_SANITIZED
      "${DROV_CONTENTGEN_SANITIZED_DIR}/drov_contentgen${CMAKE_HOST_EXECUTABLE_SUFFIX}" CACHE INTERNAL "")
  ExternalProject_Add(drov_contentgen_sanitized
    SOURCE_DIR "${PROJECT_SOURCE_DIR}/tools/contentgen"
    BINARY_DIR "${DROV_CONTENTGEN_SANITIZED_DIR}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_COMPILER=${DROV_HOST_CXX}"
               "-DDROV_RUNTIME_DIR=${PROJECT_SOURCE_DIR}/runtime" "-DDROV_WERROR=${DROV_WERROR}"
               -DDROV_SANITIZE=ON
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${DROV_CONTENTGEN_SANITIZED}")
endif()

# A cross build also builds the generator for the target, where a test runs it: its
# output must be the same bytes there (a type of another width, say, would change it).
if(CMAKE_CROSSCOMPILING)
  include("${PROJECT_SOURCE_DIR}/tools/contentgen/sources.cmake")
  list(TRANSFORM DROV_CONTENTGEN_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/tools/contentgen/")
  list(TRANSFORM DROV_CONTENTGEN_RUNTIME_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/runtime/")
  add_executable(drov_contentgen_target ${DROV_CONTENTGEN_SOURCES} ${DROV_CONTENTGEN_RUNTIME_SOURCES})
  target_include_directories(drov_contentgen_target PRIVATE "${PROJECT_SOURCE_DIR}/tools/contentgen"
                                                            "${PROJECT_SOURCE_DIR}/runtime")
  target_compile_options(drov_contentgen_target PRIVATE ${DROV_CONTENTGEN_OPTIONS})
  target_link_libraries(drov_contentgen_target PRIVATE drov_warnings)
endif()

set(DROV_CONTENT_DIR "${CMAKE_BINARY_DIR}/content" CACHE INTERNAL "")
set(DROV_CONTENT_BLOB "${DROV_CONTENT_DIR}/content.bin" CACHE INTERNAL "")
set(DROV_CONTENT_LAYOUT "${DROV_CONTENT_DIR}/layout.txt" CACHE INTERNAL "")
add_custom_command(
  OUTPUT "${DROV_CONTENT_BLOB}" "${DROV_CONTENT_LAYOUT}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${DROV_CONTENT_DIR}"
  COMMAND "${DROV_CONTENTGEN}" "${DROV_CONTENT_BLOB}" "${DROV_CONTENT_LAYOUT}"
  DEPENDS "${DROV_CONTENTGEN}" drov_contentgen_host
  COMMENT "Generating the built-in maps and level populations"
  VERBATIM)
add_custom_target(drov_content DEPENDS "${DROV_CONTENT_BLOB}" "${DROV_CONTENT_LAYOUT}")

# drov_embed(<out_var> <function> <file>): the source files that embed <file> and
# define std::span<const std::uint8_t> drov::<function>(): the data block in a
# translation unit of its own (see embed_data.cpp.in) and its accessor.
function(drov_embed out_var function file)
  set(src "${DROV_CONTENT_DIR}/${function}.cpp")
  set(data "${DROV_CONTENT_DIR}/${function}_data.cpp")
  set(DROV_EMBED_FUNCTION "${function}")
  set(DROV_EMBED_SYMBOL "drov_embedded_${function}")
  set(DROV_EMBED_FILE "${file}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/embed.cpp.in" "${src}" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/embed_data.cpp.in" "${data}" @ONLY)
  set_source_files_properties("${data}" PROPERTIES OBJECT_DEPENDS "${file}" GENERATED TRUE)
  set_source_files_properties("${src}" PROPERTIES GENERATED TRUE)
  set(${out_var} "${src}" "${data}" PARENT_SCOPE)
endfunction()
