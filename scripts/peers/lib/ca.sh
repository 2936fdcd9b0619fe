# shellcheck shell=bash disable=SC2034,SC2086,SC2153
# The run's certificate authority (DIR/ca) and the certificates it signs for the
# TLS peers, so a test trusts one file for all of them.

peers_ca() {
  [ -f "$DIR/ca/ca.crt" ] && return 0
  mkdir -p "$DIR/ca"
  chmod 0755 "$DIR/ca"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 \
    -subj "/CN=tarnowick-test-ca" -keyout "$DIR/ca/ca.key" -out "$DIR/ca/ca.crt" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    >/dev/null 2>&1 || die "openssl could not make the peers' certificate authority"
  chmod 0600 "$DIR/ca/ca.key"
}

# peers_cert NAME: DIR/ca/NAME.crt and NAME.key for 127.0.0.1 and localhost.
peers_cert() {
  local name=$1
  peers_ca
  [ -f "$DIR/ca/$name.crt" ] && return 0
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$name" \
    -keyout "$DIR/ca/$name.key" -out "$DIR/ca/$name.csr" >/dev/null 2>&1 || die "openssl: no key for $name"
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=critical,CA:FALSE\n' \
    >"$DIR/ca/$name.ext"
  openssl x509 -req -in "$DIR/ca/$name.csr" -CA "$DIR/ca/ca.crt" -CAkey "$DIR/ca/ca.key" -CAcreateserial \
    -days 30 -extfile "$DIR/ca/$name.ext" -out "$DIR/ca/$name.crt" >/dev/null 2>&1 || die "openssl: no certificate for $name"
  rm -f "$DIR/ca/$name.csr" "$DIR/ca/$name.ext"
  chmod 0600 "$DIR/ca/$name.key"
}
