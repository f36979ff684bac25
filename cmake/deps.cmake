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

# The voice engine: resampling, pre-processing (webrtc-audio-processing 0.3's public interface) and,
# on Linux, the sound server's client library.
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
add_library(deps_speexdsp INTERFACE)
target_link_libraries(deps_speexdsp INTERFACE PkgConfig::SPEEXDSP)
add_library(deps::speexdsp ALIAS deps_speexdsp)

pkg_check_modules(WEBRTC_AUDIO_PROCESSING REQUIRED IMPORTED_TARGET webrtc-audio-processing)
add_library(deps_webrtc_audio_processing INTERFACE)
target_link_libraries(deps_webrtc_audio_processing INTERFACE PkgConfig::WEBRTC_AUDIO_PROCESSING)
add_library(deps::webrtc_audio_processing ALIAS deps_webrtc_audio_processing)

# Voice messages and call voice: the Opus codec and the Ogg container of voice-message files.
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
add_library(deps_opus INTERFACE)
target_link_libraries(deps_opus INTERFACE PkgConfig::OPUS)
add_library(deps::opus ALIAS deps_opus)

pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
add_library(deps_ogg INTERFACE)
target_link_libraries(deps_ogg INTERFACE PkgConfig::OGG)
add_library(deps::ogg ALIAS deps_ogg)

if(NOT APPLE)
  pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
  add_library(deps_pulse INTERFACE)
  target_link_libraries(deps_pulse INTERFACE PkgConfig::LIBPULSE)
  add_library(deps::pulse ALIAS deps_pulse)
endif()
