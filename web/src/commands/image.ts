import { Channel } from "../bridge";
import { analyticsTracker } from "../analytics/tracker";
import { randomUuid } from "../lib/uuid";
import { alongsideEvent, guarded, invoke, logged } from "./call";
import type * as core from "./generated/types";

/** Registry login as the core takes it: `credential` in the transfer form (base64 of its UTF-8 text). */
export type RegistryCredentialParams = core.RegistryCredentialParams;

export type ImageSummary = core.ImageSummary & { Id: string };

export type ImageStats = core.ImageStats;

export type UpgradeCheckResult = core.UpgradeCheckResult;

/** One message of a pull's channel: an engine progress item (its `error` is always null). */
export interface PullProgress {
  status: string | null;
  progress: string | null;
  progress_detail: { current: number | null; total: number | null } | null;
  id: string | null;
  error: string | null;
}

/** One message of a push's channel: a refusal arrives in `error`. */
export interface PushProgress {
  status: string | null;
  progress: string | null;
  error: string | null;
}

/** One message of a build's channel, as the build command sends it. */
export interface BuildProgress {
  stream: string | null;
  status: string | null;
  progress: string | null;
  error: string | null;
}

// A pull sends the stored login of its registry; those live in the database, a layer above
// the commands, so the start-up tells the pull where to read them.
let storedCredentials: (image: string) => Promise<RegistryCredentialParams | null> = () => Promise.reject(new Error("Database not initialized"));

export function setPullCredentialSource(read: (image: string) => Promise<RegistryCredentialParams | null>): void {
  storedCredentials = read;
}

const event = (name: string, source: string | undefined, send: () => Promise<unknown>) =>
  alongsideEvent("image_action", name, source, send);

async function pullImage(
  image: string,
  options?: { tag?: string },
  source?: string,
  onProgress?: (message: PullProgress) => void,
  taskId?: string,
): Promise<{ cancelled: boolean }> {
  void analyticsTracker.trackAction("image_action", "pull", source);
  let credentials: RegistryCredentialParams | null;
  try {
    credentials = await storedCredentials(image);
  } catch (error) {
    console.error(error);
    throw error;
  }
  return logged(
    invoke("pull_image", {
      image,
      ...(options ? { options } : {}),
      credentials,
      taskId: taskId ?? randomUuid(),
      channel: new Channel<PullProgress>((m) => onProgress?.(m)),
    }),
  );
}

/** Pushes `image` (its tag apart, or none for every tag); a refusal of the registry rejects. */
function pushImage(image: string, tag: string | undefined, credentials: RegistryCredentialParams | null, onProgress?: (message: PushProgress) => void) {
  const channel = new Channel<PushProgress>((m) => onProgress?.(m));
  return event("push", undefined, () =>
    logged(invoke("push_image", { image, ...(tag !== undefined ? { tag } : {}), ...(credentials ? { credentials } : {}), channel })),
  );
}

export const imageCommands = {
  listImage: () => invoke("list_image") as Promise<ImageSummary[]>,
  getImageStats: () => guarded(invoke("get_image_stats")),
  pullImage,
  cancelPullImage: (taskId: string) => logged(invoke("cancel_pull_image", { taskId })),
  pushImage,
  removeImage: (image: string, options: { force?: boolean; noprune?: boolean }, source?: string) =>
    event("remove", source, () => logged(invoke("remove_image", { image, options }))),
  inspectImage: (image: string) => logged(invoke("inspect_image", { image }) as Promise<Record<string, unknown>>),
  inspectRegistryImage: (image: string) => logged(invoke("inspect_registry_image", { image }) as Promise<Record<string, unknown>>),
  imageHistory: (image: string) => logged(invoke("image_history", { image }) as Promise<unknown[]>),
  searchImages: (term: string) => logged(invoke("search_images", { term }) as Promise<unknown[]>),
  buildImage: (request: core.BuildImageRequestData, onProgress?: (message: BuildProgress) => void) =>
    logged(invoke("build_image", { request, channel: new Channel<BuildProgress>((m) => onProgress?.(m)) })),
  calculateRelativePath: (path: string, base: string) => logged(invoke("calculate_relative_path", { path, base })),
  pruneImages: (options?: core.PruneImagesOptions, source?: string) => event("prune", source, () => logged(invoke("prune_images", { options }))),
  exportImage: (image: string, options: { save_path: string }) =>
    logged(invoke("export_image", { image, options })),
  importImage: (source: string, options?: { quiet?: boolean }) => logged(invoke("import_image", { source, options })),
  tagImage: (image: string, options: { repo: string; tag?: string }) => logged(invoke("tag_image", { image, options })),
  checkImageUpgrade: (imageName: string, imageId: string, credentials?: RegistryCredentialParams | null) =>
    logged(invoke("check_image_upgrade", { imageName, imageId, credentials: credentials ?? undefined })),
  clearDigestCache: () => invoke("clear_digest_cache"),
};
