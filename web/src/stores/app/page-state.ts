// State shared by components that several places open: dialogs, Docker Hub browsing,
// the frame's own drawers and notices, the application log and background tasks.
import { getErrorMessage } from "../../commands/errors";
import { runtimeCommands, type RuntimeContext } from "../../commands/runtime";
import { stateCommands } from "../../commands/state";
import type { Slice } from "./types";

export interface AppLogEntry {
  id: number;
  timestamp: number;
  level: number;
  message: string;
}

export interface Task {
  id: string;
  type: string;
  status: "running" | "completed" | "error";
  progress: number;
  message: string;
  startTime: number;
}

export const APP_LOG_LIMIT = 5000;

export interface PageStateSlice {
  hubQuery: string;
  hubSearchQuery: string;
  hubSearchPage: number;
  hubSearchResponse: unknown;
  hubSelectedImage: unknown;
  hubDetailImageKey: string | null;
  hubDetail: unknown;
  hubTagsImageKey: string | null;
  hubTagsPage: number;
  hubTagsResponse: unknown;
  hubDetailTab: string;
  setHubQuery(q: string): void;
  setHubSearchQuery(q: string): void;
  setHubSearchPage(page: number): void;
  setHubSearchResponse(response: unknown): void;
  setHubSelectedImage(image: unknown): void;
  setHubDetail(imageKey: string | null, detail: unknown): void;
  setHubTags(imageKey: string | null, page: number, response: unknown): void;
  setHubDetailTab(tab: string): void;

  containerUpdateDialogOpen: boolean;
  containerUpdateDialogProps: { name: string };
  setContainerUpdateDialogOpen(open: boolean): void;
  openContainerUpdateDialog(props: { name: string }): void;
  closeContainerUpdateDialog(): void;
  containerSetTimeoutDialogOpen: boolean;
  containerSetTimeoutDialogProps: { name: string; type: "stop" | "restart" };
  setContainerSetTimeoutDialogOpen(open: boolean): void;
  openContainerSetTimeoutDialog(props: { name: string; type: "stop" | "restart" }): void;
  closeContainerSetTimeoutDialog(): void;
  containerRemoveDialogOpen: boolean;
  containerRemoveDialogProps: { name: string };
  setContainerRemoveDialogOpen(open: boolean): void;
  openContainerRemoveDialog(props: { name: string }): void;
  closeContainerRemoveDialog(): void;
  containerCreateDialogOpen: boolean;
  containerCloneSource: unknown;
  setContainerCloneSource(source: unknown): void;
  setContainerCreateDialogOpen(open: boolean): void;
  openContainerCreateDialog(): void;
  closeContainerCreateDialog(): void;

  appLogShow: boolean;
  currentRuntimeContext?: RuntimeContext;
  isShowUpdateNotification: boolean;
  isDockerCliInstalled: boolean;
  updaterState?: Record<string, unknown>;
  setAppLogShow(open: boolean): void;
  openAppLog(): void;
  closeAppLog(): void;
  setIsShowUpdateNotification(show: boolean): void;
  updateUpdaterState(partial: Record<string, unknown>): void;
  refreshCurrentRuntimeContext(): Promise<void>;
  checkDockerCliInstalled(): Promise<void>;

  appLogs: AppLogEntry[];
  setAppLogs(list: AppLogEntry[]): void;
  addAppLog(entry: { level: number; message: string }): void;
  /** Several records at once, each with the time it arrived in the page. */
  addAppLogs(entries: { level: number; message: string; timestamp: number }[]): void;

  tasks: Task[];
  addTask(task: Task): void;
  updateTask(id: string, partial: Partial<Task>): void;
  removeTask(id: string): void;
  clearCompletedTasks(): void;
}

let nextLogId = 1;

export const createPageStateSlice: Slice<PageStateSlice> = (set, get) => ({
  hubQuery: "",
  hubSearchQuery: "",
  hubSearchPage: 1,
  hubSearchResponse: null,
  hubSelectedImage: null,
  hubDetailImageKey: null,
  hubDetail: null,
  hubTagsImageKey: null,
  hubTagsPage: 1,
  hubTagsResponse: null,
  hubDetailTab: "overview",
  setHubQuery: (hubQuery) => set({ hubQuery }),
  setHubSearchQuery: (hubSearchQuery) => set({ hubSearchQuery }),
  setHubSearchPage: (hubSearchPage) => set({ hubSearchPage }),
  setHubSearchResponse: (hubSearchResponse) => set({ hubSearchResponse }),
  setHubSelectedImage: (hubSelectedImage) => set({ hubSelectedImage }),
  setHubDetail: (hubDetailImageKey, hubDetail) => set({ hubDetailImageKey, hubDetail }),
  setHubTags: (hubTagsImageKey, hubTagsPage, hubTagsResponse) => set({ hubTagsImageKey, hubTagsPage, hubTagsResponse }),
  setHubDetailTab: (hubDetailTab) => set({ hubDetailTab }),

  containerUpdateDialogOpen: false,
  containerUpdateDialogProps: { name: "" },
  setContainerUpdateDialogOpen: (containerUpdateDialogOpen) => set({ containerUpdateDialogOpen }),
  openContainerUpdateDialog: (containerUpdateDialogProps) => set({ containerUpdateDialogProps, containerUpdateDialogOpen: true }),
  closeContainerUpdateDialog: () => set({ containerUpdateDialogOpen: false }),
  containerSetTimeoutDialogOpen: false,
  containerSetTimeoutDialogProps: { name: "", type: "stop" },
  setContainerSetTimeoutDialogOpen: (containerSetTimeoutDialogOpen) => set({ containerSetTimeoutDialogOpen }),
  openContainerSetTimeoutDialog: (containerSetTimeoutDialogProps) => set({ containerSetTimeoutDialogProps, containerSetTimeoutDialogOpen: true }),
  closeContainerSetTimeoutDialog: () => set({ containerSetTimeoutDialogOpen: false }),
  containerRemoveDialogOpen: false,
  containerRemoveDialogProps: { name: "" },
  setContainerRemoveDialogOpen: (containerRemoveDialogOpen) => set({ containerRemoveDialogOpen }),
  openContainerRemoveDialog: (containerRemoveDialogProps) => set({ containerRemoveDialogProps, containerRemoveDialogOpen: true }),
  closeContainerRemoveDialog: () => set({ containerRemoveDialogOpen: false }),
  containerCreateDialogOpen: false,
  containerCloneSource: null,
  setContainerCloneSource: (containerCloneSource) => set({ containerCloneSource }),
  setContainerCreateDialogOpen: (containerCreateDialogOpen) => set({ containerCreateDialogOpen }),
  openContainerCreateDialog: () => set({ containerCreateDialogOpen: true }),
  closeContainerCreateDialog: () => set({ containerCreateDialogOpen: false, containerCloneSource: null }),

  appLogShow: false,
  currentRuntimeContext: undefined,
  isShowUpdateNotification: false,
  isDockerCliInstalled: true,
  setAppLogShow: (appLogShow) => set({ appLogShow }),
  openAppLog: () => set({ appLogShow: true }),
  closeAppLog: () => set({ appLogShow: false }),
  setIsShowUpdateNotification: (isShowUpdateNotification) => set({ isShowUpdateNotification }),
  updateUpdaterState: (partial) => set({ updaterState: { ...get().updaterState, ...partial } }),
  async refreshCurrentRuntimeContext() {
    try {
      set({ currentRuntimeContext: await runtimeCommands.getCurrentRuntimeContext() });
    } catch (error) {
      set({ currentRuntimeContext: undefined });
      throw new Error(getErrorMessage(error));
    }
  },
  async checkDockerCliInstalled() {
    set({ isDockerCliInstalled: await stateCommands.checkDockerCliInstalled() });
  },

  appLogs: [],
  setAppLogs: (appLogs) => set({ appLogs }),
  addAppLog: (entry) => get().addAppLogs([{ ...entry, timestamp: Date.now() }]),
  addAppLogs(entries) {
    const next = [...get().appLogs, ...entries.map((entry) => ({ ...entry, id: nextLogId++ }))];
    set({ appLogs: next.length > APP_LOG_LIMIT ? next.slice(next.length - APP_LOG_LIMIT) : next });
  },

  tasks: [],
  addTask: (task) => set({ tasks: [...get().tasks, task] }),
  updateTask: (id, partial) => set({ tasks: get().tasks.map((t) => (t.id === id ? { ...t, ...partial } : t)) }),
  removeTask: (id) => set({ tasks: get().tasks.filter((t) => t.id !== id) }),
  clearCompletedTasks: () => set({ tasks: get().tasks.filter((t) => t.status === "running") }),
});
