// The confirmation before a template of either kind is deleted.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../../components/ui/alert-dialog";
import { Button } from "../../components/ui/button";

export function TemplateDeleteDialog({ name, onClose, onConfirm }: { name?: string; onClose(): void; onConfirm(): Promise<void> }) {
  const { t } = useTranslation();
  const [removing, setRemoving] = useState(false);
  const confirm = async () => {
    setRemoving(true);
    try {
      await onConfirm();
    } finally {
      setRemoving(false);
    }
  };
  return (
    <AlertDialog open={name !== undefined} onOpenChange={(o) => !o && onClose()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{t("template.delete.title")}</AlertDialogTitle>
          <AlertDialogDescription>
            {t("template.delete.confirm")}
            <br />
            <span className="font-medium">{name}</span>
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel disabled={removing}>{t("common.cancel")}</AlertDialogCancel>
          <Button variant="destructive" disabled={removing} onClick={() => void confirm()}>
            {removing ? t("common.removing") : t("common.delete")}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
