// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../test/fake-core";
import { getInstance, resetDatabaseForTests, type Database } from "./database";
import { createStackTemplateService } from "./stack-template-service";
import { createTemplateService } from "./template-service";

let core: FakeCore;
let db: Database;
beforeEach(async () => {
  core = installFakeCore();
  resetDatabaseForTests();
  db = await getInstance();
});

const config = { Image: "redis:7", Env: [{ key: "PASS", value: "", secret: true }] };

describe("container templates", () => {
  it("creates, pins, duplicates and deletes, keeping the list order of pins and changes", async () => {
    const svc = createTemplateService(db);
    const a = await svc.createTemplate({ name: "nginx", category: "web", tags: ["a", "b"] }, { Image: "nginx" });
    const b = await svc.createTemplate({ name: "redis", category: "cache" }, config);
    await svc.updateTemplate({ id: a.id, pinned: true });
    const copy = await svc.duplicateTemplate(a.id);
    expect(copy).toMatchObject({ metadata: { name: "nginx (copy)", tags: ["a", "b"] }, pinned: false, stats: { deployCount: 0 } });

    await svc.incrementTemplateUsage(b.id);
    const { templates, folders } = await svc.getTemplates();
    expect(folders).toEqual([]);
    expect(templates.map((t) => t.metadata.name)).toEqual(["nginx", "nginx (copy)", "redis"]);
    const redis = templates.find((t) => t.id === b.id)!;
    expect(redis.stats.deployCount).toBe(1);
    expect(redis.stats.lastUsedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(redis.updatedAt).toBe(b.updatedAt);
    expect(redis).not.toHaveProperty("folderId");

    await svc.deleteTemplate(copy.id);
    await expect(svc.deleteTemplate(copy.id)).rejects.toThrow(`Template not found: ${copy.id}`);
    await expect(svc.updateTemplate({ id: "nope", pinned: true })).rejects.toThrow("Template not found: nope");
  });

  it("merges an update: given metadata fields only, folder cleared only when named", async () => {
    const svc = createTemplateService(db);
    core.query("INSERT INTO template_folders (id, name, created_at, updated_at) VALUES ('f1', 'mine', 'x', 'x')");
    const t = await svc.createTemplate({ name: "n", description: "d", category: "tool" }, config);
    await svc.updateTemplate({ id: t.id, folderId: "f1" });
    const kept = await svc.updateTemplate({ id: t.id, metadata: { name: "renamed" } });
    expect(kept).toMatchObject({ metadata: { name: "renamed", description: "d", category: "tool" }, folderId: "f1" });
    const cleared = await svc.updateTemplate({ id: t.id, folderId: null });
    expect(cleared).not.toHaveProperty("folderId");
    expect(core.query("SELECT folder_id, description FROM templates")).toEqual([{ folder_id: null, description: "d" }]);
  });

  it("loads the other templates when one row's stored JSON is broken", async () => {
    const svc = createTemplateService(db);
    await svc.createTemplate({ name: "good" }, config);
    core.query("INSERT INTO templates (id, name, config, tags, created_at, updated_at) VALUES ('bad1', 'bad config', '{', NULL, 'a', 'a')");
    core.query("INSERT INTO templates (id, name, config, tags, created_at, updated_at) VALUES ('bad2', 'bad tags', '{}', 'x,y', 'a', 'a')");
    const { templates } = await svc.getTemplates();
    expect(templates.map((t) => t.metadata.name)).toEqual(["good"]);
  });

  it("skips, and logs, rows whose JSON reads but has another shape, and reads no prototype key", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const svc = createTemplateService(db);
    await svc.createTemplate({ name: "good" }, config);
    const rows: [string, string, string | null, string | null][] = [
      ["null config", "null", null, null],
      ["list config", "[]", null, null],
      ["env text", '{"Image":"x","Env":"A=1"}', null, null],
      ["env numbers", '{"Env":[1,2]}', null, null],
      ["cmd text", '{"Cmd":"sh -c x"}', null, null],
      ["host text", '{"HostConfig":"none"}', null, null],
      ["binds object", '{"HostConfig":{"Binds":{"a":1}}}', null, null],
      ["tags object", "{}", '{"a":1}', null],
      ["proto category", "{}", null, "__proto__"],
    ];
    rows.forEach(([name, cfg, tags, category], i) =>
      core.query("INSERT INTO templates (id, name, config, tags, category, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, 'a', 'a')", [
        `odd${i}`, name, cfg, tags, category,
      ]),
    );
    core.query(
      `INSERT INTO templates (id, name, config, created_at, updated_at) VALUES ('proto', 'proto keys', '{"__proto__":{"polluted":true},"Image":"x","HostConfig":{"constructor":{"prototype":1}}}', 'a', 'a')`,
    );
    const { templates } = await svc.getTemplates();
    expect(templates.map((t) => t.metadata.name).sort()).toEqual(["good", "proto keys"]);
    const proto = templates.find((t) => t.id === "proto")!;
    expect(Object.keys(proto.config)).toEqual(["Image", "HostConfig"]);
    expect(Object.getPrototypeOf(proto.config)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.keys(proto.config.HostConfig ?? {})).toEqual([]);
    expect(errors.mock.calls.filter((c) => String(c[0]).startsWith("Skipping template odd"))).toHaveLength(rows.length);
  });

  it("fails every operation without a database handle", async () => {
    await expect(createTemplateService(undefined).getTemplates()).rejects.toThrow("Database not initialized");
  });
});

describe("stack templates", () => {
  it("creates, updates only the given columns, pins, counts deployments and duplicates", async () => {
    const svc = createStackTemplateService(db);
    const shop = await svc.create({ metadata: { name: "shop", tags: ["x"] }, composeContent: "services: {}" }, ["web", "db"]);
    expect(shop).toMatchObject({ services: ["web", "db"], pinned: false, stats: { deployCount: 0 } });
    const edited = await svc.update({ id: shop.id, metadata: { description: "d" } });
    expect(edited).toMatchObject({ metadata: { name: "shop", description: "d", tags: ["x"] }, composeContent: "services: {}" });
    expect((await svc.togglePin(shop.id)).pinned).toBe(true);
    await svc.incrementDeployCount(shop.id);
    expect((await svc.getById(shop.id))?.stats.deployCount).toBe(1);
    const copy = await svc.duplicate(shop.id);
    expect(copy).toMatchObject({ metadata: { name: "shop (Copy)" }, services: ["web", "db"], pinned: false });

    await svc.delete(copy.id);
    await svc.delete("absent");
    expect((await svc.getAll()).map((s) => s.metadata.name)).toEqual(["shop"]);
    await expect(svc.update({ id: "absent" })).rejects.toThrow("Stack template not found");
    await expect(svc.togglePin("absent")).rejects.toThrow("Stack template not found");
  });

  it("never touches the container templates", async () => {
    await createTemplateService(db).createTemplate({ name: "c" }, config);
    const svc = createStackTemplateService(db);
    const s = await svc.create({ metadata: { name: "s" }, composeContent: "x" }, ["a"]);
    await svc.delete(s.id);
    expect(core.query("SELECT name FROM templates")).toEqual([{ name: "c" }]);
  });
});
