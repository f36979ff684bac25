#!/bin/sh
# Makes the RSA-OAEP vector of the cipher tests: oaep_plain.bin (key bytes 0x00-0x1f, AAD bytes
# 0x20-0x2f) wrapped for certs/rsa_cert.pem into oaep_wrapped.bin. Run once from this folder; the
# output is committed.
set -e
printf '000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f' \
  | xxd -r -p >oaep_plain.bin
openssl pkeyutl -encrypt -certin -inkey certs/rsa_cert.pem -pkeyopt rsa_padding_mode:oaep \
  -in oaep_plain.bin -out oaep_wrapped.bin
