# Makes the development CA and a server certificate for localhost/127.0.0.1
# signed by it. Existing certificates are kept: clients may already trust the CA.
# Usage: cmake -DOPENSSL=<openssl> -DDIR=<folder> -P MakeCertificates.cmake
set(files ca.pem ca.key server.pem server.key)
set(all_present TRUE)
foreach(f IN LISTS files)
  if(NOT EXISTS "${DIR}/${f}")
    set(all_present FALSE)
  endif()
endforeach()
if(all_present)
  return()
endif()

file(MAKE_DIRECTORY "${DIR}")
set(work "${DIR}/.making")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/ca.cnf"
  "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n")
file(WRITE "${work}/server.cnf"
  "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
  "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n"
  "authorityKeyIdentifier=keyid\nsubjectKeyIdentifier=hash\n")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "openssl failed: ${error}")
  endif()
endfunction()

# A CA that is already there is kept, so whoever trusts it keeps working.
if(EXISTS "${DIR}/ca.pem" AND EXISTS "${DIR}/ca.key")
  file(COPY "${DIR}/ca.pem" "${DIR}/ca.key" DESTINATION "${work}")
else()
  run("${OPENSSL}" genrsa -out ca.key 2048)
  run("${OPENSSL}" req -new -key ca.key -subj "/CN=Pomelaro Development CA" -out ca.csr)
  run("${OPENSSL}" x509 -req -in ca.csr -signkey ca.key -days 3650 -sha256 -extfile ca.cnf -out ca.pem)
endif()
string(RANDOM LENGTH 15 ALPHABET 0123456789abcdef serial)
run("${OPENSSL}" genrsa -out server.key 2048)
run("${OPENSSL}" req -new -key server.key -subj "/CN=localhost" -out server.csr)
run("${OPENSSL}" x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 0x1${serial}
    -days 825 -sha256 -extfile server.cnf -out server.pem)

foreach(f IN LISTS files)
  file(RENAME "${work}/${f}" "${DIR}/${f}")
endforeach()
file(CHMOD "${DIR}/ca.key" "${DIR}/server.key" PERMISSIONS OWNER_READ OWNER_WRITE)
file(REMOVE_RECURSE "${work}")
