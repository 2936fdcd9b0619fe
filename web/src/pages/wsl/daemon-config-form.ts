// The engine configuration editor's form: what it shows of a daemon.json, and the file it
// writes back. Keys the form does not show are carried through untouched, before the
// form's own keys; values stay texts (a "max-file" of "3" is never sent as a number).

type JsonObject = Record<string, unknown>;

/** One input row: `id` tells the rows apart on the screen and is never reused. */
export interface Entry {
  id: number;
  text: string;
}

export interface DaemonConfigForm {
  registryMirrors: Entry[];
  insecureRegistries: Entry[];
  dnsServers: Entry[];
  logDriver: string;
  maxSize: string;
  maxFiles: string;
  otherKeys: JsonObject;
  otherLogOptions: JsonObject;
}

export const LOG_DRIVERS = ["json-file", "local", "syslog", "none"] as const;

const FORM_KEYS = new Set(["registry-mirrors", "insecure-registries", "log-driver", "log-opts", "dns"]);

/** Hands out the numbers of new rows, one counter for the whole section. */
export function entryCounter(): () => number {
  let next = 0;
  return () => ++next;
}

export const emptyForm = (): DaemonConfigForm => ({
  registryMirrors: [],
  insecureRegistries: [],
  dnsServers: [],
  logDriver: "",
  maxSize: "",
  maxFiles: "",
  otherKeys: {},
  otherLogOptions: {},
});

function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function texts(config: JsonObject, key: string): string[] {
  const value = config[key];
  if (value === undefined) return [];
  if (!Array.isArray(value) || value.some((v) => typeof v !== "string")) throw new Error(`"${key}" must be a list of texts`);
  return value as string[];
}

function text(config: JsonObject, key: string): string {
  const value = config[key];
  if (value === undefined) return "";
  if (typeof value !== "string") throw new Error(`"${key}" must be a text`);
  return value;
}

/** The form for configuration `config`; values of a kind the form cannot show are an error. */
export function fillForm(config: unknown, nextId: () => number): DaemonConfigForm {
  if (!isObject(config)) throw new Error("The configuration must be a JSON object");
  const entries = (key: string) => texts(config, key).map((t) => ({ id: nextId(), text: t }));
  const options = config["log-opts"] ?? {};
  if (!isObject(options)) throw new Error('"log-opts" must be an object');
  const otherKeys: JsonObject = {};
  for (const [key, value] of Object.entries(config)) if (!FORM_KEYS.has(key)) otherKeys[key] = value;
  const otherLogOptions: JsonObject = {};
  for (const [key, value] of Object.entries(options)) if (key !== "max-size" && key !== "max-file") otherLogOptions[key] = value;
  return {
    registryMirrors: entries("registry-mirrors"),
    insecureRegistries: entries("insecure-registries"),
    dnsServers: entries("dns"),
    logDriver: text(config, "log-driver"),
    maxSize: text(options, "max-size"),
    maxFiles: text(options, "max-file"),
    otherKeys,
    otherLogOptions,
  };
}

/** The configuration the form stands for, keys in the order the file is written. */
export function buildConfig(form: DaemonConfigForm): JsonObject {
  const out: JsonObject = { ...form.otherKeys };
  const kept = (rows: Entry[]) => rows.map((r) => r.text).filter((t) => t.trim() !== "");
  const list = (key: string, rows: Entry[]) => {
    const values = kept(rows);
    if (values.length) out[key] = values;
  };
  list("registry-mirrors", form.registryMirrors);
  list("insecure-registries", form.insecureRegistries);
  if (form.logDriver) out["log-driver"] = form.logDriver;
  const options: JsonObject = { ...form.otherLogOptions };
  if (form.maxSize.trim()) options["max-size"] = form.maxSize.trim();
  if (form.maxFiles.trim()) options["max-file"] = form.maxFiles.trim();
  if (Object.keys(options).length) out["log-opts"] = options;
  list("dns", form.dnsServers);
  return out;
}

export const configText = (config: unknown) => JSON.stringify(config, null, 2);

/** The translation key of the toast for a failed apply, told apart by the core's words. */
export function applyFailureKey(message: string): string {
  if (message.includes("rollback failed")) return "wsl.rollbackFailed";
  if (message.includes("rolled back")) return "wsl.rolledBack";
  return "wsl.applyFailed";
}
