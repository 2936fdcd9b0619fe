// The Images page's flows that need no dialog of their own: inspect, export, import and
// the background prune. Each reports its outcome in a toast or in the task list.
import type { TFunction } from "i18next";
import { toast } from "sonner";
import { open as openFileDialog, save as saveFileDialog } from "../../api/dialog";
import { getErrorMessage } from "../../commands/errors";
import { imageCommands, type ImageSummary } from "../../commands/image";
import { useAppStore } from "../../stores/app";
import { exportFileName, pruneFigures } from "./image-rules";

export async function inspectImage(image: ImageSummary, show: (record: Record<string, unknown>) => void): Promise<void> {
  try {
    show(await imageCommands.inspectImage(image.Id));
  } catch (error) {
    toast.error(`Failed to inspect image: ${getErrorMessage(error)}`);
  }
}

export async function exportImage(image: ImageSummary, t: TFunction): Promise<void> {
  const path = await saveFileDialog({
    defaultPath: exportFileName(image),
    filters: [
      { name: t("images.filters.archives"), extensions: ["tar.gz", "tgz"] },
      { name: t("images.filters.all"), extensions: ["*"] },
    ],
  });
  if (!path) return;
  try {
    const result = await imageCommands.exportImage(image.Id, { save_path: path });
    if (result?.success) toast.success(t("images.exported"));
    else toast.error(t("images.exportFailed"));
  } catch (error) {
    toast.error(`${t("images.exportFailed")}: ${getErrorMessage(error)}`);
  }
}

export async function importImage(t: TFunction, setImporting: (on: boolean) => void): Promise<void> {
  try {
    const chosen = await openFileDialog({
      directory: false,
      multiple: false,
      filters: [
        { name: t("images.filters.dockerImages"), extensions: ["tar", "tar.gz", "tgz"] },
        { name: t("images.filters.all"), extensions: ["*"] },
      ],
    });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return;
    setImporting(true);
    await imageCommands.importImage(path);
    toast.success(t("images.imported"));
  } catch (error) {
    console.error("Import image error:", error);
    toast.error(`${t("images.failed")}: ${getErrorMessage(error)}`);
  } finally {
    setImporting(false);
  }
}

/** Starts the prune in the background: its task record tells how it went. */
export function startPrune(t: TFunction): void {
  try {
    const id = `prune_${Date.now()}`;
    const store = useAppStore.getState();
    store.addTask({ id, type: "prune_images", status: "running", progress: 0, message: t("images.pruneDialog.starting"), startTime: Date.now() });
    imageCommands.pruneImages().then(
      (result) => {
        const figures = pruneFigures(result as Parameters<typeof pruneFigures>[0]);
        useAppStore.getState().updateTask(id, { status: "completed", progress: 100, message: t("images.pruneDialog.done", figures) });
        useAppStore.getState().fetchImages().catch((error) => console.error(error));
      },
      (error) => {
        console.error("Prune images error:", error);
        useAppStore.getState().updateTask(id, { status: "error", message: `Error: ${getErrorMessage(error)}` });
      },
    );
  } catch (error) {
    toast.error(t("images.pruneDialog.startFailed", { error: getErrorMessage(error) }));
  }
}
