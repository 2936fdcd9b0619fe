import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { ComposeProject } from "../../commands/compose";
import { container, renderContainerApp, setUpContainerTests } from "./test-support";

setUpContainerTests();

const engineError = (status: number, message: string) => ({ type: "DockerApiError", message: `Docker responded with status code ${status}: ${message}` });

const web = container("aaa111", "web", "running", { Image: "nginx:1.27", Created: 1_700_000_300, Ports: [{ IP: "0.0.0.0", PrivatePort: 80, PublicPort: 8080, Type: "tcp" }, { IP: "::", PrivatePort: 80, PublicPort: 8080, Type: "tcp" }] });
const db = container("bbb222", "db", "exited", { Image: "postgres:16", Created: 1_700_000_100 });
const cache = container("ccc333", "cache", "paused", { Image: "redis:7", Created: 1_700_000_200 });

// Top to bottom: the table's document holds its rows in the order of the slots they are drawn in.
const rowNames = () =>
  Array.from(document.querySelectorAll("tbody tr[aria-rowindex]"))
    .sort((a, b) => Number(a.getAttribute("aria-rowindex")) - Number(b.getAttribute("aria-rowindex")))
    .filter((r) => r.children.length > 2)
    .map((r) => r.children[2]?.textContent ?? "");

async function openRowMenu(name: string) {
  const row = (await screen.findAllByText(name, { selector: "[data-slot=badge]" }))[0].closest("tr") as HTMLElement;
  await userEvent.click(within(row).getByRole("button", { name: "Container actions" }));
  return screen.findByRole("menu");
}

describe("the container list", () => {
  it("shows the engine's containers with one badge per port mapping and sorts in three steps", async () => {
    await renderContainerApp("/container", { containers: [web, db, cache], settings: { showAllContainers: true } });
    expect(await screen.findByRole("heading", { level: 1, name: "Containers" })).toBeTruthy();
    expect(rowNames()).toEqual(["web", "db", "cache"]);
    expect(screen.getAllByText("8080:80")).toHaveLength(1);

    const header = (name: string) => within(document.querySelector("thead") as HTMLElement).getByRole("button", { name });
    fireEvent.click(header("Image"));
    expect(rowNames()).toEqual(["web", "db", "cache"]);
    fireEvent.click(header("Image"));
    expect(rowNames()).toEqual(["cache", "db", "web"]);
    fireEvent.click(header("Image"));
    expect(rowNames()).toEqual(["web", "db", "cache"]);
    fireEvent.click(header("Created"));
    expect(rowNames()).toEqual(["web", "cache", "db"]);
    fireEvent.click(header("Created"));
    expect(rowNames()).toEqual(["db", "cache", "web"]);
    fireEvent.click(header("Created"));
    expect(rowNames()).toEqual(["web", "db", "cache"]);
  });

  it("draws a window of rows, not all of a thousand", async () => {
    const many = Array.from({ length: 1000 }, (_, i) => container(`id${i}`, `svc-${i}`, "exited"));
    await renderContainerApp("/container", { containers: many, settings: { showAllContainers: true } });
    await screen.findByText("svc-0", { selector: "[data-slot=badge]" });
    const drawn = document.querySelectorAll("tbody tr").length;
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(100);
  });

  it("turns Show All on while searching and off again when the search is cleared", async () => {
    const { core, settings } = await renderContainerApp("/container", { containers: [web, db] });
    await screen.findByText("web", { selector: "[data-slot=badge]" });
    expect(screen.queryByText("db", { selector: "[data-slot=badge]" })).toBeNull();

    const search = screen.getByPlaceholderText("Search by name, image, ID, status or port...");
    fireEvent.change(search, { target: { value: "d" } });
    expect(await screen.findByText("db", { selector: "[data-slot=badge]" })).toBeTruthy();
    expect(settings.getState().showAllContainers).toBe(true);
    expect(core.argsOf("list_container").at(-1)?.options).toEqual({ all: true });
    expect(screen.queryByText("web", { selector: "[data-slot=badge]" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    await waitFor(() => expect(screen.queryByText("db", { selector: "[data-slot=badge]" })).toBeNull());
    expect(settings.getState().showAllContainers).toBe(false);
  });

  it("leaves Show All alone when it was already on", async () => {
    const { settings } = await renderContainerApp("/container", { containers: [web, db], settings: { showAllContainers: true } });
    const search = await screen.findByPlaceholderText("Search by name, image, ID, status or port...");
    fireEvent.change(search, { target: { value: "db" } });
    fireEvent.change(search, { target: { value: "" } });
    await act(async () => {});
    expect(settings.getState().showAllContainers).toBe(true);
  });
});

describe("the row menu", () => {
  it.each([
    ["web", ["Rename", "Stop", "Pause", "Restart", "More", "Check for Update", "Delete"]],
    ["db", ["Rename", "Start", "More", "Check for Update", "Delete"]],
    ["cache", ["Rename", "Unpause", "Restart", "More", "Check for Update", "Delete"]],
  ])("offers by state for %s: %j", async (name, items) => {
    await renderContainerApp("/container", { containers: [web, db, cache], settings: { showAllContainers: true } });
    const menu = await openRowMenu(name);
    expect(within(menu).getAllByRole("menuitem").map((i) => i.textContent)).toEqual(items);
  });

  it("starts a container and says so; an engine refusal shows the engine's text", async () => {
    let refuse = false;
    const { core } = await renderContainerApp("/container", {
      containers: [db],
      settings: { showAllContainers: true },
      answers: {
        start_container: () => {
          if (refuse) throw engineError(500, "driver failed programming external connectivity");
          return null;
        },
      },
    });
    await userEvent.click(within(await openRowMenu("db")).getByRole("menuitem", { name: "Start" }));
    expect(await screen.findByText("Container started")).toBeTruthy();
    expect(core.argsOf("start_container")).toEqual([{ name: "db" }]);
    refuse = true;
    await userEvent.click(within(await openRowMenu("db")).getByRole("menuitem", { name: "Start" }));
    expect(await screen.findByText("Docker responded with status code 500: driver failed programming external connectivity")).toBeTruthy();
  });
});

describe("the remove dialog", () => {
  it("sends the ticked options, refreshes, and keeps the choice for the next removal", async () => {
    const { core } = await renderContainerApp("/container", { containers: [web, db], settings: { showAllContainers: true }, answers: { remove_container: () => null } });
    await userEvent.click(within(await openRowMenu("web")).getByRole("menuitem", { name: "Delete" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog.textContent).toContain("Are you sure to remove the container web?");
    await userEvent.click(within(dialog).getByRole("checkbox", { name: "All Selected" }));
    expect(within(dialog).getByRole("checkbox", { name: "Force (kill if running)" }).dataset.state).toBe("checked");
    await userEvent.click(within(dialog).getByRole("checkbox", { name: "Volumes (remove associated volumes)" }));
    expect(within(dialog).getByRole("checkbox", { name: "All Selected" }).dataset.state).toBe("unchecked");
    const listed = core.argsOf("list_container").length;
    await userEvent.click(within(dialog).getByRole("button", { name: "Remove" }));
    expect(await screen.findByText("Container removed successfully")).toBeTruthy();
    expect(core.argsOf("remove_container")).toEqual([{ name: "web", options: { force: true, v: false } }]);
    expect(core.argsOf("list_container").length).toBeGreaterThan(listed);

    await userEvent.click(within(await openRowMenu("db")).getByRole("menuitem", { name: "Delete" }));
    const again = await screen.findByRole("alertdialog");
    expect(within(again).getByRole("checkbox", { name: "Force (kill if running)" }).dataset.state).toBe("checked");
  });

  it("shows the engine's refusal of a running container under a fixed title", async () => {
    await renderContainerApp("/container", {
      containers: [web],
      answers: { remove_container: () => { throw engineError(409, "cannot remove container \"/web\": container is running: stop the container before removing or force remove"); } },
    });
    await userEvent.click(within(await openRowMenu("web")).getByRole("menuitem", { name: "Delete" }));
    await userEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Remove" }));
    expect(await screen.findByText("Failed to remove container")).toBeTruthy();
    expect(screen.getByText(/status code 409: cannot remove container/)).toBeTruthy();
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});

describe("the rename dialog", () => {
  it("stays open with the engine's reason when the name is taken, and closes after a rename", async () => {
    let taken = true;
    const { core } = await renderContainerApp("/container", {
      containers: [web],
      answers: {
        rename_container: () => {
          if (taken) throw engineError(409, "Conflict. The container name \"/db\" is already in use");
          return null;
        },
      },
    });
    await userEvent.click(within(await openRowMenu("web")).getByRole("menuitem", { name: "Rename" }));
    const dialog = await screen.findByRole("dialog");
    const field = within(dialog).getByLabelText("Name") as HTMLInputElement;
    expect(field.value).toBe("web");
    fireEvent.change(field, { target: { value: "db" } });
    await userEvent.click(within(dialog).getByRole("button", { name: "Update" }));
    expect(await screen.findByText(/already in use/)).toBeTruthy();
    expect(screen.getByRole("dialog")).toBeTruthy();

    taken = false;
    fireEvent.change(field, { target: { value: " web 2" } });
    await userEvent.click(within(dialog).getByRole("button", { name: "Update" }));
    expect(await screen.findByText("Container renamed successfully")).toBeTruthy();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(core.argsOf("rename_container").at(-1)).toEqual({ name: "web", newName: " web 2" });
  });
});

describe("the stop and restart dialog", () => {
  it.each([
    ["the typed seconds", "Stop", "stop_container", "45", false, { name: "web", timeout: 45 }],
    ["no timeout for an empty field", "Stop", "stop_container", "", false, { name: "web" }],
    ["0 when forced", "Restart", "restart_container", "45", true, { name: "web", timeout: 0 }],
  ])("sends %s", async (_, item, command, field, force, args) => {
    const { core } = await renderContainerApp("/container", { containers: [web], answers: { [command]: () => null } });
    await userEvent.click(within(await openRowMenu("web")).getByRole("menuitem", { name: item }));
    const dialog = await screen.findByRole("dialog");
    const input = within(dialog).getByLabelText("Timeout") as HTMLInputElement;
    expect(input.value).toBe("30");
    fireEvent.change(input, { target: { value: field } });
    if (force) {
      await userEvent.click(within(dialog).getByRole("checkbox", { name: `Force ${item.toLowerCase()}` }));
      expect(input.disabled).toBe(true);
    }
    await userEvent.click(within(dialog).getByRole("button", { name: item }));
    await waitFor(() => expect(core.argsOf(command)).toEqual([args]));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("refuses a fractional timeout and reports a refused stop", async () => {
    const { core } = await renderContainerApp("/container", { containers: [web], answers: { stop_container: () => { throw engineError(404, "No such container: web"); } } });
    await userEvent.click(within(await openRowMenu("web")).getByRole("menuitem", { name: "Stop" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Timeout"), { target: { value: "2.5" } });
    expect((within(dialog).getByRole("button", { name: "Stop" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText("Timeout"), { target: { value: "1" } });
    await userEvent.click(within(dialog).getByRole("button", { name: "Stop" }));
    expect(await screen.findByText("Docker responded with status code 404: No such container: web")).toBeTruthy();
    expect(core.argsOf("stop_container")).toEqual([{ name: "web", timeout: 1 }]);
  });
});

describe("batch mode", () => {
  it("stops the selected containers and reports a partial failure, then clears the selection", async () => {
    const three = [container("a1", "one", "running"), container("a2", "two", "running"), container("a3", "", "running")];
    const { core } = await renderContainerApp("/container", {
      containers: three,
      answers: { stop_container: (a) => { if (a?.name === "two") throw engineError(500, "tried to kill container, but did not receive an exit event"); return null; } },
    });
    await screen.findByText("one", { selector: "[data-slot=badge]" });
    await userEvent.click(screen.getByRole("button", { name: "Batch Mode" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Select all" }));
    expect(screen.getByText("Selected 3 containers")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Stop" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("You are about to stop the following 3 containers:")).toBeTruthy();
    expect(within(dialog).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["one", "two", three[2].Id]);
    fireEvent.change(within(dialog).getByLabelText("Timeout"), { target: { value: "" } });
    await userEvent.click(within(dialog).getByRole("button", { name: "Stop" }));
    expect(await screen.findByText("2 succeeded, 1 failed.")).toBeTruthy();
    expect(core.argsOf("stop_container")).toEqual([
      { name: "one", timeout: 0 },
      { name: "two", timeout: 0 },
      { name: three[2].Id, timeout: 0 },
    ]);
    await waitFor(() => expect(screen.getByText("Selected 0 containers")).toBeTruthy());
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("deletes with the chosen options and counts the successes", async () => {
    const { core } = await renderContainerApp("/container", { containers: [web, db], settings: { showAllContainers: true }, answers: { remove_container: () => null } });
    await screen.findByText("web", { selector: "[data-slot=badge]" });
    await userEvent.click(screen.getByRole("button", { name: "Batch Mode" }));
    await userEvent.click(screen.getAllByRole("checkbox", { name: "Select row" })[1]);
    await userEvent.click(screen.getByRole("button", { name: "Delete" }));
    const dialog = await screen.findByRole("alertdialog");
    await userEvent.click(within(dialog).getByRole("checkbox", { name: "Volumes (remove associated volumes)" }));
    await userEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    expect(await screen.findByText("Deleted 1 containers.")).toBeTruthy();
    expect(core.argsOf("remove_container")).toEqual([{ name: "db", options: { force: false, v: true } }]);
  });
});

describe("the grouped view", () => {
  const member = (id: string, name: string, state: string, service: string) =>
    container(id, name, state, { Labels: { "com.docker.compose.project": "shop", "com.docker.compose.service": service } });
  const projects = [
    { name: "idle", status: "stopped" as const, configFiles: null, workingDir: null, containerCount: 2, runningCount: 0 },
    { name: "shop", status: "partial" as const, configFiles: "/srv/shop/compose.yml", workingDir: "/srv/shop", containerCount: 3, runningCount: 2 },
  ];

  it("shows a card per project, even one without listed containers, then the standalone ones", async () => {
    const { pageStore } = await renderContainerApp("/container", {
      containers: [member("s1", "shop-web-1", "running", "web"), member("s2", "shop-api-1", "running", "api"), web],
      projects,
    });
    act(() => pageStore.getState().setViewMode("grouped"));
    const card = async (name: RegExp) => (await screen.findAllByRole("button", { name })).find((b) => b.hasAttribute("aria-expanded")) as HTMLElement;
    const idle = await card(/^idle/);
    expect(idle.textContent).toContain("0/2 services running");
    expect(within(idle).getByText("Stopped")).toBeTruthy();
    const shop = await card(/^shop/);
    expect(shop.textContent).toContain("2/3 services running");
    expect(within(shop).getByText("Partial")).toBeTruthy();
    const standalone = await card(/^Standalone Containers/);
    expect(standalone.textContent).toContain("1/1 running");
    const badge = { selector: "[data-slot=badge]" };
    expect(screen.queryByText("shop-web-1", badge)).toBeNull();

    fireEvent.keyDown(shop, { key: "Enter" });
    expect(await screen.findByText("shop-web-1", badge)).toBeTruthy();
    expect(rowNames()).toEqual(["shop-api-1", "shop-web-1"]);
    fireEvent.click(idle);
    expect(await screen.findAllByText("No containers found.")).toHaveLength(1);
  });

  it("reads the projects again with every container list, so the cards follow the engine", async () => {
    let shop: ComposeProject = { ...projects[1] };
    const { useAppStore, pageStore, core } = await renderContainerApp("/container", { answers: { list_compose_projects: () => [shop] } });
    act(() => pageStore.getState().setViewMode("grouped"));
    const card = async () => (await screen.findAllByRole("button", { name: /^shop/ })).find((b) => b.hasAttribute("aria-expanded")) as HTMLElement;
    expect((await card()).textContent).toContain("2/3 services running");
    const before = core.argsOf("list_compose_projects").length;
    // A container event makes the store read the container list again.
    shop = { ...shop, status: "running", runningCount: 3 };
    await act(() => useAppStore.getState().fetchContainers());
    // A plain query inside the wait: a finder there would spend the whole wait on one slow try.
    const cardNow = () => screen.getAllByRole("button", { name: /^shop/ }).find((b) => b.hasAttribute("aria-expanded"));
    await waitFor(() => expect(cardNow()?.textContent).toContain("3/3 services running"), { timeout: 5000 });
    expect(within(await card()).getByText("Running")).toBeTruthy();
    expect(core.argsOf("list_compose_projects")).toHaveLength(before + 1);
  });

  it("says so when there is nothing at all", async () => {
    const { pageStore } = await renderContainerApp("/container");
    act(() => pageStore.getState().setViewMode("grouped"));
    expect(await screen.findByText("No containers found.")).toBeTruthy();
  });
});

describe("the backup and restore entries", () => {
  it.each<[string, string | null]>([
    ["/container?action=backup&name=web&state=running", "Backup Container"],
    ["/container?action=restore", "Restore Container"],
    ["/container?action=backup", null],
  ])("the route %s opens %s and its query is cleared", async (route, title) => {
    const { router } = await renderContainerApp("/container", { containers: [web] });
    await act(() => router.navigate(route));
    if (title) expect(await screen.findByRole("heading", { name: title })).toBeTruthy();
    else expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(router.state.location.search).toBe(""));
  });

  it("opens the backup dialog from the row's More menu and the restore dialog from the header", async () => {
    await renderContainerApp("/container", { containers: [web] });
    const menu = await openRowMenu("web");
    await userEvent.click(within(menu).getByRole("menuitem", { name: "More" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "Backup" }));
    expect(await screen.findByRole("heading", { name: "Backup Container" })).toBeTruthy();
    expect(screen.getByRole("switch")).toBeTruthy();
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await userEvent.click(screen.getByRole("button", { name: "Restore" }));
    expect(await screen.findByText("Select a backup file to restore")).toBeTruthy();
  });
});
