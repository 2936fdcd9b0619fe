// The batch actions of the container tables: stop, restart and delete the selected containers.
import { useMemo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { RotateCcw, Square, Trash2 } from "lucide-react";
import { containerCommands } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";
import type { BatchAction } from "../../../components/batch-action";
import { NO_REMOVE_OPTIONS, RemoveOptionsFields, type RemoveChoice } from "../dialogs/remove-options";

export function useContainerBatchActions(): BatchAction<string, any>[] {
  const { t } = useTranslation();
  return useMemo(() => {
    const outcome = {
      getPartialFailureMessage: (success: number, failed: number) => t("containerList.batch.partialFailure", { success, failed }),
      getErrorMessage: (error: unknown) => getErrorMessage(error) || t("containerList.batch.failed"),
    };
    // Stop and restart differ only in their words and command.
    const timed = (id: "stop" | "restart", icon: ReactNode, send: typeof containerCommands.batchStopContainers): BatchAction<string> => ({
      id,
      label: t(`containerList.batch.${id}`),
      icon,
      confirmTitle: t(`containerList.batch.${id}Title`),
      confirmDescription: (count) => t(`containerList.batch.${id}Description`, { count }),
      workingLabel: t(id === "stop" ? "containerList.batch.stopping" : "containerList.batch.restarting"),
      requireTimeout: true,
      defaultTimeoutSeconds: 10,
      onExecute: (items, { timeoutSeconds }) => send(items, { timeout: timeoutSeconds ?? 0 }),
      getSuccessMessage: (count) => t(id === "stop" ? "containerList.batch.stopped" : "containerList.batch.restarted", { count }),
      ...outcome,
    });
    const stop = timed("stop", <Square />, containerCommands.batchStopContainers);
    const restart = timed("restart", <RotateCcw />, containerCommands.batchRestartContainers);
    const remove: BatchAction<string, RemoveChoice> = {
      id: "delete",
      label: t("containerList.batch.delete"),
      icon: <Trash2 />,
      variant: "destructive",
      confirmTitle: t("containerList.batch.deleteTitle"),
      confirmDescription: (count) => t("containerList.batch.deleteDescription", { count }),
      workingLabel: t("containerList.batch.removing"),
      getDefaultOptions: () => NO_REMOVE_OPTIONS,
      renderOptions: (value, onChange) => <RemoveOptionsFields value={value} onChange={onChange} />,
      onExecute: (items, { actionOptions }) => containerCommands.batchRemoveContainers(items, { force: actionOptions.force, v: actionOptions.v }),
      getSuccessMessage: (count) => t("containerList.batch.deleted", { count }),
      ...outcome,
    };
    return [stop, restart, remove];
  }, [t]);
}
