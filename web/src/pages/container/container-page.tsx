// The container list page ("/container"): the engine's containers, flat or grouped by
// compose project, with the row actions, batch mode and the page's dialogs.
import { PageContainer } from "../../components/page-container";
import { useAppStore } from "../../stores/app";
import { BackupRouteDialogs } from "./backup/route-dialogs";
import { ContainerDialogs } from "./container-dialogs";
import { ContainerHeader } from "./container-header";
import { useContainerPageStore } from "./container-page-store";
import { ContainerListPanel } from "./list/container-list-panel";
import { GroupedView } from "./list/grouped-view";

function FlatView() {
  const containers = useAppStore.use.containers();
  return <ContainerListPanel containers={containers} />;
}

export default function ContainerPage() {
  const mode = useContainerPageStore.use.viewMode();
  return (
    <ContainerDialogs>
      <BackupRouteDialogs />
      <PageContainer>
        <ContainerHeader />
        <div key={mode} className="flex min-h-0 flex-1 flex-col animate-in fade-in-0 duration-150">
          {mode === "grouped" ? <GroupedView /> : <FlatView />}
        </div>
      </PageContainer>
    </ContainerDialogs>
  );
}
