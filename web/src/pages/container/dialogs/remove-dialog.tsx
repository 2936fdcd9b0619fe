// Confirms the removal of one container; the options keep their last choice while the page is open.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { containerCommands } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";
import { Button } from "../../../components/ui/button";
import { AlertDialog, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from "../../../components/ui/alert-dialog";
import { useAppStore } from "../../../stores/app";
import { NO_REMOVE_OPTIONS, RemoveOptionsFields, type RemoveChoice } from "./remove-options";

export function RemoveContainerDialog({ open, name, onClose: close }: { open: boolean; name: string; onClose(): void }) {
  const { t } = useTranslation();
  const [options, setOptions] = useState<RemoveChoice>(NO_REMOVE_OPTIONS);

  async function remove() {
    close();
    try {
      await containerCommands.removeContainer(name, { force: options.force, v: options.v });
      void useAppStore.getState().refreshContainerLists();
      toast.success(t("containerList.toast.removed"));
    } catch (error) {
      toast.error("Failed to remove container", { description: getErrorMessage(error) });
    }
  }

  return (
    <AlertDialog open={open} onOpenChange={(o) => !o && close()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{t("containerList.remove.title")}</AlertDialogTitle>
          <AlertDialogDescription>
            {t("containerList.remove.confirm")} <strong className="break-all text-foreground">{name}</strong>?
          </AlertDialogDescription>
        </AlertDialogHeader>
        <RemoveOptionsFields value={options} onChange={setOptions} />
        <AlertDialogFooter>
          <Button variant="outline" onClick={close}>
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" onClick={() => void remove()}>
            {t("common.remove")}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
