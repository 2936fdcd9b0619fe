# shellcheck shell=bash disable=SC2034,SC2086,SC2153
# sshd on a loopback port with its own config and host key, for the slot's test
# user. The user is per slot because a password is per user: two runs sharing one
# user would overwrite each other's password.

ssh_prepare() {
  local d="$DIR/ssh" home
  SSH_USER=$(slot_user "$SLOT")
  mkdir -p "$d"
  chmod 0700 "$d"
  if ! id -u "$SSH_USER" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash --comment "tarnowick test peer" "$SSH_USER" ||
      die "useradd $SSH_USER failed"
  fi
  echo "$SSH_USER" >"$d/user"
  SSH_PASSWORD=$(openssl rand -hex 16)
  echo "$SSH_USER:$SSH_PASSWORD" | chpasswd || die "chpasswd for $SSH_USER failed"

  ssh-keygen -q -t ed25519 -N '' -C "$SSH_USER" -f "$d/id_ed25519"
  ssh-keygen -q -t rsa -b 2048 -N '' -C "$SSH_USER" -f "$d/id_rsa"
  ssh-keygen -q -t ed25519 -N '' -C tarnowick-test-host -f "$d/host_ed25519"

  home=$(getent passwd "$SSH_USER" | cut -d: -f6)
  install -d -m 0700 -o "$SSH_USER" -g "$SSH_USER" "$home/.ssh"
  cat "$d/id_ed25519.pub" "$d/id_rsa.pub" >"$home/.ssh/authorized_keys"
  chown "$SSH_USER:$SSH_USER" "$home/.ssh/authorized_keys"
  chmod 0600 "$home/.ssh/authorized_keys"
  # sshd's privilege separation folder; the packaged service normally makes it.
  install -d -m 0755 /run/sshd
}

ssh_configure() {
  local d="$DIR/ssh" port=$1
  {
    cat <<EOF
ListenAddress 127.0.0.1:$port
HostKey $d/host_ed25519
PidFile none
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin no
AllowUsers $SSH_USER
AllowTcpForwarding yes
AllowStreamLocalForwarding yes
X11Forwarding no
PrintMotd no
Subsystem sftp internal-sftp
LogLevel VERBOSE
EOF
    # Sessions find the private engine without -H.
    if has_peer docker; then echo "SetEnv DOCKER_HOST=unix://$(docker_sock)"; fi
  } >"$d/sshd_config"
  echo "$port" >"$d/port"
}

ssh_launch() {
  local port
  port=$(pick_port) || exit 1
  ssh_configure "$port"
  /usr/sbin/sshd -t -f "$DIR/ssh/sshd_config" >>"$DIR/log/ssh.log" 2>&1 ||
    { log_tail ssh; die "sshd refused its config"; }
  [ -f "$DIR/log/ssh.log" ] && mv -f "$DIR/log/ssh.log" "$DIR/log/ssh.log.1"
  launch ssh /usr/sbin/sshd -D -e -f "$DIR/ssh/sshd_config"
}

ssh_banner() {
  local port
  port=$(cat "$DIR/ssh/port")
  listens_as "$port" "$PEER_PID" || return 1
  [ "$(timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port && head -c 7 <&3")" = SSH-2.0 ]
}

ssh_wait() {
  local attempt rc port
  for attempt in 1 2 3; do
    rc=0
    wait_ready ssh 20 ssh_banner || rc=$?
    [ "$rc" = 0 ] && break
    if [ "$rc" = 2 ] && grep -q 'Address already in use' "$DIR/log/ssh.log" && [ "$attempt" -lt 3 ]; then
      say "ssh: port $(cat "$DIR/ssh/port") was taken, trying another"
      ssh_launch
      continue
    fi
    log_tail ssh
    die "sshd did not answer on 127.0.0.1:$(cat "$DIR/ssh/port")"
  done
  port=$(cat "$DIR/ssh/port")
  echo "[127.0.0.1]:$port $(cut -d' ' -f1-2 "$DIR/ssh/host_ed25519.pub")" >"$DIR/ssh/known_hosts"
  env_add TARNOWICK_TEST_SSH_HOST 127.0.0.1
  env_add TARNOWICK_TEST_SSH_PORT "$port"
  env_add TARNOWICK_TEST_SSH_USER "$SSH_USER"
  env_add TARNOWICK_TEST_SSH_PASSWORD "$SSH_PASSWORD"
  env_add TARNOWICK_TEST_SSH_KEY "$DIR/ssh/id_ed25519"
  env_add TARNOWICK_TEST_SSH_KEY_PUB "$DIR/ssh/id_ed25519.pub"
  env_add TARNOWICK_TEST_SSH_RSA_KEY "$DIR/ssh/id_rsa"
  env_add TARNOWICK_TEST_SSH_RSA_KEY_PUB "$DIR/ssh/id_rsa.pub"
  env_add TARNOWICK_TEST_SSH_KNOWN_HOSTS "$DIR/ssh/known_hosts"
}

ssh_stop() {
  stop_peer ssh 5
  local slot
  slot=$(cat "$DIR/slot" 2>/dev/null) || return 0
  # Sessions run in their own sessions under the test user; the user goes with the run.
  [ -f "$DIR/ssh/user" ] && slot_remove_user "$slot"
  return 0
}
