#!/bin/sh
# Makes the fixtures of the cipher and header tests; run once from this folder, the output is
# committed.
#   oaep_plain.bin / oaep_wrapped.bin: key bytes 0x00-0x1f and AAD bytes 0x20-0x2f, wrapped with
#     RSA-OAEP for certs/rsa_cert.pem.
#   short_ski_cert.pem: a P-256 certificate of the receiver whose subject key id has 8 bytes.
set -e
printf '000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f' \
  | xxd -r -p >oaep_plain.bin
openssl pkeyutl -encrypt -certin -inkey certs/rsa_cert.pem -pkeyopt rsa_padding_mode:oaep \
  -in oaep_plain.bin -out oaep_wrapped.bin
key=$(mktemp)
trap 'rm -f "$key"' EXIT
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$key" 2>/dev/null
user_b=$(printf 'bob' | openssl dgst -sha256 -r | cut -c1-64)
openssl req -x509 -new -key "$key" -days 36500 -set_serial 1 -subj "/CN=$user_b/serialNumber=00000000000b0b05" \
  -addext "subjectKeyIdentifier=0102030405060708" -out short_ski_cert.pem
