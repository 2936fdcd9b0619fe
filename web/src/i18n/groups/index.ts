// Every feature's translation group, found at build time: a feature adds its file here
// (groups/<feature>.ts, default export `LocaleGroup`) and touches no shared table.
import type { LocaleGroup, Table } from "./types";

const modules = import.meta.glob<{ default: LocaleGroup }>(["./*.ts", "!./index.ts", "!./types.ts", "!./*.test.ts"], { eager: true });

export const LOCALE_GROUPS: LocaleGroup[] = Object.entries(modules)
  .sort(([a], [b]) => a.localeCompare(b))
  .map(([, module]) => module.default);

function mergeInto(target: Table, source: Table, path: string): void {
  for (const [key, value] of Object.entries(source)) {
    const at = path ? `${path}.${key}` : key;
    const existing = target[key];
    if (typeof value === "string") {
      if (existing !== undefined) throw new Error(`translation key ${at} is defined twice`);
      target[key] = value;
    } else {
      if (typeof existing === "string") throw new Error(`translation key ${at} is defined twice`);
      const child: Table = existing ?? {};
      target[key] = child;
      mergeInto(child, value, at);
    }
  }
}

/** The base tables of one language with every group's keys added (a key defined twice is a build fault). */
export function withGroups<T extends Record<string, Table>>(base: T, lng: keyof LocaleGroup["tables"], groups = LOCALE_GROUPS): T {
  const out = structuredClone(base) as Record<string, Table>;
  for (const group of groups) {
    out[group.ns] ??= {};
    mergeInto(out[group.ns], group.tables[lng], group.ns);
  }
  return out as T;
}

/** Full keys ("ns.group.key") that the groups allow to stay as in English. */
export const GROUP_KEPT_AS_IS: string[] = LOCALE_GROUPS.flatMap((g) => (g.keptAsIs ?? []).map((k) => `${g.ns}.${k}`));
