import { afterEvent, invoke } from "./call";

export interface ComposeOptions {
  projectName: string;
  configFiles?: string[];
  workingDir?: string;
  envFile?: string;
  profile?: string;
  progress?: string;
  dryRun?: boolean;
  detach?: boolean;
  removeVolumes?: boolean;
}

export interface ComposeProject {
  name: string;
  status: "running" | "stopped" | "exited" | "partial";
  /** The label's text as compose wrote it (files separated by commas), null when missing. */
  configFiles: string | null;
  workingDir: string | null;
  containerCount: number;
  runningCount: number;
}

/** The compose files of a project: its label holds them separated by commas. */
export const composeConfigFiles = (label: string | null): string[] =>
  (label ?? "").split(",").map((f) => f.trim()).filter(Boolean);

const action = (name: string, source: string | undefined, send: () => Promise<unknown>) =>
  afterEvent("compose_action", name, source, send);

export const composeCommands = {
  listComposeProjects: () => invoke<ComposeProject[]>("list_compose_projects"),
  composeUp: (options: ComposeOptions, source?: string) => action("up", source, () => invoke<unknown>("compose_up", { options })),
  composePull: (options: ComposeOptions) => invoke<unknown>("compose_pull", { options }),
  composeRestart: (options: ComposeOptions, source?: string) =>
    action("restart", source, () => invoke<unknown>("compose_restart", { options })),
  composeStop: (options: ComposeOptions, source?: string) => action("stop", source, () => invoke<unknown>("compose_stop", { options })),
  composeStart: (options: ComposeOptions) => invoke<unknown>("compose_start", { options }),
  composeRemove: (options: ComposeOptions, source?: string) =>
    action("remove", source, () => invoke<unknown>("compose_remove", { options })),
};
