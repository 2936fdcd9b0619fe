// What the Docker Hub views compute from the web API's records: the reference a row pulls,
// a tag's platforms, the display forms of counts, sizes and dates, and the progress circle's
// percentage from a pull's messages.

export interface HubImageKey {
  namespace: string;
  name: string;
}

/** A search row's repository: "nginx" is library/nginx, "team/app" team/app. */
export function searchRowImage(repoName: string | null | undefined): HubImageKey {
  const name = repoName ?? "";
  const slash = name.indexOf("/");
  if (slash < 0) return { namespace: "library", name };
  return { namespace: name.slice(0, slash), name: name.slice(slash + 1) };
}

/** The reference pulled for a repository's tag ("latest" when it has no name). */
export function pullReference({ namespace, name }: HubImageKey, tag?: string | null): string {
  const t = tag ?? "latest";
  return namespace === "library" ? `${name}:${t}` : `${namespace}/${name}:${t}`;
}

export function imageKeyText({ namespace, name }: HubImageKey): string {
  return `${namespace}/${name}`;
}

/** The repository's title: the bare name for official images. */
export function repositoryTitle({ namespace, name }: HubImageKey): string {
  return namespace === "library" ? name : `${namespace}/${name}`;
}

/** Path of the repository's page on the web site, after its origin. */
export function repositoryPagePath({ namespace, name }: HubImageKey): string {
  return namespace === "library" ? `/_/${name}` : `/r/${namespace}/${name}`;
}

/** Each distinct platform of a tag's images, "os/arch" for other systems than Linux, sorted. */
export function tagPlatforms(images: { architecture: string | null; os: string | null }[] | null | undefined): string[] {
  const out = new Set<string>();
  for (const image of images ?? []) {
    if (!image.architecture) continue;
    out.add(image.os && image.os !== "linux" ? `${image.os}/${image.architecture}` : image.architecture);
  }
  return [...out].sort();
}

export function shortCount(value: number | null | undefined): string {
  if (value === null || value === undefined) return "-";
  if (value >= 1e9) return `${(value / 1e9).toFixed(1)}B`;
  if (value >= 1e6) return `${(value / 1e6).toFixed(1)}M`;
  if (value >= 1e3) return `${(value / 1e3).toFixed(1)}K`;
  return String(value);
}

export function sizeText(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined) return "-";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 ** 2) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`;
  return `${(bytes / 1024 ** 3).toFixed(1)} GB`;
}

export function dateText(value: string | null | undefined, locale?: string): string {
  if (!value) return "-";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return value;
  try {
    return date.toLocaleDateString(locale, { year: "numeric", month: "short", day: "numeric" });
  } catch {
    return value;
  }
}

export function groupedNumber(value: number | null | undefined, locale?: string): string {
  if (value === null || value === undefined) return "-";
  return value.toLocaleString(locale);
}

export interface LayerProgress {
  status?: string | null;
  current?: number | null;
  total?: number | null;
}

export interface PullMessage {
  status?: string | null;
  progress_detail?: { current?: number | null; total?: number | null } | null;
  id?: string | null;
}

/** The layers after one message: only messages with an id change a layer. */
export function applyPullMessage(layers: Record<string, LayerProgress>, message: PullMessage): Record<string, LayerProgress> {
  if (!message.id) return layers;
  const previous = layers[message.id] ?? {};
  const current = typeof message.progress_detail?.current === "number" ? message.progress_detail.current : previous.current;
  const total = typeof message.progress_detail?.total === "number" ? message.progress_detail.total : previous.total;
  return { ...layers, [message.id]: { status: message.status ?? previous.status, current, total } };
}

function layerFraction(layer: LayerProgress): number {
  const status = (layer.status ?? "").toLowerCase();
  const known = typeof layer.current === "number" && typeof layer.total === "number" && layer.total > 0;
  const ratio = known ? Math.min(1, Math.max(0, (layer.current as number) / (layer.total as number))) : undefined;
  if (status.includes("already exists") || status.includes("pull complete")) return 1;
  if (status.includes("extracting")) return ratio === undefined ? 0.75 : 0.5 + ratio / 2;
  if (status.includes("download complete") || status.includes("verifying checksum")) return 0.5;
  if (status.includes("downloading")) return ratio === undefined ? 0.1 : ratio / 2;
  if (status.includes("waiting") || status.includes("pulling fs layer")) return 0;
  return ratio ?? 0;
}

/** The mean of the layers' fractions as a whole percentage; none without layers. */
export function pullPercentage(layers: Record<string, LayerProgress>): number | undefined {
  const all = Object.values(layers);
  if (all.length === 0) return undefined;
  const mean = all.reduce((sum, layer) => sum + layerFraction(layer), 0) / all.length;
  return Math.min(100, Math.max(0, Math.round(mean * 100)));
}
