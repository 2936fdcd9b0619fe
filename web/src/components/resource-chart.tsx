// A small area chart of resource figures over time, shared by the dashboard and the
// statistics page. Drawn as one SVG path per series: the figures change every second or
// two while the page is open, and a general chart library spent many times the CPU of
// everything else on the page redrawing them.
import { useMemo, useState } from "react";

export interface ChartSeries<T> {
  key: keyof T & string;
  label: string;
  color: string;
  /** A dashed line without fill, for the second series of a pair. */
  dashed?: boolean;
}

interface Props<T> {
  data: T[];
  series: ChartSeries<T>[];
  /** The horizontal position of a point (hidden); the tooltip shows it as the point's label. */
  xKey: keyof T & string;
  labelOf?: (value: unknown) => string;
  formatValue: (value: number) => string;
  /** A fixed vertical range; otherwise 0 to the largest value. */
  yDomain?: [number, number];
  height?: number;
}

const WIDTH = 1000; // the path's own units; the SVG stretches to its box

export function ResourceChart<T>({ data, series, xKey, labelOf, formatValue, yDomain, height = 96 }: Props<T>) {
  const [hover, setHover] = useState<number | null>(null);
  const paths = useMemo(() => {
    const values = (s: ChartSeries<T>) => data.map((d) => Number(d[s.key]) || 0);
    const top = yDomain ? yDomain[1] : Math.max(1e-9, ...series.flatMap(values));
    const bottom = yDomain ? yDomain[0] : 0;
    const x = (i: number) => (data.length < 2 ? WIDTH : (i / (data.length - 1)) * WIDTH);
    const y = (v: number) => height - (Math.min(Math.max(v, bottom), top) - bottom) / (top - bottom || 1) * (height - 2) - 1;
    return series.map((s) => {
      const line = values(s).map((v, i) => `${i ? "L" : "M"}${x(i).toFixed(1)},${y(v).toFixed(1)}`).join("");
      return { s, line, area: line ? `${line}L${x(data.length - 1).toFixed(1)},${height}L${x(0).toFixed(1)},${height}Z` : "" };
    });
  }, [data, series, yDomain, height]);

  const point = hover !== null ? data[hover] : undefined;
  return (
    <div
      className="relative w-full"
      style={{ height }}
      data-chart-points={data.length}
      onMouseMove={(e) => {
        if (!data.length) return;
        const box = e.currentTarget.getBoundingClientRect();
        const at = Math.round(((e.clientX - box.left) / (box.width || 1)) * (data.length - 1));
        setHover(Math.min(data.length - 1, Math.max(0, at)));
      }}
      onMouseLeave={() => setHover(null)}
    >
      <svg viewBox={`0 0 ${WIDTH} ${height}`} preserveAspectRatio="none" className="size-full overflow-visible" aria-hidden>
        {paths.map(({ s, line, area }) => (
          <g key={s.key}>
            {!s.dashed && area && <path d={area} fill={s.color} fillOpacity={0.15} stroke="none" />}
            {line && (
              <path
                d={line}
                fill="none"
                stroke={s.color}
                strokeWidth={1.5}
                strokeDasharray={s.dashed ? "4 3" : undefined}
                vectorEffect="non-scaling-stroke"
              />
            )}
          </g>
        ))}
      </svg>
      {point && (
        <div
          className="pointer-events-none absolute top-0 z-10 rounded-md border bg-popover px-2 py-1 text-xs text-popover-foreground shadow-md"
          style={hover! > data.length / 2 ? { right: `${100 - (hover! / Math.max(1, data.length - 1)) * 100}%` } : { left: `${(hover! / Math.max(1, data.length - 1)) * 100}%` }}
        >
          <div className="font-medium">{labelOf ? labelOf(point[xKey]) : String(point[xKey])}</div>
          {series.map((s) => (
            <div key={s.key} className="flex items-center gap-1.5 whitespace-nowrap">
              <span className="size-2 rounded-full" style={{ background: s.color }} />
              <span className="text-muted-foreground">{s.label}:</span>
              <span className="tabular-nums">{formatValue(Number(point[s.key]) || 0)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
