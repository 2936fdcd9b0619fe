import { afterEvent, invoke } from "./call";
import type * as core from "./generated/types";

export type ComposeProject = core.ComposeProject;
export type ComposeDeployResult = core.ComposeDeployResult;

/**
 * The project options of the verbs. `configFiles` is the text of compose's label as it
 * stands (files separated by commas); leave it and `workingDir` out when the label is missing.
 */
export type ComposeOptions = core.ComposeUpOptions;
export type ComposeRemoveOptions = core.ComposeRemoveOptions;

/** The verbs' options for a listed project: its name and, when its labels hold them, its files and folder. */
export function composeOptionsOf(project: Pick<ComposeProject, "name" | "workingDir" | "configFiles">): ComposeOptions {
  const options: ComposeOptions = { projectName: project.name };
  if (project.workingDir != null) options.workingDir = project.workingDir;
  if (project.configFiles != null) options.configFiles = project.configFiles;
  return options;
}

const action = <T>(name: string, source: string | undefined, send: () => Promise<T>) => afterEvent("compose_action", name, source, send);

export const composeCommands = {
  listComposeProjects: () => invoke("list_compose_projects"),
  composeUp: (options: ComposeOptions, source?: string) => action("up", source, () => invoke("compose_up", { options })),
  composePull: (options: ComposeOptions) => invoke("compose_pull", { options }),
  composeRestart: (options: ComposeOptions, source?: string) => action("restart", source, () => invoke("compose_restart", { options })),
  composeStop: (options: ComposeOptions, source?: string) => action("stop", source, () => invoke("compose_stop", { options })),
  composeStart: (options: ComposeOptions) => invoke("compose_start", { options }),
  composeRemove: (options: ComposeRemoveOptions, source?: string) => action("remove", source, () => invoke("compose_remove", { options })),
  deployComposeStack: (composeContent: string, projectName: string, envVars: Record<string, string>) =>
    invoke("deploy_compose_stack", { composeContent, projectName, envVars }),
};
