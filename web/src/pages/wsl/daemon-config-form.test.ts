import { describe, expect, it } from "vitest";
import { applyFailureKey, buildConfig, entryCounter, fillForm } from "./daemon-config-form";

const roundTrip = (config: unknown) => buildConfig(fillForm(config, entryCounter()));

describe("the daemon.json form", () => {
  it("keeps the keys it does not show first, in their order, then its own in the order written", () => {
    const config = {
      "data-root": "/data",
      dns: ["1.1.1.1"],
      features: { buildkit: true },
      "log-driver": "json-file",
      "log-opts": { compress: "true", "max-file": "3", "max-size": "10m" },
      "registry-mirrors": ["https://m.example"],
    };
    const out = roundTrip(config);
    expect(JSON.stringify(out)).toBe(
      JSON.stringify({
        "data-root": "/data",
        features: { buildkit: true },
        "registry-mirrors": ["https://m.example"],
        "log-driver": "json-file",
        "log-opts": { compress: "true", "max-size": "10m", "max-file": "3" },
        dns: ["1.1.1.1"],
      }),
    );
  });

  it.each([
    ["a missing file's empty object", {}, {}],
    ["every form key cleared", { "registry-mirrors": [], dns: [], "log-opts": {} }, {}],
    ["blank rows dropped, blanks around a text kept", { "insecure-registries": ["  ", " reg.local:5000 "] }, { "insecure-registries": [" reg.local:5000 "] }],
    ["log limits trimmed and kept as texts", { "log-opts": { "max-file": " 3 ", "max-size": "" } }, { "log-opts": { "max-file": "3" } }],
  ])("%s", (_, config, expected) => {
    expect(roundTrip(config)).toEqual(expected);
  });

  it("gives every row a number of its own, never reused", () => {
    const next = entryCounter();
    const first = fillForm({ dns: ["a", "b"], "registry-mirrors": ["c"] }, next);
    const second = fillForm({ dns: ["a"] }, next);
    const ids = [...first.dnsServers, ...first.registryMirrors, ...second.dnsServers].map((e) => e.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each([
    ["a list that is not one", { dns: "8.8.8.8" }, /"dns" must be a list of texts/],
    ["log options that are not an object", { "log-opts": ["x"] }, /"log-opts" must be an object/],
    ["a limit that is a number", { "log-opts": { "max-file": 3 } }, /"max-file" must be a text/],
    ["a configuration that is not an object", [1], /must be a JSON object/],
  ])("refuses %s", (_, config, message) => {
    expect(() => fillForm(config, entryCounter())).toThrow(message);
  });

  it.each([
    ["Configuration invalid and rollback failed \u2014 Docker engine is degraded. Docker log:\nunknown key", "wsl.rollbackFailed"],
    ["Configuration invalid, rolled back to previous version. Docker log:\nunknown key", "wsl.rolledBack"],
    ["Docker daemon is not running", "wsl.applyFailed"],
  ])("tells the apply failure %j apart", (message, key) => {
    expect(applyFailureKey(message)).toBe(key);
  });
});
