// The containers grouped by compose project: one card per project, then the standalone ones.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Boxes, ChevronRight, Container, Layers } from "lucide-react";
import type { ComposeProject } from "../../../commands/compose";
import type { ContainerSummary } from "../../../commands/container";
import { composeStateVariant } from "../../../components/status-badge";
import { Badge } from "../../../components/ui/badge";
import { cn } from "../../../lib/utils";
import { useAppStore } from "../../../stores/app";
import { ComposeProjectActions } from "./compose-project-actions";
import { ContainerListPanel } from "./container-list-panel";
import { groupByProject, isRunning } from "./container-rules";

function GroupCard({ icon, title, counts, badge, containers }: { icon: ReactNode; title: string; counts: string; badge?: ReactNode; containers: ContainerSummary[] }) {
  const [open, setOpen] = useState(false);
  const toggle = () => setOpen((o) => !o);
  return (
    <section className="rounded-xl border bg-card shadow-xs">
      <div
        role="button"
        tabIndex={0}
        aria-expanded={open}
        className="flex cursor-pointer select-none items-center gap-3 rounded-xl px-4 py-3 outline-none hover:bg-muted/40 focus-visible:ring-2 focus-visible:ring-ring/40"
        onClick={toggle}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            toggle();
          }
        }}
      >
        <ChevronRight className={cn("size-4 shrink-0 text-muted-foreground transition-transform duration-200", open && "rotate-90")} />
        <span className="flex size-8 shrink-0 items-center justify-center rounded-lg border bg-background text-muted-foreground">{icon}</span>
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-semibold">{title}</div>
          <div className="text-xs text-muted-foreground">{counts}</div>
        </div>
        {badge && (
          <div onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
            {badge}
          </div>
        )}
      </div>
      <div className={cn("grid transition-[grid-template-rows,opacity] duration-200", open ? "grid-rows-[1fr] opacity-100" : "grid-rows-[0fr] opacity-0")}>
        <div className="min-h-0 overflow-hidden">
          {open && (
            <div className="flex flex-col border-t px-4 pb-4 pt-3">
              <ContainerListPanel containers={containers} compact />
            </div>
          )}
        </div>
      </div>
    </section>
  );
}

function ProjectCard({ project, containers }: { project: ComposeProject; containers: ContainerSummary[] }) {
  const { t } = useTranslation();
  return (
    <GroupCard
      icon={<Layers className="size-4" />}
      title={project.name}
      counts={`${project.runningCount}/${project.containerCount} ${t("compose.servicesRunning")}`}
      badge={
        <div className="flex items-center gap-1">
          <Badge variant={composeStateVariant(project.status)}>{t(`compose.status.${project.status}`, { defaultValue: project.status })}</Badge>
          <ComposeProjectActions project={project} />
        </div>
      }
      containers={containers}
    />
  );
}

// The cards' counts and states come from the project list: while the cards show, each new
// container list (an engine event, a refresh) has it read again too, so they follow the engine.
function useProjectsFollowContainers() {
  const reads = useAppStore.use.containersRead();
  const seen = useRef(reads);
  useEffect(() => {
    if (reads === seen.current) return;
    seen.current = reads;
    void useAppStore.getState().fetchComposeProjects();
  }, [reads]);
}

export function GroupedView() {
  const { t } = useTranslation();
  const containers = useAppStore.use.containers();
  const projects = useAppStore.use.composeProjects();
  useProjectsFollowContainers();
  const groups = useMemo(() => groupByProject(containers, projects), [containers, projects]);

  if (!groups.projects.length && !groups.standalone.length)
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 rounded-lg border text-muted-foreground">
        <Container className="size-10 opacity-40" />
        <span className="text-sm">{t("container.noContainersFound")}</span>
      </div>
    );

  const running = groups.standalone.filter(isRunning).length;
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto pb-1">
      {groups.projects.map(({ project, containers: members }) => (
        <ProjectCard key={project.name} project={project} containers={members} />
      ))}
      {groups.standalone.length > 0 && (
        <GroupCard
          icon={<Boxes className="size-4" />}
          title={t("compose.standaloneContainers")}
          counts={`${running}/${groups.standalone.length} ${t("container.running")}`}
          containers={groups.standalone}
        />
      )}
    </div>
  );
}
