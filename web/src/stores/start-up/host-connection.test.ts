import { describe, expect, it } from "vitest";
import { buildForwardType } from "./host-connection";
import { LOCALHOST } from "../app";
import type { Host } from "../../db/host-service";

const stored = (over: Partial<Host> = {}): Host => ({
  id: "h1",
  label: "box",
  icon: "mdi:debian",
  username: "me",
  address: "box.example",
  port: 2222,
  authMode: "password",
  socketPath: "/var/run/docker.sock",
  runtimePreference: "auto",
  createdAt: "0",
  ...over,
});
const socketDefaults = { localConnectionType: "socket" as const, dockerSocketPath: null as string | null, tcpAddress: null as string | null, runtimePreference: "auto" as const };

describe("buildForwardType", () => {
  it.each([
    ["default path: the core searches by preference", stored({ runtimePreference: "podman" }), { socketPath: "/var/run/docker.sock", socketPathExplicit: false }],
    ["blank path", stored({ socketPath: "   " }), { socketPath: "/var/run/docker.sock", socketPathExplicit: false }],
    ["a path of the user's", stored({ socketPath: " /run/user/1000/podman/podman.sock " }), { socketPath: "/run/user/1000/podman/podman.sock", socketPathExplicit: true }],
  ])("a stored host: %s", (_, host, socket) => {
    const client = buildForwardType(host, "pässword", socketDefaults);
    expect(client).toEqual({
      type: "remote",
      data: { username: "me", address: "box.example", port: 2222, auth: { password: "cMOkc3N3b3Jk" }, runtimePreference: host.runtimePreference, ...socket },
    });
  });

  it("a key host sends the key as publicKey; no credential fails", () => {
    expect(buildForwardType(stored({ authMode: "key" }), "KEY", socketDefaults).data).toMatchObject({ auth: { publicKey: "S0VZ" } });
    expect(() => buildForwardType(stored(), undefined, socketDefaults)).toThrow("Credential not found");
  });

  it.each([
    ["socket by default", socketDefaults, undefined, { type: "local", data: { runtimePreference: "auto" } }],
    ["a socket path", { ...socketDefaults, dockerSocketPath: "/x.sock", runtimePreference: "podman" as const }, undefined, { type: "local", data: { runtimePreference: "podman", socketPath: "/x.sock" } }],
    ["tcp without an address stays local", { ...socketDefaults, localConnectionType: "tcp" as const }, undefined, { type: "local", data: { runtimePreference: "auto" } }],
    ["tcp", { ...socketDefaults, localConnectionType: "tcp" as const, tcpAddress: "h:2375" }, undefined, { type: "tcp", data: { address: "h:2375", runtimePreference: "auto" } }],
    ["wsl2 with its port", { ...socketDefaults, localConnectionType: "wsl2" as const }, 2375, { type: "wsl2", data: { port: 2375 } }],
    ["wsl2 before a port is known", { ...socketDefaults, localConnectionType: "wsl2" as const }, undefined, { type: "local", data: { runtimePreference: "auto" } }],
  ])("the local host: %s", (_, settings, port, expected) => {
    expect(buildForwardType(LOCALHOST, undefined, settings, port)).toEqual(expected);
  });
});
