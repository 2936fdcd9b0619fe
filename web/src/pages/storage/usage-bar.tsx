// The whole engine's disk usage as one bar, a segment per kind as wide as its share.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatBytes } from "../../lib/format";
import { useTheme } from "../../themes/theme-provider";
import { KINDS, percentText, sumOf, type DfKind, type DfUsage } from "./df-totals";
import { kindColour } from "./kind-colours";

const FULL_LABEL_PX = 120;
const SIZE_LABEL_PX = 70;

function useWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

export function UsageBar({ usage, onSelect }: { usage: DfUsage; onSelect(kind: DfKind): void }) {
  const { t } = useTranslation();
  const dark = useTheme().resolvedTheme === "dark";
  const total = sumOf(usage, "total");
  const reclaimable = sumOf(usage, "reclaimable");
  const { ref, width } = useWidth();
  const [tip, setTip] = useState<{ kind: DfKind; x: number; y: number } | null>(null);

  return (
    <div className="rounded-xl border bg-card p-4 shadow-sm">
      <div className="mb-3 flex items-baseline justify-between gap-4 text-sm">
        <div>
          <span className="text-2xl font-semibold tabular-nums" data-testid="usage-total">
            {formatBytes(total)}
          </span>{" "}
          <span className="text-muted-foreground">{t("storage.totalUsage")}</span>
        </div>
        <div>
          <span className="font-semibold text-orange-500 tabular-nums" data-testid="usage-reclaimable">
            {formatBytes(reclaimable)}
          </span>{" "}
          <span className="text-muted-foreground">
            {t("storage.reclaimable")} ({percentText(reclaimable, total)})
          </span>
        </div>
      </div>
      <div ref={ref} className="relative flex h-12 w-full overflow-hidden rounded-lg bg-muted" onMouseLeave={() => setTip(null)}>
        {total > 0 &&
          KINDS.filter((k) => usage[k].total > 0).map((kind) => {
            const share = usage[kind].total / total;
            const px = share * width;
            return (
              <button
                key={kind}
                type="button"
                data-kind={kind}
                className="flex h-full min-w-0 flex-col items-center justify-center overflow-hidden border-r border-background/40 text-xs text-white last:border-r-0 hover:brightness-110"
                style={{ width: `${share * 100}%`, background: kindColour(kind, dark) }}
                onClick={() => onSelect(kind)}
                onMouseMove={(e) => setTip({ kind, x: e.clientX, y: e.clientY })}
              >
                {px >= FULL_LABEL_PX ? (
                  <>
                    <span className="font-medium">{t(`storage.kind.${kind}`)}</span>
                    <span className="tabular-nums opacity-90">
                      {formatBytes(usage[kind].total)} · {percentText(usage[kind].total, total)}
                    </span>
                  </>
                ) : px >= SIZE_LABEL_PX ? (
                  <span className="tabular-nums">{formatBytes(usage[kind].total)}</span>
                ) : null}
              </button>
            );
          })}
      </div>
      {tip && (
        <div
          role="tooltip"
          className="pointer-events-none fixed z-50 rounded-md border bg-popover px-3 py-2 text-xs text-popover-foreground shadow-md"
          style={{ left: tip.x + 12, top: tip.y + 12 }}
        >
          <div className="font-medium">{t(`storage.kind.${tip.kind}`)}</div>
          <div className="text-muted-foreground">{t("storage.items", { count: usage[tip.kind].count })}</div>
          <div className="tabular-nums">{formatBytes(usage[tip.kind].total)}</div>
        </div>
      )}
    </div>
  );
}
