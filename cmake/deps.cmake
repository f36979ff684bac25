# Every third-party dependency is found here once and wrapped as one deps:: target,
# so a missing Debian package is reported by name (scripts/install-deps installs them all).
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Network Sql Concurrent Test Gui Widgets Qml Quick)
find_package(OpenSSL 3 REQUIRED)
find_package(PkgConfig REQUIRED)

# One target per Qt module, so each core area links only the modules it uses.
foreach(module Core Network Sql Concurrent)
  string(TOLOWER ${module} lower)
  add_library(deps_qt_${lower} INTERFACE)
  target_link_libraries(deps_qt_${lower} INTERFACE Qt5::${module})
  add_library(deps::qt${lower} ALIAS deps_qt_${lower})
endforeach()

add_library(deps_openssl INTERFACE)
target_link_libraries(deps_openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
add_library(deps::openssl ALIAS deps_openssl)

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
add_library(deps_sqlite INTERFACE)
target_link_libraries(deps_sqlite INTERFACE PkgConfig::SQLITE3)
add_library(deps::sqlite ALIAS deps_sqlite)

pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
add_library(deps_argon2 INTERFACE)
target_link_libraries(deps_argon2 INTERFACE PkgConfig::ARGON2)
add_library(deps::argon2 ALIAS deps_argon2)

# Header-only; Debian's rapidjson-dev ships a config file that only names the include directory.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(deps_rapidjson INTERFACE)
target_include_directories(deps_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})
add_library(deps::rapidjson ALIAS deps_rapidjson)

find_package(Threads REQUIRED)
