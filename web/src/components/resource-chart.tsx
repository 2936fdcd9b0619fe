// A small area chart of resource figures over time, shared by the dashboard and the
// statistics page. Drawn without animation: it is redrawn on every reading.
import { useId } from "react";
import { Area, AreaChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";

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
  /** The horizontal axis (hidden); the tooltip shows its value as the point's label. */
  xKey: keyof T & string;
  labelOf?: (value: unknown) => string;
  formatValue: (value: number) => string;
  yDomain?: [number, number];
  height?: number;
}

export function ResourceChart<T>({ data, series, xKey, labelOf, formatValue, yDomain, height = 96 }: Props<T>) {
  const id = `chart${useId().replace(/[^a-zA-Z0-9_-]/g, "")}`;
  return (
    <div style={{ height }} className="w-full" data-chart-points={data.length}>
      <ResponsiveContainer width="100%" height="100%">
        <AreaChart data={data} margin={{ top: 4, right: 0, bottom: 0, left: 0 }}>
          <defs>
            {series.map((s) => (
              <linearGradient key={s.key} id={`${id}-${s.key}`} x1="0" y1="0" x2="0" y2="1">
                <stop offset="5%" stopColor={s.color} stopOpacity={0.35} />
                <stop offset="95%" stopColor={s.color} stopOpacity={0.02} />
              </linearGradient>
            ))}
          </defs>
          <XAxis dataKey={xKey as string} hide />
          <YAxis hide domain={yDomain ?? [0, "auto"]} allowDataOverflow={!!yDomain} />
          <Tooltip
            isAnimationActive={false}
            labelFormatter={(value) => (labelOf ? labelOf(value) : String(value))}
            formatter={(value, name) => [formatValue(Number(value)), series.find((s) => s.key === name)?.label ?? String(name)]}
            contentStyle={{ fontSize: 12, borderRadius: 8 }}
          />
          {series.map((s) => (
            <Area
              key={s.key}
              type="monotone"
              dataKey={s.key as string}
              name={s.key}
              stroke={s.color}
              strokeWidth={1.5}
              strokeDasharray={s.dashed ? "4 3" : undefined}
              fill={s.dashed ? "transparent" : `url(#${id}-${s.key})`}
              isAnimationActive={false}
              dot={false}
            />
          ))}
        </AreaChart>
      </ResponsiveContainer>
    </div>
  );
}
