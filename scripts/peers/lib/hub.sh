# shellcheck shell=bash disable=SC2034,SC2086,SC2153
# The public registry's services, stood in for on loopback ports over HTTPS with
# a test CA of this run: the web API (tests/peers/hub/hub-api-standin, whose
# repositories name the open registry, so their pulls are real), the token
# service (tests/peers/hub/token-service-standin) and, behind it, a
# docker-registry with TLS and `auth: token` that checks the service's Bearer
# tokens itself: the public registry's API host in tests. The engine treats
# 127.0.0.0/8 registries as insecure, so it talks TLS to it without the CA.

HUB_STANDINS="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/tests/peers/hub"
TOKEN_SERVICE_NAME=tarnowick-test-registry
TOKEN_ISSUER=tarnowick-test-token

hub_certificates() {
  local d="$DIR/hub"
  mkdir -p "$d"
  # The run's certificate authority signs the services' certificate, so a test trusts one file
  # (TARNOWICK_TEST_CA) for these and the other TLS peers alike; ca.pem stays as its name here.
  peers_cert hub
  cp "$DIR/ca/hub.crt" "$d/server.pem"
  cp "$DIR/ca/hub.key" "$d/server.key"
  ln -sf "$DIR/ca/ca.crt" "$d/ca.pem"
  # The token signer: its own self-signed certificate is the registry's root bundle.
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tarnowick test token signer" \
    -keyout "$d/signer.key" -out "$d/signer.pem" 2>/dev/null || die "openssl: token signer"
  TOKEN_USER=tarnowick
  TOKEN_PASSWORD=$(openssl rand -hex 16)
  echo "$TOKEN_USER:$TOKEN_PASSWORD" >"$d/users"
  chmod 0600 "$d"/*.key "$d/users"
}

# The web API's repositories: the open registry's "app" (tags pulled for real) and
# enough others that a search for "app" spans pages.
hub_fixture() {
  local registry=$1
  python3 - "$registry" >"$DIR/hub/repositories.json" <<'PY'
import json, sys
registry = sys.argv[1]
readme = """# app

A small test image.

| tag | use |
|-----|-----|
| latest | everyday |

- [x] tested
- [ ] released

```sh
docker run --rm app
```

<script>window.__hubScriptRan = true</script>
<img src=x onerror="window.__hubScriptRan = true">
[a javascript link](javascript:window.__hubScriptRan=true)
Read more at https://example.invalid/app
"""
repos = [{
    "namespace": registry, "name": "app", "description": "The peers' test image",
    "full_description": readme, "star_count": 1234, "pull_count": 1250000,
    "last_updated": "2026-03-04T05:06:07.123456Z",
    "tags": [
        {"name": "latest", "digest": "sha256:" + "1" * 64, "full_size": 1536, "last_updated": "2026-03-04T05:06:07Z",
         "images": [{"architecture": "amd64", "os": "linux", "size": 1536},
                    {"architecture": "arm64", "os": "linux", "size": 1500},
                    {"architecture": "amd64", "os": "windows", "size": 2048},
                    {"os": "linux", "size": 10}]},
        {"name": "v1", "digest": "sha256:" + "2" * 64, "full_size": 0, "last_updated": "2026-01-02T03:04:05Z",
         "images": [{"architecture": "amd64", "os": "linux", "size": 0}]},
        {"name": "big", "digest": "sha256:" + "3" * 64, "full_size": 3 * 1024 ** 3, "last_updated": "2026-02-01T00:00:00Z"},
    ],
}]
for i in range(1, 31):
    repos.append({"namespace": "team", "name": f"app-{i:02d}", "description": f"Filler repository {i}",
                  "star_count": i, "pull_count": i * 1000, "last_updated": "2025-12-01T00:00:00Z",
                  "tags": [{"name": "latest", "full_size": 1024 * i, "last_updated": "2025-12-01T00:00:00Z",
                            "images": [{"architecture": "amd64", "os": "linux"}]}]})
repos.append({"namespace": "library", "name": "busybox", "description": "Official filler", "star_count": 3000,
              "pull_count": 1000000000, "last_updated": "2025-11-11T11:11:11Z", "full_description": None,
              "tags": []})
print(json.dumps({"repositories": repos}))
PY
}

hub_token_registry_configure() {
  local port=$1 token_port=$2 d="$DIR/hub"
  mkdir -p "$d/registry-data"
  cat >"$d/registry.yml" <<EOF2
version: 0.1
log:
  level: info
storage:
  filesystem:
    rootdirectory: $d/registry-data
  delete:
    enabled: true
http:
  addr: 127.0.0.1:$port
  secret: $(openssl rand -hex 16)
  tls:
    certificate: $d/server.pem
    key: $d/server.key
auth:
  token:
    realm: https://127.0.0.1:$token_port/token
    service: $TOKEN_SERVICE_NAME
    issuer: $TOKEN_ISSUER
    rootcertbundle: $d/signer.pem
EOF2
}

hub_launch() {
  local registry=$1 d="$DIR/hub"
  [ -f "$d/ca.pem" ] || hub_certificates
  hub_fixture "$registry"
  HUB_PORT=$(pick_port) || exit 1
  TOKEN_PORT=$(pick_port) || exit 1
  TOKEN_REGISTRY_PORT=$(pick_port) || exit 1
  : >"$d/hub-api.requests"
  : >"$d/token.requests"
  launch hub-api python3 "$HUB_STANDINS/hub-api-standin" --port "$HUB_PORT" --cert "$d/server.pem" \
    --key "$d/server.key" --fixture "$d/repositories.json" --log "$d/hub-api.requests"
  launch token-service python3 "$HUB_STANDINS/token-service-standin" --port "$TOKEN_PORT" \
    --cert "$d/server.pem" --key "$d/server.key" --sign-cert "$d/signer.pem" --sign-key "$d/signer.key" \
    --issuer "$TOKEN_ISSUER" --users "$d/users" --log "$d/token.requests"
  hub_token_registry_configure "$TOKEN_REGISTRY_PORT" "$TOKEN_PORT"
  launch token-registry docker-registry serve "$d/registry.yml"
}

hub_answers() {
  local code
  listens_as "$HUB_PORT" "$PEER_PID" || return 1
  code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 --cacert "$DIR/hub/ca.pem" -A Tarnowick \
    "https://127.0.0.1:$HUB_PORT/v2/search/repositories/?query=app&page=1&page_size=1")
  [ "$code" = 200 ]
}
token_answers() {
  listens_as "$TOKEN_PORT" "$PEER_PID" || return 1
  [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 --cacert "$DIR/hub/ca.pem" \
    "https://127.0.0.1:$TOKEN_PORT/token?service=$TOKEN_SERVICE_NAME&scope=repository:x:pull")" = 200 ]
}
token_registry_answers() {
  listens_as "$TOKEN_REGISTRY_PORT" "$PEER_PID" || return 1
  [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 --cacert "$DIR/hub/ca.pem" \
    "https://127.0.0.1:$TOKEN_REGISTRY_PORT/v2/")" = 401 ]
}

hub_wait() {
  local name check
  for name in hub-api token-service token-registry; do
    case $name in
      hub-api) check=hub_answers ;;
      token-service) check=token_answers ;;
      token-registry) check=token_registry_answers ;;
    esac
    if ! wait_ready "$name" 20 "$check"; then
      log_tail "$name"
      die "$name did not answer"
    fi
  done
  env_add TARNOWICK_TEST_CA "$DIR/ca/ca.crt"
  env_add TARNOWICK_TEST_HUB_API "https://127.0.0.1:$HUB_PORT"
  env_add TARNOWICK_TEST_HUB_REQUESTS "$DIR/hub/hub-api.requests"
  env_add TARNOWICK_TEST_TOKEN_URL "https://127.0.0.1:$TOKEN_PORT/token"
  env_add TARNOWICK_TEST_TOKEN_SERVICE "$TOKEN_SERVICE_NAME"
  env_add TARNOWICK_TEST_TOKEN_REQUESTS "$DIR/hub/token.requests"
  env_add TARNOWICK_TEST_TOKEN_REGISTRY "127.0.0.1:$TOKEN_REGISTRY_PORT"
  env_add TARNOWICK_TEST_TOKEN_REGISTRY_DATA "$DIR/hub/registry-data"
  env_add TARNOWICK_TEST_TOKEN_USER "$TOKEN_USER"
  env_add TARNOWICK_TEST_TOKEN_PASSWORD "$TOKEN_PASSWORD"
}

hub_stop() {
  stop_peer hub-api 5
  stop_peer token-service 5
  stop_peer token-registry 5
}
