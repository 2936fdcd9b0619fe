# shellcheck shell=bash disable=SC2034,SC2086,SC2153
# Two registries on loopback ports: "registry" (open) and "auth-registry" (htpasswd).
# Docker treats 127.0.0.0/8 registries as insecure by default, so plain HTTP is fine.

registry_configure() {
  local name=$1 port=$2 d="$DIR/$1"
  mkdir -p "$d/data"
  {
    cat <<EOF
version: 0.1
log:
  level: info
storage:
  filesystem:
    rootdirectory: $d/data
  delete:
    enabled: true
http:
  addr: 127.0.0.1:$port
  secret: $(openssl rand -hex 16)
EOF
    if [ "$name" = auth-registry ]; then
      cat <<EOF
auth:
  htpasswd:
    realm: tarnowick-test
    path: $d/htpasswd
EOF
    fi
  } >"$d/config.yml"
  echo "$port" >"$d/port"
}

registry_launch() {
  local name=$1
  if [ "$name" = auth-registry ] && [ ! -f "$DIR/$name/htpasswd" ]; then
    mkdir -p "$DIR/$name"
    AUTH_REGISTRY_USER=tarnowick
    AUTH_REGISTRY_PASSWORD=$(openssl rand -hex 16)
    htpasswd -Bbn "$AUTH_REGISTRY_USER" "$AUTH_REGISTRY_PASSWORD" >"$DIR/$name/htpasswd" 2>/dev/null ||
      die "htpasswd failed (package apache2-utils)"
  fi
  local port
  port=$(pick_port) || exit 1
  registry_configure "$name" "$port"
  # A fresh log per attempt, so an old "address already in use" is not read again.
  [ -f "$DIR/log/$name.log" ] && mv -f "$DIR/log/$name.log" "$DIR/log/$name.log.1"
  launch "$name" docker-registry serve "$DIR/$name/config.yml"
}

registry_answers() {
  local port code
  port=$(cat "$DIR/$1/port")
  listens_as "$port" "$PEER_PID" || return 1
  code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$port/v2/")
  case $1 in
    registry) [ "$code" = 200 ] ;;
    auth-registry) [ "$code" = 401 ] ;;
  esac
}

# Waits for one registry; when its port was taken in between, starts it again on
# another one.
registry_wait() {
  local name=$1 attempt rc
  for attempt in 1 2 3; do
    rc=0
    wait_ready "$name" 20 registry_answers "$name" || rc=$?
    [ "$rc" = 0 ] && break
    if [ "$rc" = 2 ] && grep -q 'address already in use' "$DIR/log/$name.log" && [ "$attempt" -lt 3 ]; then
      say "$name: port $(cat "$DIR/$name/port") was taken, trying another"
      registry_launch "$name"
      continue
    fi
    log_tail "$name"
    die "$name did not answer on 127.0.0.1:$(cat "$DIR/$name/port")"
  done
  local addr
  addr="127.0.0.1:$(cat "$DIR/$name/port")"
  if [ "$name" = registry ]; then
    env_add TARNOWICK_TEST_REGISTRY "$addr"
  else
    env_add TARNOWICK_TEST_AUTH_REGISTRY "$addr"
    env_add TARNOWICK_TEST_AUTH_REGISTRY_USER "$AUTH_REGISTRY_USER"
    env_add TARNOWICK_TEST_AUTH_REGISTRY_PASSWORD "$AUTH_REGISTRY_PASSWORD"
  fi
}

registry_stop() { stop_peer "$1" 5; }
