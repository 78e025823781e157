#!/bin/sh
# Certificates of one site for TLS on the link, made with Debian's openssl in the current
# directory:
#   quillon-site-certs.sh ca                 site-ca.crt, site-ca.key (keep the key off the LAN)
#   quillon-site-certs.sh server ADDRESS     server.crt, server.key for the server at ADDRESS
#   quillon-site-certs.sh terminal NAME      NAME.crt, NAME.key for one terminal
# Keys are EC P-256 without a passphrase, readable by their owner only.
set -eu
umask 077
DAYS="${QUILLON_CERT_DAYS:-825}"
newkey() { echo "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"; }
sign() { # name subject [extension]
  # shellcheck disable=SC2046
  openssl req -new $(newkey) -keyout "$1.key" -subj "$2" ${3:+-addext "$3"} |
    openssl x509 -req -CA site-ca.crt -CAkey site-ca.key -CAcreateserial -days "$DAYS" \
      -copy_extensions copy -out "$1.crt"
  chmod 0644 "$1.crt"
  echo "$1.crt $1.key"
}
case "${1:-}" in
ca)
  [ ! -e site-ca.key ] || { echo "site-ca.key exists already" >&2; exit 1; }
  # shellcheck disable=SC2046
  openssl req -x509 $(newkey) -keyout site-ca.key -out site-ca.crt -days 3650 \
    -subj "/CN=Quillon site CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
  chmod 0644 site-ca.crt
  echo "site-ca.crt site-ca.key" ;;
server)
  [ -n "${2:-}" ] || { echo "usage: $0 server ADDRESS" >&2; exit 2; }
  case "$2" in
  *[!0-9.:a-fA-F]*) san="DNS:$2" ;;
  *) san="IP:$2" ;;
  esac
  sign server "/CN=quillon-server" "subjectAltName=$san" ;;
terminal)
  [ -n "${2:-}" ] || { echo "usage: $0 terminal NAME" >&2; exit 2; }
  case "$2" in
  *[!A-Za-z0-9_-]*) echo "a terminal's name: letters, digits, - and _" >&2; exit 2 ;;
  esac
  sign "$2" "/CN=$2" ;;
*)
  sed -n '2,8s/^# \{0,1\}//p' "$0" >&2
  exit 2 ;;
esac
