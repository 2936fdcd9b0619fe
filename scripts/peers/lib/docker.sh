# shellcheck shell=bash disable=SC2034,SC2086,SC2153
# Private dockerd: everything under DIR/docker, socket DIR/docker.sock.
#
# Several private dockerds can share this machine because each one:
#   - reads its own daemon.json (never /etc/docker/daemon.json) and keeps its own
#     identity key, so engine IDs differ;
#   - starts its own containerd under its exec root;
#   - uses the slot's bridge twkdN (10.(100+N).0.1/24) and address pool
#     10.(100+N).128.0/17 for user-defined networks;
#   - leaves iptables alone (--iptables=false): a dockerd that manages iptables
#     flushes the DOCKER chains at start, wiping the rules of any other dockerd.
#     Published ports still work through docker-proxy on the host side.

docker_sock() { echo "$DIR/docker.sock"; }
dk() { docker -H "unix://$(docker_sock)" "$@"; }

docker_launch() {
  local d="$DIR/docker" net bridge group_args=()
  net=$(slot_net "$SLOT")
  bridge="twkd$SLOT"
  mkdir -p "$d/data" "$d/exec"
  cat >"$d/daemon.json" <<EOF
{
  "deprecated-key-path": "$d/key.json"
}
EOF
  ip link add "$bridge" type bridge
  ip addr add "$net.0.1/24" dev "$bridge"
  ip link set "$bridge" up
  # The ssh peer's user reaches the socket through its group (mode 0660).
  if [ -n "${SSH_USER:-}" ]; then group_args=(--group "$SSH_USER"); fi
  # PEERS_DOCKER_MIRROR=1: pulls of Docker Hub's images go to the open registry,
  # which docker_wait fills with the test image as library/alpine:latest.
  if docker_mirror; then group_args+=(--registry-mirror "http://$(docker_mirror_addr)"); fi
  launch docker dockerd \
    --config-file "$d/daemon.json" \
    --data-root "$d/data" \
    --exec-root "$d/exec" \
    --pidfile "$d/docker.pid" \
    -H "unix://$(docker_sock)" \
    --storage-driver vfs \
    --bridge "$bridge" \
    --default-address-pool "base=$net.128.0/17,size=24" \
    --iptables=false --ip-forward=false --ip-masq=false \
    --shutdown-timeout 2 \
    "${group_args[@]}"
}

docker_mirror() { [ "${PEERS_DOCKER_MIRROR:-}" = 1 ] && has_peer registry && [ -f "$DIR/registry/port" ]; }
docker_mirror_addr() { echo "127.0.0.1:$(cat "$DIR/registry/port")"; }

docker_wait() {
  engine_wait docker "$(docker_sock)" dockerd
  local tarball
  tarball=$(test_rootfs_tarball)
  local changes=() c
  for c in "${TEST_IMAGE_CHANGES[@]}"; do changes+=(--change "$c"); done
  dk import "${changes[@]}" "$tarball" "$TEST_IMAGE" >>"$DIR/log/docker.log" 2>&1 ||
    { log_tail docker; die "docker import of the test image failed"; }
  dk tag "$TEST_IMAGE" "$TEST_IMAGE_ALIAS" >>"$DIR/log/docker.log" 2>&1 ||
    { log_tail docker; die "docker tag $TEST_IMAGE_ALIAS failed"; }
  dk import "${changes[@]}" "$(test_gnu_rootfs_tarball)" "$TEST_GNU_IMAGE" >>"$DIR/log/docker.log" 2>&1 ||
    { log_tail docker; die "docker import of the GNU ls test image failed"; }
  if docker_mirror; then
    local mirrored
    mirrored="$(docker_mirror_addr)/library/alpine:latest"
    { dk tag "$TEST_IMAGE" "$mirrored" && dk push "$mirrored" && dk rmi "$mirrored"; } >>"$DIR/log/docker.log" 2>&1 ||
      { log_tail docker; die "filling the registry mirror failed"; }
    env_add TARNOWICK_TEST_DOCKER_MIRROR "$(docker_mirror_addr)"
  fi
  env_add TARNOWICK_TEST_DOCKER_SOCK "$(docker_sock)"
  env_add TARNOWICK_TEST_DOCKER_HOST "unix://$(docker_sock)"
}

docker_stop() {
  local pid ids
  pid=$(peer_pid docker) || true
  if [ -n "$pid" ] && [ -S "$(docker_sock)" ]; then
    # Killing first keeps shutdown short: busybox sh as pid 1 ignores SIGTERM.
    ids=$(timeout 10 docker -H "unix://$(docker_sock)" ps -aq 2>/dev/null) || true
    if [ -n "$ids" ]; then
      timeout 20 docker -H "unix://$(docker_sock)" rm -f $ids >/dev/null 2>&1 || true
    fi
  fi
  stop_peer docker 15
  # dockerd normally stops its containerd; a killed one may leave it behind.
  local cpid
  cpid=$(cat "$DIR/docker/exec/containerd/containerd.pid" 2>/dev/null) || true
  if [ -n "$cpid" ] && proc_alive "$cpid" && tr '\0' ' ' <"/proc/$cpid/cmdline" 2>/dev/null | grep -qF "$DIR/"; then
    kill -TERM "$cpid" 2>/dev/null || true
    for _ in $(seq 30); do proc_alive "$cpid" || break; sleep 0.1; done
    kill -KILL "$cpid" 2>/dev/null || true
  fi
}

# containerd puts each shim's socket in the shared /run/containerd/s, named by the
# hash of our containerd address, namespace and container id. A shim that was
# killed could not remove it; the bundles under our exec root say which ones.
docker_forget_shim_sockets() {
  local addr="$DIR/docker/exec/containerd/containerd.sock" b ns id hash
  for b in "$DIR"/docker/exec/containerd/daemon/io.containerd.runtime.v2.task/*/*; do
    [ -d "$b" ] || continue
    id=${b##*/}
    ns=${b%/*}
    ns=${ns##*/}
    hash=$(printf '%s' "$addr/$ns/$id" | sha256sum | cut -d' ' -f1)
    rm -f "/run/containerd/s/$hash"
  done
}
