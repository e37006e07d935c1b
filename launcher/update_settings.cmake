# Checks the launcher's update settings, DROV_UPDATE_HOST and DROV_UPDATE_EDDSA_PUBLIC_KEY.
# Both end up inside C string literals and the appcast address: only a plain host name
# (with an optional port) and the Base64 text of a 32-byte key pass. Included by the
# launcher's build; a test runs it on its own with cmake -P.
if(NOT DROV_UPDATE_HOST MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
  message(FATAL_ERROR "DROV_UPDATE_HOST is not a host name: '${DROV_UPDATE_HOST}'")
endif()
# 32 bytes are 256 bits: 42 characters of six bits, a 43rd of which only the upper four
# bits are the key's (so its lower two are zero), and one "=".
if(NOT DROV_UPDATE_EDDSA_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
  message(FATAL_ERROR
    "DROV_UPDATE_EDDSA_PUBLIC_KEY is not the Base64 text of a 32-byte key: "
    "'${DROV_UPDATE_EDDSA_PUBLIC_KEY}'")
endif()
string(LENGTH "${DROV_UPDATE_EDDSA_PUBLIC_KEY}" drov_key_length)
if(NOT drov_key_length EQUAL 44)
  message(FATAL_ERROR "DROV_UPDATE_EDDSA_PUBLIC_KEY must be 44 characters (a 32-byte key)")
endif()
