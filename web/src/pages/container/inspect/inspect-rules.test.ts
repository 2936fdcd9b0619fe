import { describe, expect, it } from "vitest";
import { commandText, cpuLimit, healthcheckText, memoryLimit, mountRow, splitEnv } from "./inspect-rules";

describe("CPU limit", () => {
  it.each([
    ["nano CPUs", { NanoCpus: 1.5e9 }, { key: "cores", count: "1.5" }],
    ["nano CPUs pinned", { NanoCpus: 1.5e9, CpusetCpus: "0-1" }, { key: "coresPinned", count: "1.5", cpus: "0-1" }],
    ["pinned without nano CPUs is no limit", { CpusetCpus: "0-1" }, { key: "noLimit" }],
    ["quota over period", { CpuQuota: 150000, CpuPeriod: 100000 }, { key: "coresQuota", count: "1.50" }],
    ["quota without period", { CpuQuota: 150000, CpuPeriod: 0 }, { key: "noLimit" }],
    ["shares", { CpuShares: 512 }, { key: "shares", count: "512" }],
    ["the default shares", { CpuShares: 1024 }, { key: "noLimit" }],
    ["nano CPUs win over quota and shares", { NanoCpus: 2e9, CpuQuota: 50000, CpuPeriod: 100000, CpuShares: 512 }, { key: "cores", count: "2" }],
    ["snake_case names", { nano_cpus: 5e8, cpuset_cpus: "3" }, { key: "coresPinned", count: "0.5", cpus: "3" }],
    ["nothing", undefined, { key: "noLimit" }],
  ])("%s", (_, hostConfig, expected) => expect(cpuLimit(hostConfig)).toEqual(expected));
});

describe("memory limits and health check", () => {
  it.each([
    [{ Memory: 536870912 }, "memory", "512.0 MB"],
    [{ MemorySwap: -1 }, "swap", null],
    [{ Memory: 0 }, "memory", null],
    [{ memory_swap: 1073741824 }, "swap", "1.0 GB"],
    [{ Memory: 1536 }, "memory", "1.5 KB"],
  ] as const)("%j as %s gives %j", (hostConfig, which, text) => expect(memoryLimit(hostConfig, which)).toBe(text));

  it.each([
    [{ Test: ["CMD-SHELL", "curl -f http://localhost/"] }, "CMD-SHELL curl -f http://localhost/"],
    [{ test: ["NONE"] }, "NONE"],
    [{}, null],
    [null, null],
  ])("health check %j reads %j", (healthcheck, text) => expect(healthcheckText(healthcheck)).toBe(text));
});

describe("environment", () => {
  it("splits each entry at its first equals sign", () => {
    expect(splitEnv(["A=b=c", "FLAG", "EMPTY=", "=lead"])).toEqual([
      ["A", "b=c"],
      ["FLAG", ""],
      ["EMPTY", ""],
      ["", "lead"],
    ]);
    expect(splitEnv(null)).toEqual([]);
  });
});

describe("command", () => {
  const listed = { Id: "a", Command: "/docker-entrypoint.sh nginx" };
  it.each([
    ["entrypoint only", { Config: { Entrypoint: ["nginx", "-g"], Cmd: [] } }, "nginx -g"],
    ["entrypoint and command", { Config: { Entrypoint: ["/bin/sh", "-c"], Cmd: ["echo hi"] } }, "/bin/sh -c echo hi"],
    ["command only", { Config: { Entrypoint: null, Cmd: ["sleep", "3600"] } }, "sleep 3600"],
    ["neither: the list record's", { Config: { Cmd: [] } }, "/docker-entrypoint.sh nginx"],
    ["no inspect record", undefined, "/docker-entrypoint.sh nginx"],
  ])("%s", (_, inspect, text) => expect(commandText(inspect, listed)).toBe(text));
});

describe("mounts", () => {
  it.each([
    [{ Type: "volume", Name: "data", Source: "/var/lib/docker/volumes/data/_data", Destination: "/data", RW: true }, { type: "Volume", source: "data", destination: "/data", rw: "✓" }],
    [{ Type: "bind", Source: "/srv/conf", Destination: "/etc/conf", RW: false }, { type: "Bind", source: "/srv/conf", destination: "/etc/conf", rw: "✗" }],
    [{}, { type: "-", source: "-", destination: "-", rw: "✗" }],
  ])("%j", (mount, expected) => expect(mountRow(mount)).toMatchObject(expected));
});
