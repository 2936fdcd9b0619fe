// The confirmation before a kept backup replaces the upgraded container.
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { AlertDialog, AlertDialogAction, AlertDialogCancel, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from "../../../components/ui/alert-dialog";
import type { ContainerSummary } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";
import { useAppStore } from "../../../stores/app";
import { rollbackUpgrade } from "./upgrade-flow";

export function RollbackDialog({ container, onClose }: { container: ContainerSummary | null; onClose(): void }) {
  const { t } = useTranslation();
  const row = useAppStore((s) => (container ? s.upgradeBackups[container.Id] : undefined));

  const confirm = async () => {
    onClose();
    if (!container || !row) return;
    try {
      const outcome = await rollbackUpgrade(container, row);
      if (outcome === "backupGone") toast.error(t("container.upgrade.backupGone"));
      else if (outcome === "restoredNotStarted") toast.warning(t("container.upgrade.restoredNotStarted"));
      else toast.success(t("container.upgrade.restored"));
    } catch (error) {
      toast.error(getErrorMessage(error));
    }
  };

  return (
    <AlertDialog open={!!container} onOpenChange={(open) => !open && onClose()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{t("container.upgrade.rollbackTitle")}</AlertDialogTitle>
          <AlertDialogDescription>{t("container.upgrade.rollbackText")}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>{t("common.cancel")}</AlertDialogCancel>
          <AlertDialogAction onClick={confirm}>{t("container.upgrade.rollback")}</AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
