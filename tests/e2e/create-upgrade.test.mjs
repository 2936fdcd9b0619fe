// The container creation, commit, process and upgrade features in the real window,
// against the private dockerd and registry of the test peers: a container created from a
// pasted docker run line and one from the form, a commit, the process list, and an upgrade
// to a newer pushed image with a kept backup, its rollback, and a cancelled pull.
import assert from "node:assert/strict";
import { createServer } from "node:net";
import { after, before, describe, test } from "node:test";
import { DIALOG_HELPERS } from "./engine-window.mjs";
import { makeProfile, run, Session, withScreenshot } from "./webdriver.mjs";

const sock = process.env.TARNOWICK_TEST_DOCKER_SOCK;
const host = process.env.TARNOWICK_TEST_DOCKER_HOST;
const registry = process.env.TARNOWICK_TEST_REGISTRY;
const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const skip = !sock || !registry ? "start the peers (docker and registry) and source their env" : false;

const tag = `${process.pid}`;
const names = {
  pasted: `twk-e2e-pasted-${tag}`,
  form: `twk-e2e-form-${tag}`,
  upgraded: `twk-e2e-up-${tag}`,
  hanging: `twk-e2e-hang-${tag}`,
};
const repo = `${registry}/twk-e2e-${tag}`;
const commitImage = `twk-e2e-commit-${tag}`;
const label = `tarnowick.e2e=${tag}`;

async function docker(...args) {
  const r = await run("docker", ["-H", host, ...args], { timeout: 120000 });
  if (r.code !== 0) throw new Error(`docker ${args.join(" ")}: ${r.stderr}`);
  return r.stdout.trim();
}
const inspect = async (ref) => JSON.parse(await docker("inspect", ref))[0];

let session;
let hangServer;
const current = () => session;


const page = (body, args = []) => session.execute(body, args);
// A notice counts once: the notices shown when one is found are marked, so the next wait needs a
// new one (the last step's "Container created successfully" may still be fading out).
const notice = (text) => session.waitFor(`const shown = [...document.querySelectorAll("[data-sonner-toast]")];
  if (!shown.some((t) => !t.dataset.e2eSeen && t.textContent.includes(${JSON.stringify(text)}))) return false;
  for (const t of shown) t.dataset.e2eSeen = "1";
  return true;`, { timeoutMs: 60000 });
const store = (body) => page(`const app = window.__TARNOWICK_AUTOMATION__.app; ${body}`);
// The openers of the container page's dialogs, mounted on their own.
const dialogs = (body) => page(`const dialogs = window.__TARNOWICK_AUTOMATION__.containerDialogs; const app = window.__TARNOWICK_AUTOMATION__.app; ${body}`);

before(async () => {
  if (skip) return;
  await docker("tag", image, `${repo}:v1`);
  await docker("push", `${repo}:v1`);
  // An address that accepts connections and never answers: a pull from it waits.
  hangServer = createServer(() => {});
  await new Promise((r) => hangServer.listen(0, "127.0.0.1", r));
  const profile = makeProfile({
    "persist.json": JSON.stringify({ persist: { localConnectionType: "socket", dockerSocketPath: sock, notificationsEnabled: false } }),
  });
  session = await Session.start({ profile, engineSocket: sock });
  await session.settle();
  await session.waitFor("return !!window.__TARNOWICK_AUTOMATION__");
  await page(DIALOG_HELPERS);
  await page("window.__TARNOWICK_AUTOMATION__.mountContainerDialogs(); return true;");
});

after(async () => {
  await session?.close();
  hangServer?.close();
  if (skip) return;
  const ids = (await docker("ps", "-aq", "--filter", `label=${label}`).catch(() => "")).split("\n").filter(Boolean);
  const named = (await docker("ps", "-aq", "--filter", `name=twk-e2e-.*-${tag}`).catch(() => "")).split("\n").filter(Boolean);
  if (ids.length || named.length) await docker("rm", "-f", ...new Set([...ids, ...named])).catch(() => {});
  for (const ref of [`${repo}:v1`, `${commitImage}:snap`, `127.0.0.1:${hangServer?.address()?.port}/twk-hang:v1`])
    await docker("rmi", "-f", ref).catch(() => {});
});

describe("containers made, committed and upgraded in the real window", { skip }, () => {
  test("a pasted docker run line creates the container it describes, and converts back", withScreenshot(current, "create-pasted", async () => {
    await dialogs("dialogs.openCreate(); return true;");
    await session.waitFor("return !!window.__e2e.pane()?.querySelector('.cm-content')");
    // A line that cannot be read changes nothing.
    await page("window.__e2e.fill('Container Name', 'kept'); window.__e2e.click('Edit'); return true;");
    await session.waitFor("return window.__e2e.pane().querySelector('.cm-content').getAttribute('contenteditable') === 'true'");
    await page("window.__e2e.typeCommand('docker run --pull always nginx'); window.__e2e.click('Apply'); return true;");
    await notice("Unsupported option: --pull");
    assert.equal(await page("return window.__e2e.control('Container Name').value"), "kept");

    const line = [
      `docker run -d --name ${names.pasted} \\`,
      `  -p 127.0.0.1:0:80 -e "GREETING=hello world" --label ${label} \\`,
      `  --restart unless-stopped -m 64m --cpus 0.5 -w /var/www \\`,
      `  ${image} httpd -f -p 80 -h /var/www`,
    ].join("\n");
    await page("window.__e2e.typeCommand(arguments[0]); window.__e2e.click('Apply'); return true;", [line]);
    await notice("Docker command parsed successfully");
    assert.equal(await page("return window.__e2e.control('Container Name').value"), names.pasted);
    const back = await page("return window.__e2e.command()");
    for (const piece of [`--name ${names.pasted}`, "-e 'GREETING=hello world'", "-p 127.0.0.1:0:80", "--restart unless-stopped", "--memory 67108864", "--cpus 0.5", `${image} httpd -f -p 80 -h /var/www`])
      assert.ok(back.includes(piece), `${piece} in ${back}`);

    await page("window.__e2e.click('Create Container'); return true;");
    await notice("Container created successfully");
    const c = await inspect(names.pasted);
    assert.equal(c.State.Status, "created");
    assert.ok(c.Config.Env.includes("GREETING=hello world"));
    assert.deepEqual(c.Config.Cmd, ["httpd", "-f", "-p", "80", "-h", "/var/www"]);
    assert.equal(c.Config.WorkingDir, "/var/www");
    assert.equal(c.HostConfig.RestartPolicy.Name, "unless-stopped");
    assert.equal(c.HostConfig.Memory, 67108864);
    assert.equal(c.HostConfig.NanoCpus, 500000000);
    assert.deepEqual(c.HostConfig.PortBindings, { "80/tcp": [{ HostIp: "127.0.0.1", HostPort: "0" }] });

    // Started, it serves on the port the engine chose.
    assert.deepEqual(await session.invoke("start_container", { name: names.pasted }), { ok: true, value: null });
    const port = (await docker("port", names.pasted, "80/tcp")).split(":").pop();
    const served = await fetch(`http://127.0.0.1:${port}/`).then((r) => r.text());
    assert.match(served, /tarnowick-test/);

    // Its record converts back into a line: the clone shows it.
    const record = await session.invoke("inspect_container_config", { name: names.pasted });
    await dialogs("dialogs.openCreate(arguments[0]); return true;".replace("arguments[0]", JSON.stringify(record.value)));
    await session.waitFor(`return window.__e2e.command().includes('--name ${names.pasted}-clone')`);
    const cloned = await page("return window.__e2e.command()");
    // The same container port at the same address, on a host port the engine picks.
    assert.ok(cloned.includes("-e 'GREETING=hello world'") && cloned.includes("-p 127.0.0.1::80"), cloned);
    await page("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
    await session.waitFor("return !document.querySelector('[role=dialog]')");
  }));

  test("the form creates a container with the options given", withScreenshot(current, "create-form", async () => {
    await dialogs("dialogs.openCreate(); return true;");
    await session.waitFor("return !!window.__e2e.pane()");
    await page(`
      const e = window.__e2e;
      e.fill('Container Name', arguments[0]);
      e.control('Image *').click();
      return true;`, [names.form]);
    await session.waitFor("return !!document.querySelector('[cmdk-input]')");
    await page(`
      const e = window.__e2e, input = document.querySelector('[cmdk-input]');
      e.set(input, arguments[1]);
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      e.fill('Command', 'sh -c "echo started; exec sleep 3600"');
      e.control('TTY (-t)').click();
      e.tab('Environment');
      return true;`, [names.form, image]);
    await session.waitFor("return !!window.__e2e.control('Environment Variables')");
    await page(`
      const e = window.__e2e;
      e.fill('Environment Variables', 'MODE=form\\nEMPTY=');
      e.fill('Labels (JSON format)', JSON.stringify({ "tarnowick.e2e": arguments[0] }));
      e.tab('Resources');
      return true;`, [tag]);
    await session.waitFor("return !!window.__e2e.control('Memory Limit (bytes)')");
    await page(`
      const e = window.__e2e;
      e.fill('Memory Limit (bytes)', '33554432');
      e.fill('Capabilities to Drop (comma separated)', 'MKNOD, NET_RAW');
      e.tab('Network');
      return true;`);
    await session.waitFor("return !!window.__e2e.control('Port Mappings')");
    await page("window.__e2e.fill('Port Mappings', '127.0.0.1::8080'); return true;");
    await session.waitFor("return window.__e2e.command().includes('--memory 33554432')");
    await page("window.__e2e.click('Create Container'); return true;");
    await notice("Container created successfully");
    const c = await inspect(names.form);
    assert.deepEqual(c.Config.Cmd, ["sh", "-c", "echo started; exec sleep 3600"]);
    assert.equal(c.Config.Tty, true);
    assert.deepEqual(c.Config.Env.filter((e) => e.startsWith("MODE") || e.startsWith("EMPTY")), ["MODE=form", "EMPTY="]);
    assert.equal(c.Config.Labels["tarnowick.e2e"], tag);
    assert.equal(c.HostConfig.Memory, 33554432);
    assert.deepEqual(c.HostConfig.CapDrop, ["MKNOD", "NET_RAW"]);
    assert.deepEqual(c.HostConfig.PortBindings, { "8080/tcp": [{ HostIp: "127.0.0.1", HostPort: "" }] });
    assert.ok("8080/tcp" in c.Config.ExposedPorts);
  }));

  test("the commit dialog makes an image of a container", withScreenshot(current, "commit", async () => {
    await page("window.__TARNOWICK_AUTOMATION__.openCommitDialog(arguments[0], 'running'); return true;", [names.pasted]);
    await session.waitFor("return !!window.__e2e.control('Repository')");
    await page(`
      const e = window.__e2e;
      e.fill('Repository', ' ' + arguments[0] + ' ');
      e.fill('Tag', 'snap');
      e.fill('Comment', 'made in the window');
      e.fill('Author', 'Tarnowick E2E <e2e@example.invalid>');
      e.click('Commit', document.querySelector('[role=dialog] [data-slot=button]').parentElement);
      return true;`, [commitImage]);
    await notice("Container committed as new image");
    const made = JSON.parse(await docker("image", "inspect", `${commitImage}:snap`))[0];
    assert.equal(made.Comment, "made in the window");
    assert.equal(made.Author, "Tarnowick E2E <e2e@example.invalid>");
    // Paused while it was copied, and running again after.
    assert.equal((await inspect(names.pasted)).State.Status, "running");
  }));

  test("the process page shows the container's real processes", withScreenshot(current, "processes", async () => {
    const id = (await inspect(names.pasted)).Id;
    assert.deepEqual(await session.invoke("navigate_main_window", { route: `/process?id=${id}` }), { ok: true, value: null });
    await session.waitFor("return location.pathname === '/process' && document.querySelectorAll('[role=row] [role=cell]').length >= 4");
    const headers = await page("return [...document.querySelectorAll('[role=columnheader]')].map((h) => h.textContent)");
    assert.deepEqual(headers, ["PID", "User", "TIME", "COMMAND"]);
    const cells = await page("return [...document.querySelectorAll('[role=row]')].filter((r) => r.querySelector('[role=cell]')).map((r) => [...r.querySelectorAll('[role=cell]')].map((c) => c.textContent))");
    const top = JSON.parse((await run("curl", ["-s", "--unix-socket", sock, `http://d/containers/${id}/top?ps_args=aux`])).stdout);
    const pidAt = top.Titles.indexOf("PID");
    assert.deepEqual(cells.map((r) => r[0]), top.Processes.map((p) => p[pidAt]));
    assert.ok(cells.some((r) => r[3].includes("httpd -f -p 80")), JSON.stringify(cells));
    assert.ok(cells.every((r) => /^\d+$/.test(r[0]) && r[1] === "root"), JSON.stringify(cells));
  }));

  test("an upgrade to a newer pushed image keeps a backup that rolls back", withScreenshot(current, "upgrade-rollback", async () => {
    await docker("run", "-d", "--name", names.upgraded, "--label", label, "--stop-signal", "SIGKILL", "-e", "KEPT=1", `${repo}:v1`, "sleep", "3600");
    const before = await inspect(names.upgraded);
    // A newer image pushed under the same tag, as if built elsewhere: here the tag goes back to
    // the old image and the newer one is dropped, so the upgrade has to pull it.
    const builder = `twk-e2e-builder-${tag}`;
    await docker("run", "--name", builder, "--label", label, image, "sh", "-c", `echo ${tag} > /version`);
    await docker("commit", builder, `${repo}:v1`);
    await docker("rm", builder);
    await docker("push", `${repo}:v1`);
    const newer = (await docker("image", "inspect", "--format", "{{.Id}}", `${repo}:v1`)).trim();
    await docker("tag", before.Image, `${repo}:v1`);
    await docker("rmi", newer);

    await store("return app.getState().fetchContainers().then(() => true)");
    await store(`const c = app.getState().containers.find((x) => x.Names?.[0] === '${names.upgraded}');
      return app.getState().checkContainerUpgrade(c.Id, c.Image, c.ImageID).then(() => true);`);
    const status = await store(`return app.getState().upgradeStatus['${before.Id}']`);
    assert.equal(status.state, "upgradable", JSON.stringify(status));

    await dialogs(`dialogs.openUpgrade(app.getState().containers.find((x) => x.Id === '${before.Id}')); return true;`);
    await session.waitFor("return document.querySelector('[role=dialog]')?.textContent.includes('Upgrade Container')");
    const confirm = await page("return document.querySelector('[role=dialog]').textContent");
    assert.ok(confirm.includes("Container will be temporarily stopped during upgrade"), confirm);
    assert.ok(confirm.includes(status.remoteDigest.replace("sha256:", "").slice(0, 12)), confirm);
    await page("window.__e2e.click('Upgrade'); return true;");
    await notice("Upgrade successful");
    await session.waitFor("return document.querySelector('[role=dialog]')?.textContent.includes('Container has been upgraded successfully')");
    await page("window.__e2e.click('Close'); return true;");

    const now = await inspect(names.upgraded);
    assert.notEqual(now.Id, before.Id);
    assert.equal(now.Image, newer);
    assert.equal(now.State.Status, "running");
    assert.ok(now.Config.Env.includes("KEPT=1"));
    const backup = await inspect(before.Id);
    assert.match(backup.Name, new RegExp(`^/${names.upgraded}-bak-\\d{14}$`));
    assert.equal(backup.State.Status, "exited");
    const rows = await session.invoke("plugin:sql|select", { db: "sqlite:tarnowick.db", query: "SELECT new_container_id, backup_container_id, original_name, was_running, host_id FROM upgrade_backups", values: [] });
    assert.deepEqual(rows.value, [{ new_container_id: now.Id, backup_container_id: before.Id, original_name: names.upgraded, was_running: 1, host_id: "LOCALHOST" }]);

    await session.waitFor(`return !!window.__TARNOWICK_AUTOMATION__.app.getState().upgradeBackups['${now.Id}']`);
    await dialogs(`dialogs.openRollback(app.getState().containers.find((x) => x.Id === '${now.Id}')); return true;`);
    await session.waitFor("return document.querySelector('[role=alertdialog]')?.textContent.includes('Rollback Container')");
    await page("window.__e2e.click('Rollback', document.querySelector('[role=alertdialog]')); return true;");
    await notice("Container restored from backup");
    const restored = await inspect(names.upgraded);
    assert.equal(restored.Id, before.Id);
    assert.equal(restored.State.Status, "running");
    assert.equal((await run("docker", ["-H", host, "inspect", now.Id])).code, 1, "the upgraded container is gone");
    const left = await session.invoke("plugin:sql|select", { db: "sqlite:tarnowick.db", query: "SELECT id FROM upgrade_backups", values: [] });
    assert.deepEqual(left.value, []);
  }));

  test("an upgrade whose pull hangs is cancelled and touches nothing", withScreenshot(current, "upgrade-cancel", async () => {
    const hanging = `127.0.0.1:${hangServer.address().port}/twk-hang:v1`;
    await docker("tag", image, hanging);
    await docker("run", "-d", "--name", names.hanging, "--label", label, "--stop-signal", "SIGKILL", hanging, "sleep", "3600");
    const before = await inspect(names.hanging);
    await store("return app.getState().fetchContainers().then(() => true)");
    await dialogs(`dialogs.openUpgrade(app.getState().containers.find((x) => x.Id === '${before.Id}')); return true;`);
    await session.waitFor("return document.querySelector('[role=dialog]')?.textContent.includes('Upgrade Container')");
    await page("window.__e2e.click('Upgrade'); return true;");
    await session.waitFor("return document.querySelector('[role=dialog]')?.textContent.includes('Pulling image: ')");
    await page("window.__e2e.click('Cancel'); return true;");
    await session.waitFor("return document.querySelector('[role=dialog]')?.textContent.includes('Upgrade cancelled')", { timeoutMs: 30000 });
    const after = await inspect(names.hanging);
    assert.equal(after.Id, before.Id);
    assert.equal(after.State.Status, "running");
    await page("window.__e2e.click('Close'); return true;");
  }));
});
