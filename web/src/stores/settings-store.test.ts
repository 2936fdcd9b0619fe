// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../test/fake-core";

let core: FakeCore;

async function loadWith(stored: unknown, answers = {}) {
  vi.resetModules();
  core = installFakeCore({ set_log_level: () => null, set_current_container_id: () => null, ...answers });
  if (stored !== undefined) core.store.set("persist", stored);
  (await import("../i18n")).initI18n();
  const mod = await import("./settings-store");
  await mod.loadSettings();
  return mod;
}

beforeEach(() => vi.restoreAllMocks());

describe("loading persist.json", () => {
  it("without the key gives the defaults and still sends the language's log level", async () => {
    const { useSettingsStore, SETTINGS_DEFAULTS, settingsHydrated } = await loadWith(undefined);
    const { i18n } = await import("../i18n");
    const state = useSettingsStore.getState();
    for (const [key, value] of Object.entries(SETTINGS_DEFAULTS)) expect(state[key as keyof typeof state], key).toEqual(value);
    expect(core.argsOf("set_log_level")).toEqual([{ level: "info" }]);
    expect(core.argsOf("set_current_container_id")).toEqual([]);
    expect(i18n.language).toBe("en");
    expect(settingsHydrated()).toBe(true);
    expect(core.argsOf("plugin:store|set")).toEqual([]);
  });

  it("merges a partial stored object over the defaults and applies it to the core", async () => {
    const { useSettingsStore } = await loadWith({
      language: "ja",
      logLevel: "debug",
      lastSelectedContainerId: "c1",
      terminalSettings: { fontSize: 18 },
      dockerSocketPath: null,
      sidebarCollapsedGroups: { workloads: false },
      importedK8sClusters: [{ id: "kube-a" }, { id: "kube-b" }],
      retiredSetting: 7,
    });
    const s = useSettingsStore.getState();
    expect(s.language).toBe("ja");
    expect(s.terminalSettings).toEqual({ fontSize: 18, cursorBlink: true, cursorStyle: "block" });
    expect(s.sidebarCollapsedGroups).toEqual({ helm: true, workloads: false });
    expect(s.importedK8sClusters.map((c) => c.id)).toEqual(["kube-a", "kube-b"]);
    expect(s.dockerSocketPath).toBeNull();
    expect(core.commands().filter((c) => !c.startsWith("plugin:"))).toEqual(["set_current_container_id", "set_log_level"]);
    expect(core.argsOf("set_log_level")).toEqual([{ level: "debug" }]);
    const { i18n } = await import("../i18n");
    expect(i18n.language).toBe("ja");

    s.setTrayStyle("stats");
    await vi.waitFor(() => expect(core.store.get("persist")).toMatchObject({ trayStyle: "stats", language: "ja", retiredSetting: 7 }));
    expect(Object.values(core.store.get("persist") as object).some((v) => typeof v === "function")).toBe(false);
  });

  it("an unreadable store file gives the defaults", async () => {
    const { useSettingsStore } = await loadWith(undefined, {
      "plugin:store|get": () => {
        throw "store resource 1 not found";
      },
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(useSettingsStore.getState().language).toBe("en");
    expect(core.argsOf("set_log_level")).toEqual([{ level: "info" }]);
  });
});

describe("setters", () => {
  it("puts the previous shortcut back when the core cannot register the new one", async () => {
    const { useSettingsStore } = await loadWith(
      { spotlightShortcut: "Ctrl+;" },
      {
        update_global_shortcut: (a: any) => {
          if (a.shortcut === "Hyper+Nope") throw { type: "Error", message: "unknown key" };
          return null;
        },
      },
    );
    await useSettingsStore.getState().setSpotlightShortcut("Hyper+Nope");
    expect(useSettingsStore.getState().spotlightShortcut).toBe("Ctrl+;");
    expect((core.store.get("persist") as any).spotlightShortcut).toBe("Ctrl+;");
    await useSettingsStore.getState().setSpotlightShortcut("Ctrl+Shift+K");
    await vi.waitFor(() => expect((core.store.get("persist") as any).spotlightShortcut).toBe("Ctrl+Shift+K"));
  });

  it("changes one entry of a map or record and keeps the rest", async () => {
    const { useSettingsStore } = await loadWith({ tableColumnSizing: { image: { name: 200 } } });
    const s = useSettingsStore.getState();
    s.setTableColumnSizing("container", { name: 120 });
    s.setTerminalSettings({ cursorStyle: "bar" });
    s.upsertImportedK8sCluster({ id: "a", name: "a", clusterType: "kubeconfig", status: "running", context: "x" });
    s.upsertImportedK8sCluster({ id: "b", name: "b", clusterType: "kubeconfig", status: "running", context: "y" });
    s.upsertImportedK8sCluster({ id: "a", name: "a2", clusterType: "kubeconfig", status: "running", context: "x" });
    const after = useSettingsStore.getState();
    expect(after.tableColumnSizing).toEqual({ image: { name: 200 }, container: { name: 120 } });
    expect(after.terminalSettings).toEqual({ fontSize: 14, cursorBlink: true, cursorStyle: "bar" });
    expect(after.importedK8sClusters.map((c) => `${c.id}:${c.name}`)).toEqual(["a:a2", "b:b"]);
  });

  it("tells the core the selected container before storing it, even when the core refuses", async () => {
    const { useSettingsStore } = await loadWith(undefined, {
      set_current_container_id: () => {
        throw { type: "DockerError", message: "no engine" };
      },
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await useSettingsStore.getState().setLastSelectedContainerId("abc");
    expect(core.argsOf("set_current_container_id")).toEqual([{ id: "abc" }]);
    expect(useSettingsStore.getState().lastSelectedContainerId).toBe("abc");
  });
});
