import { afterEach, describe, expect, it, vi } from "vitest";
import { buildRequest, EMPTY_FORM, formFromRequest, invalidNumbers, readSize, relativeBase, type BuildForm } from "./build-form";
import { formatBuildCommand, parseBuildCommand } from "./build-command";
import { bannerText, failureItems, LogBatcher, logItemText } from "./build-log";
import { splitShellWords } from "../../../lib/shell-words";

const form = (patch: Partial<BuildForm>): BuildForm => ({ ...EMPTY_FORM, ...patch });

describe("the build request", () => {
  it.each([
    ["a Dockerfile without a context: its own folder", { dockerfilePath: "C:\\app\\Dockerfile" }, "C:\\app"],
    ["a context", { dockerfilePath: "C:\\app\\Dockerfile", contextPath: "C:\\app\\ctx" }, "C:\\app\\ctx"],
    ["a Unix path", { dockerfilePath: "/src/web/Dockerfile" }, "/src/web"],
    ["a file at the root keeps the working folder", { dockerfilePath: "/Dockerfile" }, "."],
    ["a bare file name", { dockerfilePath: "Dockerfile" }, "."],
  ])("base of %s", (_name, patch, base) => {
    expect(relativeBase(form(patch))).toBe(base);
  });

  it("leaves out what is empty and sends the rest as the engine reads it", () => {
    const request = buildRequest(form({ dockerfilePath: "/a/Dockerfile", imageTag: " app:1 ", memory: "1073741824", cpuQuota: "" }), "Dockerfile");
    expect(request).toEqual({
      dockerfile_path: "/a/Dockerfile",
      dockerfile: "Dockerfile",
      t: "app:1",
      remote: "",
      q: false,
      nocache: false,
      pull: false,
      rm: false,
      forcerm: false,
      squash: false,
      cachefrom: [],
      cpusetcpus: "",
      networkmode: "",
      platform: "",
      target: "",
      buildargs: {},
      labels: {},
      version: "BuilderV1",
      memory: 1073741824,
    });
    expect("context_path" in request).toBe(false);
    expect("extrahosts" in request).toBe(false);
  });

  it("keeps an empty label row, lets a later row win, and joins the extra hosts", () => {
    const request = buildRequest(
      form({
        labels: [{ key: "", value: "" }],
        buildArgs: [{ key: "V", value: "1" }, { key: "V", value: "2" }],
        extraHosts: [{ key: "db", value: "10.0.0.2" }, { key: "cache", value: "10.0.0.3" }],
      }),
      "Dockerfile",
    );
    expect(request.labels).toEqual({ "": "" });
    expect(request.buildargs).toEqual({ V: "2" });
    expect(request.extrahosts).toBe("db:10.0.0.2,cache:10.0.0.3");
  });

  it("fills the form again from a stored request", () => {
    const stored = buildRequest(
      form({
        dockerfilePath: "/a/Dockerfile",
        imageTag: "app:1",
        contextPath: "/a",
        pull: true,
        memory: "512",
        labels: [{ key: "z", value: "1" }, { key: "a", value: "2" }],
        extraHosts: [{ key: "db", value: "fe80::1" }],
        cacheFrom: ["base:1"],
      }),
      "Dockerfile",
    );
    const filled = formFromRequest(JSON.parse(JSON.stringify(stored)));
    expect(filled).toMatchObject({ dockerfilePath: "/a/Dockerfile", imageTag: "app:1", contextPath: "/a", pull: true, memory: "512", memorySwap: "", cacheFrom: ["base:1"] });
    // Labels come back in key order; an IPv6 address keeps its colons after the first.
    expect(filled.labels).toEqual([{ key: "a", value: "2" }, { key: "z", value: "1" }]);
    expect(filled.extraHosts).toEqual([{ key: "db", value: "fe80::1" }]);
  });
});

describe("numbers of the form", () => {
  it.each([
    ["512", 512],
    ["512m", 512 * 1024 ** 2],
    ["1g", 1024 ** 3],
    ["1.5G", 1.5 * 1024 ** 3],
    ["64 MiB", 64 * 1024 ** 2],
    ["2kb", 2048],
    ["-1", -1],
    ["lots", null],
    ["-5", null],
    ["1x", null],
  ])("size %s reads as %s", (text, bytes) => {
    expect(readSize(text)).toBe(bytes);
  });

  it("sends sizes as bytes and names the fields that do not read", () => {
    expect(buildRequest(form({ memory: "512m", shmSize: "64m", cpuShares: "1024" }), "Dockerfile")).toMatchObject({ memory: 536870912, shmsize: 67108864, cpushares: 1024 });
    expect(invalidNumbers(form({ memory: "512 megs", cpuQuota: "1.5", cpuPeriod: "" }))).toEqual(["memory", "cpuQuota"]);
  });
});

describe("the docker build line", () => {
  it("writes the options in order, one per line, with the context last", () => {
    const text = formatBuildCommand(
      form({ imageTag: "app:1", dockerfilePath: "/src/Dockerfile", noCache: true, rm: true, memory: "512", labels: [{ key: "a", value: "b" }, { key: "", value: "x" }], extraHosts: [{ key: "db", value: "" }], cacheFrom: ["base:1"] }),
    );
    expect(text).toBe(['docker build', '-t app:1', '-f "/src/Dockerfile"', "--no-cache", "--rm", "--memory 512", '--label "a=b"', "--cache-from base:1", "."].join(" \\\n  "));
  });

  it.each([
    ["a value the shell would expand", { labels: [{ key: "msg", value: "$(rm -rf ~)" }] }, "msg=$(rm -rf ~)"],
    ["a path with a double quote", { dockerfilePath: '/tmp/a"b/Dockerfile' }, '/tmp/a"b/Dockerfile'],
    ["a context with blanks", { contextPath: "/home/me/my app" }, "/home/me/my app"],
  ])("quotes %s so a shell hands it over unchanged", (_name, patch, value) => {
    const words = splitShellWords(formatBuildCommand(form(patch)));
    expect(words.ok && words.words).toContain(value);
  });

  it("reads back the line it writes", () => {
    const written = form({
      imageTag: "app:1",
      dockerfilePath: "/src/my app/Dockerfile",
      contextPath: "/src/my app",
      noCache: true,
      pull: true,
      rm: true,
      forceRm: true,
      squash: true,
      target: "prod",
      platform: "linux/amd64",
      networkMode: "host",
      memory: "1073741824",
      memorySwap: "-1",
      cpuShares: "512",
      cpusetCpus: "0-1",
      cpuPeriod: "100000",
      cpuQuota: "50000",
      shmSize: "67108864",
      labels: [{ key: "a", value: "it's = here" }],
      buildArgs: [{ key: "X", value: "1" }],
      extraHosts: [{ key: "db", value: "10.0.0.2" }],
      cacheFrom: ["base:1", "base:2"],
    });
    expect(parseBuildCommand(formatBuildCommand(written))).toEqual(written);
  });

  it("fills every list and the context from a pasted line", () => {
    const parsed = parseBuildCommand("docker build -t app:1 --label a=b --build-arg X=1 --add-host db:10.0.0.2 --cache-from base:1 .");
    expect(parsed).toEqual(
      form({ imageTag: "app:1", labels: [{ key: "a", value: "b" }], buildArgs: [{ key: "X", value: "1" }], extraHosts: [{ key: "db", value: "10.0.0.2" }], cacheFrom: ["base:1"], contextPath: "." }),
    );
  });

  it.each([
    ["--memory-swap is its own option, not --memory", "docker build --memory-swap 2g .", { memorySwap: "2147483648", contextPath: "." }],
    ["the name=value form", "docker build --tag=app:2 --file=Dockerfile.dev ctx", { imageTag: "app:2", dockerfilePath: "Dockerfile.dev", contextPath: "ctx" }],
    ["short names", "docker build -m 1g -c 2 -l k=v -f D .", { memory: "1073741824", cpuShares: "2", labels: [{ key: "k", value: "v" }], dockerfilePath: "D", contextPath: "." }],
    ["sizes in the CLI's units become bytes", "docker build -m 512m --memory-swap -1 --shm-size 1.5k .", { memory: "536870912", memorySwap: "-1", shmSize: "1536", contextPath: "." }],
    ["an unknown option with its value", "docker build --progress plain -t a .", { imageTag: "a", contextPath: "." }],
    ["an unknown flag before an option", "docker build --quiet -t a .", { imageTag: "a", contextPath: "." }],
    ["an option without a value ends the line", "docker build ctx -t", { contextPath: "ctx" }],
    ["rows without a key are dropped", "docker build --label =x --add-host :1.2.3.4 .", { contextPath: "." }],
    ["the last context wins", "docker build one two", { contextPath: "two" }],
    ["continuation lines", "docker build \\\n   -t a \\\n  .", { imageTag: "a", contextPath: "." }],
  ])("%s", (_name, text, patch) => {
    expect(parseBuildCommand(text)).toEqual(form(patch as Partial<BuildForm>));
  });

  it.each([
    ["another command", "docker run -t app:1 ."],
    ["no command", ""],
    ["an unclosed quote", 'docker build -t "app .'],
    ["a value only the shell knows", "docker build -t $TAG ."],
    ["a size the CLI would refuse", "docker build -m lots ."],
    ["a fraction of CPU shares", "docker build --cpu-shares 1.5 ."],
  ])("refuses %s", (_name, text) => {
    expect(parseBuildCommand(text)).toBeNull();
  });
});

describe("the build log", () => {
  afterEach(() => vi.useRealTimers());

  it("starts with a box 38 characters wide around its title", () => {
    const lines = bannerText().split("\r\n");
    expect(lines[0]).toBe("\n  ╔" + "═".repeat(36) + "╗");
    expect(lines[1]).toBe("  ║     Docker Build Log Terminal      ║");
    expect(lines.slice(0, 3).map((l) => l.replace(/^\n/, "").length)).toEqual([40, 40, 40]);
  });

  it.each([
    [{ stream: "Step 1/2\nok\n" }, "Step 1/2\r\nok\r\n"],
    [{ status: "Pulling", progress: "[==> ]" }, "Pulling [==> ]\r\n"],
    [{ status: "Done" }, "Done\r\n"],
    [{ progress: "50%" }, "50%\r\n"],
    [{ error: "boom" }, "\u001b[91mboom\r\n\u001b[0m"],
    [{ error: "boom\n" }, "\u001b[91mboom\n\u001b[0m"],
    [{ aux: { ID: "sha256:1" } }, ""],
  ])("writes %j as %j", (item, text) => {
    expect(logItemText(item as never)).toBe(text);
  });

  it("ends a failed build with the failure line and the message", () => {
    expect(failureItems("no space").map(logItemText).join("")).toBe("\r\n---------- BUILD FAILED ----------\r\n\u001b[91mno space\r\n\u001b[0m");
  });

  it("stores at ten items, a second after the first of a batch, and the rest on flush", () => {
    vi.useFakeTimers();
    const writes: number[] = [];
    const batcher = new LogBatcher((items) => writes.push(items.length));
    batcher.add(Array.from({ length: 12 }, () => ({ stream: "x" })));
    expect(writes).toEqual([12]);
    batcher.add([{ stream: "a" }]);
    vi.advanceTimersByTime(500);
    batcher.add([{ stream: "b" }]);
    vi.advanceTimersByTime(499);
    expect(writes).toEqual([12]);
    vi.advanceTimersByTime(1);
    expect(writes).toEqual([12, 2]);
    batcher.add([{ stream: "c" }]);
    batcher.flush();
    batcher.flush();
    vi.advanceTimersByTime(2000);
    expect(writes).toEqual([12, 2, 1]);
  });
});
