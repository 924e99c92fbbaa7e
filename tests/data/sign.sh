#!/bin/sh
# Signs hello64.exe with a throwaway self-signed certificate (Debian's openssl
# and osslsigncode), giving hello64_signed.exe: a certificate table behind the
# last section, as signed programs have it.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Vellumark test signer" \
  -keyout "$tmp/key.pem" -out "$tmp/cert.pem" 2>/dev/null
osslsigncode sign -certs "$tmp/cert.pem" -key "$tmp/key.pem" -h sha256 -n "Vellumark test" \
  -in hello64.exe -out hello64_signed.exe
