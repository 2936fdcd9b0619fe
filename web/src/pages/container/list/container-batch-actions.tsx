// The batch actions of the container tables: stop, restart and delete the selected containers.
import { useMemo } from "react";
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
    const stop: BatchAction<string> = {
      id: "stop",
      label: t("containerList.batch.stop"),
      icon: <Square />,
      confirmTitle: t("containerList.batch.stopTitle"),
      confirmDescription: (count) => t("containerList.batch.stopDescription", { count }),
      workingLabel: t("containerList.batch.stopping"),
      requireTimeout: true,
      defaultTimeoutSeconds: 10,
      onExecute: (items, { timeoutSeconds }) => containerCommands.batchStopContainers(items, { timeout: timeoutSeconds ?? 0 }),
      getSuccessMessage: (count) => t("containerList.batch.stopped", { count }),
      ...outcome,
    };
    const restart: BatchAction<string> = {
      id: "restart",
      label: t("containerList.batch.restart"),
      icon: <RotateCcw />,
      confirmTitle: t("containerList.batch.restartTitle"),
      confirmDescription: (count) => t("containerList.batch.restartDescription", { count }),
      workingLabel: t("containerList.batch.restarting"),
      requireTimeout: true,
      defaultTimeoutSeconds: 10,
      onExecute: (items, { timeoutSeconds }) => containerCommands.batchRestartContainers(items, { timeout: timeoutSeconds ?? 0 }),
      getSuccessMessage: (count) => t("containerList.batch.restarted", { count }),
      ...outcome,
    };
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
