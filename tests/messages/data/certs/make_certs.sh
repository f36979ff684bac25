#!/bin/sh
# Makes the test devices' keys and self-signed certificates. Run once from this folder; the output
# is committed, so the golden set stays reproducible.
#   device_a: the sender's own device; device_b, device_c: the receiver's devices (P-256);
#   rsa, p384: certificates that never get an entry next to P-256 ones.
set -e
user_a=$(printf 'alice' | openssl dgst -sha256 -r | cut -c1-64)
user_b=$(printf 'bob' | openssl dgst -sha256 -r | cut -c1-64)
cert() { # name key-algorithm-options CN serialNumber
  name=$1; shift
  cn=$1; shift
  sn=$1; shift
  openssl genpkey "$@" -out "$name"_key.pem 2>/dev/null
  openssl req -x509 -new -key "$name"_key.pem -days 36500 -set_serial 1 \
    -subj "/CN=$cn/serialNumber=$sn" -addext "subjectKeyIdentifier=hash" -out "$name"_cert.pem
}
cert device_a "$user_a" 00000000000a11ce -algorithm EC -pkeyopt ec_paramgen_curve:P-256
cert device_b "$user_b" 00000000000b0b01 -algorithm EC -pkeyopt ec_paramgen_curve:P-256
cert device_c "$user_b" 00000000000b0b02 -algorithm EC -pkeyopt ec_paramgen_curve:P-256
cert rsa "$user_b" 00000000000b0b03 -algorithm RSA -pkeyopt rsa_keygen_bits:2048
cert p384 "$user_b" 00000000000b0b04 -algorithm EC -pkeyopt ec_paramgen_curve:P-384
