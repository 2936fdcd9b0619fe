import { Channel } from "../bridge";
import { analyticsTracker } from "../analytics/tracker";
import { randomUuid } from "../lib/uuid";
import { alongsideEvent, guarded, invoke, logged } from "./call";

/** Registry login as the core takes it: `credential` in the transfer form (base64 of its UTF-8 text). */
export interface RegistryCredentialParams {
  username: string;
  credential: string;
  serveraddress: string;
}

export interface ImageSummary {
  Id: string;
  RepoTags?: string[] | null;
  Size?: number;
  [key: string]: unknown;
}

export interface ImageStats {
  total: number;
  size: number;
  in_use: number;
}

export interface UpgradeCheckResult {
  upgradable: boolean;
  remote_digest?: string | null;
  local_digest?: string | null;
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
  onProgress?: (message: unknown) => void,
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
    invoke<{ cancelled: boolean }>("pull_image", {
      image,
      options,
      credentials,
      taskId: taskId ?? randomUuid(),
      channel: new Channel((m) => onProgress?.(m)),
    }),
  );
}

export const imageCommands = {
  listImage: () => invoke<ImageSummary[]>("list_image"),
  getImageStats: () => guarded(invoke<ImageStats>("get_image_stats")),
  pullImage,
  cancelPullImage: (taskId: string) => logged(invoke<void>("cancel_pull_image", { taskId })),
  pushImage: (image: string, tag: string, credentials: RegistryCredentialParams | null, onProgress?: (message: unknown) => void) =>
    event("push", undefined, () => invoke<unknown>("push_image", { image, tag, credentials, channel: new Channel((m) => onProgress?.(m)) })),
  removeImage: (image: string, options: { force?: boolean; noprune?: boolean }, source?: string) =>
    event("remove", source, () => logged(invoke<unknown>("remove_image", { image, options }))),
  inspectImage: (image: string) => logged(invoke<Record<string, unknown>>("inspect_image", { image })),
  inspectRegistryImage: (image: string) => logged(invoke<Record<string, unknown>>("inspect_registry_image", { image })),
  imageHistory: (image: string) => logged(invoke<unknown[]>("image_history", { image })),
  searchImages: (term: string) => logged(invoke<unknown[]>("search_images", { term })),
  buildImage: (request: Record<string, unknown>, onProgress?: (message: unknown) => void) =>
    logged(invoke<unknown>("build_image", { request, channel: new Channel((m) => onProgress?.(m)) })),
  calculateRelativePath: (path: string, base: string) => logged(invoke<string>("calculate_relative_path", { path, base })),
  pruneImages: (options?: Record<string, unknown>, source?: string) =>
    event("prune", source, () => logged(invoke<{ images_deleted: unknown[]; space_reclaimed: number }>("prune_images", { options }))),
  exportImage: (image: string, options: { save_path: string }) =>
    logged(invoke<{ success: boolean; message: string; file_path: string }>("export_image", { image, options })),
  importImage: (source: string, options?: { quiet?: boolean }) => logged(invoke<unknown>("import_image", { source, options })),
  tagImage: (image: string, options: { repo: string; tag?: string }) => logged(invoke<void>("tag_image", { image, options })),
  checkImageUpgrade: (imageName: string, imageId: string, credentials?: RegistryCredentialParams | null) =>
    logged(invoke<UpgradeCheckResult>("check_image_upgrade", { imageName, imageId, credentials: credentials ?? undefined })),
  clearDigestCache: () => invoke<void>("clear_digest_cache"),
};
