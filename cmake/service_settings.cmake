# Build settings that name the service: its root certification authority, the frontend host, the
# domains whose hosts get the internal TLS configuration and the users it offers as predefined
# contacts. The defaults are test values: a root CA made here at configure time (its key stays in
# the build directory, for the tests), hosts under the reserved .test domain and three test logins.
set(ZORBEL_ROOT_CA_FILE "" CACHE FILEPATH "PEM file of the service's root CA (empty: generate a test CA)")
set(ZORBEL_FRONTEND_HOST "frontend.zorbel.test" CACHE STRING "Host name of the frontend server")
set(ZORBEL_SERVICE_DOMAINS "zorbel.test;zorbel-msg.test;zorbel-files.test" CACHE STRING
    "The three domain names of the service's own hosts")
set(ZORBEL_DEFAULT_CONTAINER_PASSWORD "zorbel-test-default-password" CACHE STRING
    "Password of the container of a user who sets none")
set(ZORBEL_PREDEFINED_CONTACTS "nora;oscar;petra" CACHE STRING
    "The logins of the three users the contacts model can add as predefined contacts")

list(LENGTH ZORBEL_SERVICE_DOMAINS zorbel_domain_count)
if(NOT zorbel_domain_count EQUAL 3)
  message(FATAL_ERROR "ZORBEL_SERVICE_DOMAINS must hold three domain names, got: ${ZORBEL_SERVICE_DOMAINS}")
endif()
list(LENGTH ZORBEL_PREDEFINED_CONTACTS zorbel_predefined_count)
if(NOT zorbel_predefined_count EQUAL 3)
  message(FATAL_ERROR "ZORBEL_PREDEFINED_CONTACTS must hold three logins, got: ${ZORBEL_PREDEFINED_CONTACTS}")
endif()

set(ZORBEL_TEST_ROOT_CA_KEY_FILE "")
if(ZORBEL_ROOT_CA_FILE STREQUAL "")
  set(test_ca_dir ${CMAKE_BINARY_DIR}/test-root-ca)
  set(ZORBEL_ROOT_CA_FILE_IN_USE ${test_ca_dir}/root-ca.pem)
  set(ZORBEL_TEST_ROOT_CA_KEY_FILE ${test_ca_dir}/root-ca.key)
  if(NOT EXISTS ${ZORBEL_ROOT_CA_FILE_IN_USE})
    find_program(OPENSSL_COMMAND openssl REQUIRED)
    file(MAKE_DIRECTORY ${test_ca_dir})
    execute_process(
      COMMAND ${OPENSSL_COMMAND} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:secp384r1 -sha256
              -days 3650 -nodes -keyout ${ZORBEL_TEST_ROOT_CA_KEY_FILE} -out ${ZORBEL_ROOT_CA_FILE_IN_USE}
              -subj "/CN=Zorbel Test Root CA"
              -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
      RESULT_VARIABLE test_ca_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT test_ca_result EQUAL 0)
      message(FATAL_ERROR "could not generate the test root CA with ${OPENSSL_COMMAND}")
    endif()
  endif()
else()
  set(ZORBEL_ROOT_CA_FILE_IN_USE ${ZORBEL_ROOT_CA_FILE})
endif()

file(READ ${ZORBEL_ROOT_CA_FILE_IN_USE} ZORBEL_ROOT_CA_PEM)
list(GET ZORBEL_SERVICE_DOMAINS 0 ZORBEL_SERVICE_DOMAIN_1)
list(GET ZORBEL_SERVICE_DOMAINS 1 ZORBEL_SERVICE_DOMAIN_2)
list(GET ZORBEL_SERVICE_DOMAINS 2 ZORBEL_SERVICE_DOMAIN_3)
list(GET ZORBEL_PREDEFINED_CONTACTS 0 ZORBEL_PREDEFINED_CONTACT_1)
list(GET ZORBEL_PREDEFINED_CONTACTS 1 ZORBEL_PREDEFINED_CONTACT_2)
list(GET ZORBEL_PREDEFINED_CONTACTS 2 ZORBEL_PREDEFINED_CONTACT_3)
configure_file(${CMAKE_SOURCE_DIR}/client-core/core/utils/config/service_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/core/utils/config/service_settings.h @ONLY)
