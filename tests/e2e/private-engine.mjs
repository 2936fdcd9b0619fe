// Points an application started through the driver at the private dockerd:
// the driver (and so the application it starts) runs in a mount namespace of
// its own where the engine's local default address, /var/run/docker.sock, is
// the private engine's socket. Nothing outside that namespace changes.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

export function useEngineSocket(profile, socket) {
  const bin = path.join(profile.root, "bin");
  const layer = path.join(profile.root, "run-layer");
  for (const dir of [bin, `${layer}/upper`, `${layer}/work`]) mkdirSync(dir, { recursive: true });
  const real = execFileSync("sh", ["-c", "command -v WebKitWebDriver"], { encoding: "utf8" }).trim();
  const wrapper = path.join(bin, "WebKitWebDriver");
  writeFileSync(wrapper, `#!/bin/sh
exec unshare --mount --propagation private sh -c '
  mount -t overlay overlay -o lowerdir=/run,upperdir=${layer}/upper,workdir=${layer}/work /run &&
  ln -s "${socket}" /run/docker.sock && exec "${real}" "$@"' driver "$@"
`);
  chmodSync(wrapper, 0o755);
  profile.env.PATH = `${bin}:${profile.env.PATH}`;
  return profile;
}

// Counts the page's calls per command from now on (window.__e2eCalls).
export const COUNT_CALLS = `const internals = window.__TARNOWICK_INTERNALS__;
  const invoke = internals.invoke;
  window.__e2eCalls = {};
  internals.invoke = (cmd, args, options) => {
    window.__e2eCalls[cmd] = (window.__e2eCalls[cmd] || 0) + 1;
    return invoke(cmd, args, options);
  };`;
