# The libraries of the Windows build, as the same targets the Linux build gets from pkg-config
# and CMake packages. script/build-windows builds libcurl, PCRE2, SQLite and TagLib from Debian's source
# packages and installs each into a prefix of QUELLORA_WINDOWS_PREFIXES (see
# cmake/mingw-w64.cmake), TagLib too; nlohmann/json and CLI11 are header-only and come from the Debian
# packages' header folders, copied beside the build so no Linux system header is seen.
function(quellora_windows_library target header library)
  find_path(${target}_INCLUDE ${header} REQUIRED)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${${target}_INCLUDE})
  if(library)
    find_library(${target}_LIBRARY ${library} REQUIRED)
    target_link_libraries(${target} INTERFACE ${${target}_LIBRARY})
  endif()
endfunction()

quellora_windows_library(PkgConfig::CURL curl/curl.h libcurl.a)
target_compile_definitions(PkgConfig::CURL INTERFACE CURL_STATICLIB)
find_library(QUELLORA_ZLIB libz.a REQUIRED)
target_link_libraries(PkgConfig::CURL INTERFACE ${QUELLORA_ZLIB}
  ws2_32 crypt32 bcrypt secur32 normaliz iphlpapi advapi32)

quellora_windows_library(PkgConfig::PCRE2 pcre2.h libpcre2-16.a)
target_compile_definitions(PkgConfig::PCRE2 INTERFACE PCRE2_STATIC)

quellora_windows_library(PkgConfig::SQLITE3 sqlite3.h libsqlite3.a)

# TagLib as a static library: its headers then declare nothing for import from a DLL.
quellora_windows_library(PkgConfig::TAGLIB taglib/tag.h libtag.a)
target_compile_definitions(PkgConfig::TAGLIB INTERFACE TAGLIB_STATIC)

# cpp-httplib without TLS or compression: the demo service and the test servers speak plain HTTP.
quellora_windows_library(PkgConfig::HTTPLIB httplib.h "")
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)

# The file digest uses Windows CNG on Windows (archive/digest_context_windows.cpp).
add_library(PkgConfig::LIBCRYPTO INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::LIBCRYPTO INTERFACE bcrypt)

# Header-only libraries: their Debian headers, copied into the build tree.
set(header_copy ${PROJECT_BINARY_DIR}/third-party-headers)
foreach(folder nlohmann CLI)
  if(NOT EXISTS ${header_copy}/${folder})
    file(COPY /usr/include/${folder} DESTINATION ${header_copy})
  endif()
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${header_copy})
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${header_copy})

find_package(Threads REQUIRED)
