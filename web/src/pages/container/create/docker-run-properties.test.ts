// Properties of the conversion over generated forms and words: what the form sends survives
// the command line it shows (through Apply, and through a real shell), and the line's words
// are exactly the ones meant, whatever the values hold.
import { spawn } from "node:child_process";
import fc from "fast-check";
import { afterAll, describe, expect, it } from "vitest";
import { buildCreateRequest, formFromParsed, initialFormState, type CreateFormState } from "./create-form";
import { essence } from "../../../test/create-request";
import type { ContainerCreateConfig } from "./create-types";
import { buildDockerRunCommand, dockerRunPieces } from "./docker-run-build";
import { parseDockerRunCommand } from "./docker-run-parse";
import { joinWords, quoteWord, splitShellWords } from "../../../lib/shell-words";

type BashResult = { ok: true; words: string[] } | { ok: false; unclosed: boolean };

/**
 * One bash for the whole file, reading each text NUL-terminated on its input and printing the
 * words it hands a program for it (each with a NUL after it), then a mark with the status and
 * whether it found a quote left open.
 */
class Bash {
  private child = spawn("bash", ["-c", BASH_LOOP], { stdio: ["pipe", "pipe", "inherit"] });
  private out = "";
  private waiting: ((chunk: string) => void) | null = null;
  constructor() {
    this.child.stdout.setEncoding("utf8");
    this.child.stdout.on("data", (d: string) => {
      this.out += d;
      this.waiting?.(this.out);
    });
  }
  words(text: string): Promise<BashResult> {
    return new Promise((resolve) => {
      const check = (all: string) => {
        const m = new RegExp(`${MARK}(\\d+):([01])\\0`).exec(all);
        if (!m) return;
        this.waiting = null;
        this.out = all.slice(m.index + m[0].length);
        const words = all.slice(0, m.index).replace(/\0$/, "").split("\0");
        resolve(m[1] === "0" ? { ok: true, words: words.slice(1) } : { ok: false, unclosed: m[2] === "1" });
      };
      this.waiting = check;
      this.child.stdin.write(`${text}\0`);
      check(this.out);
    });
  }
  close() {
    this.child.stdin.end();
  }
}
const MARK = "MARK-7f3c";
// Builtins only, so each text costs no process of its own.
const BASH_LOOP = `err=$(mktemp); trap 'rm -f "$err"' EXIT
while IFS= read -r -d '' t; do
  eval "printf '%s\\\\0' SENTINEL $t" 2>"$err"; rc=$?
  e=; IFS= read -r -d '' e < "$err"
  [[ $e == *"unexpected EOF while looking for matching"* ]] && open=1 || open=0
  printf '${MARK}%s:%s\\0' "$rc" "$open"
done`;
const bash = new Bash();
afterAll(() => bash.close());

// --- generated forms, over every option a docker run line can carry -------------------

const text = fc.string({ unit: "grapheme", maxLength: 12 });
// Any character a value can hold (not NUL, which no command line can carry), the shell's own included.
const value = fc.string({ unit: fc.constantFrom(..."ab Z9 \t\n'\"$`\\!#~*?[]{}()<>|&;=:,./-é😀"), maxLength: 16 });
const word = fc.stringMatching(/^[a-z0-9][a-z0-9._-]{0,8}$/);
const path = fc.stringMatching(/^\/[a-z0-9_/-]{1,12}$/);
const key = fc.string({ unit: fc.constantFrom(..."abz09._-/ $'\""), minLength: 1, maxLength: 10 }).filter((k) => !k.includes("="));
const posInt = fc.integer({ min: 1, max: 2 ** 40 });
const maybe = <T>(a: fc.Arbitrary<T>) => fc.option(a, { nil: undefined });
const list = <T>(a: fc.Arbitrary<T>) => fc.array(a, { maxLength: 3 });
const record = (v: fc.Arbitrary<string>) => maybe(fc.dictionary(key, v, { maxKeys: 3 }));
const port = fc.integer({ min: 1, max: 65535 });
const proto = fc.constantFrom("tcp", "udp", "sctp");
const portLine = fc.oneof(
  fc.tuple(port, proto).map(([p, pr]) => `${p}/${pr}`),
  fc.tuple(fc.option(port, { nil: undefined }), port, proto).map(([h, p, pr]) => `${h ?? ""}:${p}/${pr}`),
  fc.tuple(fc.constantFrom("127.0.0.1", "[::1]", "0.0.0.0"), port, port).map(([ip, h, p]) => `${ip}:${h}:${p}`),
  fc.tuple(fc.integer({ min: 1000, max: 60000 }), fc.integer({ min: 0, max: 3 })).map(([p, n]) => `${p}-${p + n}:${p}-${p + n}/udp`),
);
const bind = fc.tuple(fc.oneof(path, word), path, fc.constantFrom("", ":ro", ":rw", ":ro,rslave")).map(([s, d, m]) => `${s}:${d}${m}`);
const caps = fc.uniqueArray(fc.oneof(fc.constant("ALL"), fc.stringMatching(/^CAP_[A-Z_]{1,8}$/)), { maxLength: 3 });

const mount = fc.oneof(
  fc.record({
    Type: fc.constant("bind"),
    Source: path,
    Target: value.filter((v) => v !== ""),
    ReadOnly: maybe(fc.constant(true)),
    BindOptions: maybe(fc.record({ Propagation: fc.constantFrom("rprivate", "rslave", "shared") }, { requiredKeys: [] })),
  }, { requiredKeys: ["Type", "Source", "Target"] }),
  fc.record({
    Type: fc.constant("volume"),
    Source: maybe(word),
    Target: path,
    VolumeOptions: maybe(
      fc.record({
        NoCopy: fc.constant(true),
        Labels: fc.dictionary(key.filter((k) => !/[",]/.test(k)), value, { maxKeys: 2 }),
        DriverConfig: fc.record({ Name: word, Options: fc.dictionary(key.filter((k) => !/[",]/.test(k)), value, { maxKeys: 2 }) }, { requiredKeys: [] }),
      }, { requiredKeys: [] }),
    ),
  }, { requiredKeys: ["Type", "Target"] }),
  fc.record({
    Type: fc.constant("tmpfs"),
    Target: path,
    TmpfsOptions: maybe(fc.record({ SizeBytes: posInt, Mode: fc.integer({ min: 1, max: 0o7777 }) }, { requiredKeys: [] })),
  }, { requiredKeys: ["Type", "Target"] }),
);
const gpu = fc.oneof(
  fc.record({ Count: fc.constantFrom(-1, 1, 2), Capabilities: fc.constant([["gpu"]]), Options: fc.constant({}) }),
  fc.record({
    Count: fc.constant(0),
    DeviceIDs: fc.array(fc.stringMatching(/^[0-9a-z-]{1,6}$/), { minLength: 1, maxLength: 3 }),
    Driver: word,
    Capabilities: fc.array(fc.stringMatching(/^[a-z]{1,7}$/), { maxLength: 2 }).map((c) => [[...c, "gpu"]]),
    Options: fc.dictionary(fc.stringMatching(/^[a-z]{1,5}$/), fc.stringMatching(/^[a-z0-9 ]{0,5}$/), { maxKeys: 2 }),
  }),
);

const config = fc.record(
  {
    Image: fc.stringMatching(/^[a-z0-9][a-z0-9._/:-]{0,15}$/),
    Hostname: text,
    Domainname: text,
    User: text,
    WorkingDir: text,
    StopSignal: text,
    MacAddress: text,
    Tty: fc.boolean(),
    OpenStdin: fc.boolean(),
    NetworkDisabled: fc.boolean(),
    StopTimeout: maybe(fc.integer({ min: -1, max: 3600 })),
    Labels: record(value),
    Entrypoint: maybe(list(value)),
    ExposedPorts: maybe(fc.dictionary(fc.tuple(port, proto).map(([p, pr]) => `${p}/${pr}`), fc.constant({} as Record<string, never>), { maxKeys: 3 })),
    Volumes: maybe(fc.dictionary(path, fc.constant({} as Record<string, never>), { maxKeys: 2 })),
    Healthcheck: maybe(
      fc.oneof(
        fc.constant({ Test: ["NONE"] }),
        fc.record({ Test: value.filter((v) => v !== "").map((v) => ["CMD-SHELL", v]), Interval: posInt, Timeout: posInt, StartPeriod: posInt, Retries: fc.integer({ min: 1, max: 10 }) }, { requiredKeys: [] }),
      ),
    ),
    HostConfig: fc.record(
      {
        NetworkMode: text,
        RestartPolicy: maybe(
          fc.oneof(
            fc.record({ Name: fc.constantFrom("always", "unless-stopped", "on-failure", "no") }),
            fc.record({ Name: fc.constant("on-failure"), MaximumRetryCount: fc.integer({ min: 1, max: 9 }) }),
          ),
        ),
        Memory: maybe(posInt),
        MemorySwap: maybe(fc.oneof(fc.constant(-1), posInt)),
        MemoryReservation: maybe(posInt),
        MemorySwappiness: maybe(fc.integer({ min: 0, max: 100 })),
        ShmSize: maybe(posInt),
        NanoCpus: maybe(posInt),
        CpuShares: maybe(posInt),
        CpuPeriod: maybe(posInt),
        CpuQuota: maybe(fc.oneof(fc.constant(-1), posInt)),
        PidsLimit: maybe(fc.oneof(fc.constant(-1), posInt)),
        BlkioWeight: maybe(fc.integer({ min: 10, max: 1000 })),
        OomScoreAdj: maybe(fc.integer({ min: -1000, max: 1000 }).filter((n) => n !== 0)),
        CpusetCpus: text,
        CpusetMems: text,
        Privileged: fc.boolean(),
        ReadonlyRootfs: fc.boolean(),
        AutoRemove: fc.boolean(),
        Init: fc.boolean(),
        PublishAllPorts: fc.boolean(),
        OomKillDisable: fc.boolean(),
        Dns: list(value),
        DnsSearch: list(value),
        DnsOptions: list(value),
        ExtraHosts: list(fc.tuple(word, fc.constantFrom("10.0.0.2", "host-gateway", "::1")).map(([h, ip]) => `${h}:${ip}`)),
        Links: list(fc.tuple(word, word).map(([a, b]) => `${a}:${b}`)),
        VolumesFrom: list(value),
        SecurityOpt: list(fc.oneof(fc.constant("no-new-privileges"), fc.tuple(fc.constantFrom("label", "apparmor"), value.filter((v) => v !== "")).map(([k, v]) => `${k}=${v}`))),
        CapAdd: caps,
        CapDrop: caps,
        DeviceCgroupRules: list(value),
        GroupAdd: list(value),
        Devices: list(fc.record({ PathOnHost: path, PathInContainer: path, CgroupPermissions: fc.constantFrom("r", "rw", "rwm", "mw") })),
        Ulimits: list(fc.tuple(word, fc.integer({ min: -1, max: 99999 }), fc.integer({ min: -1, max: 99999 })).map(([Name, Soft, Hard]) => ({ Name, Soft, Hard }))),
        Sysctls: record(value),
        StorageOpt: record(value),
        LogConfig: maybe(fc.record({ Type: word, Config: fc.dictionary(key, value, { maxKeys: 2 }) }, { requiredKeys: [] })),
        Tmpfs: maybe(fc.dictionary(path, fc.constantFrom("", "size=64m", "rw,noexec,nosuid,size=65536k", "mode=1777:x"), { maxKeys: 2 })),
        VolumeDriver: text,
        IpcMode: text,
        PidMode: text,
        UTSMode: text,
        UsernsMode: text,
        CgroupnsMode: text,
        CgroupParent: text,
        Runtime: text,
        BlkioWeightDevice: list(fc.record({ Path: path, Weight: fc.integer({ min: 10, max: 1000 }) })),
        BlkioDeviceReadBps: list(fc.record({ Path: path, Rate: posInt })),
        BlkioDeviceWriteIOps: list(fc.record({ Path: path, Rate: posInt })),
        Mounts: list(mount),
        DeviceRequests: list(gpu),
      },
      { requiredKeys: [] },
    ),
  },
  { requiredKeys: ["Image", "HostConfig"] },
);

const form: fc.Arbitrary<CreateFormState> = fc
  .record({
    name: text,
    platform: text,
    config,
    // NAME=value, as the field holds them: a bare name is the CLI's own environment's, which the line refuses.
    env: list(fc.tuple(key, value).map(([k, v]) => `${k}=${v}`)),
    cmdText: value,
    binds: list(fc.oneof(bind, path)),
    ports: list(portLine),
  })
  .map(({ name, platform, config, env, cmdText, binds, ports }) => {
    // Entries with line breaks of their own live in the record; the text holds one per line.
    const multiline = env.some((e) => /[\r\n]/.test(e));
    return {
      ...initialFormState(),
      name,
      platform,
      config: { ...(config as ContainerCreateConfig), ...(multiline ? { Env: env } : {}) },
      envText: multiline ? "" : env.join("\n"),
      cmdText,
      bindsText: binds.join("\n"),
      portsText: ports.join("\n"),
    };
  });

const applied = (f: CreateFormState) => {
  const req = buildCreateRequest(f);
  const parsed = parseDockerRunCommand(buildDockerRunCommand(req.params, req.config));
  if (!parsed.ok) throw new Error(`the form's own line did not parse: ${JSON.stringify(parsed.error)}`);
  return formFromParsed(parsed.value);
};

describe("the form's command line", () => {
  it("loads back into a form that sends the same request, and that form is a fixed point", () => {
    fc.assert(
      fc.property(form, (f) => {
        const once = applied(f);
        expect(essence(buildCreateRequest(once))).toEqual(essence(buildCreateRequest(f)));
        expect(applied(once)).toEqual(once);
      }),
      { numRuns: 300 },
    );
  });

  it("gives a shell exactly the words it is built from", async () => {
    await fc.assert(
      fc.asyncProperty(form, async (f) => {
        const req = buildCreateRequest(f);
        const line = buildDockerRunCommand(req.params, req.config);
        const words = dockerRunPieces(req.params, req.config).flat();
        expect(await bash.words(line)).toEqual({ ok: true, words });
        expect(splitShellWords(line)).toEqual({ ok: true, words });
      }),
      { numRuns: 200 },
    );
  });
});

describe("quoted words", () => {
  const codePoint = fc.integer({ min: 1, max: 0x10ffff }).filter((c) => c < 0xd800 || c > 0xdfff).map((c) => String.fromCodePoint(c));
  const anyWord = fc.string({ unit: fc.oneof(fc.constantFrom(..."'\"$`\\!#~*?[]{}()<>|&; \t\n=:,%@^"), codePoint), maxLength: 12 }).filter((w) => !w.includes("\0"));

  it("come back from bash and from the parser's reader unchanged", async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(anyWord, { minLength: 1, maxLength: 6 }), async (words) => {
        const line = words.map(quoteWord).join(" \\\n  ");
        expect(await bash.words(line)).toEqual({ ok: true, words });
        expect(splitShellWords(line)).toEqual({ ok: true, words });
        expect(splitShellWords(joinWords(words))).toEqual({ ok: true, words });
      }),
      { numRuns: 500 },
    );
  });

  it("are read as bash reads them, quotes, backslashes, continuations and comments included", async () => {
    // Pasted text without what only the shell can expand: the reader agrees with bash on
    // every word, and refuses exactly the text bash finds a quote left open in.
    const pasted = fc.string({ unit: fc.constantFrom("a", "b", " ", "\t", "'", '"', "\\", " \\\n", "#", "=", "-", ":", "é"), maxLength: 24 });
    await fc.assert(
      fc.asyncProperty(pasted, async (line) => {
        const shell = await bash.words(line);
        // A line break bash takes as the end of the command (after an escaped backslash) runs
        // what follows as another command: a pasted line reads on past it instead.
        // So does a line break after a comment.
        // A pasted line's last backslash continues into nothing (bash -c takes it as text).
        fc.pre((shell.ok || shell.unclosed) && !/#[^]*\n/.test(line) && !line.endsWith("\\"));
        const ours = splitShellWords(line);
        if (shell.ok) expect(ours).toEqual(shell);
        else expect(ours).toMatchObject({ ok: false, error: { code: "unclosedQuote" } });
      }),
      { numRuns: 1000 },
    );
  });
});
