// One card per kind: its size, how much of it is still in use, and what pruning would free.
import { useTranslation } from "react-i18next";
import { formatBytes } from "../../lib/format";
import { cn } from "../../lib/utils";
import { inUsePercent, KINDS, type DfKind, type DfUsage } from "./df-totals";

export function KindCards({ usage, selected, onSelect }: { usage: DfUsage; selected: DfKind; onSelect(kind: DfKind): void }) {
  const { t } = useTranslation();
  return (
    <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
      {KINDS.map((kind) => {
        const k = usage[kind];
        return (
          <button
            key={kind}
            type="button"
            data-kind={kind}
            aria-pressed={selected === kind}
            onClick={() => onSelect(kind)}
            className={cn(
              "rounded-xl border bg-card p-4 text-left shadow-sm transition-[box-shadow,border-color] hover:border-primary/50",
              selected === kind && "border-primary ring-2 ring-primary/30",
            )}
          >
            <div className="text-sm text-muted-foreground">
              {t(`storage.kind.${kind}`)} ({k.count})
            </div>
            <div className="mt-1 text-2xl font-semibold tabular-nums">{formatBytes(k.total)}</div>
            <div className="mt-3 h-1.5 w-full overflow-hidden rounded-full bg-muted">
              <div className="h-full rounded-full bg-primary" style={{ width: `${inUsePercent(k)}%` }} />
            </div>
            <div className="mt-2 text-xs text-muted-foreground">{t("storage.reclaimableSize", { size: formatBytes(k.reclaimable) })}</div>
          </button>
        );
      })}
    </div>
  );
}
