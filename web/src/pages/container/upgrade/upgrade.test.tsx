import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ContainerSummary } from "../../../commands/container";
import { installDomShims } from "../../../test/dom";
import { channelId, renderInFrame, startApp } from "../../../test/render-app";
import { renderContainerDialogs } from "../test-support";
import { shortDigest } from "./upgrade-flow";

installDomShims();

const HEX = "0123456789abcdef".repeat(4);
const web = (extra: Partial<ContainerSummary> = {}): ContainerSummary => ({
  Id: "old-web-id",
  Names: ["/web"],
  Image: "127.0.0.1:5000/team/web:1",
  ImageID: `sha256:${"9".repeat(64)}`,
  State: "running",
  Mounts: [{ Type: "volume", Name: "data" }],
  ...extra,
});

type Answers = Parameters<typeof startApp>[0];
type Core = Awaited<ReturnType<typeof startApp>>["core"];

/** An upgrade the test drives: messages go out on the page's channel, the answer when it says. */
function drivenUpgrade() {
  let channel = 0;
  let core: Core;
  let finish: (value: unknown) => void = () => {};
  let fail: (error: unknown) => void = () => {};
  return {
    bind: (c: Core) => (core = c),
    answer: (args: any) => {
      channel = channelId(args.channel);
      return new Promise((resolve, reject) => {
        finish = resolve;
        fail = reject;
      });
    },
    send: (...messages: Record<string, unknown>[]) =>
      act(() => {
        for (const message of messages) core.deliver(channel, { index: sent.count++, message });
      }),
    finish: (value: unknown) => act(async () => finish(value)),
    fail: (error: unknown) => act(async () => fail(error)),
  };
}
const sent = { count: 0 };

async function openUpgrade(container: ContainerSummary, answers: Answers = {}, status?: Record<string, unknown>) {
  sent.count = 0;
  const upgrade = drivenUpgrade();
  const app = await startApp({
    inspect_container_config: () => ({ HostConfig: { AutoRemove: false } }),
    upgrade_container: upgrade.answer,
    cancel_upgrade_container: () => null,
    list_container: () => [],
    ...answers,
  });
  upgrade.bind(app.core);
  const page = await renderContainerDialogs();
  act(() => {
    if (status) app.useAppStore.setState({ upgradeStatus: { [container.Id]: status as never } });
    page.openUpgrade(container);
  });
  await screen.findByText("Upgrade Container");
  return { ...app, upgrade };
}

const d = () => within(screen.getByRole("dialog"));
const progress = (step: string, message: string, detail?: { current: number; total: number }) => ({
  step,
  message,
  pull_progress: detail ? { status: message, progress: null, progress_detail: detail, id: "layer", error: null } : null,
});

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
afterEach(cleanup);

describe("digests", () => {
  it.each([
    [`repo/app@sha256:${HEX}`, "0123456789ab"],
    [`sha256:${HEX}`, "0123456789ab"],
    ["abc", "abc"],
    [undefined, ""],
  ])("%j is shown as %j", (digest, short) => expect(shortDigest(digest)).toBe(short));
});

describe("the upgrade dialog", () => {
  it("upgrades with pull progress and records the kept backup", async () => {
    // The listing after the upgrade shows the new container, so its row stays.
    const { upgrade, core } = await openUpgrade(web(), { list_container: () => [web({ Id: "new-web-id" })] }, { state: "upgradable", localDigest: `team/web@sha256:${"a".repeat(64)}`, remoteDigest: `sha256:${"b".repeat(64)}` });
    expect(d().getByText("Upgrade web to the latest version of its image")).toBeTruthy();
    expect(d().getByText("aaaaaaaaaaaa")).toBeTruthy();
    expect(d().getByText("bbbbbbbbbbbb")).toBeTruthy();
    expect(d().getByText("Container will be temporarily stopped during upgrade")).toBeTruthy();
    expect(d().getByText(/Backup only preserves container config/)).toBeTruthy();
    expect(d().queryByText("Anonymous volumes will not carry over to the new container")).toBeNull();
    expect(d().getByRole("checkbox").getAttribute("aria-checked")).toBe("true");

    fireEvent.click(d().getByRole("button", { name: "Upgrade" }));
    await screen.findByText("Upgrading...");
    await waitFor(() => expect(core.argsOf("upgrade_container")).toHaveLength(1));
    expect(core.argsOf("upgrade_container")[0]).toMatchObject({ containerId: "old-web-id", enableBackup: true });
    expect(core.argsOf("upgrade_container")[0]).not.toHaveProperty("newImage");

    upgrade.send(progress("PullingImage", "Pulling image: x"), progress("PullingImage", "Downloading", { current: 25, total: 100 }));
    expect(d().getByText("Pulling Image")).toBeTruthy();
    expect(d().getByRole("progressbar").getAttribute("aria-valuenow")).toBe("25");
    // An item without detail keeps the bar where it was.
    upgrade.send(progress("PullingImage", "Verifying Checksum"));
    expect(d().getByRole("progressbar").getAttribute("aria-valuenow")).toBe("25");
    upgrade.send(progress("BackingUp", "Renaming to: web-bak-20260101000000"));
    expect(d().getByText("Backing Up")).toBeTruthy();
    expect(d().queryByRole("progressbar")).toBeNull();
    upgrade.send(progress("Done", "Upgrade complete"));
    expect(await screen.findByText("Container has been upgraded successfully")).toBeTruthy();
    expect(screen.getByText("Upgrade successful")).toBeTruthy();

    await upgrade.finish({ new_container_id: "new-web-id", backup_container_name: "web-bak-20260101000000" });
    await waitFor(() => expect(core.query("SELECT host_id, new_container_id, backup_container_id, original_name, was_running FROM upgrade_backups")).toEqual([
      { host_id: "LOCALHOST", new_container_id: "new-web-id", backup_container_id: "old-web-id", original_name: "web", was_running: 1 },
    ]));
    await waitFor(() => expect(core.commands()).toContain("list_container"));
  });

  it("offers no backup for an AutoRemove container and records none", async () => {
    const { upgrade, core } = await openUpgrade(web({ State: "exited", Mounts: [{ Type: "volume" }] }), {
      inspect_container_config: () => ({ HostConfig: { AutoRemove: true } }),
    });
    await screen.findByText("This container has AutoRemove enabled, backup is not available");
    expect(d().getByText("Anonymous volumes will not carry over to the new container")).toBeTruthy();
    expect(d().queryByText("Container will be temporarily stopped during upgrade")).toBeNull();
    const box = d().getByRole("checkbox") as HTMLButtonElement;
    expect(box.disabled).toBe(true);
    expect(box.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(d().getByRole("button", { name: "Upgrade" }));
    await waitFor(() => expect(core.argsOf("upgrade_container")[0]).toMatchObject({ enableBackup: false }));
    await upgrade.finish({ new_container_id: "n", backup_container_name: null });
    await waitFor(() => expect(core.commands()).toContain("list_container"));
    expect(core.query("SELECT * FROM upgrade_backups")).toEqual([]);
  });

  it("shows an error message of the run, and Retry returns to the choice as it was", async () => {
    const { upgrade, core } = await openUpgrade(web());
    fireEvent.click(d().getByRole("checkbox"));
    fireEvent.click(d().getByRole("button", { name: "Upgrade" }));
    await waitFor(() => expect(core.argsOf("upgrade_container")[0]).toMatchObject({ enableBackup: false }));
    upgrade.send(progress("Error", "Create failed: no such image. Rolling back..."));
    expect(await screen.findByText("Create failed: no such image. Rolling back...")).toBeTruthy();
    await upgrade.fail({ type: "DockerApiError", message: "no such image" });
    fireEvent.click(d().getByRole("button", { name: "Retry" }));
    expect(await screen.findByText("Upgrade Container")).toBeTruthy();
    expect(d().getByRole("checkbox").getAttribute("aria-checked")).toBe("false");
    expect(core.query("SELECT * FROM upgrade_backups")).toEqual([]);
  });

  it("shows the command's failure, or a fallback without a message", async () => {
    const { upgrade } = await openUpgrade(web());
    fireEvent.click(d().getByRole("button", { name: "Upgrade" }));
    await screen.findByText("Upgrading...");
    await upgrade.fail({ type: "Other", message: "" });
    expect(await screen.findByText("Upgrade failed")).toBeTruthy();
  });

  it("cancels while the image is pulled", async () => {
    const { upgrade, core } = await openUpgrade(web());
    fireEvent.click(d().getByRole("button", { name: "Upgrade" }));
    await screen.findByText("Upgrading...");
    upgrade.send(progress("PullingImage", "Pulling image: x"));
    fireEvent.click(d().getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(core.argsOf("cancel_upgrade_container")).toEqual([{ containerId: "old-web-id" }]));
    upgrade.send(progress("Error", "Upgrade cancelled"));
    expect(await screen.findByText("Upgrade cancelled")).toBeTruthy();
  });
});

describe("rollback", () => {
  type Row = { id: string; was_running: number };
  async function openRollback(answers: Answers, container = web({ Id: "new-web-id" }), wasRunning = true) {
    // The listing still shows the upgraded container: only the rollback itself drops its row.
    const app = await startApp({ list_container: () => [container, web()], ...answers });
    const { upgradeBackupService } = await import("../../../db/upgrade-backup-service");
    await upgradeBackupService.insert("LOCALHOST", container.Id, "old-web-id", "web", wasRunning);
    const rows = await upgradeBackupService.getAll("LOCALHOST");
    act(() => app.useAppStore.setState({ upgradeBackups: { [container.Id]: rows[0] } }));
    const page = await renderContainerDialogs();
    act(() => page.openRollback(container));
    await screen.findByText("Rollback Container");
    fireEvent.click(screen.getByRole("button", { name: "Rollback" }));
    return { ...app, row: rows[0] as unknown as Row };
  }
  const ok = { inspect_container_config: () => ({}), stop_container: () => null, remove_container: () => null, rename_container: () => null, start_container: () => null };

  it("puts the backup back in place and starts it", async () => {
    const { core, useAppStore } = await openRollback(ok);
    expect(await screen.findByText("Container restored from backup")).toBeTruthy();
    expect(core.commands().filter((c) => c !== "list_container" && (c.endsWith("_container") || c === "inspect_container_config"))).toEqual([
      "inspect_container_config",
      "stop_container",
      "remove_container",
      "rename_container",
      "start_container",
    ]);
    expect(core.argsOf("inspect_container_config")).toEqual([{ name: "old-web-id" }]);
    expect(core.argsOf("stop_container")).toEqual([{ name: "web" }]);
    expect(core.argsOf("remove_container")).toEqual([{ name: "web", options: { force: true, v: false } }]);
    expect(core.argsOf("rename_container")).toEqual([{ name: "old-web-id", newName: "web" }]);
    expect(core.argsOf("start_container")).toEqual([{ name: "web" }]);
    expect(core.query("SELECT * FROM upgrade_backups")).toEqual([]);
    expect(useAppStore.getState().rollingBack).toEqual({});
  });

  it("does not start a backup of a container that was stopped, nor stop one that is", async () => {
    const { core } = await openRollback(ok, web({ Id: "new-web-id", State: "exited" }), false);
    await screen.findByText("Container restored from backup");
    expect(core.commands()).not.toContain("stop_container");
    expect(core.commands()).not.toContain("start_container");
  });

  it("drops the row of a backup that is gone and touches nothing", async () => {
    const { core } = await openRollback({
      ...ok,
      inspect_container_config: () => {
        throw { type: "DockerApiError", message: "No such container" };
      },
    });
    expect(await screen.findByText("Backup container no longer exists")).toBeTruthy();
    expect(core.query("SELECT * FROM upgrade_backups")).toEqual([]);
    expect(core.commands()).not.toContain("remove_container");
  });

  it("warns when the restored container does not start", async () => {
    const { core } = await openRollback({
      ...ok,
      start_container: () => {
        throw { type: "DockerApiError", message: "port is already allocated" };
      },
    });
    expect(await screen.findByText("Container restored but failed to start")).toBeTruthy();
    expect(core.query("SELECT * FROM upgrade_backups")).toEqual([]);
  });

  it("keeps the row when a step fails", async () => {
    const { core, useAppStore } = await openRollback({
      ...ok,
      remove_container: () => {
        throw { type: "DockerApiError", message: "removal of container web is already in progress" };
      },
    });
    expect(await screen.findByText("removal of container web is already in progress")).toBeTruthy();
    expect(core.query("SELECT id FROM upgrade_backups")).toHaveLength(1);
    await waitFor(() => expect(useAppStore.getState().rollingBack).toEqual({}));
  });
});

describe("the list's upgrade pieces", () => {
  async function showPieces(answers: Answers, containers: ContainerSummary[]) {
    const app = await startApp(answers);
    const pieces = await import(".");
    const { DropdownMenu, DropdownMenuContent, DropdownMenuTrigger } = await import("../../../components/ui/menus");
    const { ContainerPageContext } = await import("../list/container-page-context");
    const row = vi.fn();
    // The page's openers, noting the dialog the pieces ask for.
    const none = () => {};
    const opened = { upgradeDialogContainer: null as ContainerSummary | null };
    const page = {
      openCommit: none,
      openRename: none,
      openStopRestart: none,
      openRemove: none,
      openCreate: none,
      openUpgrade: (c: ContainerSummary) => void (opened.upgradeDialogContainer = c),
      openRollback: none,
      openBackup: none,
      openRestore: none,
      openTunnels: none,
    };
    await renderInFrame(
      <ContainerPageContext.Provider value={page}>
        <pieces.CheckUpdatesButton />
        {containers.map((c) => (
          <div key={c.Id} data-testid={c.Id} onClick={row}>
            <pieces.UpgradeBadge container={c} />
            <DropdownMenu>
              <DropdownMenuTrigger>menu {c.Id}</DropdownMenuTrigger>
              <DropdownMenuContent>
                <pieces.UpgradeRowMenuItems container={c} />
              </DropdownMenuContent>
            </DropdownMenu>
          </div>
        ))}
      </ContainerPageContext.Provider>,
    );
    return { ...app, row, opened };
  }
  const ten = [
    ...Array.from({ length: 6 }, (_, i) => web({ Id: `a${i}`, Image: "app:1", ImageID: "sha256:a" })),
    ...Array.from({ length: 4 }, (_, i) => web({ Id: `b${i}`, Image: "db:1", ImageID: "sha256:b" })),
  ];
  const check = (a: any) => (a.imageName === "app:1" ? { upgradable: true, remote_digest: "r", local_digest: "l" } : { upgradable: false, remote_digest: "x", local_digest: "x" });
  const openMenu = (id: string) => {
    const trigger = screen.getByText(`menu ${id}`);
    fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false });
  };

  it("checks each image once on its own, marking only upgradable ones; the button checks loudly", async () => {
    const { core, useAppStore, row, opened } = await showPieces({ check_image_upgrade: check, clear_digest_cache: () => null }, ten);
    act(() => useAppStore.setState({ containers: ten }));
    await waitFor(() => expect(screen.getAllByText("Update Available")).toHaveLength(6));
    expect(core.argsOf("check_image_upgrade").map((a) => a.imageName).sort()).toEqual(["app:1", "db:1"]);
    expect(screen.queryByText("Latest")).toBeNull();
    // The same head of the list does not check again.
    act(() => useAppStore.setState({ containers: [...ten] }));
    expect(core.argsOf("check_image_upgrade")).toHaveLength(2);

    fireEvent.click(screen.getByRole("button", { name: "Check for Updates" }));
    await waitFor(() => expect(screen.getAllByText("Latest")).toHaveLength(4));
    expect(core.commands()).toContain("clear_digest_cache");
    expect(core.argsOf("check_image_upgrade")).toHaveLength(4);

    // The badge opens the dialog without a click on the row.
    fireEvent.click(screen.getAllByText("Update Available")[0]);
    expect(opened.upgradeDialogContainer?.Id).toBe("a0");
    expect(row).not.toHaveBeenCalled();
  });

  it("the row's check shows a failure, and its menu offers Upgrade and Rollback where they apply", async () => {
    const { useAppStore } = await showPieces(
      {
        check_image_upgrade: () => {
          throw { type: "RegistryError", message: "Registry returned 401 Unauthorized: " };
        },
      },
      [web({ Id: "c1" })],
    );
    openMenu("c1");
    expect(await screen.findByRole("menuitem", { name: "Check for Update" })).toBeTruthy();
    expect(screen.queryByRole("menuitem", { name: "Upgrade" })).toBeNull();
    expect(screen.queryByRole("menuitem", { name: "Rollback" })).toBeNull();
    fireEvent.click(screen.getByRole("menuitem", { name: "Check for Update" }));
    expect(await screen.findByText("Failed")).toBeTruthy();
    expect(await screen.findByText("Registry returned 401 Unauthorized:")).toBeTruthy();

    act(() =>
      useAppStore.setState({
        upgradeStatus: { c1: { state: "upgradable", remoteDigest: "r", localDigest: "l" } },
        upgradeBackups: { c1: { id: "row", new_container_id: "c1", backup_container_id: "b", original_name: "web", was_running: 1, created_at: "", host_id: "LOCALHOST" } },
        rollingBack: { c1: true },
      }),
    );
    openMenu("c1");
    expect(await screen.findByRole("menuitem", { name: "Upgrade" })).toBeTruthy();
    expect(screen.getByRole("menuitem", { name: "Rolling back..." }).getAttribute("aria-disabled")).toBe("true");
  });
});
