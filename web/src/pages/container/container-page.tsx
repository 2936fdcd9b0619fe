// The container list page ("/container"): the engine's containers, flat or grouped by
// compose project, with the row actions, batch mode and the page's dialogs.
import { useMemo, useState } from "react";
import { PageContainer } from "../../components/page-container";
import { useAppStore } from "../../stores/app";
import { CommitDialog } from "./commit-dialog";
import { CreateContainerDialog } from "./create/create-container-dialog";
import { ContainerHeader } from "./container-header";
import { RemoveContainerDialog } from "./dialogs/remove-dialog";
import { RenameContainerDialog } from "./dialogs/rename-dialog";
import { StopRestartDialog } from "./dialogs/timeout-dialog";
import { ContainerListPanel } from "./list/container-list-panel";
import { ContainerPageContext, type CommitTarget } from "./list/container-page-context";
import { GroupedView } from "./list/grouped-view";
import { UpgradeDialogs } from "./upgrade";

function FlatView() {
  const containers = useAppStore.use.containers();
  return <ContainerListPanel containers={containers} />;
}

export default function ContainerPage() {
  const mode = useAppStore.use.containerViewMode();
  const [commit, setCommit] = useState<(CommitTarget & { open: boolean }) | null>(null);
  const actions = useMemo(() => ({ openCommit: (target: CommitTarget) => setCommit({ ...target, open: true }) }), []);

  return (
    <ContainerPageContext.Provider value={actions}>
      <PageContainer>
        <ContainerHeader />
        <div key={mode} className="flex min-h-0 flex-1 flex-col animate-in fade-in-0 duration-150">
          {mode === "grouped" ? <GroupedView /> : <FlatView />}
        </div>
      </PageContainer>
      <RemoveContainerDialog />
      <RenameContainerDialog />
      <StopRestartDialog />
      <CommitDialog
        open={!!commit?.open}
        onOpenChange={(open) => setCommit((c) => (c ? { ...c, open } : c))}
        name={commit?.name ?? ""}
        state={commit?.state ?? ""}
      />
      <CreateContainerDialog />
      <UpgradeDialogs />
    </ContainerPageContext.Provider>
  );
}
