import type { DfKind } from "./df-totals";

const LIGHT: Record<DfKind, string> = {
  images: "hsl(221 55% 55%)",
  containers: "hsl(160 45% 42%)",
  volumes: "hsl(35 55% 52%)",
  buildCache: "hsl(270 35% 52%)",
};

const DARK: Record<DfKind, string> = {
  images: "hsl(var(--chart-1))",
  containers: "hsl(var(--chart-2))",
  volumes: "hsl(var(--chart-3))",
  buildCache: "hsl(var(--chart-4))",
};

export const kindColour = (kind: DfKind, dark: boolean) => (dark ? DARK : LIGHT)[kind];
