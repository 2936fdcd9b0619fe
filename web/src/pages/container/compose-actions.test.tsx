import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { ComposeProject } from "../../commands/compose";
import { composeVerbs } from "./list/compose-project-actions";
import { renderContainerApp, setUpContainerTests } from "./test-support";

setUpContainerTests();

const project = (name: string, status: ComposeProject["status"], workingDir: string | null, configFiles: string | null = null): ComposeProject => ({
  name,
  status,
  workingDir,
  configFiles,
  containerCount: 3,
  runningCount: status === "running" ? 3 : status === "partial" ? 1 : 0,
});

describe("compose project menus", () => {
  it.each([
    ["exited without a folder", project("a", "exited", null), []],
    ["partial with a folder", project("a", "partial", "/srv/a"), ["stop", "restart", "pull"]],
    ["running without a folder", project("a", "running", null), ["stop"]],
    ["stopped with a folder", project("a", "stopped", "/srv/a"), ["up", "pull"]],
    ["with an empty folder label", project("a", "stopped", ""), []],
  ])("lists the verbs of a project %s", (_, p, verbs) => {
    expect(composeVerbs(p)).toEqual(verbs);
  });

  async function openMenuOf(name: string) {
    const card = (await screen.findAllByRole("button", { name: new RegExp(`^${name}`) })).find((b) => b.hasAttribute("aria-expanded")) as HTMLElement;
    await userEvent.click(within(card).getByRole("button", { name: "Project actions" }));
    return screen.findByRole("menu");
  }

  it("runs a verb with the labels' texts, refreshes after it and removes through the dialog", async () => {
    const shop = project("shop", "partial", "/srv/shop", "/srv/shop/a.yml,/srv/shop/b.yml");
    const { pageStore, core } = await renderContainerApp("/container", {
      projects: [shop],
      answers: { check_docker_cli_installed: () => true, compose_stop: () => "", compose_pull: () => "", compose_remove: () => "Removed 3 containers" },
    });
    act(() => pageStore.getState().setViewMode("grouped"));
    const menu = await openMenuOf("shop");
    expect(within(menu).getAllByRole("menuitem").map((i) => i.textContent)).toEqual(["Stop", "Restart", "Pull", "Remove"]);
    const lists = core.argsOf("list_compose_projects").length;
    await userEvent.click(within(menu).getByText("Stop"));
    expect(await screen.findByText("Compose project stopped successfully")).toBeTruthy();
    expect(core.argsOf("compose_stop")).toEqual([{ options: { projectName: "shop", workingDir: "/srv/shop", configFiles: "/srv/shop/a.yml,/srv/shop/b.yml" } }]);
    await waitFor(() => expect(core.argsOf("list_compose_projects").length).toBeGreaterThan(lists));

    await userEvent.click(within(await openMenuOf("shop")).getByText("Remove"));
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain("3 containers will be stopped and removed");
    fireEvent.click(within(dialog).getByRole("checkbox"));
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove" }));
    expect(await screen.findByText("Compose project removed successfully")).toBeTruthy();
    expect(core.argsOf("compose_remove")).toEqual([{ options: { projectName: "shop", removeVolumes: true } }]);
  });

  it("shows the command's own message when a verb fails", async () => {
    const idle = project("idle", "stopped", "/srv/idle");
    const failing = await renderContainerApp("/container", {
      projects: [idle],
      answers: { check_docker_cli_installed: () => true, compose_up: () => Promise.reject({ type: "Command", message: "no such service: web" }) },
    });
    act(() => failing.pageStore.getState().setViewMode("grouped"));
    await userEvent.click(within(await openMenuOf("idle")).getByText("Up"));
    expect(await screen.findByText("no such service: web")).toBeTruthy();
    expect(failing.core.argsOf("compose_up")).toEqual([{ options: { projectName: "idle", workingDir: "/srv/idle", detach: true } }]);
  });

  it("dims the verbs without the docker client and still removes", async () => {
    const idle = project("idle", "stopped", "/srv/idle");
    const { pageStore, core, useAppStore } = await renderContainerApp("/container", { projects: [idle] });
    act(() => useAppStore.setState({ isDockerCliInstalled: false }));
    act(() => pageStore.getState().setViewMode("grouped"));
    const menu = await openMenuOf("idle");
    await waitFor(() => expect(within(menu).getByText("Up").closest("[role=menuitem]")?.getAttribute("aria-disabled")).toBe("true"));
    await userEvent.click(within(menu).getByText("Up"));
    expect(core.argsOf("compose_up")).toEqual([]);
    await userEvent.keyboard("{Escape}");
    await userEvent.click(within(await openMenuOf("idle")).getByText("Remove"));
    expect(await screen.findByRole("alertdialog")).toBeTruthy();
  });
});
