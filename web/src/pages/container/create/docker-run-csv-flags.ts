// The two docker run options whose value is a comma-separated record, --mount and --gpus:
// read into the engine's records as the docker CLI reads them, and written back so that both
// the CLI and this dialog read the same record again. Their items are CSV fields, so an item
// holding a comma is written in double quotes ("volume-opt=o=addr=10.0.0.1,rw").
import { parseSize } from "./docker-run-units";

/** The fields of one CSV record, or nothing for a quote out of place. */
export function csvFields(text: string): string[] | undefined {
  const fields: string[] = [];
  let i = 0;
  for (;;) {
    let field = "";
    if (text[i] === '"') {
      for (i++; ; i++) {
        if (i >= text.length) return undefined;
        if (text[i] === '"') {
          if (text[i + 1] === '"') {
            field += '"';
            i++;
          } else break;
        } else field += text[i];
      }
      i++;
      if (i < text.length && text[i] !== ",") return undefined;
    } else {
      const end = text.indexOf(",", i);
      field = text.slice(i, end < 0 ? text.length : end);
      if (field.includes('"')) return undefined;
      i = end < 0 ? text.length : end;
    }
    fields.push(field);
    if (i >= text.length) return fields;
    i++;
  }
}

const csvField = (field: string) => (/[",\n\r]/.test(field) || field.startsWith(" ") ? `"${field.replaceAll('"', '""')}"` : field);
export const csvRecord = (fields: string[]) => fields.map(csvField).join(",");

/** key=value, the value being everything after the first "="; a bare key has no value. */
function item(field: string): [string, string | undefined] {
  const at = field.indexOf("=");
  return at < 0 ? [field, undefined] : [field.slice(0, at), field.slice(at + 1)];
}

// Go's strconv.ParseBool, which the CLI uses for the switches of a mount.
const BOOLS: Record<string, boolean> = { "1": true, t: true, T: true, TRUE: true, true: true, True: true, "0": false, f: false, F: false, FALSE: false, false: false, False: false };

export type Outcome<T> = { ok: true; value: T } | { ok: false; reason: string };
const refuse = <T>(reason: string): Outcome<T> => ({ ok: false, reason });

export interface MountRecord {
  Type: string;
  Source?: string;
  Target: string;
  ReadOnly?: boolean;
  Consistency?: string;
  BindOptions?: { Propagation?: string; NonRecursive?: boolean };
  VolumeOptions?: { NoCopy?: boolean; Labels?: Record<string, string>; DriverConfig?: { Name?: string; Options?: Record<string, string> }; Subpath?: string };
  TmpfsOptions?: { SizeBytes?: number; Mode?: number };
}

const TYPES = new Set(["bind", "volume", "tmpfs", "npipe", "cluster", "image"]);

/** One --mount value as a mount record; an option it does not know is named, never dropped. */
export function readMount(value: string): Outcome<MountRecord> {
  const fields = csvFields(value);
  if (!fields) return refuse(value);
  const mount: MountRecord = { Type: "volume", Target: "" };
  for (const field of fields) {
    const [rawKey, val] = item(field);
    const key = rawKey.toLowerCase();
    // A switch may be bare (true) or say true or false as Go's ParseBool reads it.
    const on = val === undefined ? true : BOOLS[val];
    switch (key) {
      case "type":
        if (!val || !TYPES.has(val.toLowerCase())) return refuse(field);
        mount.Type = val.toLowerCase();
        break;
      case "source":
      case "src":
        if (val === undefined) return refuse(field);
        mount.Source = val;
        break;
      case "target":
      case "dst":
      case "destination":
        if (val === undefined) return refuse(field);
        mount.Target = val;
        break;
      case "readonly":
      case "ro":
        if (on === undefined) return refuse(field);
        mount.ReadOnly = on;
        break;
      case "consistency":
        if (val === undefined) return refuse(field);
        mount.Consistency = val;
        break;
      case "bind-propagation":
        if (val === undefined) return refuse(field);
        (mount.BindOptions ??= {}).Propagation = val.toLowerCase();
        break;
      case "bind-nonrecursive":
        if (on === undefined) return refuse(field);
        (mount.BindOptions ??= {}).NonRecursive = on;
        break;
      case "volume-nocopy":
        if (on === undefined) return refuse(field);
        (mount.VolumeOptions ??= {}).NoCopy = on;
        break;
      case "volume-label": {
        if (val === undefined) return refuse(field);
        const [k, v] = item(val);
        ((mount.VolumeOptions ??= {}).Labels ??= {})[k] = v ?? "";
        break;
      }
      case "volume-driver":
        if (val === undefined) return refuse(field);
        ((mount.VolumeOptions ??= {}).DriverConfig ??= {}).Name = val;
        break;
      case "volume-opt": {
        if (val === undefined) return refuse(field);
        const [k, v] = item(val);
        (((mount.VolumeOptions ??= {}).DriverConfig ??= {}).Options ??= {})[k] = v ?? "";
        break;
      }
      case "volume-subpath":
        if (val === undefined) return refuse(field);
        (mount.VolumeOptions ??= {}).Subpath = val;
        break;
      case "tmpfs-size": {
        const bytes = val === undefined ? undefined : parseSize(val);
        if (bytes === undefined) return refuse(field);
        (mount.TmpfsOptions ??= {}).SizeBytes = bytes;
        break;
      }
      case "tmpfs-mode":
        if (!val || !/^[0-7]+$/.test(val)) return refuse(field);
        (mount.TmpfsOptions ??= {}).Mode = parseInt(val, 8);
        break;
      default:
        return refuse(field);
    }
  }
  // The options of one kind of mount do not go with another, as the CLI tells.
  if (!mount.Target) return refuse(value);
  if (mount.BindOptions && mount.Type !== "bind") return refuse(value);
  if (mount.VolumeOptions && mount.Type !== "volume") return refuse(value);
  if (mount.TmpfsOptions && mount.Type !== "tmpfs") return refuse(value);
  if (mount.Type === "bind" && !mount.Source) return refuse(value);
  return { ok: true, value: mount };
}

/** The --mount value of a mount record; the CLI and readMount read it back to the same record. */
export function writeMount(m: MountRecord): string {
  const f: string[] = [`type=${m.Type}`];
  if (m.Source) f.push(`source=${m.Source}`);
  f.push(`target=${m.Target}`);
  if (m.ReadOnly) f.push("readonly");
  if (m.Consistency) f.push(`consistency=${m.Consistency}`);
  const b = m.BindOptions;
  if (b?.Propagation) f.push(`bind-propagation=${b.Propagation}`);
  if (b?.NonRecursive) f.push("bind-nonrecursive");
  const v = m.VolumeOptions;
  if (v?.NoCopy) f.push("volume-nocopy");
  for (const [k, val] of Object.entries(v?.Labels ?? {})) f.push(`volume-label=${k}=${val}`);
  if (v?.DriverConfig?.Name) f.push(`volume-driver=${v.DriverConfig.Name}`);
  for (const [k, val] of Object.entries(v?.DriverConfig?.Options ?? {})) f.push(`volume-opt=${k}=${val}`);
  if (v?.Subpath) f.push(`volume-subpath=${v.Subpath}`);
  const t = m.TmpfsOptions;
  if (t?.SizeBytes) f.push(`tmpfs-size=${t.SizeBytes}`);
  if (t?.Mode) f.push(`tmpfs-mode=${t.Mode.toString(8)}`);
  return csvRecord(f);
}

export interface GpuRequest {
  Driver?: string;
  Count?: number;
  DeviceIDs?: string[];
  Capabilities?: string[][];
  Options?: Record<string, string>;
}

function gpuCount(text: string): number | undefined {
  if (text === "all") return -1;
  return /^-?\d+$/.test(text) ? Number(text) : undefined;
}

/**
 * One --gpus value as the CLI reads it: CSV items, a bare item being the count; a device list
 * or several capabilities are written as one quoted item ("device=1,2"). Without a count or
 * devices the request is for one GPU, and "gpu" always joins the capabilities.
 */
export function readGpus(value: string): Outcome<GpuRequest> {
  const fields = csvFields(value);
  if (!fields) return refuse(value);
  const req: GpuRequest = {};
  const seen = new Set<string>();
  let capabilities: string[] = [];
  for (const field of fields) {
    const [key, val] = item(field);
    if (seen.has(key)) return refuse(field);
    seen.add(key);
    if (val === undefined) {
      seen.add("count");
      const n = gpuCount(key);
      if (n === undefined) return refuse(field);
      req.Count = n;
      continue;
    }
    switch (key) {
      case "driver":
        req.Driver = val;
        break;
      case "count": {
        const n = gpuCount(val);
        if (n === undefined) return refuse(field);
        req.Count = n;
        break;
      }
      case "device":
        req.DeviceIDs = val.split(",");
        break;
      case "capabilities":
        capabilities = val.split(",");
        break;
      case "options": {
        const opts = csvFields(val);
        if (!opts) return refuse(field);
        req.Options = Object.fromEntries(opts.map((o) => item(o)).map(([k, v]) => [k, v ?? ""]));
        break;
      }
      default:
        return refuse(field);
    }
  }
  if (!seen.has("count") && !req.DeviceIDs) req.Count = 1;
  if (req.DeviceIDs && req.Count === undefined) req.Count = 0;
  req.Capabilities = [[...capabilities, "gpu"]];
  req.Options ??= {};
  return { ok: true, value: req };
}

/** The --gpus value of a request, in the CSV form readGpus and the CLI read back. */
export function writeGpus(r: GpuRequest): string {
  const caps = r.Capabilities?.[0] ?? [];
  const own = caps[caps.length - 1] === "gpu" ? caps.slice(0, -1) : caps;
  const options = Object.entries(r.Options ?? {});
  const simple = !r.DeviceIDs?.length && !r.Driver && !own.length && !options.length;
  if (simple && r.Count === -1) return "all";
  const f: string[] = [];
  if (r.DeviceIDs?.length) f.push(`device=${r.DeviceIDs.join(",")}`);
  else f.push(`count=${r.Count === -1 ? "all" : (r.Count ?? 1)}`);
  if (r.Driver) f.push(`driver=${r.Driver}`);
  if (own.length) f.push(`capabilities=${own.join(",")}`);
  if (options.length) f.push(`options=${csvRecord(options.map(([k, v]) => `${k}=${v}`))}`);
  return csvRecord(f);
}
