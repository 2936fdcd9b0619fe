import { describe, expect, it } from "vitest";
import { createConfig, createFormValid, EMPTY_CREATE_FORM, panelRow, progressBytes, withoutColours, type InstallState } from "./cluster-texts";

const idle: InstallState = { kind: "idle" };
const installed = (source: "managed" | "system", version = "5.6.0") => ({ type: "installed" as const, data: { version, source } });

describe("the k3d panel", () => {
  it.each([
    ["downloading nothing yet", { kind: "downloading", downloaded: 0, total: null }, null, null, { row: "installing" }],
    ["installing", { kind: "installing" }, null, null, { row: "installing" }],
    ["a known total", { kind: "downloading", downloaded: 512, total: 1024 }, null, null, { row: "progress", percent: 50, downloaded: 512, total: 1024 }],
    ["no total", { kind: "downloading", downloaded: 10, total: null }, null, null, { row: "progressNoTotal", downloaded: 10 }],
    ["done hides the status", { kind: "done", version: "5.7.0" }, installed("managed"), null, { row: "done", version: "5.7.0" }],
    ["an error offers a retry", { kind: "error", message: "x" }, null, null, { row: "error", message: "x", actions: ["retry"] }],
    ["nothing known yet", idle, null, null, { row: "none" }],
    ["not installed", idle, { type: "notInstalled" }, null, { row: "notInstalled", actions: ["install"] }],
    [
      "managed with an update",
      idle,
      installed("managed"),
      { currentVersion: "5.6.0", latestVersion: "5.7.0", hasUpdate: true },
      { row: "installed", version: "5.6.0", system: false, latest: "5.7.0", actions: ["update", "checkUpdate", "openDir", "uninstall"] },
    ],
    ["a system copy", idle, installed("system"), null, { row: "installed", version: "5.6.0", system: true, latest: null, actions: ["checkUpdate", "install"] }],
    ["too old, managed", idle, { type: "versionTooOld", data: { version: "4.4.8", source: "managed" } }, null, { row: "tooOld", version: "4.4.8", actions: ["update"] }],
    ["too old, system", idle, { type: "versionTooOld", data: { version: "4.4.8", source: "system" } }, null, { row: "tooOld", version: "4.4.8", actions: ["install"] }],
  ] as const)("%s", (_, install, status, update, row) => {
    expect(panelRow(install as InstallState, status as never, update as never)).toEqual(row);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1024 * 1024, "1.0 MB"],
    [25 * 1024 * 1024 + 512 * 1024, "25.5 MB"],
  ])("%d bytes read %s", (bytes, text) => expect(progressBytes(bytes)).toBe(text));
});

describe("the create dialog", () => {
  it("sends only what the form holds", () => {
    expect(createConfig({ ...EMPTY_CREATE_FORM, name: "   " })).toEqual({ servers: 1, agents: 0 });
    expect(
      createConfig({ ...EMPTY_CREATE_FORM, name: " dev ", image: " img ", portMappings: [{ host: 8080, container: 80 }], enableRegistry: true, registryPort: 6000 }),
    ).toEqual({ servers: 1, agents: 0, name: "dev", image: "img", portMappings: [{ host: 8080, container: 80 }], enableRegistry: true, registryPort: 6000 });
    expect(createConfig({ ...EMPTY_CREATE_FORM, registryPort: 6000 })).toEqual({ servers: 1, agents: 0 });
  });

  it.each([
    [{}, true],
    [{ servers: 0 }, false],
    [{ agents: -1 }, false],
    [{ portMappings: [{ host: 0, container: 80 }] }, false],
    [{ enableRegistry: true, registryPort: 0 }, false],
    [{ enableRegistry: false, registryPort: 0 }, true],
  ])("limits %j → %s", (patch, valid) => expect(createFormValid({ ...EMPTY_CREATE_FORM, ...patch })).toBe(valid));

  it("drops colour sequences from k3d's lines", () => {
    expect(withoutColours("\u001b[36mINFO\u001b[0m[0000] Prep: Network")).toBe("INFO[0000] Prep: Network");
    expect(withoutColours("\u001b[1;31mERRO\u001b[m x")).toBe("ERRO x");
  });
});
