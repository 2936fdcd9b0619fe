// The build dialog: the form beside its docker build line, then the build's live output
// while it runs. Each build is stored as a record of the active host, its output appended
// as it arrives, so the history page shows it even when the application ends mid-build.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { open as openFileDialog } from "../../../api/dialog";
import { exists } from "../../../api/fs";
import { getErrorMessage, parseAppError } from "../../../commands/errors";
import { imageCommands } from "../../../commands/image";
import { Button } from "../../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { getInstance } from "../../../db/database";
import { createBuildService } from "../../../db/build-service";
import { CommandPane, useCommandPane } from "../../container/create/command-pane";
import { buildRequest, EMPTY_FORM, formFromRequest, invalidNumbers, normaliseTag, relativeBase, type BuildForm } from "./build-form";
import { formatBuildCommand, parseBuildCommand } from "./build-command";
import { BuildFormFields } from "./build-form-fields";
import { failureItems, type BuildLogItem } from "./build-log";
import { BuildLogTerminal } from "./build-log-terminal";
import { activeBuildHost } from "./build-host";

export type BuildStatus = "idle" | "building" | "success" | "error";

export const CLOSE_AFTER_SUCCESS_MS = 3000;

export interface BuildImageDialogProps {
  open: boolean;
  /** A stored request to build again; null for an empty form. */
  prefill: Record<string, unknown> | null;
  onClose(): void;
}

const builds = async () => createBuildService(await getInstance());

/** A failed check counts as missing: the user then picks the file again. */
const dockerfileThere = (path: string) => exists(path).catch(() => false);

export function BuildImageDialog({ open, prefill, onClose }: BuildImageDialogProps) {
  const { t } = useTranslation();
  const [form, setForm] = useState<BuildForm>(EMPTY_FORM);
  const [status, setStatus] = useState<BuildStatus>("idle");
  const [isBuilding, setIsBuilding] = useState(false);
  const [items, setItems] = useState<BuildLogItem[]>([]);
  const [recordId, setRecordId] = useState<string | undefined>();
  const [dockerfileExists, setDockerfileExists] = useState(true);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const formCommand = useMemo(() => formatBuildCommand(form), [form]);
  const pane = useCommandPane(formCommand);

  const reset = () => {
    clearTimeout(closeTimer.current);
    setForm(EMPTY_FORM);
    setStatus("idle");
    setItems([]);
    setRecordId(undefined);
    setDockerfileExists(true);
    pane.reset();
  };

  useEffect(() => {
    if (!open || !prefill) return;
    const filled = formFromRequest(prefill);
    setForm(filled);
    let current = true;
    void dockerfileThere(filled.dockerfilePath).then((there) => current && setDockerfileExists(there));
    return () => {
      current = false;
    };
  }, [open, prefill]);

  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const close = () => {
    // A running build cannot be left: its output and record belong to this dialog.
    if (isBuilding) return;
    reset();
    onClose();
  };

  const browseDockerfile = async () => {
    try {
      const picked = await openFileDialog({ multiple: false, directory: false });
      if (typeof picked === "string") {
        setForm((f) => ({ ...f, dockerfilePath: picked }));
        setDockerfileExists(true);
      }
    } catch (error) {
      toast.error(`${t("image.build.dockerfilePickFailed")}: ${getErrorMessage(error)}`);
    }
  };

  const browseContext = async () => {
    try {
      const picked = await openFileDialog({ multiple: false, directory: true });
      if (typeof picked === "string") setForm((f) => ({ ...f, contextPath: picked }));
    } catch (error) {
      toast.error(`${t("image.build.contextPickFailed")}: ${getErrorMessage(error)}`);
    }
  };

  const apply = () => {
    const parsed = parseBuildCommand(pane.text);
    if (!parsed) return void toast.error(t("image.build.parseFailed"));
    // The tag field holds only what the engine accepts, however the tag arrived.
    setForm({ ...parsed, imageTag: normaliseTag(parsed.imageTag) });
    pane.showForm();
    toast.success(t("image.build.parsed"));
    if (parsed.dockerfilePath !== form.dockerfilePath) void dockerfileThere(parsed.dockerfilePath).then(setDockerfileExists);
  };

  const build = async () => {
    if (!form.dockerfilePath.trim()) return void toast.error(t("image.build.selectDockerfile"));
    if (!form.imageTag.trim()) return void toast.error(t("image.build.enterTag"));
    const [invalid] = invalidNumbers(form);
    if (invalid) return void toast.error(t("image.build.invalidNumber", { field: t(`image.build.${invalid}`) }));
    setIsBuilding(true);
    setStatus("building");
    setItems([]);
    const started = Date.now();
    let relative: string;
    try {
      relative = await imageCommands.calculateRelativePath(form.dockerfilePath, relativeBase(form));
    } catch (error) {
      toast.error(t("image.build.relativePathFailed"), { description: parseAppError(error).message });
      setIsBuilding(false);
      setStatus("idle");
      return;
    }
    const request = buildRequest(form, relative);
    let record: string | undefined;
    try {
      record = await (await builds()).createBuildRecord(request.t, request as unknown as Record<string, unknown>, activeBuildHost());
      setRecordId(record);
    } catch (error) {
      console.error(getErrorMessage(error));
    }
    try {
      await imageCommands.buildImage(request, (item) => setItems((list) => [...list, item]));
      const duration = Date.now() - started;
      if (record) await (await builds()).updateBuildStatus(record, "success", undefined, duration);
      setStatus("success");
      toast.success(t("image.build.built"));
      closeTimer.current = setTimeout(() => {
        reset();
        onClose();
      }, CLOSE_AFTER_SUCCESS_MS);
    } catch (error) {
      const message = parseAppError(error).message;
      const duration = Date.now() - started;
      if (record) await (await builds()).updateBuildStatus(record, "error", message, duration);
      setStatus("error");
      setItems((list) => [...list, ...failureItems(message)]);
    } finally {
      setIsBuilding(false);
    }
  };

  const retry = () => {
    setItems([]);
    setRecordId(undefined);
    setStatus("idle");
  };

  const storeItems = (id: string, batch: BuildLogItem[]) => {
    void builds().then((service) => service.appendBuildLogs(id, batch));
  };

  const canBuild = status === "idle" && !!form.dockerfilePath && !!form.imageTag && dockerfileExists;

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()}>
      <DialogContent className="flex h-[85vh] max-w-[72rem] flex-col gap-4 sm:max-w-[72rem]">
        <DialogHeader>
          <DialogTitle>{t("image.build.buildImage")}</DialogTitle>
          <DialogDescription>{t("image.build.dialogDescription")}</DialogDescription>
        </DialogHeader>
        {status === "idle" ? (
          <div className="flex min-h-0 flex-1 gap-4">
            <BuildFormFields form={form} onChange={setForm} disabled={isBuilding} dockerfileExists={dockerfileExists} onBrowseDockerfile={browseDockerfile} onBrowseContext={browseContext} />
            <CommandPane {...pane.props} onApply={apply} copiedText={t("image.build.copied")} />
          </div>
        ) : (
          <div className="min-h-0 flex-1" data-testid="build-output">
            <BuildLogTerminal items={items} recordId={recordId} store={storeItems} running={isBuilding} />
          </div>
        )}
        <DialogFooter className="items-center">
          {status === "success" && <span className="mr-auto text-sm text-green-600">{t("image.build.completed")}</span>}
          {status === "error" && <span className="mr-auto text-sm text-destructive">{t("image.build.failed")}</span>}
          <Button type="button" variant="outline" disabled={isBuilding} onClick={close}>
            {status === "success" ? t("image.build.close") : t("common.cancel")}
          </Button>
          {status === "idle" && (
            <Button type="button" disabled={!canBuild} onClick={() => void build()}>
              {t("image.build.buildImage")}
            </Button>
          )}
          {status === "building" && <Button disabled>{t("image.build.building")}</Button>}
          {status === "error" && (
            <Button type="button" onClick={retry}>
              {t("image.build.retry")}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
