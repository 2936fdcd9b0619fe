// The engine's objects as the palette lists them, read afresh on every focus.
import { composeCommands, type ComposeProject } from "../../commands/compose";
import { containerCommands, type ContainerSummary } from "../../commands/container";
import { imageCommands, type ImageSummary } from "../../commands/image";
import { networkCommands, type NetworkSummary } from "../../commands/network";
import { runtimeCommands } from "../../commands/runtime";
import { volumeCommands, type VolumeSummary } from "../../commands/volume";

export interface PaletteLists {
  containers: ContainerSummary[];
  images: ImageSummary[];
  networks: NetworkSummary[];
  volumes: VolumeSummary[];
  composeProjects: ComposeProject[];
}

export const EMPTY_LISTS: PaletteLists = { containers: [], images: [], networks: [], volumes: [], composeProjects: [] };

/** Networks the engine itself owns: the palette offers no deletion for them. */
export const PROTECTED_NETWORKS: ReadonlySet<string> = new Set(["bridge", "host", "none", "ingress", "docker_gwbridge"]);

export const isRunning = (state: string | undefined) => (state ?? "").toLowerCase() === "running";

/** Running containers first, the core's order kept within each part. */
export function runningFirst(containers: ContainerSummary[]): ContainerSummary[] {
  return [...containers.filter((c) => isRunning(c.State)), ...containers.filter((c) => !isRunning(c.State))];
}

/** A failed list is an empty one; nothing is shown for it. */
async function listOrEmpty<T>(send: () => Promise<T[]>): Promise<T[]> {
  try {
    const list = await send();
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

export async function loadPaletteLists(): Promise<PaletteLists> {
  const context = await runtimeCommands.getCurrentRuntimeContext().catch(() => null);
  // Without a context, compose counts as available.
  const composeAvailable = !context || context.composeSupported;
  const [containers, images, networks, volumes, composeProjects] = await Promise.all([
    listOrEmpty(() => containerCommands.listContainer({ all: true })),
    listOrEmpty(() => imageCommands.listImage()),
    listOrEmpty(() => networkCommands.listNetworks({})),
    listOrEmpty(() => volumeCommands.listVolumes({})),
    composeAvailable ? listOrEmpty(() => composeCommands.listComposeProjects()) : Promise.resolve([]),
  ]);
  return { containers: runningFirst(containers), images, networks, volumes, composeProjects };
}

/** The first name without its leading "/", else the id. */
export function containerDisplayName(container: ContainerSummary): string {
  const first = container.Names?.[0];
  return first ? first.replace(/^\//, "") : container.Id;
}

export const firstTag = (image: ImageSummary): string | undefined => image.RepoTags?.[0] ?? undefined;

/** What an image row shows: its first tag, else 12 hex digits of its id. */
export function imageLabel(image: ImageSummary): string {
  return firstTag(image) ?? image.Id.replace(/^sha256:/, "").slice(0, 12);
}

/** "512 B", "1.5 KB", "20.0 MB", "1.2 GB": one decimal, 1024 as the step, nothing above GB. */
export function paletteSize(bytes: number): string {
  const KB = 1024;
  if (bytes < KB) return `${bytes} B`;
  if (bytes < KB * KB) return `${(bytes / KB).toFixed(1)} KB`;
  if (bytes < KB * KB * KB) return `${(bytes / (KB * KB)).toFixed(1)} MB`;
  return `${(bytes / (KB * KB * KB)).toFixed(1)} GB`;
}
