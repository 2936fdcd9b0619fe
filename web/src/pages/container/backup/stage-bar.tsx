// The stage text and bar both dialogs show while a run is in progress.
export function StageBar({ stage, percent }: { stage: string; percent: number }) {
  return (
    <div className="flex flex-col gap-2">
      <div className="text-sm text-muted-foreground">{stage}</div>
      <div className="h-2 w-full overflow-hidden rounded-full bg-muted" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
        <div className="h-full bg-primary transition-[width]" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}
