#!/bin/sh
# Signs hello64.exe twice more with throwaway keys (Debian's openssl and
# osslsigncode, offline): hello64_signed_sha1.exe with a SHA-1 digest, and
# hello64_signed_nested.exe, that file with a second SHA-256 signature nested
# in the first, time-stamped (RFC 3161) by a throwaway time-stamp authority.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Vellumark test signer" \
  -keyout "$tmp/key.pem" -out "$tmp/cert.pem" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Vellumark test time-stamp authority" \
  -addext "extendedKeyUsage=critical,timeStamping" -keyout "$tmp/tsakey.pem" -out "$tmp/tsacert.pem" 2>/dev/null
osslsigncode sign -certs "$tmp/cert.pem" -key "$tmp/key.pem" -h sha1 -n "Vellumark test" \
  -in hello64.exe -out hello64_signed_sha1.exe
osslsigncode sign -certs "$tmp/cert.pem" -key "$tmp/key.pem" -h sha256 -nest -n "Vellumark test" \
  -TSA-certs "$tmp/tsacert.pem" -TSA-key "$tmp/tsakey.pem" \
  -in hello64_signed_sha1.exe -out hello64_signed_nested.exe
