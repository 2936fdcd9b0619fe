// The user's settings and the page's memory of its last choices, kept in the store
// file "persist.json" under the key "persist".
import { create } from "zustand";
import { persist, type PersistStorage } from "zustand/middleware";
import { loadStore, type KeyValueStore } from "../api/store";
import { analyticsTracker } from "../analytics/tracker";
import { changeLanguage } from "../bridge";
import { containerCommands } from "../commands/container";
import { logLevelCommands, type LogLevel } from "../commands/log-level";
import { updateGlobalShortcut } from "../commands/shortcut";
import type { RuntimePreference } from "../commands/runtime";
import type { K8sClusterInfo } from "../commands/k8s/cluster";
import { deepMerge } from "./deep-merge";
import { SETTINGS_FILE, SETTINGS_KEY } from "./settings-file";
import { withSelectors } from "./with-selectors";

export { SETTINGS_FILE, SETTINGS_KEY };

export type CursorStyle = "block" | "underline" | "bar";
export interface TerminalSettings {
  fontSize: number;
  cursorBlink: boolean;
  cursorStyle: CursorStyle;
}
export type LocalConnectionType = "socket" | "tcp" | "wsl2";
export type TrayStyle = "icon" | "stats";

export interface SettingsData {
  lastSelectedHostId?: string;
  lastSelectedContainerId?: string;
  lastSelectedK8sClusterId?: string;
  showAllContainers: boolean;
  tableColumnSizing: Record<string, Record<string, number>>;
  language: string;
  terminalTheme: string;
  terminalSettings: TerminalSettings;
  dockerSocketPath: string | null;
  localConnectionType: LocalConnectionType;
  runtimePreference: RuntimePreference;
  tcpAddress: string | null;
  logLevel: LogLevel;
  analyticsEnabled: boolean;
  defaultShell: string;
  containerTerminalConfigs: Record<string, { shell: string; user: string }>;
  notificationsEnabled: boolean;
  notifyOnUnhealthy: boolean;
  notifyOnContainerExit: boolean;
  spotlightShortcut: string;
  trayStyle: TrayStyle;
  trivyDbRepository: string;
  onboardingCompleted: boolean;
  importedK8sClusters: K8sClusterInfo[];
  k8sNamespaceByClusterId: Record<string, string>;
  lastK3dUpdateCheck: number;
  sidebarCollapsedGroups: Record<string, boolean>;
  k8sAutoReconnect: boolean;
  k8sMaxRetries: number;
  dnsSuffix: string;
  dnsPort: number;
  dnsGuidanceDismissed: boolean;
}

export interface SettingsActions {
  setLastSelectedHostId(id: string): void;
  setLastSelectedContainerId(id: string): Promise<void>;
  setShowAllContainers(value: boolean): void;
  setTableColumnSizing(table: string, sizing: Record<string, number>): void;
  setLanguage(code: string): void;
  setLogLevel(level: LogLevel): void;
  setTerminalTheme(id: string): void;
  setTerminalSettings(partial: Partial<TerminalSettings>): void;
  setDockerSocketPath(path: string | null): void;
  setLocalConnectionType(type: LocalConnectionType): void;
  setRuntimePreference(preference: RuntimePreference): void;
  setTcpAddress(address: string | null): void;
  setAnalyticsEnabled(value: boolean): void;
  setDefaultShell(shell: string): void;
  setNotificationsEnabled(value: boolean): void;
  setNotifyOnUnhealthy(value: boolean): void;
  setNotifyOnContainerExit(value: boolean): void;
  setTrayStyle(style: TrayStyle): void;
  setTrivyDbRepository(repository: string): void;
  setOnboardingCompleted(value: boolean): void;
  setContainerTerminalConfig(containerId: string, config: { shell: string; user: string }): void;
  setSpotlightShortcut(shortcut: string): Promise<void>;
  setLastSelectedK8sClusterId(id: string): void;
  setK8sNamespaceForCluster(clusterId: string, namespace: string): void;
  upsertImportedK8sCluster(cluster: K8sClusterInfo): void;
  removeImportedK8sCluster(id: string): void;
  setLastK3dUpdateCheck(time: number): void;
  setK8sAutoReconnect(value: boolean): void;
  setK8sMaxRetries(count: number): void;
  setDnsSuffix(suffix: string): void;
  setDnsPort(port: number): void;
  setDnsGuidanceDismissed(value: boolean): void;
  setSidebarGroupCollapsed(group: string, collapsed: boolean): void;
}

export type SettingsState = SettingsData & SettingsActions;

export const SETTINGS_DEFAULTS: SettingsData = {
  showAllContainers: false,
  tableColumnSizing: {},
  language: "en",
  terminalTheme: "tarnowick-dark",
  terminalSettings: { fontSize: 14, cursorBlink: true, cursorStyle: "block" },
  dockerSocketPath: null,
  localConnectionType: "socket",
  runtimePreference: "auto",
  tcpAddress: null,
  logLevel: "info",
  analyticsEnabled: true,
  defaultShell: "/bin/sh",
  containerTerminalConfigs: {},
  notificationsEnabled: true,
  notifyOnUnhealthy: true,
  notifyOnContainerExit: true,
  spotlightShortcut: "CmdOrCtrl+;",
  trayStyle: "icon",
  trivyDbRepository: "",
  onboardingCompleted: false,
  importedK8sClusters: [],
  k8sNamespaceByClusterId: {},
  lastK3dUpdateCheck: 0,
  sidebarCollapsedGroups: { helm: true },
  k8sAutoReconnect: true,
  k8sMaxRetries: 3,
  dnsSuffix: "k8s.local",
  dnsPort: 5353,
  dnsGuidanceDismissed: false,
};

let storeFile: Promise<KeyValueStore> | null = null;
const openStoreFile = () => (storeFile ??= loadStore(SETTINGS_FILE));

const dataOnly = (state: object) =>
  Object.fromEntries(Object.entries(state).filter(([, v]) => typeof v !== "function")) as SettingsData;

/** Reads and writes the whole state as one JSON value, without any version wrapper. */
const storage: PersistStorage<SettingsData> = {
  async getItem() {
    try {
      const value = await (await openStoreFile()).get<SettingsData>(SETTINGS_KEY);
      return value === null || value === undefined ? null : { state: value, version: 0 };
    } catch (error) {
      console.error("Failed to read settings:", error);
      return null;
    }
  },
  async setItem(_name, value) {
    try {
      await (await openStoreFile()).set(SETTINGS_KEY, value.state);
    } catch (error) {
      console.error("Failed to write settings:", error);
    }
  },
  async removeItem() {},
};

/** What the loaded state tells the rest of the system, in this order. */
function applyLoaded(state: SettingsState): void {
  if (state.lastSelectedContainerId) void containerCommands.setCurrentContainerId(state.lastSelectedContainerId);
  if (state.language) void changeLanguage(state.language);
  if (state.logLevel) logLevelCommands.setLogLevel(state.logLevel).catch((e) => console.error(e));
}

const useSettingsStoreBase = create<SettingsState>()(
  persist<SettingsState, [], [], SettingsData>(
    (set, get): SettingsState => {
      const field =
        <K extends keyof SettingsData>(key: K) =>
        (value: SettingsData[K]) =>
          set({ [key]: value } as Pick<SettingsData, K>);
      return {
        ...SETTINGS_DEFAULTS,
        setLastSelectedHostId: field("lastSelectedHostId") as (id: string) => void,
        async setLastSelectedContainerId(id) {
          await containerCommands.setCurrentContainerId(id);
          set({ lastSelectedContainerId: id });
        },
        setShowAllContainers: field("showAllContainers"),
        setTableColumnSizing: (table, sizing) => set({ tableColumnSizing: { ...get().tableColumnSizing, [table]: sizing } }),
        setLanguage(code) {
          void changeLanguage(code);
          set({ language: code });
        },
        setLogLevel(level) {
          logLevelCommands.setLogLevel(level).catch((e) => console.error(e));
          set({ logLevel: level });
        },
        setTerminalTheme: field("terminalTheme"),
        setTerminalSettings: (partial) => set({ terminalSettings: { ...get().terminalSettings, ...partial } }),
        setDockerSocketPath: field("dockerSocketPath"),
        setLocalConnectionType: field("localConnectionType"),
        setRuntimePreference: field("runtimePreference"),
        setTcpAddress: field("tcpAddress"),
        setAnalyticsEnabled: field("analyticsEnabled"),
        setDefaultShell: field("defaultShell"),
        setNotificationsEnabled: field("notificationsEnabled"),
        setNotifyOnUnhealthy: field("notifyOnUnhealthy"),
        setNotifyOnContainerExit: field("notifyOnContainerExit"),
        setTrayStyle: field("trayStyle"),
        setTrivyDbRepository: field("trivyDbRepository"),
        setOnboardingCompleted: field("onboardingCompleted"),
        setContainerTerminalConfig: (containerId, config) =>
          set({ containerTerminalConfigs: { ...get().containerTerminalConfigs, [containerId]: config } }),
        async setSpotlightShortcut(shortcut) {
          const previous = get().spotlightShortcut;
          set({ spotlightShortcut: shortcut });
          try {
            await updateGlobalShortcut(shortcut);
          } catch {
            set({ spotlightShortcut: previous });
          }
        },
        setLastSelectedK8sClusterId: field("lastSelectedK8sClusterId") as (id: string) => void,
        setK8sNamespaceForCluster: (clusterId, namespace) =>
          set({ k8sNamespaceByClusterId: { ...get().k8sNamespaceByClusterId, [clusterId]: namespace } }),
        upsertImportedK8sCluster(cluster) {
          const list = get().importedK8sClusters;
          const index = list.findIndex((c) => c.id === cluster.id);
          set({ importedK8sClusters: index < 0 ? [...list, cluster] : list.map((c, i) => (i === index ? cluster : c)) });
        },
        removeImportedK8sCluster: (id) => set({ importedK8sClusters: get().importedK8sClusters.filter((c) => c.id !== id) }),
        setLastK3dUpdateCheck: field("lastK3dUpdateCheck"),
        setK8sAutoReconnect: field("k8sAutoReconnect"),
        setK8sMaxRetries: field("k8sMaxRetries"),
        setDnsSuffix: field("dnsSuffix"),
        setDnsPort: field("dnsPort"),
        setDnsGuidanceDismissed: field("dnsGuidanceDismissed"),
        setSidebarGroupCollapsed: (group, collapsed) =>
          set({ sidebarCollapsedGroups: { ...get().sidebarCollapsedGroups, [group]: collapsed } }),
      };
    },
    {
      name: SETTINGS_KEY,
      storage,
      skipHydration: true,
      partialize: dataOnly,
      merge: (stored, current) => deepMerge(current, stored) as SettingsState,
      onRehydrateStorage: () => (state) => {
        if (state) applyLoaded(state);
      },
    },
  ),
);

export const useSettingsStore = withSelectors(useSettingsStoreBase);

/** Loads the stored settings once; resolves when the store counts as loaded. */
let loading: Promise<void> | null = null;
export function loadSettings(): Promise<void> {
  return (loading ??= useSettingsStore.persist.rehydrate() as Promise<void>);
}

export const settingsHydrated = () => useSettingsStore.persist.hasHydrated();
export const onSettingsHydrated = (fn: () => void) => useSettingsStore.persist.onFinishHydration(fn);

analyticsTracker.bindSettings({
  hasHydrated: settingsHydrated,
  onFinishHydration: onSettingsHydrated,
  analyticsEnabled: () => useSettingsStore.getState().analyticsEnabled,
});
