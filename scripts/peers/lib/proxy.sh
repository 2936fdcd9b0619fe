# shellcheck shell=bash disable=SC2034,SC2086,SC2153
# Debian's tinyproxy on a loopback port, for proxy-url, HTTPS_PROXY and NO_PROXY:
# it forwards plain requests and CONNECT to any port, and logs each one.

proxy_launch() {
  local d="$DIR/proxy"
  mkdir -p "$d"
  PROXY_PORT=$(pick_port) || exit 1
  : >"$d/tinyproxy.log"
  chmod 0666 "$d/tinyproxy.log"
  cat >"$d/tinyproxy.conf" <<CONF
Port $PROXY_PORT
Listen 127.0.0.1
Timeout 600
LogFile "$d/tinyproxy.log"
LogLevel Connect
MaxClients 100
Allow 127.0.0.1
DisableViaHeader Yes
CONF
  [ -f "$DIR/log/proxy.log" ] && mv -f "$DIR/log/proxy.log" "$DIR/log/proxy.log.1"
  launch proxy tinyproxy -d -c "$d/tinyproxy.conf"
}

proxy_answers() { listens_as "$PROXY_PORT" "$PEER_PID"; }

proxy_wait() {
  local rc=0 attempt
  for attempt in 1 2 3; do
    rc=0
    wait_ready proxy 20 proxy_answers || rc=$?
    [ "$rc" = 0 ] && break
    if [ "$rc" = 2 ] && [ "$attempt" -lt 3 ]; then proxy_launch; continue; fi
    log_tail proxy
    die "tinyproxy did not listen on 127.0.0.1:$PROXY_PORT"
  done
  env_add TARNOWICK_TEST_PROXY "http://127.0.0.1:$PROXY_PORT"
  env_add TARNOWICK_TEST_PROXY_LOG "$DIR/proxy/tinyproxy.log"
}

proxy_stop() { stop_peer proxy 5; }
