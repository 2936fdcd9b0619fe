import { afterEvent, invoke, invokePending } from "./call";
import type * as core from "./generated/types";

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

export type ComposeProject = core.ComposeProject;

/** The compose files of a project: its label holds them separated by commas. */
export const composeConfigFiles = (label: string | null): string[] =>
  (label ?? "").split(",").map((f) => f.trim()).filter(Boolean);

const action = (name: string, source: string | undefined, send: () => Promise<unknown>) =>
  afterEvent("compose_action", name, source, send);

export const composeCommands = {
  listComposeProjects: () => invoke("list_compose_projects"),
  composeUp: (options: ComposeOptions, source?: string) => action("up", source, () => invokePending<unknown>("compose_up", { options })),
  composePull: (options: ComposeOptions) => invokePending<unknown>("compose_pull", { options }),
  composeRestart: (options: ComposeOptions, source?: string) =>
    action("restart", source, () => invokePending<unknown>("compose_restart", { options })),
  composeStop: (options: ComposeOptions, source?: string) => action("stop", source, () => invokePending<unknown>("compose_stop", { options })),
  composeStart: (options: ComposeOptions) => invokePending<unknown>("compose_start", { options }),
  composeRemove: (options: ComposeOptions, source?: string) =>
    action("remove", source, () => invokePending<unknown>("compose_remove", { options })),
};
