// The action menu of a compose project's card: the verbs through the compose
// client, removal through the engine behind the shared confirmation dialog.
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ArrowUpFromLine, Download, EllipsisVertical, Info, Loader2, RotateCw, Square, Trash2 } from "lucide-react";
import { toast } from "sonner";
import { composeCommands, composeOptionsOf, type ComposeProject } from "../../../commands/compose";
import { getErrorMessage } from "../../../commands/errors";
import { Button } from "../../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from "../../../components/ui/menus";
import { Tooltip, TooltipContent, TooltipTrigger } from "../../../components/ui/tooltip";
import { cn } from "../../../lib/utils";
import { useAppStore } from "../../../stores/app";

type Verb = "up" | "stop" | "restart" | "pull";

const SEND: Record<Verb, (project: ComposeProject) => Promise<unknown>> = {
  up: (p) => composeCommands.composeUp({ ...composeOptionsOf(p), detach: true }),
  stop: (p) => composeCommands.composeStop(composeOptionsOf(p)),
  restart: (p) => composeCommands.composeRestart(composeOptionsOf(p)),
  pull: (p) => composeCommands.composePull(composeOptionsOf(p)),
};
const ICONS: Record<Verb, typeof Square> = { up: ArrowUpFromLine, stop: Square, restart: RotateCw, pull: Download };

/** Which verbs a project's menu lists: running ones stop, folders make up, restart and pull possible. */
export function composeVerbs(project: Pick<ComposeProject, "status" | "workingDir">): Verb[] {
  const active = project.status === "running" || project.status === "partial";
  const withFolder = !!project.workingDir;
  const verbs: Verb[] = [];
  if (!active && withFolder) verbs.push("up");
  if (active) verbs.push("stop");
  if (active && withFolder) verbs.push("restart");
  if (withFolder) verbs.push("pull");
  return verbs;
}

function refreshLists() {
  const app = useAppStore.getState();
  void app.fetchContainers();
  void app.fetchComposeProjects();
}

export function ComposeProjectActions({ project }: { project: ComposeProject }) {
  const { t } = useTranslation();
  const cliInstalled = useAppStore.use.isDockerCliInstalled();
  const [busy, setBusy] = useState(false);

  const run = (verb: Verb) => {
    if (!cliInstalled) return;
    setBusy(true);
    const sent = SEND[verb](project).then((result) => {
      // A pull changes no container: the lists stay.
      if (verb !== "pull") refreshLists();
      return result;
    });
    toast.promise(sent, {
      loading: t(`compose.${verb}Loading`),
      success: t(`compose.${verb}Success`),
      error: (error: unknown) => messageOf(error) ?? t(`compose.${verb}Failed`),
    });
    sent.catch(() => {}).finally(() => setBusy(false));
  };

  const openRemove = () => {
    const app = useAppStore.getState();
    app.setComposeRemoveDialogProps({ projectName: project.name, containerCount: project.containerCount });
    app.setComposeRemoveDialogOpen(true);
  };

  const verbs = composeVerbs(project);
  const item = (verb: Verb): ReactNode => {
    const Icon = ICONS[verb];
    return (
      <DropdownMenuItem
        key={verb}
        aria-disabled={!cliInstalled || undefined}
        className={cn(!cliInstalled && "opacity-50")}
        onSelect={(e) => {
          if (!cliInstalled) e.preventDefault();
          else run(verb);
        }}
      >
        <Icon />
        {t(`compose.${verb}`)}
        {!cliInstalled && (
          <Tooltip>
            <TooltipTrigger asChild>
              <Info className="ml-auto" aria-label={t("compose.dockerCliRequired")} />
            </TooltipTrigger>
            <TooltipContent>{t("compose.dockerCliRequired")}</TooltipContent>
          </Tooltip>
        )}
      </DropdownMenuItem>
    );
  };

  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="icon" className="size-7" disabled={busy} aria-label={t("compose.actions")}>
          {busy ? <Loader2 className="animate-spin" /> : <EllipsisVertical />}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        {verbs.filter((v) => v !== "pull").map(item)}
        {verbs.includes("pull") && (
          <>
            {verbs.length > 1 && <DropdownMenuSeparator />}
            {item("pull")}
          </>
        )}
        {verbs.length > 0 && <DropdownMenuSeparator />}
        <DropdownMenuItem className="text-destructive focus:text-destructive" onSelect={openRemove}>
          <Trash2 />
          {t("compose.remove")}
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/** The rejection's own message, when it carries one. */
export function messageOf(error: unknown): string | undefined {
  if (error !== null && typeof error === "object" && "message" in error) {
    const text = getErrorMessage(error);
    return text ? text : undefined;
  }
  return typeof error === "string" ? getErrorMessage(error) || undefined : undefined;
}
