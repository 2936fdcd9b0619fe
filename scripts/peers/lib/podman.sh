# shellcheck shell=bash disable=SC2034,SC2086,SC2153
# Podman's Docker-compatible API on DIR/podman.sock. Storage, run state, locks,
# events, networks and registry settings all live under DIR/podman, so the
# system's podman storage is neither read nor changed and two runs share no
# state (podman still keeps its blob cache in /var/lib/containers/cache and CNI
# its results in /var/lib/cni, both keyed and locked per item). The default
# network "podman" is the slot's bridge twkpN on 10.(100+N).64.0/24.

podman_dir() { echo "$DIR/podman"; }
podman_sock() { echo "$DIR/podman.sock"; }

podman_args() {
  local p
  p=$(podman_dir)
  echo --root "$p/root" --runroot "$p/run" --tmpdir "$p/tmp" \
    --runtime runc --storage-driver vfs --cgroup-manager cgroupfs --events-backend file \
    --network-config-dir "$p/networks"
}

podman_env() {
  local p
  p=$(podman_dir)
  echo CONTAINERS_CONF="$p/containers.conf" CONTAINERS_STORAGE_CONF="$p/storage.conf" \
    CONTAINERS_REGISTRIES_CONF="$p/registries.conf" REGISTRY_AUTH_FILE="$p/auth.json" PATH="$p/bin:$PATH"
}

# podman_cli ARGS... — the podman command line with this run's settings (DIR has
# no blanks: start refuses such a folder).
# shellcheck disable=SC2046
podman_cli() { env $(podman_env) podman $(podman_args) "$@"; }

podman_configure() {
  local p net
  p=$(podman_dir)
  net=$(slot_net "$SLOT")
  mkdir -p "$p/root" "$p/run" "$p/tmp" "$p/networks" "$p/cni-ipam" "$p/bin"
  # Podman asks dpkg which package runc and conmon came from on every /version and
  # /info, and dpkg's search of a full package database takes a second or more per
  # question, longer than an endpoint probe may wait. The search dpkg hands to
  # dpkg-query (found through PATH) answers "not known" here, at once.
  printf '#!/bin/sh\nexit 1\n' >"$p/bin/dpkg-query"
  chmod 0755 "$p/bin/dpkg-query"
  cat >"$p/containers.conf" <<EOF
[containers]
default_ulimits = []

[engine]
cgroup_manager = "cgroupfs"
events_logger = "file"
events_logfile_path = "$p/events.log"
runtime = "runc"
tmp_dir = "$p/tmp"
# File locks live under tmp_dir; the default shared-memory locks are one segment
# for every podman on the machine.
lock_type = "file"
# conmon runs "podman container cleanup" when a container exits: it must see the
# same settings.
conmon_env_vars = [
  "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
  "CONTAINERS_CONF=$p/containers.conf",
  "CONTAINERS_STORAGE_CONF=$p/storage.conf",
  "CONTAINERS_REGISTRIES_CONF=$p/registries.conf",
]

[network]
network_backend = "cni"
network_config_dir = "$p/networks"
default_subnet = "$net.64.0/24"
default_subnet_pools = [{"base" = "$net.96.0/19", "size" = 24}]
EOF
  cat >"$p/storage.conf" <<EOF
[storage]
driver = "vfs"
runroot = "$p/run"
graphroot = "$p/root"
EOF
  {
    echo 'unqualified-search-registries = []'
    local r
    for r in registry auth-registry; do
      [ -f "$DIR/$r/port" ] || continue
      printf '\n[[registry]]\nlocation = "127.0.0.1:%s"\ninsecure = true\n' "$(cat "$DIR/$r/port")"
    done
  } >"$p/registries.conf"
  cat >"$p/networks/podman.conflist" <<EOF
{
  "cniVersion": "0.4.0",
  "name": "podman",
  "plugins": [
    {
      "type": "bridge",
      "bridge": "twkp$SLOT",
      "isGateway": true,
      "ipMasq": false,
      "hairpinMode": true,
      "ipam": {
        "type": "host-local",
        "dataDir": "$p/cni-ipam",
        "routes": [{ "dst": "0.0.0.0/0" }],
        "ranges": [[{ "subnet": "$net.64.0/24", "gateway": "$net.64.1" }]]
      }
    },
    { "type": "portmap", "capabilities": { "portMappings": true } },
    { "type": "firewall" }
  ]
}
EOF
}

podman_launch() {
  local tarball changes=() c
  podman_configure
  tarball=$(test_rootfs_tarball)
  for c in "${TEST_IMAGE_CHANGES[@]}"; do changes+=(--change "$c"); done
  # The compatible API names short references the way Docker does (docker.io/library/...).
  podman_cli import "${changes[@]}" "$tarball" "docker.io/library/$TEST_IMAGE" >>"$DIR/log/podman.log" 2>&1 ||
    { log_tail podman; die "podman import of the test image failed"; }
  podman_cli tag "docker.io/library/$TEST_IMAGE" "docker.io/library/$TEST_IMAGE_ALIAS" >>"$DIR/log/podman.log" 2>&1 ||
    { log_tail podman; die "podman tag failed"; }
  podman_cli import "${changes[@]}" "$(test_gnu_rootfs_tarball)" "docker.io/library/$TEST_GNU_IMAGE" >>"$DIR/log/podman.log" 2>&1 ||
    { log_tail podman; die "podman import of the GNU ls test image failed"; }
  # shellcheck disable=SC2046
  launch podman env $(podman_env) podman $(podman_args) system service --time 0 "unix://$(podman_sock)"
}

podman_wait() {
  engine_wait podman "$(podman_sock)" "podman system service"
  env_add TARNOWICK_TEST_PODMAN_SOCK "$(podman_sock)"
}

podman_stop() {
  local p
  p=$(podman_dir)
  [ -d "$p/root" ] || return 0
  # Containers outlive the service (conmon holds them): remove them first.
  if [ -f "$p/containers.conf" ]; then
    # shellcheck disable=SC2046
    {
      timeout 30 env $(podman_env) podman $(podman_args) pod rm -af -t 0
      timeout 30 env $(podman_env) podman $(podman_args) rm -af -t 0
    } >>"$DIR/log/podman.log" 2>&1 || true
  fi
  stop_peer podman 5
}
