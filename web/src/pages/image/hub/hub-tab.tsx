// The Docker Hub tab: the search view stays mounted (results, pages and running pulls
// kept) while a repository is open in front of it.
import { useAppStore } from "../../../stores/app";
import { HubRepositoryView } from "./hub-repository-view";
import { HubSearchView } from "./hub-search-view";

export function HubTab() {
  const selected = useAppStore.use.hubSelectedImage();
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <HubSearchView hidden={selected !== null} />
      {selected && <HubRepositoryView image={selected} />}
    </div>
  );
}
