// The container creation dialog: the tabbed form on the left, the form as a docker run
// line on the right (or a pasted line to load into the form). The page opens and closes
// it; a clone hands the inspect record of the container it copies (`cloneSource`), which
// fills the form each time a new one arrives.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { toast } from "sonner";
import { Button } from "../../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { containerCommands } from "../../../commands/container";
import { getErrorMessage } from "../../../commands/errors";
import { useAppStore } from "../../../stores/app";
import { CommandPane, useCommandPane } from "./command-pane";
import { buildCreateRequest, formFromParsed, formWithClone, initialFormState, type CreateFormState } from "./create-form";
import { CreateFormTabs } from "./create-form-tabs";
import { buildDockerRunCommand } from "./docker-run-build";
import { parseDockerRunCommand, type DockerRunParseError } from "./docker-run-parse";

/** What failed in a pasted line, for the notice. */
export function parseErrorText(t: TFunction, error: DockerRunParseError): string {
  return t(`container.create.parseError.${error.code}`, "part" in error ? { part: error.part, value: "value" in error ? error.value : "" } : {});
}

export interface CreateContainerDialogProps {
  open: boolean;
  cloneSource: Record<string, unknown> | null;
  onClose(): void;
}

export function CreateContainerDialog({ open, cloneSource, onClose: close }: CreateContainerDialogProps) {
  const { t } = useTranslation();
  const images = useAppStore.use.images();
  const [form, setForm] = useState<CreateFormState>(initialFormState);
  const [creating, setCreating] = useState(false);

  useEffect(() => {
    if (cloneSource && typeof cloneSource === "object") setForm((current) => formWithClone(current, cloneSource));
  }, [cloneSource]);

  const request = useMemo(() => buildCreateRequest(form), [form]);
  const formCommand = useMemo(() => buildDockerRunCommand(request.params, request.config), [request]);
  const pane = useCommandPane(formCommand);

  const reset = () => {
    setForm(initialFormState());
    pane.reset();
  };
  const dismiss = () => {
    close();
    reset();
  };

  const apply = () => {
    const parsed = parseDockerRunCommand(pane.text);
    if (!parsed.ok) {
      toast.error(t("container.create.parseFailed"), { description: parseErrorText(t, parsed.error) });
      return;
    }
    setForm(formFromParsed(parsed.value));
    pane.showForm();
    toast.success(t("container.create.parsed"));
  };

  const submit = async () => {
    if (!form.name.trim()) return void toast.error(t("container.create.nameRequired"));
    if (!(form.config.Image ?? "").trim()) return void toast.error(t("container.create.imageRequired"));
    setCreating(true);
    try {
      await containerCommands.createContainer(request.params, request.config);
      toast.success(t("container.create.created"));
      void useAppStore.getState().fetchContainers();
      close();
      reset();
    } catch (error) {
      console.error("create container error", error);
      toast.error(getErrorMessage(error));
    } finally {
      setCreating(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && dismiss()}>
      <DialogContent className="flex h-[85vh] max-w-[72rem] flex-col gap-4 sm:max-w-[72rem]">
        <DialogHeader>
          <DialogTitle>{t("container.create.title")}</DialogTitle>
          <DialogDescription>{t("container.create.description")}</DialogDescription>
        </DialogHeader>
        <div className="flex min-h-0 flex-1 gap-4">
          <div className="flex min-h-0 min-w-0 flex-1 flex-col">
            <CreateFormTabs form={form} onChange={setForm} images={images} />
          </div>
          <CommandPane {...pane.props} onApply={apply} />
        </div>
        <DialogFooter>
          <Button type="button" variant="outline" onClick={close}>
            {t("common.cancel")}
          </Button>
          <Button type="button" onClick={submit} disabled={creating}>
            {creating ? t("container.create.creating") : t("container.create.submit")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
