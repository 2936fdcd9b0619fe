// The size analysis of one image: layer rows with their share and colour, the image's label
// and the exported record.
import type { ImageSummary } from "../../commands/image";

export interface HistoryItem {
  Id: string;
  Created: number;
  CreatedBy: string;
  Tags: string[] | null;
  Size: number;
  Comment: string;
}

export interface LayerRow extends HistoryItem {
  index: number;
  percentage: number;
  colorIndex: number;
}

/** Thirty colour classes: twenty in a medium shade, then the first ten lighter (written out so the style build finds them). */
export const LAYER_COLORS: string[] = [
  "bg-blue-500", "bg-green-500", "bg-yellow-500", "bg-purple-500", "bg-pink-500", "bg-orange-500", "bg-cyan-500", "bg-red-500",
  "bg-indigo-500", "bg-teal-500", "bg-lime-500", "bg-amber-500", "bg-emerald-500", "bg-violet-500", "bg-fuchsia-500", "bg-rose-500",
  "bg-sky-500", "bg-slate-500", "bg-zinc-500", "bg-stone-500", "bg-blue-300", "bg-green-300", "bg-yellow-300", "bg-purple-300",
  "bg-pink-300", "bg-orange-300", "bg-cyan-300", "bg-red-300", "bg-indigo-300", "bg-teal-300",
];

export function layerRows(history: HistoryItem[]): LayerRow[] {
  const total = history.reduce((sum, h) => sum + (h.Size ?? 0), 0);
  return history.map((h, index) => ({
    ...h,
    index,
    percentage: total > 0 ? ((h.Size ?? 0) / total) * 100 : 0,
    colorIndex: index % LAYER_COLORS.length,
  }));
}

export const totalSize = (rows: LayerRow[]) => rows.reduce((sum, r) => sum + (r.Size ?? 0), 0);
export const effectiveLayers = (rows: LayerRow[]) => rows.filter((r) => r.Size > 0);

/** The first tag of the listed image, else the 12 characters after "sha256:". */
export function imageLabel(id: string, images: ImageSummary[]): string {
  const tag = images.find((i) => i.Id === id)?.RepoTags?.[0];
  return tag || id.slice(7, 19);
}

export const analysisFileName = (label: string) => `${label.replace(/[/:]/g, "-")}-analysis.json`;

export function analysisRecord(image: Record<string, unknown> | null, rows: LayerRow[], now = new Date()) {
  return {
    image,
    layers: rows.map((r) => ({
      index: r.index,
      Id: r.Id,
      Size: r.Size,
      percentage: Math.round(r.percentage * 100) / 100,
      CreatedBy: r.CreatedBy,
      Created: r.Created,
      Comment: r.Comment,
      Tags: r.Tags,
    })),
    summary: { totalSize: totalSize(rows), layerCount: rows.length, exportedAt: now.toISOString() },
  };
}
