// The running pulls of one Docker Hub view, by row: start, progress, cancel and their notices.
// A message or an ending that belongs to an earlier pull of the row changes nothing.
import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { getErrorMessage } from "../../../commands/errors";
import { imageCommands } from "../../../commands/image";
import { randomUuid } from "../../../lib/uuid";
import { useAppStore } from "../../../stores/app";
import { applyPullMessage, pullPercentage, type LayerProgress } from "./hub-rules";

export interface RowPull {
  taskId: string;
  layers: Record<string, LayerProgress>;
  percentage?: number;
}

export function useRowPulls() {
  const { t } = useTranslation();
  const [pulls, setPulls] = useState<Record<string, RowPull>>({});
  const cancelling = useRef(new Set<string>());

  const update = useCallback((row: string, taskId: string, change: (pull: RowPull) => RowPull | undefined) => {
    setPulls((all) => {
      const pull = all[row];
      if (!pull || pull.taskId !== taskId) return all;
      const next = change(pull);
      if (next === pull) return all;
      const out = { ...all };
      if (next) out[row] = next;
      else delete out[row];
      return out;
    });
  }, []);

  const start = useCallback(
    async (row: string, reference: string) => {
      const taskId = randomUuid();
      setPulls((all) => ({ ...all, [row]: { taskId, layers: {} } }));
      const onProgress = (message: Parameters<typeof applyPullMessage>[1]) =>
        update(row, taskId, (pull) => {
          const layers = applyPullMessage(pull.layers, message);
          if (layers === pull.layers) return pull;
          const percentage = pullPercentage(layers);
          // Only a new whole percentage redraws the circle.
          if (percentage === pull.percentage) return { ...pull, layers };
          return { ...pull, layers, percentage };
        });
      try {
        const result = await imageCommands.pullImage(reference, undefined, undefined, onProgress, taskId);
        if (!result.cancelled && !cancelling.current.has(taskId)) {
          useAppStore.getState().fetchImages().catch((error) => console.error(error));
          toast.success(`Pulled ${reference}`);
        }
      } catch (error) {
        if (!cancelling.current.has(taskId)) toast.error(`Failed to pull ${reference}: ${getErrorMessage(error)}`);
      } finally {
        cancelling.current.delete(taskId);
        update(row, taskId, () => undefined);
      }
    },
    [update],
  );

  const cancel = useCallback(
    async (row: string, reference: string) => {
      const pull = pulls[row];
      if (!pull || cancelling.current.has(pull.taskId)) return;
      const { taskId } = pull;
      cancelling.current.add(taskId);
      try {
        await imageCommands.cancelPullImage(taskId);
        update(row, taskId, () => undefined);
        toast.success(t("hub.pullCancelled", { image: reference }));
      } catch (error) {
        cancelling.current.delete(taskId);
        toast.error(`Failed to cancel pull ${reference}: ${getErrorMessage(error)}`);
      }
    },
    [pulls, t, update],
  );

  return { pulls, start, cancel };
}
