import { useState } from "react";
import { useTranslation } from "react-i18next";
import { RefreshCw } from "lucide-react";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";

/**
 * Disabled with a spinning icon while the page's refresh runs, enabled again when it settles;
 * `loading` marks a refresh the page started by itself the same way.
 */
export function RefreshButton({ onRefresh, label, loading = false }: { onRefresh: () => Promise<unknown>; label?: string; loading?: boolean }) {
  const { t } = useTranslation();
  const [clicked, setClicked] = useState(false);
  const busy = clicked || loading;
  return (
    <Button
      variant="outline"
      size="sm"
      disabled={busy}
      onClick={(event) => {
        event.stopPropagation();
        setClicked(true);
        onRefresh().then(
          () => setClicked(false),
          () => setClicked(false),
        );
      }}
    >
      <RefreshCw className={cn(busy && "animate-spin")} />
      {label ?? t("common.refresh")}
    </Button>
  );
}
