// A circular gauge of a percentage: drawn clamped to 0-100, labelled with the whole percent.
const RADIUS = 34;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export function Gauge({ percent, color, label }: { percent: number; color: string; label: string }) {
  const shown = Math.min(100, Math.max(0, percent));
  return (
    <div className="relative size-24 shrink-0" role="meter" aria-label={label} aria-valuenow={Math.round(percent)} aria-valuemin={0} aria-valuemax={100}>
      <svg viewBox="0 0 80 80" className="size-full -rotate-90">
        <circle cx="40" cy="40" r={RADIUS} fill="none" stroke="currentColor" strokeWidth="7" className="text-muted" />
        <circle
          cx="40"
          cy="40"
          r={RADIUS}
          fill="none"
          stroke={color}
          strokeWidth="7"
          strokeLinecap="round"
          strokeDasharray={CIRCUMFERENCE}
          strokeDashoffset={CIRCUMFERENCE * (1 - shown / 100)}
        />
      </svg>
      <span className="absolute inset-0 flex items-center justify-center text-lg font-semibold tabular-nums">{Math.round(percent)}%</span>
    </div>
  );
}
