// Compose projects and templates in the real window against the private dockerd: the
// project card's menu runs the verbs through the docker client's compose plugin (the
// test shim over docker-compose, so the containers are real), the removal dialog clears
// the project, and the Templates page stores, deploys and manages templates.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { makeProfile, repoRoot, Session, sleep, withScreenshot } from "./webdriver.mjs";
import { choose, click, closeOnEngine, contextClick, docker, element, engineSocket, engineState, testImage, typeInto, until, X } from "./engine-window.mjs";

const registry = process.env.TARNOWICK_TEST_REGISTRY;
const skip = !engineSocket
  ? "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers and source their env"
  : !registry
    ? "TARNOWICK_TEST_REGISTRY is not set"
    : false;
const PROJECT = `twke2e-cmp-${process.pid}`;
const STACK_PROJECT = `twke2e-stk-${process.pid}`;
// Pull needs a registry that holds the image: the run's open registry.
const IMAGE = `${registry}/twke2e-compose-${process.pid}:1`;
const shim = path.join(repoRoot, "tests/peers/compose/docker-compose");

let root;
let session;
const current = () => session;

const composeFile = (image) => `services:
  web:
    image: ${image}
    command: ["sleep", "3600"]
    stop_signal: SIGKILL
    volumes: ["data:/data", "/cache"]
  worker:
    image: ${image}
    command: ["sleep", "3600"]
    stop_signal: SIGKILL
volumes:
  data: {}
`;

/** The docker client's configuration with the compose plugin, shared by the window and this test. */
function pluginConfig() {
  const config = path.join(root, "docker-config");
  mkdirSync(path.join(config, "cli-plugins"), { recursive: true });
  symlinkSync(shim, path.join(config, "cli-plugins", "docker-compose"));
  return config;
}

/** The programs of the machine without the docker client: the window then finds none. */
function pathWithoutDocker() {
  const bin = path.join(root, "bin-no-docker");
  mkdirSync(bin);
  for (const dir of ["/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"]) {
    let entries = [];
    try {
      entries = readdirSync(dir);
    } catch {}
    for (const name of entries) {
      if (name === "docker" || name.startsWith("docker-")) continue;
      try {
        symlinkSync(path.join(dir, name), path.join(bin, name));
      } catch {}
    }
  }
  return bin;
}

/** Starts the window on the private engine, with the compose plugin and the shim's log; `env` changes its environment. */
async function start(env = {}) {
  const profile = makeProfile({ "persist.json": JSON.stringify({ persist: {} }) });
  Object.assign(profile.env, { DOCKER_CONFIG: path.join(root, "docker-config"), TARNOWICK_COMPOSE_SHIM_LOG: path.join(root, "shim.log") }, env);
  const s = await Session.start({ profile, engineSocket });
  await s.settle();
  return s;
}

const shimRuns = () => {
  try {
    return readFileSync(path.join(root, "shim.log"), "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
  } catch {
    return [];
  }
};

/** The project's containers on the engine, by compose service: {service: state}. */
async function members(project) {
  const out = await docker("ps", "-a", "--filter", `label=com.docker.compose.project=${project}`, "--format", '{{.Label "com.docker.compose.service"}} {{.State}}');
  return Object.fromEntries(out.split("\n").filter(Boolean).map((l) => l.split(" ")));
}

const card = (name) => `//*[@role='button' and @aria-expanded][.//*[normalize-space()='${name}']]`;
const cardMenu = (name) => `${card(name)}//button[@aria-label='Project actions']`;
const menuItems = () => session.execute("return [...document.querySelectorAll('[role=menu] [role=menuitem]')].map((i) => ({ text: i.textContent.trim(), dimmed: i.getAttribute('aria-disabled') === 'true' }))");

async function openCardMenu(name) {
  await session.waitFor(`return !document.evaluate(${JSON.stringify(cardMenu(name))}, document, null, 9, null).singleNodeValue?.disabled`);
  await click(session, cardMenu(name));
  await element(session, "//*[@role='menu']");
}

/** The text of the first toast that holds `text`, once one does. */
function toast(text, timeoutMs = 60000) {
  return session.waitFor(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent).find((t) => t.includes(${JSON.stringify(text)}))`, { timeoutMs });
}

async function cleanProject(project) {
  const ids = (await docker("ps", "-aq", "--filter", `label=com.docker.compose.project=${project}`)).split("\n").filter(Boolean);
  if (ids.length) await docker("rm", "-fv", ...ids);
  await docker("network", "rm", `${project}_default`).catch(() => {});
  await docker("volume", "rm", "-f", `${project}_data`).catch(() => {});
}

describe("compose projects on the containers page", { skip }, () => {
  let folder;

  before(async () => {
    root = mkdtempSync(path.join(tmpdir(), "twke2e-compose-"));
    pluginConfig();
    await docker("tag", testImage, IMAGE);
    await docker("push", IMAGE);
    folder = path.join(root, "shop");
    mkdirSync(folder);
    writeFileSync(path.join(folder, "compose.yml"), composeFile(IMAGE));
    // Brought up from a shell, as a user would, through the same plugin.
    execFileSync("docker", ["compose", "-p", PROJECT, "-f", "compose.yml", "up", "-d"], {
      cwd: folder,
      env: { ...process.env, DOCKER_CONFIG: path.join(root, "docker-config"), DOCKER_HOST: process.env.TARNOWICK_TEST_DOCKER_HOST },
      stdio: "pipe",
      timeout: 60000,
    });
    session = await start();
    await click(session, X.button("Container"));
    await element(session, "//h1[normalize-space()='Containers']");
    await click(session, X.button("Grouped by Compose"));
  });

  after(async () => {
    await closeOnEngine(session);
    await cleanProject(PROJECT);
    await docker("rmi", "-f", IMAGE).catch(() => {});
  });

  test("the project's card shows its state and a menu that fits it; Stop, Up and Restart change the engine's containers", withScreenshot(current, "compose-verbs", async () => {
    await element(session, `${card(PROJECT)}[.//*[normalize-space()='2/2 services running']][.//*[normalize-space()='Running']]`);
    await openCardMenu(PROJECT);
    assert.deepEqual((await menuItems()).map((i) => i.text), ["Stop", "Restart", "Pull", "Remove"]);

    await click(session, X.menuItem("Stop"));
    await toast("Compose project stopped successfully");
    assert.deepEqual(await members(PROJECT), { web: "exited", worker: "exited" });
    await element(session, `${card(PROJECT)}[.//*[normalize-space()='0/2 services running']]`);
    const stop = shimRuns().at(-1);
    assert.deepEqual(stop.argv.slice(-1), ["stop"]);
    assert.ok(stop.argv.includes(PROJECT), JSON.stringify(stop.argv));
    // The core's own engine, whatever the user's shell says.
    assert.equal(stop.DOCKER_HOST, "unix:///var/run/docker.sock");
    assert.equal(stop.folder, folder);

    await openCardMenu(PROJECT);
    assert.deepEqual((await menuItems()).map((i) => i.text), ["Up", "Pull", "Remove"]);
    await click(session, X.menuItem("Up"));
    await toast("Compose project started successfully");
    assert.deepEqual(await members(PROJECT), { web: "running", worker: "running" });
    await element(session, `${card(PROJECT)}[.//*[normalize-space()='2/2 services running']][.//*[normalize-space()='Running']]`);

    const startedAt = () => docker("inspect", "--format", "{{.State.StartedAt}}", `${PROJECT}_web_1`);
    const before = await startedAt();
    await openCardMenu(PROJECT);
    await click(session, X.menuItem("Restart"));
    await toast("Compose project restarted successfully");
    assert.notEqual(await startedAt(), before);
    assert.equal((await engineState(`${PROJECT}_web_1`)).state, "running");
  }));

  test("Pull toasts without reloading the lists; Start through the bridge starts a stopped project", withScreenshot(current, "compose-pull", async () => {
    await session.execute(`window.__e2eListCalls = 0;
      const internals = window.__TARNOWICK_INTERNALS__; const invoke = internals.invoke;
      internals.invoke = (cmd, args, options) => { if (cmd === "list_compose_projects") window.__e2eListCalls++; return invoke(cmd, args, options); };`);
    // The lists are read again after every container event of the shared engine, other
    // tests' too (the cards follow each new container list). Waits until a second has
    // passed without a list read; the reads counted after that must each follow a
    // container list the events brought.
    const quiet = async () => {
      for (let seen = -1; ; ) {
        const now = await session.execute("return window.__e2eListCalls");
        if (now === seen) return;
        seen = now;
        await sleep(1000);
      }
    };
    const eventReads = () => session.execute("return window.__TARNOWICK_AUTOMATION__.app.getState().eventRefreshes.container");
    await quiet();
    const readsBefore = await session.execute("window.__e2eListCalls = 0; return window.__TARNOWICK_AUTOMATION__.app.getState().eventRefreshes.container;");
    await openCardMenu(PROJECT);
    await click(session, X.menuItem("Pull"));
    await toast("Images pulled successfully");
    assert.deepEqual(shimRuns().at(-1).argv.slice(-1), ["pull"]);
    await sleep(500);
    await quiet();
    const listed = await session.execute("return window.__e2eListCalls");
    const byEvents = (await eventReads()) - readsBefore;
    assert.ok(listed <= byEvents, `the pull read the lists itself: ${listed} project lists, ${byEvents} after engine events`);

    await docker("stop", `${PROJECT}_web_1`, `${PROJECT}_worker_1`);
    const labels = JSON.parse(await docker("inspect", "--format", "{{json .Config.Labels}}", `${PROJECT}_web_1`));
    const started = await session.invoke("compose_start", {
      options: { projectName: PROJECT, workingDir: labels["com.docker.compose.project.working_dir"], configFiles: labels["com.docker.compose.project.config_files"] },
    });
    assert.equal(started.ok, true, JSON.stringify(started.value));
    assert.deepEqual(await members(PROJECT), { web: "running", worker: "running" });
  }));

  test("a verb compose refuses shows compose's own words", withScreenshot(current, "compose-refusal", async () => {
    const refused = await session.invoke("compose_stop", { options: { projectName: "Not A Valid Name" } });
    assert.equal(refused.ok, false);
    assert.match(JSON.stringify(refused.value), /invalid project name/i);
  }));

  test("without the docker client the verbs are dimmed and do nothing, Remove with volumes still clears the project", withScreenshot(current, "compose-no-cli", async () => {
    await closeOnEngine(session);
    session = await start({ PATH: pathWithoutDocker() });
    const runs = shimRuns().length;
    await click(session, X.button("Container"));
    await click(session, X.button("Grouped by Compose"));
    await element(session, card(PROJECT));
    await openCardMenu(PROJECT);
    const items = await menuItems();
    assert.deepEqual(items, [
      { text: "Stop", dimmed: true },
      { text: "Restart", dimmed: true },
      { text: "Pull", dimmed: true },
      { text: "Remove", dimmed: false },
    ]);
    await click(session, X.menuItem("Stop"));
    await sleep(500);
    assert.equal(shimRuns().length, runs, "a dimmed verb starts nothing");
    assert.deepEqual(await members(PROJECT), { web: "running", worker: "running" });
    await session.keys("\uE00C");

    const anonymous = JSON.parse(await docker("inspect", "--format", "{{json .Mounts}}", `${PROJECT}_web_1`))
      .find((m) => m.Destination === "/cache").Name;
    await openCardMenu(PROJECT);
    await click(session, X.menuItem("Remove"));
    await element(session, X.inDialog("//*[normalize-space()='2 containers will be stopped and removed']", "alertdialog"));
    await click(session, X.inDialog("//button[@role='checkbox' and following-sibling::label[normalize-space()='Also remove associated volumes']]", "alertdialog"));
    await click(session, X.inDialog("//button[normalize-space()='Remove']", "alertdialog"));
    await toast("Compose project removed successfully");
    assert.deepEqual(await members(PROJECT), {});
    assert.equal((await docker("network", "ls", "-q", "--filter", `label=com.docker.compose.project=${PROJECT}`)), "");
    // The box asks the engine to remove each container's anonymous volumes with it; named ones stay.
    assert.equal((await docker("volume", "ls", "-q", "--filter", `name=^${anonymous}$`)), "");
    assert.equal((await docker("volume", "ls", "-q", "--filter", `name=^${PROJECT}_data$`)), `${PROJECT}_data`);
    await until(async () => !(await session.execute(`return !!document.evaluate(${JSON.stringify(card(PROJECT))}, document, null, 9, null).singleNodeValue`)), "the project's card to go");
  }));
});

// Helpers run in the page: React-visible edits of a field found by its id.
const SET_FIELD = `const [selector, value] = arguments;
  const el = document.querySelector(selector);
  const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return true;`;
const setField = (selector, value) => session.execute(SET_FIELD, [selector, value]);

const templateCard = (name) => `//*[@data-template-card=${JSON.stringify(name)}]`;
const shownCards = () => session.execute("return [...document.querySelectorAll('[role=tabpanel]:not([hidden]) [data-template-card]')].map((c) => c.dataset.templateCard)");

const sql = (query) => execFileSync("sqlite3", ["-json", path.join(session.profile.appData, "tarnowick.db"), query], { encoding: "utf8" }).trim();

describe("the Templates page", { skip }, () => {
  const TEMPLATE = `E2E Cache ${process.pid}`;
  const CONTAINER = `twke2e-tpl-${process.pid}`;
  const STACK_FILE = `twke2e-stack-${process.pid}.yml`;

  before(async () => {
    root = mkdtempSync(path.join(tmpdir(), "twke2e-templates-"));
    pluginConfig();
    session = await start();
    await click(session, X.button("Templates"));
    await element(session, "//h1[normalize-space()='Templates']");
  });

  after(async () => {
    await closeOnEngine(session);
    await docker("rm", "-fv", CONTAINER).catch(() => {});
    await cleanProject(STACK_PROJECT);
    rmSync(root, { recursive: true, force: true });
  });

  test("a container template from a pasted docker run line keeps its secret empty; deploying asks for it and creates the container", withScreenshot(current, "templates-container", async () => {
    await click(session, X.button("Create"));
    await click(session, X.menuItem("Create Template"));
    await click(session, X.inDialog("//button[normalize-space()='Import from Command']"));
    await element(session, X.inDialog("//textarea[@placeholder='Paste docker run command here...']"));
    await setField("textarea[placeholder='Paste docker run command here...']",
      `docker run -d --name ignored -e APP_MODE=prod -e DB_PASSWORD=hunter2 -p 127.0.0.1:16379:6379 --restart unless-stopped ${testImage} sleep 3600`);
    await click(session, X.inDialog("//button[normalize-space()='Parse']"));
    await toast("Command parsed successfully");
    assert.equal(await session.execute("return document.getElementById('tpl-image').value"), testImage);
    assert.equal(await session.execute("return document.getElementById('tpl-ports').value"), "127.0.0.1:16379:6379");
    await setField("#tpl-name", TEMPLATE);
    await setField("#tpl-env", "APP_MODE=prod\nDB_PASSWORD=hunter2 #secret");
    await setField("#tpl-tags", "cache, e2e");
    // A category of the user's own, typed into the picker.
    await click(session, X.inDialog("//label[normalize-space()='Category']/following-sibling::button[@role='combobox']"));
    await typeInto(session, "//*[@cmdk-input]", "analytics");
    await click(session, "//*[@cmdk-item and normalize-space()='Create: \"analytics\"']");
    await click(session, X.inDialog("//button[normalize-space()='Create']"));
    await toast("Template created successfully");
    await element(session, `${templateCard(TEMPLATE)}[.//*[normalize-space()='analytics']]`);

    const [row] = JSON.parse(sql("SELECT name, category, tags, config FROM templates"));
    assert.equal(row.name, TEMPLATE);
    assert.equal(row.category, "analytics");
    assert.deepEqual(JSON.parse(row.tags), ["cache", "e2e"]);
    const config = JSON.parse(row.config);
    assert.deepEqual(config.Env, [{ key: "APP_MODE", value: "prod", secret: false }, { key: "DB_PASSWORD", value: "", secret: true }]);
    assert.ok(!row.config.includes("hunter2"), "the secret's value is never stored");
    assert.deepEqual(config.HostConfig.PortBindings, { "6379/tcp": [{ HostIp: "127.0.0.1", HostPort: "16379" }] });

    await click(session, `${templateCard(TEMPLATE)}//button[normalize-space()='Deploy']`);
    await typeInto(session, X.inDialog("//input[@id='deploy-name']"), CONTAINER);
    await click(session, X.inDialog("//button[normalize-space()='Deploy']"));
    await toast("Please provide value for DB_PASSWORD");
    assert.equal(await engineState(CONTAINER), null);
    await typeInto(session, X.inDialog("//input[@id='secret-DB_PASSWORD']"), "s3cret-typed");
    await click(session, X.inDialog("//button[normalize-space()='Deploy']"));
    await toast("Container deployed successfully");
    const made = JSON.parse(await docker("inspect", CONTAINER))[0];
    assert.equal(made.State.Status, "created", "deploying creates, it does not start");
    assert.ok(made.Config.Env.includes("DB_PASSWORD=s3cret-typed") && made.Config.Env.includes("APP_MODE=prod"), JSON.stringify(made.Config.Env));
    assert.deepEqual(made.HostConfig.PortBindings["6379/tcp"], [{ HostIp: "127.0.0.1", HostPort: "16379" }]);
    await element(session, `${templateCard(TEMPLATE)}[.//*[normalize-space()='Used 1 times']]`);
    assert.ok(!sql("SELECT config FROM templates").includes("s3cret-typed"));
  }));

  test("pin, duplicate, search and delete", withScreenshot(current, "templates-manage", async () => {
    await contextClick(session, templateCard(TEMPLATE));
    await choose(session, "Duplicate");
    await toast("Template duplicated successfully");
    const copy = `${TEMPLATE} (copy)`;
    await element(session, templateCard(copy));

    await contextClick(session, templateCard(copy));
    await choose(session, "Pin");
    await element(session, `${templateCard(copy)}//*[@aria-label='Pinned']`);
    assert.deepEqual(await shownCards(), [copy, TEMPLATE], "pinned first");
    assert.equal(await session.execute("return document.querySelector(\"[data-figure='Pinned']\").textContent"), "1");

    await typeInto(session, "//input[@placeholder='Search templates...']", "copy");
    await until(async () => JSON.stringify(await shownCards()) === JSON.stringify([copy]), "the search to keep only the copy");
    await typeInto(session, "//input[@placeholder='Search templates...']", "nothing-like-this");
    await element(session, X.text("No templates yet"));
    await setField("input[placeholder='Search templates...']", "");
    await until(async () => (await shownCards()).length === 2, "both cards to show again");

    await contextClick(session, templateCard(copy));
    await choose(session, "Delete");
    await element(session, X.inDialog(`//*[normalize-space()=${JSON.stringify(copy)}]`, "alertdialog"));
    await click(session, X.inDialog("//button[normalize-space()='Delete']", "alertdialog"));
    await toast("Template deleted successfully");
    await until(async () => JSON.stringify(await shownCards()) === JSON.stringify([TEMPLATE]), "the copy's card to go");
    assert.deepEqual(JSON.parse(sql("SELECT name FROM templates")), [{ name: TEMPLATE }]);
  }));

  test("a stack template uploaded from a file lists its services; deploying runs the project with the overrides", withScreenshot(current, "templates-stack", async () => {
    // A window of its own: the stack form's editor comes up in a page that has not been through the dialogs above.
    await closeOnEngine(session);
    session = await start();
    await click(session, X.button("Templates"));
    await element(session, "//h1[normalize-space()='Templates']");
    const file = path.join(root, STACK_FILE);
    writeFileSync(file, `services:
  app:
    image: ${testImage}
    command: ["sleep", "3600"]
    stop_signal: SIGKILL
    environment:
      GREETING: \${GREETING:-unset}
  sidecar:
    image: ${testImage}
    command: ["sleep", "3600"]
    stop_signal: SIGKILL
`);
    await click(session, X.button("Create"));
    await click(session, X.menuItem("Create Stack Template"));
    await session.invoke("plugin:automation|dialog_answer", { paths: [file] });
    await click(session, X.inDialog("//button[normalize-space()='Upload .yml file']"));
    await toast(`File loaded: ${STACK_FILE}`);
    await session.waitFor("return JSON.stringify([...document.querySelectorAll('[data-stack-services] li')].map((l) => l.textContent.trim())) === '[\"app\",\"sidecar\"]'");
    const stackName = STACK_FILE.replace(/\.yml$/, "");
    assert.equal(await session.execute("return document.getElementById('stack-name').value"), stackName);
    await click(session, X.inDialog("//button[normalize-space()='Create']"));
    await toast("Stack template created successfully");

    await click(session, "//*[@role='tab' and starts-with(normalize-space(), 'Stack Templates')]");
    await click(session, `${templateCard(stackName)}//button[normalize-space()='Deploy']`);
    await element(session, X.inDialog("//*[normalize-space()='sidecar']"));
    await typeInto(session, X.inDialog("//input[@id='stack-project']"), STACK_PROJECT);
    await setField("#stack-overrides", "GREETING=from-the-dialog");
    await click(session, X.inDialog("//button[normalize-space()='Deploy']"));
    await toast("Stack deployed successfully");
    assert.deepEqual(await members(STACK_PROJECT), { app: "running", sidecar: "running" });
    const env = JSON.parse(await docker("inspect", "--format", "{{json .Config.Env}}", `${STACK_PROJECT}_app_1`));
    assert.ok(env.includes("GREETING=from-the-dialog"), JSON.stringify(env));
    await element(session, `${templateCard(stackName)}[.//*[normalize-space()='Used 1 times']]`);

    // Compose's own refusal reaches the user, and a second deployment under a bad name starts nothing.
    await click(session, `${templateCard(stackName)}//button[normalize-space()='Deploy']`);
    await typeInto(session, X.inDialog("//input[@id='stack-project']"), "Bad Name");
    await click(session, X.inDialog("//button[normalize-space()='Deploy']"));
    await toast("invalid project name");
    await element(session, X.dialog());
  }));
});
