import { describe, expect, it } from "vitest";
import { resources } from ".";
import { GROUP_KEPT_AS_IS } from "./groups";

type Table = { [key: string]: string | Table };

function leaves(table: Table, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(table)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "string") out.set(path, value);
    else for (const [k, v] of leaves(value, path)) out.set(k, v);
  }
  return out;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();

const english = leaves(resources.en as unknown as Table);

// Texts a translation may keep exactly as in English: technical words and pure placeholders.
const KEPT_AS_IS = new Set([
  "translation.nav.wsl",
  "translation.settings.tcpConnection",
  "translation.commandPalette.groups.compose",
  "translation.commandPalette.toast.success",
  "translation.toast.error",
  "translation.nav.terminal",
  "translation.settings.terminal.title",
  "translation.commandPalette.containerActions.terminal",
  "translation.appLog.stats.total",
  "translation.host.hosts",
  "kubernetes.sidebar.helm",
  "kubernetes.sidebar.pods",
  "kubernetes.sidebar.statefulSets",
  "kubernetes.sidebar.daemonSets",
  "kubernetes.sidebar.replicaSets",
  "kubernetes.sidebar.endpoints",
  "kubernetes.sidebar.configMaps",
  "kubernetes.sidebar.ingresses",
  "kubernetes.sidebar.roles",
  "kubernetes.pod.terminal",
  "translation.common.no",
  ...GROUP_KEPT_AS_IS,
]);

describe.each(["zh", "ja", "es"] as const)("the %s table", (lng) => {
  const table = leaves(resources[lng] as unknown as Table);

  it("has exactly the English keys", () => {
    expect([...table.keys()].sort()).toEqual([...english.keys()].sort());
  });

  it("uses the same placeholders in every text", () => {
    const mismatched = [...english].filter(([key, text]) => placeholders(text).join() !== placeholders(table.get(key) ?? "").join());
    expect(mismatched.map(([key]) => key)).toEqual([]);
  });

  it("translates every text but the technical ones", () => {
    const copied = [...english].filter(([key, text]) => table.get(key) === text && !KEPT_AS_IS.has(key));
    expect(copied.map(([key]) => key)).toEqual([]);
  });

  it("keeps the product name untranslated", () => {
    const lost = [...english].filter(([key, text]) => text.includes("Tarnowick") && !table.get(key)?.includes("Tarnowick"));
    expect(lost.map(([key]) => key)).toEqual([]);
  });
});

it("no text holds markup or a line break", () => {
  for (const lng of ["en", "zh", "ja", "es"] as const) {
    // A tag's opening is markup; a lone ">" reads as "more than" ("(>10MB)").
    const bad = [...leaves(resources[lng] as unknown as Table)].filter(([, text]) => /<[A-Za-z/!]|\n/.test(text));
    expect(bad, lng).toEqual([]);
  }
});
