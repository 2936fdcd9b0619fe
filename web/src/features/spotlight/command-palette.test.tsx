import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../../test/fake-core";
import { installDomShims } from "../../test/dom";

installDomShims();

type Answer = (a?: any) => unknown;
let core: FakeCore;

const refused = (command: string) => () => {
  throw `command ${command} not found`;
};

const CONTAINERS = [
  { Id: "c1", Names: ["/db"], State: "exited" },
  { Id: "c2", Names: ["/web"], State: "running" },
  { Id: "c3", Names: [], State: "created" },
  { Id: "c4", Names: ["/api"], State: "running" },
];

async function renderPalette({ answers = {} as Record<string, Answer>, stored = undefined as object | undefined } = {}) {
  vi.resetModules();
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  core = installFakeCore({
    get_current_runtime_context: () => ({ preference: "auto", detectedKind: "docker", composeSupported: true }),
    list_container: () => CONTAINERS,
    list_image: refused("list_image"),
    list_networks: refused("list_networks"),
    list_volumes: refused("list_volumes"),
    list_compose_projects: refused("list_compose_projects"),
    navigate_main_window: () => null,
    start_spotlight_drag: () => null,
    "plugin:window|hide": () => null,
    ...answers,
  });
  if (stored) core.store.set("persist", stored);
  const i18n = await import("../../i18n");
  i18n.initI18n();
  const { SpotlightApp } = await import("../../app/spotlight-app");
  render(<SpotlightApp />);
  await screen.findByPlaceholderText("Type a command or search...");
  await vi.waitFor(() => expect(core.commands()).toContain("list_container"));
  return { i18n };
}

const input = () => screen.getByRole("combobox") as HTMLInputElement;
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });
const key = (k: string) => fireEvent.keyDown(input(), { key: k });
// A group with no matching item stays in the document, hidden.
const headings = () => [...document.querySelectorAll("[cmdk-group]:not([hidden]) [cmdk-group-heading]")].map((h) => h.textContent);
const group = (heading: string) => {
  const node = [...document.querySelectorAll("[cmdk-group]")].find((g) => g.querySelector("[cmdk-group-heading]")?.textContent === heading);
  if (!node) throw new Error(`no group ${heading}`);
  return node as HTMLElement;
};
const itemsOf = (heading: string) =>
  [...group(heading).querySelectorAll("[cmdk-item]")].map((i) => i.querySelector("span")?.textContent);
const hides = () => core.commands().filter((c) => c === "plugin:window|hide").length;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  document.documentElement.className = "";
});

describe("root page", () => {
  it("lists running containers first in the engine's order, and leaves out every group whose list failed", async () => {
    await renderPalette();
    await screen.findByText("web");
    expect(headings()).toEqual(["Pages", "Containers", "Actions"]);
    expect(itemsOf("Containers")).toEqual(["web", "api", "db", "c3"]);
    expect(within(group("Containers")).getAllByText(/running|exited|created/).map((b) => b.textContent)).toEqual([
      "running",
      "running",
      "exited",
      "created",
    ]);
    expect(itemsOf("Pages")).toEqual(["Dashboard", "Containers", "Images", "Networks", "Volumes", "Events", "Storage", "Settings"]);
    expect(itemsOf("Actions")).toEqual(["Build Image", "System Prune", "Restore Container"]);
  });

  it("with the engine unreachable shows only Pages and Actions", async () => {
    await renderPalette({ answers: { get_current_runtime_context: refused("ctx"), list_container: refused("list_container") } });
    await vi.waitFor(() => expect(core.commands()).toContain("list_compose_projects"));
    expect(headings()).toEqual(["Pages", "Actions"]);
  });

  it("asks for no compose projects when the runtime does not support compose", async () => {
    await renderPalette({
      answers: {
        get_current_runtime_context: () => ({ preference: "auto", detectedKind: "podman", composeSupported: false }),
        list_compose_projects: () => [{ name: "shop", status: "running", workingDir: "/srv/shop", configFiles: null, containerCount: 2, runningCount: 2 }],
      },
    });
    await screen.findByText("web");
    expect(core.commands()).not.toContain("list_compose_projects");
    expect(headings()).not.toContain("Compose");
  });

  it("shows images by tag or 12 hex digits with their size, and the other groups in order", async () => {
    await renderPalette({
      answers: {
        list_image: () => [
          { Id: "sha256:0123456789abcdef0123", RepoTags: ["nginx:latest"], Size: 1536 },
          { Id: "sha256:fedcba9876543210fedc", RepoTags: [], Size: 500 },
          { Id: "sha256:aaaabbbbccccddddeeee", RepoTags: null, Size: 3 * 1024 ** 3 },
        ],
        list_compose_projects: () => [{ name: "shop", status: "partial", workingDir: "/srv/shop", configFiles: "compose.yml", containerCount: 2, runningCount: 1 }],
        list_networks: () => [{ Id: "n1", Name: "bridge" }],
        list_volumes: () => [{ Name: "data" }],
      },
    });
    await screen.findByText("nginx:latest");
    expect(headings()).toEqual(["Pages", "Containers", "Images", "Compose", "Networks", "Volumes", "Actions"]);
    expect(itemsOf("Images")).toEqual(["nginx:latest", "fedcba987654", "aaaabbbbcccc"]);
    expect(within(group("Images")).getByText("1.5 KB")).toBeTruthy();
    expect(within(group("Images")).getByText("500 B")).toBeTruthy();
    expect(within(group("Images")).getByText("3.0 GB")).toBeTruthy();
    expect(within(group("Compose")).getByText("partial")).toBeTruthy();
    // An untagged image is found by its full id.
    type("fedcba9876543210");
    expect(headings()).toEqual(["Images"]);
    expect(itemsOf("Images")).toEqual(["fedcba987654"]);
  });

  it("searches containers by the word container and their name, and shows No results when nothing matches", async () => {
    await renderPalette({ answers: { list_networks: () => [{ Id: "n9", Name: "backend-net" }] } });
    await screen.findByText("web");
    type("container we");
    expect(itemsOf("Containers")[0]).toBe("web");
    type("backend-net");
    expect(itemsOf("Networks")).toEqual(["backend-net"]);
    type("zzzzqqqq");
    expect(screen.getByText("No results found.")).toBeTruthy();
  });

  it("refreshes the lists whenever the window gains focus", async () => {
    let list = CONTAINERS.slice(0, 1);
    await renderPalette({ answers: { list_container: () => list } });
    await screen.findByText("db");
    list = [{ Id: "c9", Names: ["/fresh"], State: "running" }, ...list];
    act(() => core.emit("window://focus", null));
    await screen.findByText("fresh");
    expect(itemsOf("Containers")).toEqual(["fresh", "db"]);
    expect(document.activeElement).toBe(input());
  });
});

describe("action pages", () => {
  const openContainer = async (name: string) => {
    fireEvent.click(await screen.findByText(name));
    await vi.waitFor(() => expect(input().placeholder).toBe(name));
  };

  it("offers Start for a stopped container and Stop and Restart for a running one", async () => {
    await renderPalette();
    await openContainer("db");
    expect(headings()).toEqual(["Container Actions", "Navigate", "Danger Zone"]);
    expect(itemsOf("Container Actions")).toEqual(["Start"]);
    expect(itemsOf("Navigate")).toEqual(["View Logs", "Terminal", "Stats", "Inspect", "Files", "Processes", "Backup"]);
    expect(itemsOf("Danger Zone")).toEqual(["Remove"]);
    key("Escape");
    await openContainer("web");
    expect(itemsOf("Container Actions")).toEqual(["Stop", "Restart"]);
  });

  it("navigates the main window with the container selected and keeps its page and search", async () => {
    await renderPalette();
    await openContainer("web");
    type("log");
    fireEvent.click(screen.getByText("View Logs"));
    await vi.waitFor(() => expect(core.argsOf("navigate_main_window")).toEqual([{ route: "/logs?id=c2" }]));
    fireEvent.click(screen.getByText("View Logs"));
    expect(input().placeholder).toBe("web");
    expect(input().value).toBe("log");
    type("");
    fireEvent.click(screen.getByText("Inspect"));
    await vi.waitFor(() => expect(core.argsOf("navigate_main_window").at(-1)).toEqual({ route: "/info?id=c2" }));
    // The backup dialog opens on the Containers page, by the container's name and listed state.
    fireEvent.click(screen.getByText("Backup"));
    await vi.waitFor(() =>
      expect(core.argsOf("navigate_main_window").at(-1)).toEqual({ route: "/container?action=backup&name=web&state=running" }),
    );
  });

  it("starts a container at once: success toast, back to the root page, window hidden", async () => {
    await renderPalette({ answers: { start_container: () => null } });
    await openContainer("db");
    fireEvent.click(screen.getByText("Start"));
    expect(await screen.findByText("Start: db")).toBeTruthy();
    expect(core.argsOf("start_container")).toEqual([{ name: "db" }]);
    expect(input().placeholder).toBe("Type a command or search...");
    expect(hides()).toBe(1);
    // Shown again later, the palette does not bring back the toast of its last showing.
    act(() => core.emit("window://focus", null));
    await vi.waitFor(() => expect(screen.queryByText("Start: db")).toBeNull());
  });

  it("shows the engine's refusal and stays on the page when an action fails", async () => {
    const message = "Docker responded with status code 409: You cannot remove a running container c2. Stop the container before attempting removal or force remove";
    await renderPalette({ answers: { remove_container: () => Promise.reject({ type: "DockerApiError", message }) } });
    await openContainer("web");
    fireEvent.click(screen.getByText("Remove"));
    expect(await screen.findByText(`Remove failed: ${message}`)).toBeTruthy();
    // Sent as it is: no options, so the engine refuses a running container.
    expect(core.argsOf("remove_container")).toEqual([{ name: "web" }]);
    expect(input().placeholder).toBe("web");
    expect(hides()).toBe(0);
  });

  it("sends stop and restart without a time limit", async () => {
    await renderPalette({ answers: { stop_container: () => null, restart_container: () => null } });
    await openContainer("web");
    fireEvent.click(screen.getByText("Stop"));
    await screen.findByText("Stop: web");
    await openContainer("api");
    fireEvent.click(screen.getByText("Restart"));
    await screen.findByText("Restart: api");
    expect(core.argsOf("stop_container")).toEqual([{ name: "web" }]);
    expect(core.argsOf("restart_container")).toEqual([{ name: "api" }]);
  });

  it("offers only Inspect for the engine's own networks; deletions go through the main window", async () => {
    await renderPalette({ answers: { list_networks: () => [{ Id: "n1", Name: "bridge" }, { Id: "n2", Name: "shop_default" }], list_volumes: () => [{ Name: "my data" }] } });
    fireEvent.click(await screen.findByText("bridge"));
    await vi.waitFor(() => expect(input().placeholder).toBe("bridge"));
    expect(headings()).toEqual(["Navigate"]);
    key("Escape");
    fireEvent.click(await screen.findByText("shop_default"));
    fireEvent.click(await screen.findByText("Delete"));
    key("Escape");
    fireEvent.click(await screen.findByText("my data"));
    fireEvent.click(await screen.findByText("Delete"));
    expect(core.argsOf("navigate_main_window")).toEqual([
      { route: "/network?networkAction=remove&networkId=n2" },
      { route: "/volume?volumeAction=remove&volumeName=my%20data" },
    ]);
  });

  it("runs compose actions with the project's files, and removes through the main window", async () => {
    const project = { name: "my shop", status: "running", workingDir: "/srv/shop", configFiles: "/srv/shop/compose.yml,/srv/shop/compose.override.yml", containerCount: 3, runningCount: 3 };
    await renderPalette({ answers: { list_compose_projects: () => [project], compose_up: () => null } });
    fireEvent.click(await screen.findByText("my shop"));
    expect(itemsOf("Compose Actions")).toEqual(["Up", "Stop", "Restart"]);
    fireEvent.click(screen.getByText("Up"));
    await screen.findByText("Up: my shop");
    expect(core.argsOf("compose_up")).toEqual([
      // The label's text as it stands: the core gives each of its files its own -f.
      { options: { projectName: "my shop", workingDir: "/srv/shop", configFiles: "/srv/shop/compose.yml,/srv/shop/compose.override.yml", detach: true } },
    ]);
    fireEvent.click(await screen.findByText("my shop"));
    fireEvent.click(screen.getByText("Remove"));
    expect(core.argsOf("navigate_main_window")).toEqual([{ route: "/container?composeAction=remove&projectName=my%20shop&containerCount=3" }]);
  });

  it("sends no folder or files for a project whose labels lack them", async () => {
    const project = { name: "bare", status: "exited", workingDir: null, configFiles: null, containerCount: 1, runningCount: 0 };
    await renderPalette({ answers: { list_compose_projects: () => [project], compose_stop: () => "" } });
    fireEvent.click(await screen.findByText("bare"));
    fireEvent.click(screen.getByText("Stop"));
    await screen.findByText("Stop: bare");
    expect(core.argsOf("compose_stop")).toEqual([{ options: { projectName: "bare" } }]);
  });
});

describe("keys and window", () => {
  it("Escape goes back a page, then hides; Backspace goes back only from an empty field", async () => {
    await renderPalette();
    fireEvent.click(await screen.findByText("web"));
    type("st");
    key("Backspace");
    expect(input().placeholder).toBe("web");
    type("");
    key("Backspace");
    expect(input().placeholder).toBe("Type a command or search...");
    fireEvent.click(screen.getByText("web"));
    type("st");
    key("Escape");
    expect(input().placeholder).toBe("Type a command or search...");
    expect(input().value).toBe("");
    expect(hides()).toBe(0);
    key("Escape");
    expect(hides()).toBe(1);
  });

  it("hides 100 ms after losing focus unless the focus comes back first", async () => {
    await renderPalette();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    act(() => core.emit("window://blur", null));
    act(() => vi.advanceTimersByTime(60));
    act(() => core.emit("window://focus", null));
    act(() => vi.advanceTimersByTime(500));
    expect(hides()).toBe(0);
    act(() => core.emit("window://blur", null));
    act(() => vi.advanceTimersByTime(100));
    expect(hides()).toBe(1);
  });

  it("a drag on the strip keeps the palette open through the focus loss it causes, for 2 s", async () => {
    await renderPalette();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    fireEvent.mouseDown(document.querySelector("[data-drag-strip]") as Element, { button: 0, clientX: 30, clientY: 5 });
    expect(core.argsOf("start_spotlight_drag")).toEqual([{ x: 30, y: 5 }]);
    expect(document.documentElement.dataset.spotlightDragging).toBe("true");
    act(() => core.emit("window://blur", null));
    act(() => vi.advanceTimersByTime(500));
    expect(hides()).toBe(0);
    act(() => vi.advanceTimersByTime(1600));
    expect(document.documentElement.dataset.spotlightDragging).toBeUndefined();
    act(() => core.emit("window://blur", null));
    act(() => vi.advanceTimersByTime(100));
    expect(hides()).toBe(1);
  });

  it("takes the stored language at mount and follows later changes of the stored settings", async () => {
    await renderPalette({ stored: { language: "ja", logLevel: "info" } });
    await screen.findByPlaceholderText("コマンドを入力するか検索...");
    act(() => core.emit("store://change", { path: "persist.json", key: "persist", value: { language: "es" }, exists: true }));
    expect(await screen.findByText("Páginas")).toBeTruthy();
    // Changes of other keys or files are not the settings.
    act(() => core.emit("store://change", { path: "other.json", key: "persist", value: { language: "zh" }, exists: true }));
    expect(screen.getByText("Páginas")).toBeTruthy();
    expect(document.documentElement.dataset.spotlight).toBe("true");
  });

  it("follows the theme the main window writes", async () => {
    localStorage.setItem("theme", "dark");
    await renderPalette();
    expect(document.documentElement.className).toBe("dark");
    act(() => {
      localStorage.setItem("theme", "light");
      window.dispatchEvent(new StorageEvent("storage", { key: "theme", newValue: "light" }));
    });
    expect(document.documentElement.className).toBe("light");
  });
});
