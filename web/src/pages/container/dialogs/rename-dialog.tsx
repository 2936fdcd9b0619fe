// Gives a container a new name; a refused name keeps the dialog open with the engine's reason.
import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { LoaderCircle } from "lucide-react";
import { toast } from "sonner";
import { containerCommands } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";
import { Button } from "../../../components/ui/button";
import { Input, Label } from "../../../components/ui/inputs";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { useAppStore } from "../../../stores/app";

export function RenameContainerDialog({ open, name, onClose: close }: { open: boolean; name: string; onClose(): void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(name);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (open) setText(name);
  }, [open, name]);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    try {
      await containerCommands.renameContainer(name, text);
      await useAppStore.getState().refreshContainerLists();
      close();
      toast.success(t("containerList.toast.renamed"));
    } catch (error) {
      console.error("rename container error", error);
      toast.error(getErrorMessage(error) || t("containerList.toast.renameFailed"));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t("containerList.rename.title")}</DialogTitle>
          <DialogDescription>{t("containerList.rename.description")}</DialogDescription>
        </DialogHeader>
        <form className="grid gap-4" onSubmit={(e) => void submit(e)}>
          <div className="grid gap-1.5">
            <Label htmlFor="container-rename-name">{t("common.name")}</Label>
            <Input id="container-rename-name" required autoFocus value={text} onChange={(e) => setText(e.target.value)} />
          </div>
          <Button type="submit" className="w-full" disabled={busy}>
            {busy && <LoaderCircle className="animate-spin" />}
            {t("common.update")}
          </Button>
        </form>
      </DialogContent>
    </Dialog>
  );
}
