#!/bin/sh
# Certificates of one site for TLS on the link, made with Debian's openssl in the current
# directory, which keeps the site CA and its small database (site-ca.db/):
#   quillon-site-certs.sh ca                 site-ca.crt, site-ca.key (keep the key off the LAN)
#   quillon-site-certs.sh server ADDRESS     server.crt, server.key for the server at ADDRESS
#   quillon-site-certs.sh terminal NAME      NAME.crt, NAME.key for one terminal
#   quillon-site-certs.sh revoke NAME        NAME.crt (server or a terminal) is revoked
#   quillon-site-certs.sh crl                site-ca.crl, the revocation list for CRL/--tls-crl
#   quillon-site-certs.sh install server     into /etc/quillon/tls, the key for quillon-server
#   quillon-site-certs.sh install terminal NAME   likewise, the key for quillon-terminal
# Keys are EC P-256 without a passphrase, readable by their owner only. Certificates are X.509
# v3 with key usage and extended key usage: serverAuth for the server, clientAuth for terminals.
set -eu
umask 077
DAYS="${QUILLON_CERT_DAYS:-825}"
CRL_DAYS="${QUILLON_CRL_DAYS:-30}"
DB=site-ca.db
TARGET="${QUILLON_TLS_DIR:-/etc/quillon/tls}"
SERVER_USER="${QUILLON_SERVER_USER:-quillon-server}"
TERMINAL_USER="${QUILLON_TERMINAL_USER:-quillon-terminal}"
newkey() { echo "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"; }
usage() { sed -n '2,12s/^# \{0,1\}//p' "$0" >&2; exit 2; }
# The database of openssl ca: made on first use, also for a CA of an older version of this tool.
database() {
  [ -e site-ca.key ] || { echo "no site-ca.key here: run '$0 ca' first" >&2; exit 1; }
  mkdir -p "$DB/issued"
  [ -e "$DB/index.txt" ] || : >"$DB/index.txt"
  [ -e "$DB/serial" ] || openssl rand -hex 16 >"$DB/serial"
  [ -e "$DB/crlnumber" ] || echo 1000 >"$DB/crlnumber"
  cat >"$DB/openssl.cnf" <<CNF
[ca]
default_ca = site
[site]
dir = $DB
database = \$dir/index.txt
new_certs_dir = \$dir/issued
serial = \$dir/serial
crlnumber = \$dir/crlnumber
certificate = site-ca.crt
private_key = site-ca.key
default_md = sha256
default_days = $DAYS
default_crl_days = $CRL_DAYS
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = \${ENV::QUILLON_SAN}
[terminal]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
}
sign() { # name subject extensions
  database
  # shellcheck disable=SC2046
  openssl req -new $(newkey) -keyout "$1.key" -subj "$2" -out "$DB/$1.csr" 2>/dev/null
  openssl ca -batch -notext -config "$DB/openssl.cnf" -extensions "$3" -in "$DB/$1.csr" \
    -out "$1.crt" 2>"$DB/last.log" || { cat "$DB/last.log" >&2; exit 1; }
  rm -f "$DB/$1.csr"
  chmod 0644 "$1.crt"
  echo "$1.crt $1.key"
}
name_ok() {
  case "$1" in
  "" | *[!A-Za-z0-9_-]*) echo "a name: letters, digits, - and _" >&2; exit 2 ;;
  esac
}
case "${1:-}" in
ca)
  [ ! -e site-ca.key ] || { echo "site-ca.key exists already" >&2; exit 1; }
  # shellcheck disable=SC2046
  openssl req -x509 $(newkey) -keyout site-ca.key -out site-ca.crt -days 3650 \
    -subj "/CN=Quillon site CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
  chmod 0644 site-ca.crt
  database
  echo "site-ca.crt site-ca.key" ;;
server)
  [ -n "${2:-}" ] || { echo "usage: $0 server ADDRESS" >&2; exit 2; }
  case "$2" in
  *[!0-9.:a-fA-F]*) QUILLON_SAN="DNS:$2" ;;
  *) QUILLON_SAN="IP:$2" ;;
  esac
  export QUILLON_SAN
  sign server "/CN=quillon-server" server ;;
terminal)
  [ -n "${2:-}" ] || { echo "usage: $0 terminal NAME" >&2; exit 2; }
  name_ok "$2"
  QUILLON_SAN=none
  export QUILLON_SAN
  sign "$2" "/CN=$2" terminal ;;
revoke)
  [ -n "${2:-}" ] || { echo "usage: $0 revoke NAME" >&2; exit 2; }
  name_ok "$2"
  [ -e "$2.crt" ] || { echo "no $2.crt here" >&2; exit 1; }
  database
  QUILLON_SAN=none openssl ca -config "$DB/openssl.cnf" -revoke "$2.crt" 2>"$DB/last.log" ||
    { cat "$DB/last.log" >&2; exit 1; }
  echo "$2.crt revoked; give the sites a new list: $0 crl" ;;
crl)
  database
  QUILLON_SAN=none openssl ca -config "$DB/openssl.cnf" -gencrl -out site-ca.crl 2>"$DB/last.log" ||
    { cat "$DB/last.log" >&2; exit 1; }
  chmod 0644 site-ca.crl
  echo "site-ca.crl (next update in $CRL_DAYS days)" ;;
install)
  case "${2:-}" in
  server) name=server owner="$SERVER_USER" ;;
  terminal) [ -n "${3:-}" ] || usage; name_ok "$3"; name="$3" owner="$TERMINAL_USER" ;;
  *) usage ;;
  esac
  install -d -m 0755 "$TARGET"
  install -m 0644 site-ca.crt "$name.crt" "$TARGET/"
  [ ! -e site-ca.crl ] || install -m 0644 site-ca.crl "$TARGET/"
  # The key for its service alone: no operator in the group quillon may read it.
  install -m 0600 -o "$owner" "$name.key" "$TARGET/$name.key"
  echo "$TARGET/$name.crt $TARGET/$name.key (owner $owner, mode 0600)" ;;
*)
  usage ;;
esac
