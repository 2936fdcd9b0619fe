import { useState } from "react";
import { useTranslation } from "react-i18next";
import { RefreshCw } from "lucide-react";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";

/** Disabled with a spinning icon while the page's refresh runs, enabled again when it settles. */
export function RefreshButton({ onRefresh, label }: { onRefresh: () => Promise<unknown>; label?: string }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  return (
    <Button
      variant="outline"
      size="sm"
      disabled={busy}
      onClick={(event) => {
        event.stopPropagation();
        setBusy(true);
        onRefresh().then(
          () => setBusy(false),
          () => setBusy(false),
        );
      }}
    >
      <RefreshCw className={cn(busy && "animate-spin")} />
      {label ?? t("common.refresh")}
    </Button>
  );
}
