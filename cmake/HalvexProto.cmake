# Debian's protobuf 3.21: protoc and the lite runtime come from the same package set.
find_package(Protobuf 3.21 REQUIRED)

# hx_add_proto_library(<target> PROTO <file.proto> [LIBS <targets>...])
# Compiles one schema with Debian's protoc at build time into a static library over the lite
# runtime. The generated header is reached as "<folder of the .proto>/<name>.pb.h", e.g.
# "service_api/service_api.pb.h". Generated code is not ours: it is built without our warning
# set and its headers are SYSTEM includes, so -Werror stays on for the code that uses them.
function(hx_add_proto_library target)
  cmake_parse_arguments(P "" "PROTO" "LIBS" ${ARGN})
  if(NOT P_PROTO)
    message(FATAL_ERROR "hx_add_proto_library(${target}): give PROTO <file.proto>")
  endif()
  get_filename_component(proto_abs ${P_PROTO} ABSOLUTE)
  get_filename_component(proto_dir ${proto_abs} DIRECTORY)
  get_filename_component(proto_folder ${proto_dir} NAME)
  set(gen_root ${CMAKE_BINARY_DIR}/generated/proto)
  file(MAKE_DIRECTORY ${gen_root}/${proto_folder})

  add_library(${target} STATIC ${proto_abs})
  protobuf_generate(TARGET ${target} LANGUAGE cpp APPEND_PATH
    PROTOC_OUT_DIR ${gen_root}/${proto_folder})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} SYSTEM PUBLIC ${gen_root})
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf-lite ${P_LIBS})
endfunction()
