// The registries side panel: the stored registries with test, edit and delete, and the way
// to add one. Test marks are the page's, so they outlive closing the panel.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, Loader2, Pencil, PlugZap, Plus, Server, Trash2, X } from "lucide-react";
import { toast } from "sonner";
import { registryService } from "../../../db/registry-access";
import type { RegistryRow } from "../../../db/registry-service";
import { AlertDialog, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from "../../../components/ui/alert-dialog";
import { Button } from "../../../components/ui/button";
import { Sheet, SheetContent, SheetDescription, SheetTitle } from "../../../components/ui/sheet";
import { WithTooltip } from "../../../components/ui/tooltip";
import { useAppStore } from "../../../stores/app";
import { AddRegistryDialog, EditRegistryDialog, useTypeLabel } from "./registry-form-dialog";
import { typeInfo } from "./registry-rules";
import { RegistryTypeIcon } from "./registry-type-icon";

export type TestMark = "running" | "passed" | "failed";

export function RegistriesSheet({
  open,
  onClose,
  marks,
  setMark,
}: {
  open: boolean;
  onClose(): void;
  marks: Record<string, TestMark>;
  setMark(id: string, mark: TestMark): void;
}) {
  const { t } = useTranslation();
  const label = useTypeLabel();
  const registries = useAppStore.use.registries();
  const [adding, setAdding] = useState(false);
  const [editing, setEditing] = useState<RegistryRow | null>(null);
  const [deleting, setDeleting] = useState<RegistryRow | null>(null);

  useEffect(() => {
    if (open) useAppStore.getState().fetchRegistries().catch((e) => console.error(e));
  }, [open]);

  const test = async (id: string) => {
    setMark(id, "running");
    try {
      await registryService().testRegistryConnection(id);
      setMark(id, "passed");
    } catch (e) {
      console.error(e);
      setMark(id, "failed");
    }
  };
  const remove = async (registry: RegistryRow) => {
    setDeleting(null);
    try {
      await registryService().deleteRegistry(registry.id);
      toast.success(t("registries.deleted"));
      useAppStore.getState().fetchRegistries().catch((e) => console.error(e));
    } catch (e) {
      console.error(e);
      toast.error(t("registries.deleteFailed"));
    }
  };

  return (
    <>
      <Sheet open={open} onOpenChange={(o) => !o && onClose()}>
        <SheetContent side="right" className="w-[420px] max-w-full p-6">
          <div>
            <SheetTitle className="text-lg font-semibold">{t("registries.title")}</SheetTitle>
            <SheetDescription className="text-sm text-muted-foreground">{t("registries.description")}</SheetDescription>
          </div>
          <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-auto">
            {registries.length === 0 ? (
              <div className="flex flex-col items-center gap-1 py-10 text-center">
                <Server className="size-8 text-muted-foreground" />
                <p className="font-medium">{t("registries.none")}</p>
                <p className="text-sm text-muted-foreground">{t("registries.noneHint")}</p>
              </div>
            ) : (
              registries.map((registry) => {
                const mark = marks[registry.id];
                return (
                  <div key={registry.id} data-registry={registry.name} className="flex items-center gap-3 rounded-md border p-3">
                    <RegistryTypeIcon type={registry.type} className="size-5 shrink-0" />
                    <div className="min-w-0 flex-1">
                      <p className="truncate font-medium">{registry.name}</p>
                      <p className="truncate text-xs text-muted-foreground">
                        {label(typeInfo(registry.type))} · {registry.url}
                      </p>
                    </div>
                    {mark === "passed" && <Check className="size-4 text-green-600" aria-label="passed" />}
                    {mark === "failed" && <X className="size-4 text-destructive" aria-label="failed" />}
                    <WithTooltip label={t("registries.test")}>
                      <Button variant="ghost" size="icon" className="size-8" aria-label={t("registries.test")} disabled={mark === "running"} onClick={() => void test(registry.id)}>
                        {mark === "running" ? <Loader2 className="animate-spin" /> : <PlugZap />}
                      </Button>
                    </WithTooltip>
                    <WithTooltip label={t("registries.edit")}>
                      <Button variant="ghost" size="icon" className="size-8" aria-label={t("registries.edit")} onClick={() => setEditing(registry)}>
                        <Pencil />
                      </Button>
                    </WithTooltip>
                    <WithTooltip label={t("registries.delete")}>
                      <Button variant="ghost" size="icon" className="size-8 text-destructive" aria-label={t("registries.delete")} onClick={() => setDeleting(registry)}>
                        <Trash2 />
                      </Button>
                    </WithTooltip>
                  </div>
                );
              })
            )}
          </div>
          <Button className="w-full" onClick={() => setAdding(true)}>
            <Plus />
            {t("registries.add")}
          </Button>
        </SheetContent>
      </Sheet>
      <AddRegistryDialog open={adding} onClose={() => setAdding(false)} />
      <EditRegistryDialog registry={editing} onClose={() => setEditing(null)} />
      <AlertDialog open={deleting !== null} onOpenChange={(o) => !o && setDeleting(null)}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>{t("registries.deleteTitle")}</AlertDialogTitle>
            <AlertDialogDescription>{t("registries.deleteConfirm")}</AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <Button variant="outline" onClick={() => setDeleting(null)}>
              {t("registries.cancel")}
            </Button>
            <Button variant="destructive" onClick={() => deleting && void remove(deleting)}>
              {t("registries.delete")}
            </Button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </>
  );
}
