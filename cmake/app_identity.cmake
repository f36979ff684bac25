# Build settings that name the desktop product and its maker: the display name, the maker's name and
# web address (also the organisation under which the user's preferences are stored), the update
# manifest, the service's join pages, the download, privacy-policy and store pages and the support address. The defaults are
# placeholders under the reserved .test domain. The version and build number follow the project's
# version; the revision is the source tree's at configure time unless given.
set(ZORBEL_APP_DISPLAY_NAME "Zorbel" CACHE STRING "Display name of the desktop product")
set(ZORBEL_APP_COMPANY "Zorbel" CACHE STRING "Name of the product's maker (the organisation name)")
set(ZORBEL_APP_URL "https://zorbel.test" CACHE STRING "The maker's web address")
# No update manifest is hosted: the check is off unless a build names one.
set(ZORBEL_APP_UPDATE_CHECK_URL "" CACHE STRING "Address of the update manifest (empty: no update check)")
# Build trees configured earlier keep the former placeholder in their cache; it names no service.
if(ZORBEL_APP_UPDATE_CHECK_URL STREQUAL "https://updates.zorbel.test/desktop/linux/manifest.json")
  set(ZORBEL_APP_UPDATE_CHECK_URL "" CACHE STRING "Address of the update manifest (empty: no update check)" FORCE)
endif()
# The service hands out a chat's join link as a page under this address, "<chat id>/<key>"; such
# links are the application's to open.
set(ZORBEL_APP_JOIN_PAGE_URL "https://join.${ZORBEL_SERVICE_DOMAIN_1}/" CACHE STRING
    "Address of the service's join pages of chats")
set(ZORBEL_APP_DOWNLOAD_URL "https://zorbel.test/download" CACHE STRING "Address of the download page")
set(ZORBEL_APP_PRIVACY_POLICY_URL "https://zorbel.test/privacy" CACHE STRING "Address of the privacy-policy page")
set(ZORBEL_APP_SUPPORT_EMAIL "support@zorbel.test" CACHE STRING "The support e-mail address")
set(ZORBEL_APP_APP_STORE_URL "https://apps.zorbel.test/app-store" CACHE STRING "The product's app-store page")
set(ZORBEL_APP_GOOGLE_PLAY_URL "https://apps.zorbel.test/google-play" CACHE STRING "The product's Google Play page")
set(ZORBEL_APP_REVISION "" CACHE STRING "Source revision shown with the version (empty: git describe)")

# The build number packs the version as major * 10000 + minor * 100 + patch, so it grows with every
# release as long as minor and patch stay below 100.
foreach(part MINOR PATCH)
  if(PROJECT_VERSION_${part} GREATER 99)
    message(FATAL_ERROR "the version's ${part} part must stay below 100 for the build number, got ${PROJECT_VERSION}")
  endif()
endforeach()
math(EXPR ZORBEL_APP_BUILD_NUMBER
     "${PROJECT_VERSION_MAJOR} * 10000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")
set(ZORBEL_APP_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

set(ZORBEL_APP_REVISION_IN_USE "${ZORBEL_APP_REVISION}")
if(ZORBEL_APP_REVISION_IN_USE STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --always
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE ZORBEL_APP_REVISION_IN_USE OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_describe_result ERROR_QUIET)
    if(NOT git_describe_result EQUAL 0)
      set(ZORBEL_APP_REVISION_IN_USE "")
    endif()
  endif()
  if(ZORBEL_APP_REVISION_IN_USE STREQUAL "")
    set(ZORBEL_APP_REVISION_IN_USE "unknown")
  endif()
endif()

configure_file(${PROJECT_SOURCE_DIR}/client-desktop/src/identity/app_info_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/desktop/app_info_settings.h @ONLY)
