# Runs the check of the update settings on good and malformed values; each must pass it
# or stop it as expected.
# Usage: cmake -DCHECK=<launcher/update_settings.cmake> -P update_settings_test.cmake
set(host "updates.tarnwick.com")
set(key "DtmCwevcCVt3Dng4zKaPf0M/WzM5SjQw7ggxAhOE+I4=")
string(SUBSTRING "${key}" 0 42 first_42)
string(SUBSTRING "${key}" 0 41 first_41)

# expect: pass or fail
function(expect expected label host_value key_value)
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DDROV_UPDATE_HOST=${host_value}"
            "-DDROV_UPDATE_EDDSA_PUBLIC_KEY=${key_value}" -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    set(actual pass)
  else()
    set(actual fail)
  endif()
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${label}: expected ${expected}, got ${actual} "
                       "(host '${host_value}', key '${key_value}')")
  endif()
endfunction()

expect(pass "defaults" "${host}" "${key}")
expect(pass "host with port" "updates.tarnwick.com:8443" "${key}")
expect(fail "host with a path" "updates.tarnwick.com/x" "${key}")
expect(fail "host with a quote" "updates\"tarnwick.com" "${key}")
expect(fail "empty host" "" "${key}")

# The 43rd character of a 32-byte key carries four bits of it and two zero bits.
set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
foreach(value RANGE 63)
  string(SUBSTRING "${alphabet}" ${value} 1 character)
  math(EXPR low_bits "${value} % 4")
  if(low_bits EQUAL 0)
    expect(pass "43rd character ${character}" "${host}" "${first_42}${character}=")
  else()
    expect(fail "43rd character ${character}" "${host}" "${first_42}${character}=")
  endif()
endforeach()

expect(fail "43 characters" "${host}" "${first_42}4")
expect(fail "43 characters and =" "${host}" "${first_42}=")
expect(fail "45 characters" "${host}" "${first_42}A4=")
expect(fail "two padding characters" "${host}" "${first_42}==")
expect(fail "no padding, 44 characters" "${host}" "${first_42}AA")
expect(fail "URL-safe alphabet" "${host}" "-${first_41}4=")
expect(fail "blank inside" "${host}" " ${first_41}4=")
expect(fail "quote inside" "${host}" "\"${first_41}4=")
expect(fail "empty key" "${host}" "")
