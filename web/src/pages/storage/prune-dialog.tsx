// Removes unused objects of the kinds the user ticks, after saying what it would free.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ChevronRight, LoaderCircle, TriangleAlert } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import type { PruneOptions } from "../../commands/system";
import { Button } from "../../components/ui/button";
import { Checkbox, Label } from "../../components/ui/inputs";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "../../components/ui/layout-primitives";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { formatBytes } from "../../lib/format";
import { cn } from "../../lib/utils";
import { useAppStore } from "../../stores/app";
import { prunedCounts, pruneEstimate, type DfUsage } from "./df-totals";

const DEFAULT_OPTIONS: PruneOptions = { containers: true, images: true, networks: true, volumes: true, buildCache: false };
const OPTION_ORDER = ["containers", "images", "networks", "volumes", "buildCache"] as const;

export function PruneDialog({ open, onOpenChange, usage }: { open: boolean; onOpenChange(open: boolean): void; usage: DfUsage }) {
  const { t } = useTranslation();
  const systemPrune = useAppStore.use.systemPrune();
  const fetchSystemDf = useAppStore.use.fetchSystemDf();
  const isPruning = useAppStore.use.isPruning();
  const [options, setOptions] = useState<PruneOptions>(DEFAULT_OPTIONS);
  const [advanced, setAdvanced] = useState(false);

  async function prune() {
    try {
      const summary = await systemPrune(options);
      const parts = prunedCounts(summary).map(({ kind, count }) => t(`storage.prune.count.${kind}`, { count }));
      toast.success(t("storage.prune.reclaimed", { size: formatBytes(summary.totalReclaimed) }), parts.length ? { description: parts.join(", ") } : undefined);
      await fetchSystemDf();
      onOpenChange(false);
    } catch (error) {
      toast.error(t("storage.prune.failed"), { description: getErrorMessage(error) });
    }
  }

  return (
    <Dialog open={open} onOpenChange={(next) => !isPruning && onOpenChange(next)}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <TriangleAlert className="size-5 text-destructive" />
            {t("storage.systemPrune")}
          </DialogTitle>
          <DialogDescription asChild>
            <div className="space-y-3">
              <p>{t("storage.prune.warning")}</p>
              <p>
                {t("storage.prune.estimate")} <strong data-testid="prune-estimate">{formatBytes(pruneEstimate(usage, options))}</strong>
              </p>
            </div>
          </DialogDescription>
        </DialogHeader>
        <Collapsible open={advanced} onOpenChange={setAdvanced}>
          <CollapsibleTrigger className="flex items-center gap-1 text-sm font-medium">
            <ChevronRight className={cn("size-4 transition-transform", advanced && "rotate-90")} />
            {t("storage.prune.advanced")}
          </CollapsibleTrigger>
          <CollapsibleContent>
            <div className="mt-3 grid gap-2.5 pl-5">
              {OPTION_ORDER.map((key) => (
                <div key={key} className="flex items-center gap-2">
                  <Checkbox
                    id={`prune-${key}`}
                    checked={options[key]}
                    onCheckedChange={(v) => setOptions((o) => ({ ...o, [key]: v === true }))}
                    disabled={isPruning}
                  />
                  <Label htmlFor={`prune-${key}`}>{t(`storage.prune.${key}`)}</Label>
                </div>
              ))}
            </div>
          </CollapsibleContent>
        </Collapsible>
        <DialogFooter>
          <Button variant="outline" disabled={isPruning} onClick={() => onOpenChange(false)}>
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" disabled={isPruning} onClick={() => void prune()}>
            {isPruning && <LoaderCircle className="animate-spin" />}
            {isPruning ? t("storage.prune.running") : t("storage.prune.run")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
