// What the Images page derives from an image record: its short id and label, the search
// match, the registry page of its first tag, the split of a typed tag, the proposed export
// file name and the prune report.
import type { ImageSummary } from "../../commands/image";
import { HUB_WEB_ORIGIN, PUBLIC_REGISTRY_HOSTS } from "../../lib/public-registry";

/** The id without "sha256:", cut to 12 characters. */
export function shortId(id: string): string {
  return id.replace(/^sha256:/, "").slice(0, 12);
}

export const firstTag = (image: ImageSummary): string | undefined => image.RepoTags?.[0];

/** The batch bar's label: the first tag unless it is "<none>:<none>", else the short id. */
export function itemLabel(image: ImageSummary): string {
  const tag = firstTag(image);
  return tag && tag !== "<none>:<none>" ? tag : shortId(image.Id);
}

export function imageLabels(image: ImageSummary): Record<string, string> {
  const labels = image.Labels;
  return labels && typeof labels === "object" ? (labels as Record<string, string>) : {};
}

export const hasLabels = (image: ImageSummary) => Object.keys(imageLabels(image)).length > 0;

/** "key=value" texts, shortest first. */
export function labelTexts(image: ImageSummary): string[] {
  return Object.entries(imageLabels(image))
    .map(([k, v]) => `${k}=${v}`)
    .sort((a, b) => a.length - b.length);
}

/** Tags (joined by spaces) or the id contain the text, ignoring case; the text is not trimmed. */
export function matchesSearch(image: ImageSummary, query: string): boolean {
  if (!query) return true;
  const q = query.toLowerCase();
  return (image.RepoTags ?? []).join(" ").toLowerCase().includes(q) || image.Id.toLowerCase().includes(q);
}

const HUB = HUB_WEB_ORIGIN;
const HUB_HOSTS = PUBLIC_REGISTRY_HOSTS;

/** The web page of the first tag's repository, or undefined for an untagged image. */
export function registryPageUrl(image: ImageSummary): string | undefined {
  const tag = firstTag(image);
  if (!tag) return undefined;
  const reference = tag.split(":")[0];
  const slash = reference.indexOf("/");
  if (slash > 0) {
    const host = reference.slice(0, slash);
    const path = reference.slice(slash + 1);
    if (host.includes(".")) return HUB_HOSTS.has(host) ? `${HUB}/r/${path}` : `https://${host}/${path}`;
    return `${HUB}/r/${reference}`;
  }
  return `${HUB}/_/${reference}`;
}

/**
 * A typed "repository:tag": the tag is the text after the last ":" when that ":" comes after
 * the last "/" (so a registry's port stays in the repository), else "latest"; the repository
 * is lowered, as the engine only takes lower-case names.
 */
export function parseTagInput(text: string): { repo: string; tag: string } {
  const trimmed = text.trim();
  const colon = trimmed.lastIndexOf(":");
  const slash = trimmed.lastIndexOf("/");
  const split = colon > slash;
  const repo = (split ? trimmed.slice(0, colon) : trimmed).toLocaleLowerCase();
  const tag = split ? trimmed.slice(colon + 1) : "";
  return { repo, tag: tag || "latest" };
}

/** The first tag with "/" and ":" as "-", or the short id, and ".tar.gz". */
export function exportFileName(image: ImageSummary): string {
  const tag = firstTag(image);
  return `${tag ? tag.replace(/[/:]/g, "-") : shortId(image.Id)}.tar.gz`;
}

/** The prune's figures for its task message: removed count and freed megabytes. */
export function pruneFigures(result: { images_deleted?: unknown[] | null; space_reclaimed?: number | null } | null | undefined) {
  return {
    count: result?.images_deleted?.length ?? 0,
    space: ((result?.space_reclaimed ?? 0) / 1024 / 1024).toFixed(2),
  };
}
