# shellcheck shell=bash disable=SC2034,SC2086,SC2153
# The Kubernetes API server stand-in (tests/peers/kube), HTTPS on a loopback port
# with the run's certificate authority, plus its plain control port for hooks.
# Its folder DIR/kube keeps certificates, users, ports and objects, so
# `scripts/peers/kube DIR restart` brings it back on the same address.

KUBE_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)

kube_binary() {
  local b=${TARNOWICK_KUBE_STANDIN:-$KUBE_REPO/${TARNOWICK_BUILD_DIR:-build}/tests/peers/kube/kube_standin}
  [ -x "$b" ] || die "kube stand-in not built: $b (make build, or set TARNOWICK_KUBE_STANDIN)"
  echo "$b"
}

kube_launch() {
  local bin d="$DIR/kube" port cport
  bin=$(kube_binary) || exit 1
  peers_ca
  mkdir -p "$d"
  if [ -f "$d/port" ]; then port=$(cat "$d/port"); else port=$(pick_port) || exit 1; fi
  if [ -f "$d/control-port" ]; then cport=$(cat "$d/control-port"); else cport=$(pick_port) || exit 1; fi
  [ -f "$DIR/log/kube.log" ] && mv -f "$DIR/log/kube.log" "$DIR/log/kube.log.1"
  # With the docker peer, pods whose image it holds run as its containers.
  local docker=()
  grep -qw docker "$DIR/peers" 2>/dev/null && docker=(--docker "$DIR/docker.sock")
  launch kube "$bin" --dir "$d" --ca-cert "$DIR/ca/ca.crt" --ca-key "$DIR/ca/ca.key" \
    --port "$port" --control-port "$cport" --name twk-stand "${docker[@]}"
}

kube_answers() {
  local cport
  cport=$(cat "$DIR/kube/control-port" 2>/dev/null) || return 1
  listens_as "$cport" "$PEER_PID" || return 1
  [ "$(curl -s --max-time 2 "http://127.0.0.1:$cport/healthz")" = ok ]
}

kube_wait() {
  local rc=0 attempt
  for attempt in 1 2 3; do
    rc=0
    wait_ready kube 20 kube_answers || rc=$?
    [ "$rc" = 0 ] && break
    if [ "$rc" = 2 ] && grep -q 'already in use' "$DIR/log/kube.log" && [ "$attempt" -lt 3 ]; then
      say "kube: a port was taken, trying others"
      rm -f "$DIR/kube/port" "$DIR/kube/control-port"
      kube_launch
      continue
    fi
    log_tail kube
    die "kube stand-in did not answer (log/kube.log)"
  done
}

kube_env() {
  env_add TARNOWICK_TEST_KUBECONFIG "$DIR/kube/kubeconfig"
  env_add TARNOWICK_TEST_KUBE_CONTEXT twk-stand
  env_add TARNOWICK_TEST_KUBE_SERVER "https://127.0.0.1:$(cat "$DIR/kube/port")"
  env_add TARNOWICK_TEST_KUBE_CONTROL "http://127.0.0.1:$(cat "$DIR/kube/control-port")"
  env_add TARNOWICK_TEST_KUBE_DIR "$DIR/kube"
  # The k3d stand-in starts servers of its own from the same program; its clusters live in DIR/k3d.
  env_add TARNOWICK_KUBE_STANDIN "$(kube_binary)"
  env_add TARNOWICK_TEST_K3D "$KUBE_REPO/tests/peers/k3d/k3d"
  env_add TARNOWICK_K3D_STANDIN_DIR "$DIR/k3d"
}

# SIGTERM: the server writes its objects to DIR/kube/state.json and exits.
kube_stop() { stop_peer kube 10; }
