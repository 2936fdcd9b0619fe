// The Images page's dialogs with the state of each: mounted once around the page and opened
// through the page context. Rows are marked busy here while their action runs.
import { useCallback, useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { imageCommands, type ImageSummary } from "../../commands/image";
import { CodeView } from "../../components/code/code-view";
import { AlertDialog, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from "../../components/ui/alert-dialog";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input, Label, RadioGroup, RadioGroupItem } from "../../components/ui/inputs";
import { startPrune } from "./image-actions";
import { ImagePageContext, type ImagePageActions } from "./image-page-context";
import { firstTag, parseTagInput, shortId } from "./image-rules";
import { PushDialog } from "./registries/push-dialog";
import { trivyCommands } from "../../commands/trivy";
import { InstallTrivyDialog } from "./scan/install-dialog";
import { ScanDialog } from "./scan/scan-dialog";
import { RegistriesSheet, type TestMark } from "./registries/registries-sheet";

interface Shown<T> {
  open: boolean;
  target: T;
}

const NO_IMAGE: ImageSummary = { Id: "" };
const closed = <T,>(target: T): Shown<T> => ({ open: false, target });
const shut = <T,>(dialog: Shown<T>): Shown<T> => ({ ...dialog, open: false });

function RemoveImageDialog({ open, image, busy, onClose, run }: { open: boolean; image: ImageSummary; busy: boolean; onClose(): void; run: ImagePageActions["runBusy"] }) {
  const { t } = useTranslation();
  const remove = () => {
    onClose();
    void run(image.Id, async () => {
      try {
        await imageCommands.removeImage(image.Id, { force: true });
        toast.success(t("images.remove.done"));
      } catch (error) {
        toast.error(`Failed to remove image: ${getErrorMessage(error)}`);
      }
    });
  };
  return (
    <AlertDialog open={open} onOpenChange={(o) => !o && onClose()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{t("images.remove.title")}</AlertDialogTitle>
          <AlertDialogDescription>
            {t("images.remove.confirm")}
            <span className="mt-2 block break-all font-mono text-foreground">{firstTag(image) ?? shortId(image.Id)}</span>
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" disabled={busy} onClick={remove}>
            {busy ? t("images.remove.working") : t("images.remove.action")}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}

function TagImageDialog({ open, image, busy, onClose, run }: { open: boolean; image: ImageSummary; busy: boolean; onClose(): void; run: ImagePageActions["runBusy"] }) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const cancel = () => {
    setText("");
    onClose();
  };
  const submit = () => {
    if (!text.trim()) {
      toast.error(t("images.tag.empty"));
      return;
    }
    const { repo, tag } = parseTagInput(text);
    void run(image.Id, async () => {
      try {
        await imageCommands.tagImage(image.Id, { repo, tag });
        toast.success(`${t("images.tag.done")} ${repo}:${tag}`);
        cancel();
      } catch (error) {
        console.error("Tag image error:", error);
        toast.error(`Failed to tag image: ${getErrorMessage(error)}`);
      }
    });
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t("images.tag.title")}</DialogTitle>
          <DialogDescription>{t("images.tag.description")}</DialogDescription>
        </DialogHeader>
        <div className="grid gap-3">
          <div className="grid gap-1.5">
            <Label htmlFor="tag-image-id">Image ID</Label>
            <Input id="tag-image-id" readOnly value={shortId(image.Id)} className="font-mono" />
          </div>
          <div className="grid gap-1.5">
            <Label htmlFor="tag-image-tag">Tag</Label>
            <Input
              id="tag-image-tag"
              value={text}
              disabled={busy}
              placeholder={t("images.tag.placeholder")}
              onChange={(e) => setText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && !busy) submit();
              }}
            />
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={cancel}>
            {t("common.cancel")}
          </Button>
          <Button disabled={busy} onClick={submit}>
            {busy ? t("images.tag.working") : t("images.tag.action")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function RemoveTagDialog({ open, image, busy, onClose, run }: { open: boolean; image: ImageSummary; busy: boolean; onClose(): void; run: ImagePageActions["runBusy"] }) {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState("");
  const tags = image.RepoTags ?? [];
  const cancel = () => {
    setChosen("");
    onClose();
  };
  const confirm = () => {
    const tag = chosen.trim();
    if (!tag) {
      toast.error(t("images.removeTag.choose"));
      return;
    }
    void run(image.Id, async () => {
      try {
        await imageCommands.removeImage(tag, { force: true });
        toast.success(t("images.removeTag.done"));
        cancel();
      } catch (error) {
        console.error("Remove tag error:", error);
        toast.error(`Failed to remove tag: ${getErrorMessage(error)}`);
      }
    });
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t("images.removeTag.title")}</DialogTitle>
          <DialogDescription>{t("images.removeTag.description")}</DialogDescription>
        </DialogHeader>
        {tags.length ? (
          <div className="grid gap-2">
            <Label>{t("images.removeTag.available")}</Label>
            <RadioGroup value={chosen} onValueChange={setChosen} className="max-h-[300px] overflow-y-auto">
              {tags.map((tag) => (
                <label key={tag} className="flex items-center gap-2 font-mono text-sm">
                  <RadioGroupItem value={tag} aria-label={tag} />
                  {tag}
                </label>
              ))}
            </RadioGroup>
          </div>
        ) : (
          <p className="text-sm text-muted-foreground">{t("images.removeTag.none")}</p>
        )}
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={cancel}>
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" disabled={busy || !chosen} onClick={confirm}>
            {busy ? t("images.remove.working") : t("images.removeTag.action")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function PruneDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <AlertDialog open={open} onOpenChange={(o) => !o && onClose()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{t("images.pruneDialog.title")}</AlertDialogTitle>
          <AlertDialogDescription>{t("images.pruneDialog.description")}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button
            variant="destructive"
            onClick={() => {
              onClose();
              startPrune(t);
            }}
          >
            {t("images.prune")}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}

function DetailsDialog({ open, record, onClose }: { open: boolean; record: Record<string, unknown>; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-4xl">
        <DialogHeader>
          <DialogTitle>{t("images.details")}</DialogTitle>
        </DialogHeader>
        <div className="max-h-[min(640px,80vh)] overflow-auto">
          <CodeView items={[{ filename: "inspect.json", language: "json", code: JSON.stringify(record, null, 2) }]} value="inspect.json" />
        </div>
      </DialogContent>
    </Dialog>
  );
}

export function ImageDialogs({ children }: { children?: ReactNode }) {
  const [remove, setRemove] = useState<Shown<ImageSummary>>(closed(NO_IMAGE));
  const [tag, setTag] = useState<Shown<ImageSummary>>(closed(NO_IMAGE));
  const [removeTag, setRemoveTag] = useState<Shown<ImageSummary>>(closed(NO_IMAGE));
  const [details, setDetails] = useState<Shown<Record<string, unknown>>>(closed({}));
  const [prune, setPrune] = useState(false);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [importing, setImporting] = useState(false);
  const [push, setPush] = useState<Shown<ImageSummary>>(closed(NO_IMAGE));
  // The registry chosen for each image's push, kept between openings of its dialog.
  const [pushRegistry, setPushRegistry] = useState<Record<string, string>>({});
  const [registries, setRegistries] = useState(false);
  const [marks, setMarks] = useState<Record<string, TestMark>>({});
  // The image reference being scanned (its first tag, else its id), and which dialog shows.
  const [scan, setScan] = useState<{ image: string; dialog: "none" | "install" | "scan" }>({ image: "", dialog: "none" });
  const { t } = useTranslation();

  const openScan = useCallback(
    async (image: ImageSummary) => {
      const reference = firstTag(image) ?? image.Id;
      try {
        const status = await trivyCommands.getTrivyStatus();
        setScan({ image: reference, dialog: status.installed ? "scan" : "install" });
      } catch (error) {
        toast.error(t("trivy.checkStatusFailed", { message: getErrorMessage(error) }));
      }
    },
    [t],
  );

  const runBusy = useCallback(async (id: string, work: () => Promise<unknown>) => {
    setBusy((b) => new Set(b).add(id));
    try {
      await work();
    } finally {
      setBusy((b) => {
        const next = new Set(b);
        next.delete(id);
        return next;
      });
    }
  }, []);

  const actions = useMemo<ImagePageActions>(
    () => ({
      openRemove: (image) => setRemove({ open: true, target: image }),
      openTag: (image) => setTag({ open: true, target: image }),
      openRemoveTag: (image) => setRemoveTag({ open: true, target: image }),
      openDetails: (record) => setDetails({ open: true, target: record }),
      openPrune: () => setPrune(true),
      openPush: (image) => setPush({ open: true, target: image }),
      openRegistries: () => setRegistries(true),
      openScan: (image) => void openScan(image),
      runBusy,
      busy,
      importing,
      setImporting,
    }),
    [busy, importing, runBusy, openScan],
  );

  return (
    <ImagePageContext.Provider value={actions}>
      {children}
      <RemoveImageDialog open={remove.open} image={remove.target} busy={busy.has(remove.target.Id)} onClose={() => setRemove(shut)} run={runBusy} />
      <TagImageDialog open={tag.open} image={tag.target} busy={busy.has(tag.target.Id)} onClose={() => setTag(shut)} run={runBusy} />
      <RemoveTagDialog
        key={removeTag.open ? removeTag.target.Id : "closed"}
        open={removeTag.open}
        image={removeTag.target}
        busy={busy.has(removeTag.target.Id)}
        onClose={() => setRemoveTag(shut)}
        run={runBusy}
      />
      <DetailsDialog open={details.open} record={details.target} onClose={() => setDetails(shut)} />
      <PruneDialog open={prune} onClose={() => setPrune(false)} />
      <PushDialog
        open={push.open}
        image={push.target}
        chosen={pushRegistry[push.target.Id] ?? null}
        onChoose={(id) => setPushRegistry((all) => ({ ...all, [push.target.Id]: id }))}
        onClose={() => setPush(shut)}
        onConfigure={() => {
          setPush(shut);
          setRegistries(true);
        }}
      />
      <InstallTrivyDialog
        open={scan.dialog === "install"}
        onClose={() => setScan((s) => ({ ...s, dialog: "none" }))}
        onInstalled={() => setScan((s) => ({ ...s, dialog: "scan" }))}
      />
      <ScanDialog open={scan.dialog === "scan"} image={scan.image} onClose={() => setScan((s) => ({ ...s, dialog: "none" }))} />
      <RegistriesSheet open={registries} onClose={() => setRegistries(false)} marks={marks} setMark={(id, mark) => setMarks((all) => ({ ...all, [id]: mark }))} />
    </ImagePageContext.Provider>
  );
}
