// The palette opens the backup and restore dialogs through the Containers page's query
// ("?action=backup&name=…&state=…", "?action=restore"): read once when it appears, then cleared.
import { useEffect } from "react";
import { useSearchParams } from "react-router";
import { useContainerPage } from "../list/container-page-context";

export function BackupRouteDialogs() {
  const { openBackup, openRestore } = useContainerPage();
  const [query, setQuery] = useSearchParams();
  useEffect(() => {
    const action = query.get("action");
    if (action === null) return;
    const name = query.get("name");
    if (action === "restore") openRestore();
    else if (action === "backup" && name) openBackup({ name, state: query.get("state") ?? "" });
    setQuery({}, { replace: true });
  }, [query, setQuery, openBackup, openRestore]);
  return null;
}
