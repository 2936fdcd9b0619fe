// A file's preview: text and markdown in the editor (and saved back), images, video and audio
// from the bytes in memory, PDF pages drawn by the PDF renderer. Markdown goes through the
// sanitising viewer and SVG through an image element, so nothing from a container runs.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { formatBytes } from "../../lib/format";
import { CodeEditor } from "../code/code-editor";
import { fileEditorLanguage } from "../code/file-language";
import { MarkdownView } from "../markdown-view";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../ui/alert-dialog";
import { Button, buttonVariants } from "../ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/dialog";
import type { FileDataSource } from "./file-data-source";
import { decodeText, mimeType, previewKind } from "./file-kinds";
import type { TreeNode } from "./file-tree";

type Loaded = { state: "loading" } | { state: "failed"; message: string } | { state: "ready"; bytes: Uint8Array };

function PdfPages({ bytes }: { bytes: Uint8Array }) {
  const { t } = useTranslation();
  const host = useRef<HTMLDivElement>(null);
  const [pages, setPages] = useState<number | null>(null);
  useEffect(() => {
    let cancelled = false;
    void (async () => {
      const pdfjs = await import("pdfjs-dist");
      const worker = await import("pdfjs-dist/build/pdf.worker.min.mjs?url");
      pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
      const doc = await pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false }).promise;
      if (cancelled) return;
      setPages(doc.numPages);
      for (let i = 1; i <= doc.numPages && !cancelled; i++) {
        const page = await doc.getPage(i);
        const base = page.getViewport({ scale: 1 });
        const viewport = page.getViewport({ scale: 800 / base.width });
        const canvas = document.createElement("canvas");
        canvas.width = Math.floor(viewport.width);
        canvas.height = Math.floor(viewport.height);
        canvas.className = "mx-auto mb-2 border";
        host.current?.appendChild(canvas);
        await page.render({ canvas, viewport }).promise;
      }
    })().catch((error) => console.error("PDF error:", error));
    return () => {
      cancelled = true;
    };
  }, [bytes]);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {pages !== null && (
        <div className="pb-2 text-xs text-muted-foreground">
          {pages} {t("fileBrowser.pages")}
        </div>
      )}
      <div ref={host} className="min-h-0 flex-1 overflow-auto" />
    </div>
  );
}

function MediaView({ kind, name, bytes }: { kind: "image" | "video" | "audio"; name: string; bytes: Uint8Array }) {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    const made = URL.createObjectURL(new Blob([bytes.slice()], { type: mimeType(name) }));
    setUrl(made);
    return () => URL.revokeObjectURL(made);
  }, [bytes, name]);
  if (!url) return null;
  if (kind === "image") return <img src={url} alt={name} className="mx-auto max-h-[65vh] max-w-full object-contain" />;
  if (kind === "video") return <video src={url} controls className="mx-auto max-h-[65vh] max-w-full" />;
  return <audio src={url} controls className="w-full" />;
}

export default function FilePreviewDialog({ node, dataSource, onClose }: { node: TreeNode; dataSource: FileDataSource; onClose(): void }) {
  const { t } = useTranslation();
  const kind = previewKind(node.name);
  const editable = kind === "text" || kind === "markdown";
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [attempt, setAttempt] = useState(0);
  const [text, setText] = useState("");
  const [saved, setSaved] = useState("");
  const [saving, setSaving] = useState(false);
  const [editing, setEditing] = useState(kind === "text");
  const [asking, setAsking] = useState(false);
  const savingRef = useRef(false);
  const dirty = editable && text !== saved;

  useEffect(() => {
    let live = true;
    setLoaded({ state: "loading" });
    dataSource.getFileContent(node.path).then(
      (d) => {
        if (!live) return;
        const bytes = new Uint8Array(d.data);
        setLoaded({ state: "ready", bytes });
        if (editable) {
          const content = decodeText(bytes);
          setText(content);
          setSaved(content);
        }
      },
      (error) => live && setLoaded({ state: "failed", message: getErrorMessage(error) }),
    );
    return () => {
      live = false;
    };
  }, [dataSource, node.path, attempt]); // eslint-disable-line react-hooks/exhaustive-deps

  const save = async () => {
    if (savingRef.current || !dirty) return;
    savingRef.current = true;
    setSaving(true);
    const content = text;
    try {
      await dataSource.saveFileContent(node.path, new TextEncoder().encode(content));
      setSaved(content);
      toast.success(t("fileBrowser.fileSaved"));
    } catch (error) {
      console.error("Save error:", error);
      toast.error(t("fileBrowser.failedToSave"));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const requestClose = () => (dirty ? setAsking(true) : onClose());

  const body = () => {
    if (loaded.state === "loading") return <div className="p-6 text-center text-sm text-muted-foreground">{t("fileBrowser.loading")}</div>;
    if (loaded.state === "failed")
      return (
        <div className="flex flex-col items-center gap-2 p-6 text-sm">
          <span className="font-medium text-destructive">{t("fileBrowser.failedToLoadFile")}</span>
          <span className="text-muted-foreground">{loaded.message}</span>
          <Button size="sm" variant="outline" onClick={() => setAttempt((a) => a + 1)}>
            {t("fileBrowser.retry")}
          </Button>
        </div>
      );
    if (kind === "markdown" && !editing)
      return (
        <div className="min-h-0 flex-1 overflow-auto rounded-md border p-4" data-testid="markdown-preview">
          <MarkdownView selectable>{text}</MarkdownView>
        </div>
      );
    if (editable)
      return (
        <div className="min-h-0 flex-1" data-testid="file-editor">
          <CodeEditor
            value={text}
            onChange={setText}
            language={fileEditorLanguage(node.name)}
            wrap
            fontSize={13}
            onSave={() => void save()}
            className="h-full min-h-0 overflow-hidden rounded-md border"
          />
        </div>
      );
    if (kind === "image" || kind === "video" || kind === "audio") return <MediaView kind={kind} name={node.name} bytes={loaded.bytes} />;
    if (kind === "pdf") return <PdfPages bytes={loaded.bytes} />;
    return <div className="p-6 text-center text-sm text-muted-foreground">{t("fileBrowser.cannotPreview")}</div>;
  };

  return (
    <>
      <Dialog open onOpenChange={(open) => !open && requestClose()}>
        <DialogContent className="flex h-[80vh] max-w-4xl flex-col" onEscapeKeyDown={(e) => dirty && (e.preventDefault(), setAsking(true))}>
          <DialogHeader>
            <DialogTitle className="truncate pr-8">
              {dirty ? "● " : ""}
              {node.name}
            </DialogTitle>
            <DialogDescription className="truncate font-mono text-xs">{node.path}</DialogDescription>
          </DialogHeader>
          {kind === "markdown" && loaded.state === "ready" && (
            <div className="flex gap-1">
              <Button size="sm" variant={editing ? "outline" : "secondary"} onClick={() => setEditing(false)}>
                {t("fileBrowser.preview")}
              </Button>
              <Button size="sm" variant={editing ? "secondary" : "outline"} onClick={() => setEditing(true)}>
                {t("fileBrowser.edit")}
              </Button>
            </div>
          )}
          <div className="flex min-h-0 flex-1 flex-col">{body()}</div>
          {editable && loaded.state === "ready" && (
            <DialogFooter className="items-center sm:justify-between">
              <div className="flex gap-4 text-xs text-muted-foreground">
                <span>
                  {t("fileBrowser.size")}: {formatBytes(node.size)}
                </span>
                <span>{t("fileBrowser.encoding")}: UTF-8</span>
              </div>
              <Button size="sm" disabled={!dirty || saving} onClick={() => void save()}>
                {saving ? t("fileBrowser.saving") : t("fileBrowser.save")}
              </Button>
            </DialogFooter>
          )}
        </DialogContent>
      </Dialog>
      <AlertDialog open={asking} onOpenChange={setAsking}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>{t("fileBrowser.unsavedChanges")}</AlertDialogTitle>
            <AlertDialogDescription className="sr-only">{t("fileBrowser.unsavedChanges")}</AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <AlertDialogCancel>{t("fileBrowser.keepEditing")}</AlertDialogCancel>
            <button
              type="button"
              className={buttonVariants({ variant: "destructive" })}
              onClick={() => {
                setAsking(false);
                onClose();
              }}
            >
              {t("fileBrowser.discard")}
            </button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </>
  );
}
