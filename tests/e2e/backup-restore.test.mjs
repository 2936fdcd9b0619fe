// Backing up a container and restoring it in the real window against the private dockerd:
// the row menu's Backup, the header's Restore with its preview, and the restored
// container's volumes and start.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { withScreenshot } from "./webdriver.mjs";
import { click, closeOnEngine, docker, element, engineSocket, engineState, startOnEngine, testImage, until, X } from "./engine-window.mjs";

const LABEL = `tarnowick.e2e.backup=${process.pid}`;
const skip = engineSocket ? false : "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers and source their env";
const NAME = `twke2e-bk-${process.pid}`;
const VOL_A = `${NAME}-a`;
const VOL_B = `${NAME}-b`;
const NET = `${NAME}-net`;
// The container runs on an image of this run, so that the restore's new tag leaves the shared test image alone.
const IMAGE = `${NAME}-img:1`;

let session;
let folder;
const current = () => session;
const archive = () => path.join(folder, `${NAME}.tar.gz`);

/** The files of a volume as "path checksum" lines, read through a throw-away container. */
async function checksums(volume) {
  const out = await docker("run", "--rm", "-v", `${volume}:/v:ro`, testImage, "sh", "-c", "cd /v && find . -type f | sort | xargs md5sum");
  return out.split("\n").filter(Boolean).sort();
}

describe("backup and restore", { skip }, () => {
  before(async () => {
    folder = mkdtempSync(path.join(tmpdir(), "twke2e-backup-"));
    await docker("tag", testImage, IMAGE);
    for (const v of [VOL_A, VOL_B]) await docker("volume", "create", v);
    await docker("run", "--rm", "-v", `${VOL_A}:/v`, testImage, "sh", "-c", "echo one > /v/one && echo hidden > /v/.hidden && mkdir /v/d && echo deep > /v/d/x");
    await docker("run", "--rm", "-v", `${VOL_B}:/v`, testImage, "sh", "-c", "echo two > /v/two");
    await docker("network", "create", "--label", "team=a", NET);
    await docker("run", "-d", "--name", NAME, "--label", LABEL, "--stop-signal", "SIGKILL", "--network", NET,
      "-v", `${VOL_A}:/a`, "-v", `${VOL_B}:/b`, "-v", "/tmp:/hostbind:ro", IMAGE, "sleep", "3600");
    await docker("network", "connect", "bridge", NAME);
    session = await startOnEngine();
    await click(session, X.button("Container"));
    await element(session, "//h1[normalize-space()='Containers']");
  });

  after(async () => {
    await closeOnEngine(session);
    const ids = (await docker("ps", "-aq", "--filter", `label=${LABEL}`)).split("\n").filter(Boolean);
    if (ids.length) await docker("rm", "-f", ...ids);
    for (const v of [VOL_A, VOL_B, `${VOL_A}-restored`, `${VOL_B}-restored`]) await docker("volume", "rm", "-f", v).catch(() => {});
    await docker("network", "rm", NET).catch(() => {});
    await docker("rmi", "-f", IMAGE).catch(() => {});
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test("the row menu backs up a running container into one archive and leaves nothing behind", withScreenshot(current, "backup-run", async () => {
    await element(session, X.row(NAME));
    await click(session, X.rowMenu(NAME));
    await click(session, X.menuItem("More"));
    await click(session, X.menuItem("Backup"));
    await element(session, X.inDialog("//*[normalize-space()='Pause container during backup']"));
    await session.invoke("plugin:automation|dialog_answer", { paths: [archive()] });
    await click(session, X.inDialog("//button[normalize-space()='Backup']"));
    await element(session, X.inDialog("//*[contains(., 'Saved to')]"), { timeoutMs: 120000 });
    await element(session, X.inDialog(`//span[normalize-space()=${JSON.stringify(archive())}]`));
    await element(session, X.inDialog("//*[contains(., 'File size')]"));

    const entries = execFileSync("tar", ["-tzf", archive()], { encoding: "utf8" }).split("\n").filter(Boolean);
    assert.deepEqual(entries.slice(0, 4), ["manifest.json", "config.json", "image.tar", "volumes/"]);
    assert.deepEqual(entries.slice(4).sort(), [`volumes/${VOL_A}.tar.gz`, `volumes/${VOL_B}.tar.gz`].sort());
    assert.equal((await engineState(NAME))?.state, "running");
    const helpers = await docker("ps", "-aq", "--filter", "label=tarnowick.backup=true");
    assert.equal(helpers, "", "no helper container is left");
    const images = await docker("images", "--format", "{{.Repository}}");
    // This backup's own repository: the engine is shared with the suites before, whose restores keep theirs.
    assert.ok(!images.split("\n").includes(`tarnowick-backup/${NAME}`), images);
    await click(session, X.inDialog("//button[normalize-space()='Close']"));
  }));

  test("the header's Restore previews the archive and restores into new volumes", withScreenshot(current, "backup-restore", async () => {
    await click(session, X.button("Restore"));
    await element(session, X.inDialog("//*[normalize-space()='Select a backup file to restore']"));
    await session.invoke("plugin:automation|dialog_answer", { paths: [archive()] });
    await click(session, X.inDialog("//button[normalize-space()='Select']"));
    await element(session, X.inDialog(`//*[contains(., 'Original Image') and contains(., ${JSON.stringify(IMAGE)})]`), { timeoutMs: 60000 });
    await element(session, X.inDialog("//li[normalize-space()='/tmp:/hostbind:ro']"));
    await element(session, X.inDialog(`//*[contains(., 'Existing volumes') and contains(., ${JSON.stringify(VOL_A)})]`));
    const proposed = await session.execute("return document.getElementById('restore-name')?.value");
    assert.equal(proposed, `${NAME}-restored`);

    await click(session, X.inDialog("//button[normalize-space()='Restore']"));
    await element(session, X.inDialog("//*[contains(., 'Container ID:')]"), { timeoutMs: 120000 });
    const restored = await until(() => engineState(`${NAME}-restored`), "the restored container");
    assert.equal(restored.state, "created");
    assert.deepEqual(await checksums(`${VOL_A}-restored`), await checksums(VOL_A));
    assert.deepEqual(await checksums(`${VOL_B}-restored`), await checksums(VOL_B));

    await click(session, X.inDialog("//button[normalize-space()='Start Container']"));
    await until(async () => (await engineState(`${NAME}-restored`))?.state === "running", "the restored container to run");
    const helpers = await docker("ps", "-aq", "--filter", "label=tarnowick.backup=true");
    assert.equal(helpers, "", "no helper container is left");
    await docker("rm", "-f", `${NAME}-restored`);
  }));
});
