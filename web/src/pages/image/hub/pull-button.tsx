// The pull control of a Docker Hub row: ready, downloaded (a local image carries the
// reference) or pulling, with a circle filled to the pull's percentage that turns into a
// cancel cross while hovered or focused.
import { useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { Check, Download, X } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { WithTooltip } from "../../../components/ui/tooltip";
import type { RowPull } from "./use-row-pulls";

function ProgressCircle({ percentage }: { percentage?: number }) {
  const radius = 12;
  const length = 2 * Math.PI * radius;
  const known = percentage !== undefined;
  return (
    <span className="relative inline-flex size-7 items-center justify-center" role="progressbar" aria-valuenow={percentage}>
      <svg viewBox="0 0 28 28" className={known ? "size-7 -rotate-90" : "size-7 animate-spin [animation-duration:2s]"}>
        <circle cx="14" cy="14" r={radius} fill="none" strokeWidth="2.5" className="stroke-muted" />
        <circle
          cx="14"
          cy="14"
          r={radius}
          fill="none"
          strokeWidth="2.5"
          strokeLinecap="round"
          className="stroke-primary"
          strokeDasharray={length}
          strokeDashoffset={known ? length * (1 - percentage / 100) : length * 0.25}
        />
      </svg>
      {known && <span className="absolute text-[9px] font-medium tabular-nums">{percentage}</span>}
    </span>
  );
}

// Focus from the keyboard shows the cross; the focus a click leaves behind does not.
function keyboardFocus(element: HTMLElement): boolean {
  try {
    return element.matches(":focus-visible");
  } catch {
    return true;
  }
}

export function PullButton({
  reference,
  pull,
  downloaded,
  onPull,
  onCancel,
}: {
  reference: string;
  pull?: RowPull;
  downloaded: boolean;
  onPull(): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  const [pointed, setPointed] = useState(false);
  const [focused, setFocused] = useState(false);
  const cross = pull && (pointed || focused);
  const label = pull ? t("hub.cancelPull") : downloaded ? t("hub.downloadedImage", { image: reference }) : t("hub.pullImage", { image: reference });
  const click = (e: MouseEvent) => {
    // The row behind opens the repository; the control's click is its own.
    e.stopPropagation();
    if (!pull) onPull();
    else if (cross) onCancel();
  };
  return (
    <WithTooltip label={label}>
      <Button
        variant="ghost"
        size="icon"
        className="size-8 rounded-full"
        aria-label={label}
        data-state-pull={pull ? "pulling" : downloaded ? "downloaded" : "ready"}
        onClick={click}
        onPointerEnter={() => setPointed(true)}
        onPointerLeave={() => setPointed(false)}
        onFocus={(e) => setFocused(keyboardFocus(e.currentTarget))}
        onBlur={() => setFocused(false)}
      >
        {pull ? (
          cross ? (
            <X className="text-destructive" />
          ) : (
            <ProgressCircle percentage={pull.percentage} />
          )
        ) : downloaded ? (
          <Check className="text-green-600" />
        ) : (
          <Download className="text-muted-foreground" />
        )}
      </Button>
    </WithTooltip>
  );
}
