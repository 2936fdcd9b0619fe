// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { installFakeCore, STORED_MARK, type FakeCore } from "../test/fake-core";
import { utf8ToBase64 } from "../lib/base64";
import { getInstance, resetDatabaseForTests, type Database } from "./database";
import { createBuildService } from "./build-service";
import { createHostService, type HostInput } from "./host-service";
import { createRegistryService } from "./registry-service";
import { upgradeBackupService } from "./upgrade-backup-service";

let core: FakeCore;
let db: Database;
beforeEach(async () => {
  core = installFakeCore();
  resetDatabaseForTests();
  db = await getInstance();
});

const host: HostInput = { label: "build box", icon: "mdi:server", username: "ops", address: "10.0.0.5", port: 22, authMode: "password", credential: "s3cret pässword" };

describe("host service", () => {
  it("stores a new host and its protected credential, and reads both back", async () => {
    const hosts = createHostService(db);
    const id = await hosts.saveConnection({ ...host, socketPath: "" });
    const [row] = core.query("SELECT * FROM ssh_connections");
    expect(row).toMatchObject({ id, socket_path: "/var/run/docker.sock", runtime_preference: "auto", auth_type: "password" });
    const [cred] = core.query("SELECT credential FROM ssh_credentials WHERE connection_id = $1", [id]);
    expect(String(cred.credential).startsWith(STORED_MARK)).toBe(true);
    expect(String(cred.credential)).not.toContain("s3cret");
    expect(await hosts.getCredential(id)).toBe("s3cret pässword");
    const [read] = await hosts.getAllHosts();
    expect(read).toMatchObject({ id, label: "build box", authMode: "password", socketPath: "/var/run/docker.sock", runtimePreference: "auto", port: 22 });
    expect(read.createdAt).toMatch(/^\d+$/);
  });

  it("leaves neither row behind when the credential cannot be written", async () => {
    core.failSql(/INSERT INTO ssh_credentials/);
    await expect(createHostService(db).saveConnection(host)).rejects.toThrow(/^Failed to save host: /);
    expect(core.query("SELECT * FROM ssh_connections")).toEqual([]);
  });

  it("editing a host whose credential row went missing writes one", async () => {
    const hosts = createHostService(db);
    const id = await hosts.saveConnection(host);
    core.db.run("DELETE FROM ssh_credentials");
    await hosts.updateHost(id, { ...host, credential: "new one", runtimePreference: "podman" });
    expect(core.query("SELECT count(*) AS n FROM ssh_credentials WHERE connection_id = $1", [id])).toEqual([{ n: 1 }]);
    expect(await hosts.getCredential(id)).toBe("new one");
    await hosts.updateHost(id, { ...host, credential: "third" });
    expect(core.query("SELECT count(*) AS n FROM ssh_credentials")).toEqual([{ n: 1 }]);
  });

  it("reads a row stored earlier as plain base64, and protects it on the next write", async () => {
    const hosts = createHostService(db);
    const id = await hosts.saveConnection(host);
    core.db.run("UPDATE ssh_credentials SET credential = $1", { $1: utf8ToBase64("legacy-pw") });
    expect(await hosts.getCredential(id)).toBe("legacy-pw");
    await hosts.updateHost(id, { ...host, credential: "legacy-pw" });
    const [cred] = core.query("SELECT credential FROM ssh_credentials");
    expect(String(cred.credential).startsWith(STORED_MARK)).toBe(true);
  });

  it("removing a host removes its credential and build records", async () => {
    const hosts = createHostService(db);
    const builds = createBuildService(db);
    const id = await hosts.saveConnection(host);
    await builds.createBuildRecord("app:1", { t: "app:1" }, id);
    await builds.createBuildRecord("local:1", { t: "local:1" }, null);
    await hosts.deleteHost(id);
    expect(core.query("SELECT count(*) AS n FROM ssh_credentials")).toEqual([{ n: 0 }]);
    expect(await builds.getBuildRecordsByHostId(id)).toEqual([]);
    expect((await builds.getBuildRecordsByHostId(null)).map((r) => r.imageTag)).toEqual(["local:1"]);
  });
});

describe("build service", () => {
  it("appends logs in request order and marks interrupted builds failed", async () => {
    const builds = createBuildService(db);
    const id = await builds.createBuildRecord("web:dev", { t: "web:dev", version: "BuilderV1" }, null);
    await Promise.all([builds.appendBuildLogs(id, [{ stream: "a" }]), builds.appendBuildLogs(id, [{ stream: "b" }, { stream: "c" }]), builds.appendBuildLogs(id, [])]);
    await builds.markInterruptedBuildsAsFailed();
    const [record] = await builds.getBuildRecordsByHostId(null);
    expect(record.buildLogs).toEqual([{ stream: "a" }, { stream: "b" }, { stream: "c" }]);
    expect(record).toMatchObject({ status: "error", errorMessage: "Build interrupted unexpectedly", buildParams: { t: "web:dev" } });
    expect(record.durationMs).toBeUndefined();
  });

  it("keeps every batch when the dialog's appends come through services made one per call", async () => {
    const id = await createBuildService(db).createBuildRecord("web:dev", {}, null);
    const batches = ["a", "b", "c", "d"].map((s) => [{ stream: s }]);
    await Promise.all(batches.map((batch) => createBuildService(db).appendBuildLogs(id, batch)));
    const [record] = await createBuildService(db).getBuildRecordsByHostId(null);
    expect(record.buildLogs).toEqual(batches.flat());
  });

  it("drops the batch of a deleted record without raising", async () => {
    const builds = createBuildService(db);
    await expect(builds.appendBuildLogs("gone", [{ stream: "x" }])).resolves.toBeUndefined();
  });

  it("refuses a status outside its three values and changes nothing", async () => {
    const builds = createBuildService(db);
    const id = await builds.createBuildRecord("x:1", {}, null);
    await builds.updateBuildStatus(id, "bogus" as never, undefined, 5);
    expect(core.query("SELECT status FROM build_records")).toEqual([{ status: "running" }]);
  });
});

describe("upgrade backups", () => {
  it("cleans up only the stale rows of the host", async () => {
    await upgradeBackupService.insert("LOCALHOST", "new-a", "old-a", "a", true);
    await upgradeBackupService.insert("LOCALHOST", "new-b", "old-b", "b", false);
    await upgradeBackupService.insert("other", "new-c", "old-c", "c", false);
    core.db.run("INSERT INTO upgrade_backups (id, new_container_id, backup_container_id, original_name) VALUES ('legacy', 'x', 'y', 'z')");
    await upgradeBackupService.cleanupStale("LOCALHOST", ["new-a", "unrelated"]);
    expect((await upgradeBackupService.getAll("LOCALHOST")).map((r) => [r.new_container_id, r.was_running])).toEqual([["new-a", 1]]);
    await upgradeBackupService.cleanupStale("LOCALHOST", []);
    expect(await upgradeBackupService.getAll("LOCALHOST")).toEqual([]);
    expect(core.query("SELECT count(*) AS n FROM upgrade_backups")).toEqual([{ n: 2 }]);
  });
});

describe("registry service", () => {
  async function seed() {
    const registries = createRegistryService(db);
    const hub = await registries.createRegistry("hub", "dockerhub", "https://index.docker.io/v1/", "hubuser", "hub-token");
    const a = await registries.createRegistry("a", "custom", "https://registry-a.example:5000", "alice", "pw-a");
    const b = await registries.createRegistry("b", "custom", "http://localhost:5000/", "bob", "pw-b");
    return { registries, hub, a, b };
  }

  it.each([
    ["nginx", { username: "hubuser", credential: utf8ToBase64("hub-token"), serveraddress: "https://index.docker.io/v1/" }],
    ["library/nginx:1.25", { username: "hubuser", credential: utf8ToBase64("hub-token"), serveraddress: "https://index.docker.io/v1/" }],
    ["docker.io/library/nginx@sha256:abc", { username: "hubuser", credential: utf8ToBase64("hub-token"), serveraddress: "https://index.docker.io/v1/" }],
    ["registry-a.example:5000/team/app:1", { username: "alice", credential: utf8ToBase64("pw-a"), serveraddress: "https://registry-a.example:5000" }],
    ["localhost:5000/app", { username: "bob", credential: utf8ToBase64("pw-b"), serveraddress: "http://localhost:5000/" }],
    ["LOCALHOST:5000/app", { username: "bob", credential: utf8ToBase64("pw-b"), serveraddress: "http://localhost:5000/" }],
    ["registry-c.example/app", null],
    ["registry-a.example/app", null],
    ["ghcr.io/org/app", null],
  ])("credentials for %s", async (image, expected) => {
    const { registries } = await seed();
    expect(await registries.resolveCredentials(image)).toEqual(expected);
  });

  it("hands a row stored earlier as base64 on unchanged, and reads it as clear text", async () => {
    const { registries, a } = await seed();
    core.db.run("UPDATE registry_credentials SET credential = $1 WHERE registry_id = $2", { $1: utf8ToBase64("old-pw"), $2: a.id });
    expect((await registries.resolveCredentials("registry-a.example:5000/x"))?.credential).toBe(utf8ToBase64("old-pw"));
    expect(await registries.getCredentials(a.id)).toEqual({ username: "alice", credential: "old-pw" });
    await registries.updateRegistry(a.id, undefined, undefined, undefined, "old-pw");
    expect(String(core.query("SELECT credential FROM registry_credentials WHERE registry_id = $1", [a.id])[0].credential).startsWith(STORED_MARK)).toBe(true);
  });

  it("keeps stored values for fields an edit leaves empty, and never changes the type", async () => {
    const { registries, a } = await seed();
    await registries.updateRegistry(a.id, "renamed", undefined, "", "");
    expect(core.query("SELECT name, type, url FROM registries WHERE id = $1", [a.id])).toEqual([{ name: "renamed", type: "custom", url: "https://registry-a.example:5000" }]);
    expect(await registries.getCredentials(a.id)).toEqual({ username: "alice", credential: "pw-a" });
  });

  it("an edit with a whole login gives a registry without a login row one again, and only one", async () => {
    const { registries, a } = await seed();
    core.db.run("DELETE FROM registry_credentials WHERE registry_id = $1", { $1: a.id });
    await registries.updateRegistry(a.id, undefined, undefined, undefined, "pw-only");
    expect(await registries.getCredentials(a.id)).toBeNull();
    await registries.updateRegistry(a.id, undefined, undefined, "alice", "pw-new");
    await registries.updateRegistry(a.id, undefined, undefined, "alice", "pw-newer");
    expect(await registries.getCredentials(a.id)).toEqual({ username: "alice", credential: "pw-newer" });
    expect(core.query("SELECT count(*) AS n FROM registry_credentials WHERE registry_id = $1", [a.id])).toEqual([{ n: 1 }]);
    await registries.updateRegistry("gone", undefined, undefined, "u", "p");
    expect(core.query("SELECT count(*) AS n FROM registry_credentials WHERE registry_id = 'gone'")).toEqual([{ n: 0 }]);
  });

  it("a registry whose login cannot be written is not created", async () => {
    core.failSql(/INSERT INTO registry_credentials/);
    await expect(createRegistryService(db).createRegistry("x", "custom", "https://x", "u", "p")).rejects.toBeTruthy();
    expect(core.query("SELECT * FROM registries")).toEqual([]);
  });

  it("push credentials name the URL, or the type when the URL is empty", async () => {
    const registries = createRegistryService(db);
    const quay = await registries.createRegistry("quay", "quay", "", "q", "qt");
    expect(await registries.getCredentialsForPush(quay.id)).toEqual({ username: "q", credential: utf8ToBase64("qt"), serveraddress: "quay" });
    expect(await registries.getCredentialsForPush("missing")).toBeNull();
  });

  it("a registry test fails with the core's message", async () => {
    core = installFakeCore({ test_registry_connection: () => ({ success: false, message: "Authentication failed: invalid credentials" }) });
    resetDatabaseForTests();
    db = await getInstance();
    const registries = createRegistryService(db);
    const r = await registries.createRegistry("x", "custom", "https://x.example", "u", "p");
    await expect(registries.testRegistryConnection(r.id)).rejects.toThrow("Authentication failed: invalid credentials");
    expect(core.argsOf("test_registry_connection")).toEqual([{ url: "https://x.example", username: "u", credential: utf8ToBase64("p"), registryType: "custom" }]);
    await expect(registries.testRegistryConnection("nope")).rejects.toThrow("Registry not found");
  });

  it("rejects a type outside its list", async () => {
    await expect(createRegistryService(db).createRegistry("x", "harbor" as never, "https://x", "u", "p")).rejects.toBeTruthy();
    expect(core.query("SELECT count(*) AS n FROM registries")).toEqual([{ n: 0 }]);
  });
});
