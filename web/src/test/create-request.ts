// What a container-create request says, for tests that compare two requests made by
// different roads (a form, and the docker run line it shows read back).
import type { ContainerCreateConfig, CreateContainerParams } from "../pages/container/create/create-types";

/**
 * What a request says, in the terms a docker run line has: empty values and defaults as
 * absent, the rest of a longer entry point before the command (the same program and
 * arguments), a disabled network as the none network, and without the attach streams and
 * the shell, which a detached line does not name.
 */
export function essence(req: { params: CreateContainerParams; config: ContainerCreateConfig }) {
  const c = structuredClone(req.config) as Record<string, unknown>;
  const h = (c.HostConfig ?? {}) as Record<string, unknown>;
  for (const k of ["AttachStdin", "AttachStdout", "AttachStderr", "StdinOnce", "Shell", "NetworkingConfig", "HostConfig"]) delete c[k];
  const entrypoint = (c.Entrypoint as string[] | undefined) ?? [];
  if (entrypoint.length > 1) {
    c.Cmd = [...entrypoint.slice(1), ...((c.Cmd as string[] | undefined) ?? [])];
    c.Entrypoint = [entrypoint[0]];
  }
  if (c.NetworkDisabled) {
    h.NetworkMode = "none";
    delete c.NetworkDisabled;
  }
  if ((h.RestartPolicy as { Name?: string } | undefined)?.Name === "no") delete h.RestartPolicy;
  if (h.MemorySwappiness === -1) delete h.MemorySwappiness;
  // Inside the records of a list (mounts, devices, GPU requests) and the log settings, a
  // field without a value, or with an empty one, says nothing.
  const bare = (v: unknown): unknown => {
    if (Array.isArray(v)) return v.map(bare);
    if (!v || typeof v !== "object") return v;
    const out: Record<string, unknown> = {};
    for (const [k, x] of Object.entries(v)) {
      const b = bare(x);
      const empty = b === null || b === undefined || b === "" || (typeof b === "object" && !Array.isArray(b) && !Object.keys(b as object).length);
      if (!empty) out[k] = b;
    }
    return out;
  };
  for (const [k, v] of Object.entries(h)) if (Array.isArray(v) && v.some((x) => x && typeof x === "object")) h[k] = bare(v);
  if (h.LogConfig) h.LogConfig = bare(h.LogConfig);
  const prune = (r: Record<string, unknown>) => {
    for (const [k, v] of Object.entries(r)) {
      const empty = v === undefined || v === null || v === "" || v === false || (Array.isArray(v) && !v.length) || (typeof v === "object" && v && !Array.isArray(v) && !Object.keys(v).length);
      if (empty) delete r[k];
    }
    return r;
  };
  return { params: prune({ ...req.params } as Record<string, unknown>), config: prune(c), host: prune(h) };
}

