// The one confirmation before a compose project is removed; opened from a
// project card or, through the main window's route, from the command palette.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { TriangleAlert } from "lucide-react";
import { toast } from "sonner";
import { composeCommands } from "../../../commands/compose";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../../../components/ui/alert-dialog";
import { Button } from "../../../components/ui/button";
import { Checkbox, Label } from "../../../components/ui/inputs";
import { useAppStore } from "../../../stores/app";
import { messageOf } from "./compose-project-actions";

export function ComposeRemoveDialog() {
  const { t } = useTranslation();
  const open = useAppStore.use.composeRemoveDialogOpen();
  const { projectName, containerCount } = useAppStore.use.composeRemoveDialogProps();
  const [removeVolumes, setRemoveVolumes] = useState(false);
  const [removing, setRemoving] = useState(false);
  const setOpen = (value: boolean) => useAppStore.getState().setComposeRemoveDialogOpen(value);

  const remove = () => {
    setOpen(false);
    setRemoving(true);
    const sent = composeCommands.composeRemove({ projectName, removeVolumes }).then((result) => {
      const app = useAppStore.getState();
      void app.fetchContainers();
      void app.fetchComposeProjects();
      return result;
    });
    toast.promise(sent, {
      loading: t("compose.removeLoading"),
      success: t("compose.removeSuccess"),
      error: (error: unknown) => messageOf(error) ?? t("compose.removeFailed"),
    });
    sent.catch(() => {}).finally(() => setRemoving(false));
  };

  return (
    <AlertDialog open={open} onOpenChange={setOpen}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle className="flex items-center gap-2">
            <TriangleAlert className="size-5 text-destructive" />
            {t("compose.removeTitle")}
          </AlertDialogTitle>
          <AlertDialogDescription>
            {t("compose.removeConfirm")} <strong>{projectName}</strong>?
          </AlertDialogDescription>
        </AlertDialogHeader>
        <div className="rounded-md border border-destructive/40 bg-destructive/10 p-3 text-sm text-destructive">
          <p className="font-medium">{t("compose.removeWarning")}</p>
          <ul className="mt-1 list-disc pl-5">
            <li>{t("compose.removeContainerCount", { count: containerCount })}</li>
            <li>{t("compose.removeNetworkWarning")}</li>
          </ul>
        </div>
        <div className="flex items-center gap-2">
          <Checkbox id="compose-remove-volumes" checked={removeVolumes} onCheckedChange={(v) => setRemoveVolumes(v === true)} />
          <Label htmlFor="compose-remove-volumes">{t("compose.removeVolumes")}</Label>
        </div>
        <AlertDialogFooter>
          <AlertDialogCancel disabled={removing}>{t("common.cancel")}</AlertDialogCancel>
          <Button variant="destructive" disabled={removing} onClick={remove}>
            {removing ? t("common.removing") : t("common.remove")}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
