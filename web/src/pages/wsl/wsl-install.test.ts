import { describe, expect, it } from "vitest";
import { needsSetup, runInstall, type InstallSteps } from "./wsl-install";

const t = (key: string) => ({ "wsl.installSuccess": "Installed", "wsl.startingDockerd": "Starting...", "wsl.installFailed": "Failed" })[key] ?? key;
const GREEN = (s: string) => `\u001b[38;2;0;255;0m${s}\u001b[0m`;
const RED = (s: string) => `\u001b[38;2;242;94;97m${s}\u001b[0m`;

function steps(over: Partial<InstallSteps> = {}): InstallSteps & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    importDistro: async () => (calls.push("import"), "Imported tarnowick-backend"),
    setupDockerEngine: async (onMessage) => {
      calls.push("setup");
      onMessage({ message: "apk add docker", isError: false });
      onMessage({ message: "warning: slow mirror", isError: true });
    },
    complete: async () => void calls.push("complete"),
    ...over,
  };
}

describe("the engine installation", () => {
  it("imports a missing distribution first, prints every message, then starts the engine", async () => {
    const lines: string[] = [];
    const s = steps();
    expect(await runInstall(false, s, (l) => lines.push(l), t)).toBe(true);
    expect(s.calls).toEqual(["import", "setup", "complete"]);
    expect(lines).toEqual([
      "Importing Alpine Linux distro...",
      "Imported tarnowick-backend",
      "Setting up Docker Engine...",
      "apk add docker",
      RED("warning: slow mirror"),
      "",
      GREEN("Installed"),
      "Starting...",
    ]);
  });

  it("skips the import when the distribution is there", async () => {
    const lines: string[] = [];
    const s = steps();
    await runInstall(true, s, (l) => lines.push(l), t);
    expect(s.calls).toEqual(["setup", "complete"]);
    expect(lines[0]).toBe("Setting up Docker Engine...");
  });

  it.each([
    ["the set-up", { setupDockerEngine: () => Promise.reject({ type: "Other", message: "apk: network unreachable" }) }, "apk: network unreachable"],
    ["the engine start", { complete: () => Promise.reject({ type: "Other", message: "dockerd did not answer on 2375" }) }, "dockerd did not answer on 2375"],
  ])("ends with the failure of %s in red", async (_, over, message) => {
    const lines: string[] = [];
    expect(await runInstall(true, steps(over), (l) => lines.push(l), t)).toBe(false);
    expect(lines.at(-1)).toBe(RED(`Failed: ${message}`));
  });

  it.each([
    [null, true],
    [{ wslInstalled: true, vmPlatformEnabled: true, distroExists: false }, true],
    [{ wslInstalled: true, vmPlatformEnabled: false, distroExists: true }, true],
    [{ wslInstalled: true, vmPlatformEnabled: true, distroExists: true }, false],
  ])("asks for the set-up after the detection %j: %s", (detected, expected) => {
    expect(needsSetup(detected)).toBe(expected);
  });
});
