// The shell's facilities through the page's bridge: the capability set, file
// access limited to dialog choices, the opener's scopes, the application
// database of a fresh profile, the settings store, the log level, stored
// credentials and desktop notifications.
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { makeProfile, quietSettings, run, Session, sleep, withScreenshot } from "./webdriver.mjs";

let session;
let profile;
let browserLog;
before(async () => {
  profile = makeProfile({ "persist.json": quietSettings() });
  // xdg-open hands web addresses to $BROWSER outside a desktop session; this
  // one records what it was given.
  browserLog = path.join(profile.root, "browser.log");
  const browser = path.join(profile.root, "browser.sh");
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${browserLog}'\n`, { mode: 0o755 });
  profile.env.BROWSER = browser;
  session = await Session.start({ profile });
  await session.settle();
});
after(async () => session?.close());
const current = () => session;
const invoke = (...a) => session.invoke(...a);

test("facility commands no grant allows are refused with the ACL message", withScreenshot(current, "acl", async () => {
  for (const name of ["plugin:http|fetch", "plugin:global-shortcut|register", "plugin:window|show",
    "plugin:window|set_focus", "plugin:window|create", "plugin:fs|stat", "plugin:fs|watch", "plugin:shell|execute",
    "plugin:sql|drop"]) {
    assert.deepEqual(await invoke(name, { path: "/etc/passwd" }), { ok: false, value: `Command ${name} not allowed by ACL` });
  }
  // Granted ones run; the application's own commands are never looked up.
  assert.deepEqual(await invoke("plugin:os|platform"), { ok: true, value: "linux" });
  assert.deepEqual(await invoke("plugin:app|version"), { ok: true, value: "5.1.0" });
  assert.deepEqual(await invoke("plugin:window|is_visible"), { ok: true, value: true });
  assert.deepEqual(await invoke("set_log_level", { level: "info" }), { ok: true, value: null });
}));

test("files are reachable only once chosen in a dialog", withScreenshot(current, "fs", async () => {
  const key = path.join(profile.root, "id_ed25519");
  writeFileSync(key, "PRIVATE KEY");
  assert.deepEqual(await invoke("plugin:fs|read_text_file", { path: key }), { ok: false, value: `forbidden path: ${key}` });
  // Whether a file is there is answered for any path; what it holds only once it is chosen.
  assert.deepEqual(await invoke("plugin:fs|exists", { path: key }), { ok: true, value: true });
  assert.deepEqual(await invoke("plugin:fs|exists", { path: `${key}.missing` }), { ok: true, value: false });
  // The user picks the key file (the test answers the dialog in the person's place).
  await invoke("plugin:automation|dialog_answer", { paths: [key] });
  assert.deepEqual(await invoke("plugin:dialog|open", { filters: [{ name: "SSH Keys", extensions: ["pem", "key", "pub"] }] }),
    { ok: true, value: key });
  assert.deepEqual(await invoke("plugin:fs|read_text_file", { path: key }), { ok: true, value: "PRIVATE KEY" });
  assert.deepEqual(await invoke("plugin:fs|exists", { path: key }), { ok: true, value: true });
  // Choosing one file opens nothing beside it, nor through "..".
  const beside = path.join(profile.root, "other");
  writeFileSync(beside, "x");
  assert.equal((await invoke("plugin:fs|read_text_file", { path: beside })).ok, false);
  assert.equal((await invoke("plugin:fs|read_text_file", { path: `${key}/../other` })).ok, false);

  const exported = path.join(profile.root, "app.log");
  await invoke("plugin:automation|dialog_answer", { paths: [exported] });
  assert.deepEqual(await invoke("plugin:dialog|save", { defaultPath: "app.log" }), { ok: true, value: exported });
  assert.deepEqual(await invoke("plugin:fs|write_text_file", { path: exported, data: "line 1\n" }), { ok: true, value: null });
  assert.equal(readFileSync(exported, "utf8"), "line 1\n");
  await invoke("plugin:automation|dialog_answer", { paths: null });
  assert.deepEqual(await invoke("plugin:dialog|open", {}), { ok: true, value: null }, "a cancelled dialog");
}));

test("the opener opens web links and the event history folder, nothing else", withScreenshot(current, "opener", async () => {
  for (const url of ["file:///etc/passwd", "javascript:alert(1)", "-v", "ftp://example.com"]) {
    assert.deepEqual(await invoke("plugin:opener|open_url", { url }), { ok: false, value: `Not allowed to open url ${url}` });
  }
  const events = path.join(profile.appData, "events");
  for (const p of [profile.appData, path.join(events, "events_local.jsonl"), "/etc"]) {
    assert.deepEqual(await invoke("plugin:opener|open_path", { path: p }), { ok: false, value: `Not allowed to open path ${p}` });
  }
  assert.deepEqual(await invoke("plugin:opener|open_url", { url: "https://example.com/release-notes" }), { ok: true, value: null });
  const deadline = Date.now() + 5000;
  while (!existsSync(browserLog) && Date.now() < deadline) await sleep(50);
  assert.equal(readFileSync(browserLog, "utf8"), "https://example.com/release-notes\n");
}));

test("a fresh profile gets tarnowick.db with the whole schema, and the page can use it", withScreenshot(current, "database", async () => {
  const db = path.join(profile.appData, "tarnowick.db");
  const sqlite = async (q) => (await run("sqlite3", [db, q])).stdout.trim().split("\n");
  assert.deepEqual(await sqlite("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name != '_tarnowick_migrations' ORDER BY name"),
    ["build_records", "registries", "registry_credentials", "ssh_connections", "ssh_credentials", "stack_templates",
      "template_folders", "templates", "upgrade_backups"]);
  assert.equal((await sqlite("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"))[0], "17");
  assert.deepEqual(await sqlite("SELECT version FROM _tarnowick_migrations ORDER BY version"),
    ["1", "2", "3", "4", "5", "6", "7", "10", "11", "12"]);

  const sql = (cmd, query, values = []) => invoke(`plugin:sql|${cmd}`, { db: "sqlite:tarnowick.db", query, values });
  assert.deepEqual(await invoke("plugin:sql|load", { db: "sqlite:tarnowick.db" }), { ok: true, value: "sqlite:tarnowick.db" });
  assert.deepEqual(await sql("execute",
    "INSERT INTO ssh_connections (id, label, icon, username, address, port, auth_type, socket_path, runtime_preference) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
    ["h1", "box", "server", "me", "10.0.0.2", 22, "key", "/var/run/docker.sock", "auto"]), { ok: true, value: [1, 1] });
  assert.deepEqual(await sql("execute", "INSERT INTO stack_templates (id, name, compose_content, services, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
    ["s1", "web", "services: {}", "[]", "t", "t"]), { ok: true, value: [1, 1] });
  assert.deepEqual(await sql("select", "SELECT c.label, c.port, c.auth_type AS authMode FROM ssh_connections c WHERE id = $1", ["h1"]),
    { ok: true, value: [{ label: "box", port: 22, authMode: "key" }] });
  const refused = await sql("execute", "INSERT INTO ssh_connections (id, label, icon, username, address, auth_type) VALUES ($1, 'l', 'i', 'u', 'a', 'telnet')", ["h2"]);
  assert.deepEqual(refused, { ok: false, value: "CHECK constraint failed: auth_type IN ('password', 'key')" });
  assert.deepEqual(await invoke("plugin:sql|load", { db: "sqlite:../../elsewhere.db" }),
    { ok: false, value: "invalid database url sqlite:../../elsewhere.db: a file name in the application data folder is expected" });
}));

test("the settings store writes persist.json and tells every window of a change", withScreenshot(current, "store", async () => {
  const rid = (await invoke("plugin:store|load", { path: "persist.json" })).value;
  assert.equal(typeof rid, "number");
  const before = (await invoke("plugin:store|get", { rid, key: "persist" })).value;
  assert.equal(before.exists, true);
  assert.equal(before.value.localConnectionType, "tcp");
  const change = await session.nextEvent("store://change", () =>
    invoke("plugin:store|set", { rid, key: "persist", value: { ...before.value, spotlightShortcut: "Alt+Space" } }));
  assert.deepEqual({ path: change.path, key: change.key, exists: change.exists, shortcut: change.value.spotlightShortcut },
    { path: "persist.json", key: "persist", exists: true, shortcut: "Alt+Space" });
  assert.deepEqual(await invoke("plugin:store|save", { rid }), { ok: true, value: null });
  const file = path.join(profile.appData, "persist.json");
  assert.equal(JSON.parse(readFileSync(file, "utf8")).persist.spotlightShortcut, "Alt+Space");
  assert.equal(statSync(file).mode & 0o777, 0o600);
  assert.deepEqual(await invoke("plugin:store|get", { rid, key: "missing" }), { ok: true, value: { value: null, exists: false } });
  assert.deepEqual(await invoke("plugin:store|load", { path: "../outside.json" }),
    { ok: false, value: "invalid store path ../outside.json: a file name ending in .json in the application data folder is expected" });
  assert.deepEqual(await invoke("plugin:resources|close", { rid }), { ok: true, value: null });
  assert.equal((await invoke("plugin:store|get", { rid, key: "persist" })).ok, false);
}));

test("calls that once crashed the application, hung or reached outside its data are answered and refused", withScreenshot(current, "probes", async () => {
  const rid = (await invoke("plugin:store|load", { path: "probe.json" })).value;
  assert.deepEqual(await invoke("plugin:store|set", { rid, key: "a", value: { b: [1, 2] } }), { ok: true, value: null });
  assert.deepEqual(await invoke("plugin:store|entries", { rid }), { ok: true, value: [["a", { b: [1, 2] }]] });
  assert.deepEqual(await invoke("plugin:store|values", { rid }), { ok: true, value: [{ b: [1, 2] }] });

  // A value nested without bound is refused while it is read (made in the page: the driver's own reader refuses it).
  const deep = (name) => session.executeAsync(
    `const [name, rid, done] = arguments;
     let v = 1;
     for (let i = 0; i < 2000; i++) v = [v];
     const args = name === "plugin:store|set" ? { rid, key: "deep", value: v } : { event: "probe", payload: v };
     window.__TARNOWICK_BRIDGE__.invoke(name, args).then((value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`,
    [name, rid]);
  for (const name of ["plugin:store|set", "plugin:event|emit"]) {
    const answer = await deep(name);
    assert.equal(answer.ok, false, name);
    assert.match(String(answer.value), /JSON nested deeper than 256 levels/, name);
  }
  // A lone surrogate in an argument is answered with the reader's error instead of never.
  const lone = await invoke("plugin:store|set", { rid, key: "k", value: "\ud800" });
  assert.equal(lone.ok, false);
  assert.match(String(lone.value), /surrogate/);

  // A store is a JSON file: the database is no store.
  assert.deepEqual(await invoke("plugin:store|load", { path: "tarnowick.db" }),
    { ok: false, value: "invalid store path tarnowick.db: a file name ending in .json in the application data folder is expected" });

  const sql = (cmd, query) => invoke(`plugin:sql|${cmd}`, { db: "sqlite:tarnowick.db", query, values: [] });
  await invoke("plugin:sql|load", { db: "sqlite:tarnowick.db" });
  const outside = path.join(profile.root, "outside.db");
  for (const query of [`ATTACH DATABASE '${outside}' AS other`, `VACUUM INTO '${outside}'`, "BEGIN"]) {
    assert.equal((await sql("execute", query)).ok, false, query);
  }
  assert.equal(existsSync(outside), false);
  const tx = await invoke("plugin:sql|transaction", { db: "sqlite:tarnowick.db", statements: [
    { query: "INSERT INTO template_folders (id, name, created_at, updated_at) VALUES ('f1', 'x', 't', 't')", values: [] },
    { query: "COMMIT", values: [] }] });
  assert.equal(tx.ok, false);
  assert.deepEqual(await sql("select", "SELECT count(*) AS n FROM template_folders WHERE id = 'f1'"), { ok: true, value: [{ n: 0 }] });
  assert.deepEqual(await invoke("plugin:app|version"), { ok: true, value: "5.1.0" }, "the application lives");
}));

test("set_log_level governs what reaches the log file and the feed", withScreenshot(current, "log-level", async () => {
  const feed = async (level, records) => {
    assert.deepEqual(await invoke("set_log_level", { level }), { ok: true, value: null });
    return session.executeAsync(
      `const [records, done] = arguments;
       const internals = window.__TARNOWICK_INTERNALS__;
       const seen = [];
       const handler = internals.transformCallback((e) => seen.push(e.payload));
       internals.invoke("plugin:event|listen", { event: "log://log", handler }).then(async (id) => {
         for (const [lv, message] of records) await internals.invoke("plugin:automation|log", { level: lv, message });
         setTimeout(async () => {
           await internals.invoke("plugin:event|unlisten", { event: "log://log", eventId: id });
           done(seen.filter((p) => / e2e-/.test(p.message)).map((p) => [p.level, p.message.split("] ")[1]]));
         }, 300);
       });`, [records]);
  };
  const records = [["trace", "e2e-trace"], ["debug", "e2e-debug"], ["info", "e2e-info"], ["warn", "e2e-warn"], ["error", "e2e-error"]];
  assert.deepEqual(await feed("ERROR", records.map(([l, m]) => [l, `${m}-1`])), [[5, "e2e-error-1"]]);
  assert.deepEqual(await feed("Warn", records.map(([l, m]) => [l, `${m}-2`])), [[4, "e2e-warn-2"], [5, "e2e-error-2"]]);
  assert.deepEqual((await feed("trace", records.map(([l, m]) => [l, `${m}-3`]))).map(([l]) => l), [1, 2, 3, 4, 5]);
  assert.deepEqual((await feed("verbose", records.map(([l, m]) => [l, `${m}-4`]))).map(([l]) => l), [3, 4, 5]);
  const file = readFileSync(profile.logFile, "utf8");
  for (const shown of ["e2e-error-1", "e2e-warn-2", "e2e-trace-3", "e2e-debug-3", "e2e-info-4"]) assert.match(file, new RegExp(shown));
  for (const hidden of ["e2e-info-1", "e2e-warn-1", "e2e-debug-2", "e2e-info-2", "e2e-debug-4"]) assert.doesNotMatch(file, new RegExp(hidden));
  await invoke("set_log_level", { level: "info" });
}));

test("credentials are stored protected and old base64 rows still read", withScreenshot(current, "credentials", async () => {
  const stored = await invoke("protect_credential", { value: "hunter2" });
  assert.equal(stored.ok, true);
  assert.match(stored.value, /^tarnowick:v1:/);
  assert.doesNotMatch(stored.value, /hunter2/);
  assert.deepEqual(await invoke("unprotect_credential", { value: stored.value }), { ok: true, value: "hunter2" });
  assert.deepEqual(await invoke("unprotect_credential", { value: Buffer.from("old secret").toString("base64") }),
    { ok: true, value: "old secret" });
  assert.equal(statSync(path.join(profile.appData, "credential.key")).mode & 0o777, 0o600);
  const damaged = await invoke("unprotect_credential", { value: stored.value.slice(0, -4) + "AAA=" });
  assert.equal(damaged.ok, false);
  assert.equal(damaged.value.type, "Error");
}));

test("notifications reach the desktop's notification service", withScreenshot(current, "notification", async () => {
  assert.deepEqual(await invoke("plugin:notification|is_permission_granted"), { ok: true, value: true });
  assert.deepEqual(await invoke("plugin:notification|notify", { options: { title: "Container exited", body: "web (code 1)" } }),
    { ok: true, value: null });
  // The session bus started its notification service (dunst) for the call;
  // closing what it shows moves it into its history.
  await run("dunstctl", ["close-all"], { env: profile.env });
  const history = JSON.parse((await run("dunstctl", ["history"], { env: profile.env })).stdout);
  const summaries = history.data[0].map((n) => n.summary.data);
  assert.ok(summaries.includes("Container exited"), JSON.stringify(summaries));
  // The page's own Notification object goes the same way.
  assert.equal(await session.execute(`new Notification("From the page", { body: "b" }); return Notification.permission;`), "granted");
}));

test("the updater and analytics stay off in a build without their settings", withScreenshot(current, "unconfigured", async () => {
  assert.deepEqual(await invoke("plugin:updater|check"),
    { ok: false, value: "the updater is not configured in this build (no update endpoint or public key)" });
  assert.deepEqual(await invoke("plugin:posthog|get_config"), { ok: false, value: "analytics is not configured in this build" });
  assert.deepEqual(await invoke("plugin:posthog|get_distinct_id"), { ok: true, value: "" });
}));

// Last: the session does not survive it. The restarted process keeps the
// process id (it is the same process, started again), so the session's end
// still reaches it.
test("process|restart runs the exit path and starts the executable again", withScreenshot(current, "restart", async () => {
  const marker = "automation is enabled";
  const count = () => readFileSync(profile.logFile, "utf8").split(marker).length - 1;
  const before = count();
  // A change not yet saved when the restart comes is written on the way out.
  const rid = (await invoke("plugin:store|load", { path: "persist.json" })).value;
  await invoke("plugin:store|set", { rid, key: "restartMark", value: 42 });
  // The page goes away with the process: its answer may never come back.
  await invoke("plugin:process|restart").catch(() => null);
  const deadline = Date.now() + 15000;
  while (count() === before && Date.now() < deadline) await sleep(100);
  assert.equal(count(), before + 1, "the application did not start again");
  assert.equal(JSON.parse(readFileSync(path.join(profile.appData, "persist.json"), "utf8")).restartMark, 42);
}));
