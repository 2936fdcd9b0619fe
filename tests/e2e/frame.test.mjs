// The main window's frame and the command palette on the real application under
// Xvfb, against the private dockerd of the test peers: sidebar navigation and the
// breadcrumb, theme and language followed by both windows, the log drawer, stored
// secrets of hosts and registries on the real database, and the palette's search,
// container actions and navigation of the main window.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { makeProfile, quietSettings, run, Session, showPalette, sleep, withScreenshot, xdotool } from "./webdriver.mjs";

const socket = process.env.TARNOWICK_TEST_DOCKER_SOCK;
const dockerHost = process.env.TARNOWICK_TEST_DOCKER_HOST;
const image = process.env.TARNOWICK_TEST_IMAGE;
const skip = socket && dockerHost && image ? false : "needs the test peers (scripts/peers/start, then source DIR/env)";

// Names of this file's own containers, unique per run so parallel runs keep apart.
const tag = `${process.pid}`;
const RUNNING = `frame-web-${tag}`;
const STOPPED = `frame-db-${tag}`;

const docker = (...args) => run("docker", ["-H", dockerHost, ...args], { timeout: 60000 });
async function engineState(name) {
  const r = await docker("inspect", "-f", "{{.State.Status}}", name);
  assert.equal(r.code, 0, r.stderr);
  return r.stdout.trim();
}
async function containerId(name) {
  const r = await docker("inspect", "-f", "{{.Id}}", name);
  assert.equal(r.code, 0, r.stderr);
  return r.stdout.trim();
}

let session;
const current = () => session;

async function until(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await sleep(100);
  }
}
const windows = async () => Object.fromEntries((await session.invoke("plugin:automation|windows")).value.map((w) => [w.label, w]));
const paletteVisible = async () => (await windows()).spotlight.visible;
const press = async (keys) => assert.equal((await xdotool("key", "--clearmodifiers", keys)).code, 0);

const text = (tag, value, scope = "") => ({ xpath: `${scope}//${tag}[normalize-space(.)=${JSON.stringify(value)}]` });
const sidebarEntry = (title) => text("button", title, "//*[@data-sidebar-panel]");
const crumbs = () =>
  session.execute(`return [...document.querySelectorAll("nav[aria-label=breadcrumb] li")].map((li) => li.textContent).filter(Boolean)`);
const here = () => session.execute("return location.pathname + location.search");

// Opens the footer menu behind the button labelled `label` and picks `item`. A click
// that lands while the last menu is still closing opens nothing: click again then.
async function pickFromMenu(label, item) {
  // Items of a menu still closing take no clicks.
  const choice = text("*[@role='menuitemradio']", item, "//*[@role='menu' and @data-state='open']");
  await until(async () => {
    if (await session.element(choice, { timeoutMs: 0 }).catch(() => null)) return true;
    await session.click(`button[aria-label='${label}']`);
    await sleep(200);
    return false;
  }, `the ${label} menu to open`);
  await session.click(choice);
}

const ESCAPE = "\uE00C";
const BACKSPACE = "\uE003";
const ROOT_PLACEHOLDER = "Type a command or search...";
const paletteItems = () => session.execute(`return [...document.querySelectorAll("[cmdk-item] span:first-of-type")].map((s) => s.textContent)`);
const palettePlaceholder = () => session.execute(`return document.querySelector("[cmdk-input]").placeholder`);
const paletteSearch = () => session.execute(`return document.querySelector("[cmdk-input]").value`);

async function openPalette() {
  await session.useWindow("main");
  await showPalette(session, () => press("ctrl+semicolon"));
  await session.useWindow("spotlight");
}
// Backspace edits the search, and on an empty one goes back a page.
async function paletteToRoot() {
  await until(async () => {
    if ((await palettePlaceholder()) === ROOT_PLACEHOLDER && (await paletteSearch()) === "") return true;
    await session.keys(BACKSPACE);
    return false;
  }, "the palette to return to its root page");
}

before(async () => {
  if (skip) return;
  for (const name of [RUNNING, STOPPED]) await docker("rm", "-f", name);
  assert.equal((await docker("run", "-d", "--name", RUNNING, image, "sleep", "3600")).code, 0);
  assert.equal((await docker("create", "--name", STOPPED, image, "sleep", "3600")).code, 0);
  // The built-in host reaches the private engine; the sidebar's refresh reads it.
  session = await Session.start({ profile: makeProfile({ "persist.json": quietSettings() }), engineSocket: socket });
  await session.settle();
  await session.useWindow("main");
  await session.click("button[aria-label='Refresh containers']");
  await session.element(text("button", RUNNING, "//*[@data-sidebar-panel]"));
});
after(async () => {
  await session?.close();
  if (!skip) for (const name of [RUNNING, STOPPED]) await docker("rm", "-f", name);
});

describe("main window frame", { skip }, () => {
  test("every sidebar entry reaches its route, and the breadcrumb follows", withScreenshot(current, "sidebar", async () => {
    await session.useWindow("main");
    const main = [
      ["Dashboard", "/dashboard"], ["Container", "/container"], ["Image", "/image"], ["Build", "/image/build"],
      ["Network", "/network"], ["Volume", "/volume"], ["Storage", "/storage"], ["Events", "/events"], ["Templates", "/template"],
    ];
    for (const [title, route] of main) {
      await session.click(sidebarEntry(title));
      await until(async () => (await here()) === route, `${title} to reach ${route}`);
      await until(async () => (await crumbs()).join() === title, `the breadcrumb of ${route}`);
      const active = await session.execute(`return [...document.querySelectorAll("[data-sidebar-panel] [aria-current=page]")].map((b) => b.textContent)`);
      assert.deepEqual(active, [title]);
    }
    // The container pages name the selected container; choosing one in the sidebar selects it.
    await session.click(text("button", RUNNING, "//*[@data-sidebar-panel]"));
    const actions = [["Terminal", "/terminal"], ["Process", "/process"], ["Inspect", "/info"], ["Stats", "/stats"], ["Logs", "/logs"], ["File", "/file"]];
    for (const [title, route] of actions) {
      await session.click(sidebarEntry(title));
      await until(async () => (await here()) === route, `${title} to reach ${route}`);
      await until(async () => JSON.stringify(await crumbs()) === JSON.stringify([title, RUNNING]), `the breadcrumb of ${route}`);
    }
    const stored = await session.invoke("get_current_container_id");
    assert.deepEqual(stored, { ok: true, value: await containerId(RUNNING) });
  }));

  test("theme: light, dark and system apply to both windows", withScreenshot(current, "theme", async () => {
    const rootClass = async (label) => {
      await session.useWindow(label);
      return session.execute("return document.documentElement.className + ' ' + document.documentElement.style.colorScheme");
    };
    for (const [choice, expected] of [["Dark", "dark dark"], ["Light", "light light"], ["Dark", "dark dark"], ["System", "light light"]]) {
      await session.useWindow("main");
      await pickFromMenu("Theme", choice);
      await until(async () => (await rootClass("main")) === expected, `main to turn ${choice}`);
      // The palette follows without being shown or reloaded.
      await until(async () => (await rootClass("spotlight")) === expected, `the palette to turn ${choice}`);
    }
    await session.useWindow("main");
    assert.equal(await session.execute("return localStorage.getItem('theme')"), "system");
  }));

  test("language: every choice reaches both windows, and survives in the stored settings", withScreenshot(current, "language", async () => {
    const steps = [
      { pick: "中文", code: "zh", label: "Language", placeholder: "输入命令或搜索...", image: "镜像" },
      { pick: "日本語", code: "ja", label: "语言", placeholder: "コマンドを入力するか検索...", image: "イメージ" },
      { pick: "Español", code: "es", label: "言語", placeholder: "Escribe un comando o busca...", image: "Imagen" },
      { pick: "English", code: "en", label: "Idioma", placeholder: "Type a command or search...", image: "Image" },
    ];
    const storedLanguage = async () => {
      const rid = (await session.invoke("plugin:store|load", { path: "persist.json" })).value;
      return (await session.invoke("plugin:store|get", { rid, key: "persist" })).value.value.language;
    };
    for (const step of steps) {
      await session.useWindow("main");
      await pickFromMenu(step.label, step.pick);
      await session.element(sidebarEntry(step.image));
      await session.useWindow("spotlight");
      await until(async () => (await palettePlaceholder()) === step.placeholder, `the palette to speak ${step.pick}`);
      assert.equal(await storedLanguage(), step.code);
    }
  }));

  test("the log drawer shows a line the core just logged, and keeps 5,000 lines in a virtual list", withScreenshot(current, "app-log", async () => {
    await session.useWindow("main");
    await session.click("button[aria-label='Open App Log']");
    await session.element(text("h2", "App Log"));
    const line = `frame test line ${tag}`;
    assert.deepEqual(await session.invoke("plugin:automation|log", { message: line, level: "warn" }), { ok: true, value: null });
    const row = await until(() => session.execute(
      `return [...document.querySelectorAll("[data-log-row]")].map((r) => r.textContent).find((t) => t.includes(${JSON.stringify(line)})) ?? null`,
    ), "the logged line to show");
    assert.match(row, /WARN/);
    assert.doesNotMatch(row, /\[tarnowick_lib::automation\]/, "the row shows the message without its prefix");

    // More than the list keeps: the oldest go, and only a window of rows is drawn.
    for (let from = 0; from < 5100; from += 850) {
      await session.executeAsync(
        `const [from, done] = arguments;
         const log = (i) => window.__TARNOWICK_BRIDGE__.invoke("plugin:automation|log", { message: "bulk " + i });
         (async () => { for (let i = from; i < from + 850; i += 50) await Promise.all(Array.from({ length: 50 }, (_, k) => log(i + k))); })().then(done, done);`,
        [from],
      );
    }
    await until(async () => (await session.execute(`return document.body.textContent.includes("Total: 5000")`)), "the total to stop at 5000");
    const drawn = await session.execute(`return document.querySelectorAll("[data-log-row]").length`);
    assert.ok(drawn > 0 && drawn < 120, `${drawn} rows drawn for 5000 lines`);
    await session.keys(ESCAPE);
    await until(async () => !(await session.execute(`return !!document.querySelector("[data-log-row]")`)), "the drawer to close");
  }));
});

describe("stored settings at start", { skip }, () => {
  let other;
  after(async () => other?.close());

  test("a stored language reaches both windows, and a stored log level the core", withScreenshot(() => other, "stored-settings", async () => {
    const profile = makeProfile({ "persist.json": quietSettings({ language: "ja", logLevel: "warn" }) });
    other = await Session.start({ profile });
    await other.settle();
    await other.useWindow("main");
    await other.element(text("button", "ダッシュボード", "//*[@data-sidebar-panel]"));
    const mark = `stored-level-${tag}`;
    for (const level of ["info", "warn"]) {
      assert.deepEqual(await other.invoke("plugin:automation|log", { level, message: `${mark}-${level}` }), { ok: true, value: null });
    }
    const log = () => (existsSync(profile.logFile) ? readFileSync(profile.logFile, "utf8") : "");
    await until(() => log().includes(`${mark}-warn`), "the warning to reach the log file");
    assert.ok(!log().includes(`${mark}-info`), "an info record passed the stored level warn");
    await other.useWindow("spotlight");
    await until(async () => (await other.execute(`return document.querySelector("[cmdk-input]")?.placeholder ?? null`)) === "コマンドを入力するか検索...",
      "the palette to speak Japanese");
  }));
});

describe("stored secrets on the real core and database", { skip }, () => {
  // Runs `body` in the main window's page with `hosts` and `registries`, the page's own
  // database services; resolves with its value, or {error} with the failure's text.
  const withServices = (body, args = []) =>
    session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const args = [...arguments].slice(0, -1);
       (async () => {
         const { hosts, registries } = await window.__TARNOWICK_AUTOMATION__.databaseServices();
         ${body}
       })().then(done, (e) => done({ error: String(e?.message ?? e) }));`,
      args,
    );
  const sql = async (query, values = []) => {
    const command = /^\s*select/i.test(query) ? "plugin:sql|select" : "plugin:sql|execute";
    const answer = await session.invoke(command, { db: "sqlite:tarnowick.db", query, values });
    assert.equal(answer.ok, true, JSON.stringify(answer.value));
    return answer.value;
  };
  const b64 = (text) => Buffer.from(text, "utf8").toString("base64");
  const MARK = "tarnowick:v1:";
  const host = { label: "e2e box", icon: "mdi:server", username: "ops", address: "10.0.0.5", port: 22, authMode: "password" };

  test("a host's password is stored protected, edits repair a lost credential row, and old base64 rows still read", withScreenshot(current, "host-secrets", async () => {
    await session.useWindow("main");
    const saved = await withServices(
      `const id = await hosts.saveConnection({ ...args[0], credential: "s3cret pässword" });
       return { id, clear: await hosts.getCredential(id) };`,
      [host],
    );
    assert.equal(saved.error, undefined, saved.error);
    assert.equal(saved.clear, "s3cret pässword");
    const [row] = await sql("SELECT credential FROM ssh_credentials WHERE connection_id = $1", [saved.id]);
    assert.ok(row.credential.startsWith(MARK), row.credential);
    assert.ok(!row.credential.includes(b64("s3cret pässword")) && !row.credential.includes("s3cret"), "no clear or transfer form in the database");

    // A host left without its credential row (written before saving was one unit) gets one back by editing.
    await sql("DELETE FROM ssh_credentials WHERE connection_id = $1", [saved.id]);
    const edited = await withServices(
      `await hosts.updateHost(args[0], { ...args[1], credential: "new one" });
       return hosts.getCredential(args[0]);`,
      [saved.id, host],
    );
    assert.equal(edited, "new one");
    assert.equal((await sql("SELECT credential FROM ssh_credentials WHERE connection_id = $1", [saved.id])).length, 1);

    // A row stored earlier as plain base64 reads, and is protected at its next write.
    await sql("UPDATE ssh_credentials SET credential = $1 WHERE connection_id = $2", [b64("légacy-pw"), saved.id]);
    const legacy = await withServices(
      `const before = await hosts.getCredential(args[0]);
       await hosts.updateHost(args[0], { ...args[1], credential: before });
       return { before, after: await hosts.getCredential(args[0]) };`,
      [saved.id, host],
    );
    assert.deepEqual(legacy, { before: "légacy-pw", after: "légacy-pw" });
    const [rewritten] = await sql("SELECT credential FROM ssh_credentials WHERE connection_id = $1", [saved.id]);
    assert.ok(rewritten.credential.startsWith(MARK), rewritten.credential);

    await withServices("await hosts.deleteHost(args[0]);", [saved.id]);
    assert.deepEqual(await sql("SELECT id FROM ssh_credentials WHERE connection_id = $1", [saved.id]), []);
  }));

  test("a registry login reaches the core's commands in transfer form, for its own host only", withScreenshot(current, "registry-secrets", async () => {
    await session.useWindow("main");
    const resolved = await withServices(
      `const r = await registries.createRegistry("local", "custom", "http://127.0.0.1:5000", "alice", "pw-ä");
       return {
         id: r.id,
         own: await registries.resolveCredentials("127.0.0.1:5000/team/app:1"),
         other: await registries.resolveCredentials("registry.example.com:5000/team/app:1"),
       };`,
    );
    assert.equal(resolved.error, undefined, resolved.error);
    assert.deepEqual(resolved.own, { username: "alice", credential: b64("pw-ä"), serveraddress: "http://127.0.0.1:5000" });
    assert.equal(resolved.other, null);
    const [row] = await sql("SELECT credential FROM registry_credentials WHERE registry_id = $1", [resolved.id]);
    assert.ok(row.credential.startsWith(MARK), row.credential);

    // An earlier plain base64 row goes to the core unchanged.
    await sql("UPDATE registry_credentials SET credential = $1 WHERE registry_id = $2", [b64("old-pw"), resolved.id]);
    const legacy = await withServices(
      `const push = await registries.getCredentialsForPush(args[0]);
       const clear = await registries.getCredentials(args[0]);
       await registries.deleteRegistry(args[0]);
       return { push, clear };`,
      [resolved.id],
    );
    assert.deepEqual(legacy, {
      push: { username: "alice", credential: b64("old-pw"), serveraddress: "http://127.0.0.1:5000" },
      clear: { username: "alice", credential: "old-pw" },
    });
  }));
});

describe("command palette", { skip }, () => {
  test("search, open a container, start and stop it, and see the engine follow", withScreenshot(current, "palette-actions", async () => {
    await openPalette();
    await paletteToRoot();
    // Running containers come first.
    const listed = await until(async () => {
      const items = await paletteItems();
      return items.includes(STOPPED) ? items : null;
    }, "the containers to be listed");
    assert.ok(listed.indexOf(RUNNING) < listed.indexOf(STOPPED), listed.join(", "));

    await session.type("[cmdk-input]", `container ${STOPPED}`);
    await until(async () => (await paletteItems())[0] === STOPPED, "the search to put the stopped container first");
    await session.click(text("div[@cmdk-item]", `${STOPPED}created`));
    await until(async () => (await palettePlaceholder()) === STOPPED, "the container's page to open");
    assert.deepEqual(await paletteItems(), ["Start", "View Logs", "Terminal", "Stats", "Inspect", "Files", "Processes", "Backup", "Remove"]);

    await session.activate(text("div[@cmdk-item]", "Start"));
    await until(async () => (await engineState(STOPPED)) === "running", "the engine to start the container");
    await session.useWindow("main");
    await until(async () => !(await paletteVisible()), "the palette to hide after the action");

    // Reopened: the root page, with the container now running.
    await openPalette();
    assert.equal(await palettePlaceholder(), ROOT_PLACEHOLDER);
    await until(async () => {
      const items = await paletteItems();
      return items.indexOf(STOPPED) >= 0 && items.indexOf(STOPPED) < items.indexOf("Build Image");
    }, "the started container to be listed");
    await session.type("[cmdk-input]", STOPPED);
    await session.click(text("div[@cmdk-item]", `${STOPPED}running`));
    await until(async () => (await paletteItems()).slice(0, 2).join() === "Stop,Restart", "Stop and Restart");
    await session.activate(text("div[@cmdk-item]", "Stop"));
    await until(async () => (await engineState(STOPPED)) === "exited", "the engine to stop the container", 30000);
  }));

  test("a failed action shows the engine's refusal and keeps the page", withScreenshot(current, "palette-refusal", async () => {
    await openPalette();
    await paletteToRoot();
    await session.type("[cmdk-input]", RUNNING);
    await session.click(text("div[@cmdk-item]", `${RUNNING}running`));
    await until(async () => (await palettePlaceholder()) === RUNNING, "the container's page to open");
    await session.click(text("div[@cmdk-item]", "Remove"));
    const toast = await until(() => session.execute(
      `return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent).find((t) => t.startsWith("Remove failed: ")) ?? null`,
    ), "the refusal toast");
    assert.match(toast, /409/);
    assert.equal(await engineState(RUNNING), "running");
    assert.equal(await palettePlaceholder(), RUNNING);
  }));

  test("View Logs and Inspect show the main window at the page with the container selected", withScreenshot(current, "palette-navigate", async () => {
    // The stopped one is not in the main window's list of running containers, so only
    // the running one is named in its breadcrumb.
    const steps = [
      { name: STOPPED, state: "exited", item: "View Logs", route: "/logs", crumbs: ["Logs"] },
      { name: RUNNING, state: "running", item: "Inspect", route: "/info", crumbs: ["Inspect", RUNNING] },
    ];
    for (const step of steps) {
      const id = await containerId(step.name);
      await openPalette();
      await paletteToRoot();
      await session.type("[cmdk-input]", step.name);
      await session.click(text("div[@cmdk-item]", `${step.name}${step.state}`));
      await session.activate(text("div[@cmdk-item]", step.item));
      await session.useWindow("main");
      await until(async () => !(await paletteVisible()), "the palette to hide");
      await until(async () => (await here()) === `${step.route}?id=${id}`, `main to show ${step.route}`);
      await until(async () => (await crumbs()).join() === step.crumbs.join(), `the breadcrumb of ${step.route}`);
      assert.deepEqual(await session.invoke("get_current_container_id"), { ok: true, value: id });
      assert.equal((await windows()).main.visible, true);
    }
    // The palette opens again where it was left.
    await openPalette();
    assert.equal(await palettePlaceholder(), RUNNING);
    await session.keys(ESCAPE);
    await until(async () => (await palettePlaceholder()) === ROOT_PLACEHOLDER, "Escape to go back");
    await session.keys(ESCAPE);
    await session.useWindow("main");
    await until(async () => !(await paletteVisible()), "a second Escape to hide the palette");
  }));
});
