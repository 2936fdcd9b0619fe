// What the event history takes on disk, where it lies, and clearing it.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { FolderOpen, HardDrive, LoaderCircle, Trash2 } from "lucide-react";
import { toast } from "sonner";
import { openPath } from "../../api/opener";
import { dirname } from "../../api/path";
import { getErrorMessage } from "../../commands/errors";
import { Button } from "../../components/ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from "../../components/ui/menus";
import { AlertDialog, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from "../../components/ui/alert-dialog";
import { formatBytes } from "../../lib/format";
import { useAppStore } from "../../stores/app";

export function StorageMenu() {
  const { t } = useTranslation();
  const stats = useAppStore.use.storageStats();
  const clearEventStorage = useAppStore.use.clearEventStorage();
  const [confirming, setConfirming] = useState(false);
  const [clearing, setClearing] = useState(false);

  async function openFolder() {
    try {
      await openPath(await dirname(stats?.filePath ?? ""));
    } catch (error) {
      console.error("Failed to open storage location", error);
      toast.error(t("events.storage.openFailed"));
    }
  }

  async function clear() {
    setClearing(true);
    try {
      await clearEventStorage();
      toast.success(t("events.storage.cleared"));
      setConfirming(false);
    } catch (error) {
      toast.error(t("events.storage.clearFailed"), { description: getErrorMessage(error) });
    } finally {
      setClearing(false);
    }
  }

  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="outline" size="sm">
            <HardDrive /> {t("events.storage.menu")}
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">
          <DropdownMenuItem disabled data-testid="storage-summary">
            {t("events.storage.summary", { size: formatBytes(stats?.fileSize ?? 0), count: stats?.eventCount ?? 0 })}
          </DropdownMenuItem>
          <DropdownMenuItem disabled={!stats?.filePath} onSelect={() => void openFolder()}>
            <FolderOpen /> {t("events.storage.open")}
          </DropdownMenuItem>
          <DropdownMenuSeparator />
          <DropdownMenuItem className="text-destructive focus:text-destructive" onSelect={() => setConfirming(true)}>
            <Trash2 /> {t("events.storage.clear")}
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <AlertDialog open={confirming} onOpenChange={(open) => !clearing && setConfirming(open)}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>{t("events.storage.clearTitle")}</AlertDialogTitle>
            <AlertDialogDescription>{t("events.storage.clearDescription")}</AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <Button variant="outline" disabled={clearing} onClick={() => setConfirming(false)}>
              {t("common.cancel")}
            </Button>
            <Button variant="destructive" disabled={clearing} onClick={() => void clear()}>
              {clearing && <LoaderCircle className="animate-spin" />}
              {t("events.storage.clear")}
            </Button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </>
  );
}
