// Properties of the page's readers of typed and pasted text over generated input: none throws
// on any text, and what a form writes reads back as what it held.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { parseAppError } from "../commands/errors";
import { formatBuildCommand, parseBuildCommand } from "./image/build/build-command";
import { EMPTY_FORM, type BuildForm } from "./image/build/build-form";
import { parseTagInput } from "./image/image-rules";
import { splitPushTag } from "./image/registries/registry-rules";
import { parseHostPort } from "./container/backup/backup-rules";
import { splitEnv } from "./container/inspect/inspect-rules";
import { cpusToNano, formatDuration, nanoToCpus, parseDuration, parseSize } from "./container/create/docker-run-units";
import { parseExposeSpec, parsePortSpec } from "./container/create/docker-run-ports";
import {
  envToText,
  parseComposeServices,
  parseEnvText,
  parseOverrides,
  parsePortsText,
  portsToText,
  SECRET_MARK,
} from "./template/template-rules";

const runs = { numRuns: 300 };
/** Text of any characters, with the ones these readers split on made likely. */
const anyChar = fc.string({ unit: "binary", minLength: 1, maxLength: 1 });
const text = fc.string({ unit: fc.oneof(fc.constantFrom(":", "/", "=", "\n", " ", "#", "[", "]", "-", ".", "\\", '"', "'"), anyChar) });
/** A word without white space, line ends or the given characters, not empty. */
const word = (exclude = "") =>
  fc
    .string({ unit: fc.oneof(fc.constantFrom("a", "B", "7", "_", ".", "-", "é"), anyChar), minLength: 1, maxLength: 12 })
    .filter((w) => w.trim() === w && !/\s/.test(w) && ![...exclude].some((c) => w.includes(c)));

describe("no reader throws on any text", () => {
  const readers: [string, (t: string) => unknown][] = [
    ["parseSize", parseSize],
    ["parseDuration", parseDuration],
    ["cpusToNano", cpusToNano],
    ["parsePortSpec", parsePortSpec],
    ["parseExposeSpec", parseExposeSpec],
    ["parseEnvText", parseEnvText],
    ["parsePortsText", parsePortsText],
    ["parseOverrides", parseOverrides],
    ["parseComposeServices", parseComposeServices],
    ["parseTagInput", parseTagInput],
    ["splitPushTag", splitPushTag],
    ["parseHostPort", parseHostPort],
    ["parseBuildCommand", parseBuildCommand],
    ["parseAppError", parseAppError],
    ["splitEnv", (t) => splitEnv(t.split("\n"))],
  ];
  it.each(readers)("%s", (_name, read) => {
    fc.assert(fc.property(text, (t) => void read(t)), runs);
  });
});

describe("what is written reads back", () => {
  it("durations and CPU counts", () => {
    fc.assert(
      fc.property(fc.integer({ min: 1, max: 2 ** 50 }), (nanos) => {
        expect(parseDuration(formatDuration(nanos))).toBe(nanos);
      }),
      runs,
    );
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 2 ** 50 }), (nano) => {
        expect(cpusToNano(nanoToCpus(nano))).toBe(nano);
      }),
      runs,
    );
  });

  it("sizes in every unit", () => {
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 4096 }), fc.constantFrom("", "k", "m", "g", "K", "MiB", "gb"), (n, unit) => {
        const power = { "": 0, k: 1, m: 2, g: 3 }[unit.charAt(0).toLowerCase()] ?? 0;
        expect(parseSize(`${n}${unit}`)).toBe(n * 1024 ** power);
      }),
      runs,
    );
  });

  it("a -p value's ports, one binding per container port", () => {
    fc.assert(
      fc.property(
        fc.integer({ min: 1, max: 65000 }),
        fc.integer({ min: 0, max: 5 }),
        fc.integer({ min: 1, max: 65000 }),
        fc.constantFrom("", "/tcp", "/udp"),
        fc.constantFrom("", "127.0.0.1:", "[::1]:"),
        (container, extra, host, protocol, address) => {
          const spec = `${address}${host}-${host + extra}:${container}-${container + extra}${protocol}`;
          const got = parsePortSpec(spec);
          expect(got?.map((m) => m.key)).toEqual(
            Array.from({ length: extra + 1 }, (_, i) => `${container + i}/${protocol.slice(1) || "tcp"}`),
          );
          expect(got?.map((m) => m.binding.HostPort)).toEqual(Array.from({ length: extra + 1 }, (_, i) => String(host + i)));
        },
      ),
      runs,
    );
  });

  it("a template's environment, secrets without their values", () => {
    const entry = fc.record({
      key: word("=#"),
      value: fc.oneof(fc.constant(""), word("#")),
      secret: fc.boolean(),
    });
    fc.assert(
      fc.property(fc.array(entry, { maxLength: 6 }), (entries) => {
        const read = parseEnvText(envToText(entries));
        expect(read).toEqual(entries.map((e) => ({ key: e.key, value: e.secret ? "" : e.value, secret: e.secret })));
        expect(envToText(read)).not.toContain(`=${SECRET_MARK}`);
      }),
      runs,
    );
  });

  it("a template's port bindings", () => {
    const binding = fc.record({
      container: fc.tuple(fc.integer({ min: 1, max: 65535 }), fc.constantFrom("tcp", "udp")).map(([p, proto]) => `${p}/${proto}`),
      HostIp: fc.constantFrom(undefined, "127.0.0.1", "::1", "0.0.0.0"),
      HostPort: fc.oneof(fc.constant(""), fc.integer({ min: 1, max: 65535 }).map(String)),
    });
    fc.assert(
      fc.property(fc.uniqueArray(binding, { selector: (b) => b.container, maxLength: 5 }), (list) => {
        const bindings = Object.fromEntries(
          list.map((b) => [b.container, [b.HostIp ? { HostIp: b.HostIp, HostPort: b.HostPort } : { HostPort: b.HostPort }]]),
        );
        expect(parsePortsText(portsToText(bindings))).toEqual(bindings);
      }),
      runs,
    );
  });

  it("overrides: the last line of a key wins, comments and blanks are skipped", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(word("=#"), word()), { maxLength: 6 }), (pairs) => {
        const lines = pairs.flatMap(([k, v]) => ["# note", `${k}=${v}`, ""]).join("\n");
        expect(parseOverrides(lines)).toEqual(Object.fromEntries(pairs));
      }),
      runs,
    );
  });

  it("a build form through its docker build line", () => {
    const row = fc.record({ key: word("="), value: word() });
    const form = fc.record({
      imageTag: fc.oneof(fc.constant(""), word()),
      dockerfilePath: fc.oneof(fc.constant(""), word(), fc.constant("dir with space/Dockerfile")),
      contextPath: fc.constantFrom(".", "./ctx", "with space", "$HOME"),
      noCache: fc.boolean(),
      pull: fc.boolean(),
      target: fc.oneof(fc.constant(""), word()),
      labels: fc.array(row, { maxLength: 3 }),
      buildArgs: fc.array(row, { maxLength: 3 }),
      cacheFrom: fc.array(word(), { maxLength: 2 }),
    });
    fc.assert(
      fc.property(form, (patch) => {
        const written: BuildForm = { ...EMPTY_FORM, extraHosts: [], ...patch };
        expect(parseBuildCommand(formatBuildCommand(written))).toEqual(written);
      }),
      runs,
    );
  });

  it("a tag typed after a repository, a registry port left in the repository", () => {
    fc.assert(
      fc.property(fc.constantFrom("", "localhost:5000/", "registry.example.com/team/"), word(":/@"), word(":/"), (registry, name, tag) => {
        const repo = `${registry}${name}`;
        expect(parseTagInput(`${repo}:${tag}`)).toEqual({ repo: repo.toLocaleLowerCase(), tag });
        expect(parseTagInput(repo)).toEqual({ repo: repo.toLocaleLowerCase(), tag: "latest" });
        expect(splitPushTag(`${repo}:${tag}`)).toEqual({ image: repo, tag });
        expect(splitPushTag(repo)).toEqual({ image: repo });
      }),
      runs,
    );
  });

  it("a rejection's type and message, as text or as a record", () => {
    fc.assert(
      fc.property(fc.string({ minLength: 1 }), fc.string({ minLength: 1 }), (type, message) => {
        expect(parseAppError({ type, message })).toEqual({ type, message });
        expect(parseAppError(JSON.stringify({ type, message }))).toEqual({ type, message });
      }),
      runs,
    );
  });

  it("environment entries split at their first =", () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(word("="), fc.string()), { maxLength: 5 }), (pairs) => {
        expect(splitEnv(pairs.map(([k, v]) => `${k}=${v}`))).toEqual(pairs);
      }),
      runs,
    );
  });
});
