// Creating and editing a stack template: its metadata beside the compose text, whose
// services are read again at every change.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { PanelLeftClose, PanelLeftOpen, Upload } from "lucide-react";
import { toast } from "sonner";
import { open as openDialog } from "../../api/dialog";
import { readTextFile } from "../../api/fs";
import { CategoryPicker } from "../../components/category-picker";
import { YamlEditor } from "../../components/code/code-editor";
import { EmojiPicker } from "../../components/emoji-picker";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input, Label, Textarea } from "../../components/ui/inputs";
import type { StackTemplate } from "../../db/stack-template-service";
import type { TemplateMetadata } from "../../db/template-service";
import { cn } from "../../lib/utils";
import { parseComposeServices, splitTags } from "./template-rules";

export interface StackDraft {
  metadata: TemplateMetadata;
  composeContent: string;
  services: string[];
}

const baseName = (path: string) => path.split(/[\\/]/).pop() ?? path;

export function StackFormDialog({
  open,
  stack,
  onClose,
  onSave,
}: {
  open: boolean;
  stack?: StackTemplate;
  onClose(): void;
  onSave(draft: StackDraft, id?: string): Promise<void>;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [icon, setIcon] = useState("🗂️");
  const [category, setCategory] = useState("other");
  const [tags, setTags] = useState("");
  const [content, setContent] = useState("");
  const [services, setServices] = useState<string[]>([]);
  const [warnings, setWarnings] = useState<string[]>([]);
  const [sideOpen, setSideOpen] = useState(true);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!open) return;
    setName(stack?.metadata.name ?? "");
    setDescription(stack?.metadata.description ?? "");
    setIcon(stack ? (stack.metadata.icon ?? "") : "🗂️");
    setCategory(stack ? (stack.metadata.category ?? "") : "other");
    setTags((stack?.metadata.tags ?? []).join(", "));
    setContent(stack?.composeContent ?? "");
    setServices(stack?.services ?? []);
    setWarnings([]);
  }, [open, stack]);

  const changeContent = (text: string) => {
    setContent(text);
    if (!text.trim()) {
      setServices([]);
      setWarnings([]);
      return;
    }
    const read = parseComposeServices(text);
    setServices(read.services);
    setWarnings(read.warnings);
  };

  const upload = async () => {
    const chosen = await openDialog({ filters: [{ name: "Compose", extensions: ["yml", "yaml"] }] });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return;
    try {
      changeContent(await readTextFile(path));
      const file = baseName(path);
      if (!name.trim()) setName(file.replace(/\.ya?ml$/i, ""));
      toast.success(t("template.form.composeFileLoaded", { name: file }));
    } catch (error) {
      console.error(error);
      toast.error(t("template.form.composeFileError"));
    }
  };

  const save = async () => {
    if (!name.trim()) return void toast.error(t("template.form.nameRequired"));
    if (!content.trim()) return void toast.error(t("stack.form.composeRequired"));
    if (!services.length) return void toast.error(t("stack.form.noServices"));
    const metadata: TemplateMetadata = { name: name.trim(), description: description || undefined, icon: icon || undefined, category: category || null };
    const tagList = splitTags(tags);
    if (tagList) metadata.tags = tagList;
    setSaving(true);
    try {
      await onSave({ metadata, composeContent: content, services }, stack?.id);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="flex h-[85vh] max-w-5xl flex-col">
        <DialogHeader>
          <DialogTitle>{stack ? t("stack.editStack") : t("stack.createStack")}</DialogTitle>
          <DialogDescription>{t("stack.form.description")}</DialogDescription>
        </DialogHeader>
        <div className="flex min-h-0 flex-1 gap-3">
          <div className={cn("shrink-0 space-y-3 overflow-y-auto transition-[width] duration-300", sideOpen ? "w-64" : "w-0 overflow-hidden")}>
            <div className="space-y-1.5">
              <Label htmlFor="stack-name">{t("template.fields.name")} *</Label>
              <Input id="stack-name" value={name} placeholder="My Stack" onChange={(e) => setName(e.target.value)} />
            </div>
            <div className="space-y-1.5">
              <Label htmlFor="stack-description">{t("template.fields.description")}</Label>
              <Textarea id="stack-description" rows={2} value={description} placeholder={t("stack.form.descriptionPlaceholder")} onChange={(e) => setDescription(e.target.value)} />
            </div>
            <div className="space-y-1.5">
              <Label>{t("template.fields.icon")}</Label>
              <EmojiPicker value={icon} onChange={setIcon} />
            </div>
            <div className="space-y-1.5">
              <Label>{t("template.fields.category")}</Label>
              <CategoryPicker value={category} onChange={setCategory} />
            </div>
            <div className="space-y-1.5">
              <Label htmlFor="stack-tags">{t("template.fields.tags")}</Label>
              <Input id="stack-tags" value={tags} placeholder="tag1, tag2, tag3" onChange={(e) => setTags(e.target.value)} />
            </div>
            {services.length > 0 && (
              <div className="space-y-1.5">
                <Label>
                  {t("stack.services")} ({services.length})
                </Label>
                <ul className="space-y-1 text-sm" data-stack-services>
                  {services.map((s) => (
                    <li key={s} className="flex items-center gap-2">
                      <span className="size-2 rounded-full bg-green-500" />
                      {s}
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </div>
          <Button variant="ghost" size="icon" className="size-7 shrink-0" aria-label={t("stack.form.toggleSide")} onClick={() => setSideOpen((o) => !o)}>
            {sideOpen ? <PanelLeftClose /> : <PanelLeftOpen />}
          </Button>
          <div className="flex min-w-0 flex-1 flex-col gap-2">
            <div className="flex items-center justify-between">
              <Label>docker-compose.yml *</Label>
              <Button variant="outline" size="sm" onClick={() => void upload()}>
                <Upload />
                {t("template.form.composeUploadFile")}
              </Button>
            </div>
            {warnings.length > 0 && (
              <div className="rounded-md border border-destructive/40 bg-destructive/10 p-2 text-sm text-destructive" role="alert">
                {warnings.map((w) => (
                  <div key={w}>{w}</div>
                ))}
              </div>
            )}
            <YamlEditor className="min-h-0 flex-1" value={content} onChange={changeContent} placeholder={t("stack.form.contentPlaceholder")} />
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button disabled={saving} onClick={() => void save()}>
            {saving ? t("template.form.saving") : stack ? t("template.form.update") : t("common.create")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
