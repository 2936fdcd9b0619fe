// Creating and editing a container template; a pasted `docker run` line fills the form.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ChevronRight } from "lucide-react";
import { toast } from "sonner";
import { CategoryPicker } from "../../components/category-picker";
import { EmojiPicker } from "../../components/emoji-picker";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Checkbox, Input, Label, Textarea } from "../../components/ui/inputs";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "../../components/ui/layout-primitives";
import type { ContainerTemplate, TemplateConfig, TemplateMetadata } from "../../db/template-service";
import { cn } from "../../lib/utils";
import { parseDockerRunCommand } from "../container/create/docker-run-parse";
import { envToText, parseEnvText, parsePortsText, portsToText, splitLines, splitTags, splitWords } from "./template-rules";

export interface TemplateDraft {
  metadata: TemplateMetadata;
  config: TemplateConfig;
}

interface FormState {
  name: string;
  image: string;
  description: string;
  icon: string;
  category: string;
  tags: string;
  env: string;
  cmd: string;
  binds: string;
  ports: string;
  hostname: string;
  user: string;
  workingDir: string;
  networkMode: string;
  restart: string;
  tty: boolean;
  openStdin: boolean;
  privileged: boolean;
  autoRemove: boolean;
  /** What the form does not show, kept as the template or the parsed line had it. */
  rest: TemplateConfig;
}

const EMPTY: FormState = {
  name: "",
  image: "",
  description: "",
  icon: "📦",
  category: "other",
  tags: "",
  env: "",
  cmd: "",
  binds: "",
  ports: "",
  hostname: "",
  user: "",
  workingDir: "",
  networkMode: "",
  restart: "",
  tty: false,
  openStdin: false,
  privileged: false,
  autoRemove: false,
  rest: {},
};

function fromTemplate(t: ContainerTemplate): FormState {
  const c = t.config;
  const h = c.HostConfig ?? {};
  return {
    name: t.metadata.name,
    image: c.Image ?? "",
    description: t.metadata.description ?? "",
    icon: t.metadata.icon ?? "",
    category: t.metadata.category ?? "",
    tags: (t.metadata.tags ?? []).join(", "),
    env: envToText(c.Env),
    cmd: (c.Cmd ?? []).join(" "),
    binds: (h.Binds ?? []).join("\n"),
    ports: portsToText(h.PortBindings),
    hostname: c.Hostname ?? "",
    user: c.User ?? "",
    workingDir: c.WorkingDir ?? "",
    networkMode: h.NetworkMode ?? "",
    restart: h.RestartPolicy?.Name ?? "",
    tty: !!c.Tty,
    openStdin: !!c.OpenStdin,
    privileged: !!h.Privileged,
    autoRemove: !!h.AutoRemove,
    rest: c,
  };
}

/** The record the form's texts give; empty lists are left out. */
export function draftOf(f: FormState): TemplateDraft {
  const env = parseEnvText(f.env);
  const cmd = splitWords(f.cmd);
  const binds = splitLines(f.binds);
  const ports = parsePortsText(f.ports);
  const { Env: _e, Cmd: _c, HostConfig: restHost, ...rest } = f.rest;
  const { Binds: _b, PortBindings: _p, ...keptHost } = restHost ?? {};
  const host: NonNullable<TemplateConfig["HostConfig"]> = {
    ...keptHost,
    NetworkMode: f.networkMode,
    RestartPolicy: { Name: f.restart },
    Privileged: f.privileged,
    AutoRemove: f.autoRemove,
  };
  if (binds.length) host.Binds = binds;
  if (Object.keys(ports).length) host.PortBindings = ports;
  const config: TemplateConfig = {
    ...rest,
    Image: f.image.trim(),
    Hostname: f.hostname,
    User: f.user,
    WorkingDir: f.workingDir,
    Tty: f.tty,
    OpenStdin: f.openStdin,
    HostConfig: host,
  };
  if (env.length) config.Env = env;
  if (cmd.length) config.Cmd = cmd;
  const metadata: TemplateMetadata = { name: f.name.trim(), description: f.description || undefined, icon: f.icon || undefined, category: f.category || null };
  const tags = splitTags(f.tags);
  if (tags) metadata.tags = tags;
  return { metadata, config };
}

export function TemplateFormDialog({
  open,
  template,
  onClose,
  onSave,
}: {
  open: boolean;
  template?: ContainerTemplate;
  onClose(): void;
  onSave(draft: TemplateDraft, id?: string): Promise<void>;
}) {
  const { t } = useTranslation();
  const [form, setForm] = useState<FormState>(EMPTY);
  const [command, setCommand] = useState("");
  const [importOpen, setImportOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const editing = !!template;

  useEffect(() => {
    if (!open) return;
    setForm(template ? fromTemplate(template) : EMPTY);
    setCommand("");
  }, [open, template]);

  const set = <K extends keyof FormState>(key: K, value: FormState[K]) => setForm((f) => ({ ...f, [key]: value }));

  const parse = () => {
    try {
      const parsed = parseDockerRunCommand(command);
      if (!parsed.ok) {
        toast.error(t("template.form.parseFailed"));
        return;
      }
      const { config, params, env, cmd, binds, ports } = parsed.value;
      const { Env: _env, HostConfig: host, ...rest } = config as TemplateConfig;
      setForm((f) => {
        const mergedHost = { ...(f.rest.HostConfig ?? {}), ...(host ?? {}) };
        const next: FormState = {
          ...f,
          rest: { ...f.rest, ...rest, HostConfig: mergedHost },
          image: typeof rest.Image === "string" ? rest.Image : f.image,
          name: f.name.trim() ? f.name : params.name || f.name,
          hostname: typeof rest.Hostname === "string" ? rest.Hostname : f.hostname,
          user: typeof rest.User === "string" ? rest.User : f.user,
          workingDir: typeof rest.WorkingDir === "string" ? rest.WorkingDir : f.workingDir,
          tty: typeof rest.Tty === "boolean" ? rest.Tty : f.tty,
          openStdin: typeof rest.OpenStdin === "boolean" ? rest.OpenStdin : f.openStdin,
          networkMode: typeof mergedHost.NetworkMode === "string" ? mergedHost.NetworkMode : f.networkMode,
          restart: mergedHost.RestartPolicy?.Name ?? f.restart,
          privileged: typeof mergedHost.Privileged === "boolean" ? mergedHost.Privileged : f.privileged,
          autoRemove: typeof mergedHost.AutoRemove === "boolean" ? mergedHost.AutoRemove : f.autoRemove,
          env: env || f.env,
          cmd: cmd || f.cmd,
          binds: binds || f.binds,
          ports: ports || f.ports,
        };
        return next;
      });
      toast.success(t("template.form.parseSuccess"));
      setImportOpen(false);
      setCommand("");
    } catch (error) {
      console.error("Failed to parse docker command:", error);
      toast.error(t("template.form.parseFailed"));
    }
  };

  const save = async () => {
    if (!form.name.trim()) return void toast.error(t("template.form.nameRequired"));
    if (!form.image.trim()) return void toast.error(t("template.form.imageRequired"));
    setSaving(true);
    try {
      await onSave(draftOf(form), template?.id);
    } finally {
      setSaving(false);
    }
  };

  const text = (id: keyof FormState, label: string, placeholder?: string) => (
    <div className="space-y-1.5">
      <Label htmlFor={`tpl-${id}`}>{label}</Label>
      <Input id={`tpl-${id}`} value={form[id] as string} placeholder={placeholder} onChange={(e) => set(id, e.target.value as never)} />
    </div>
  );
  const lines = (id: keyof FormState, label: string, placeholder: string, hint?: string) => (
    <div className="space-y-1.5">
      <Label htmlFor={`tpl-${id}`}>
        {label} {hint && <span className="text-xs font-normal text-muted-foreground">{hint}</span>}
      </Label>
      <Textarea id={`tpl-${id}`} className="font-mono" rows={3} value={form[id] as string} placeholder={placeholder} onChange={(e) => set(id, e.target.value as never)} />
    </div>
  );
  const check = (id: "tty" | "openStdin" | "privileged" | "autoRemove", label: string) => (
    <div className="flex items-center gap-2">
      <Checkbox id={`tpl-${id}`} checked={form[id]} onCheckedChange={(v) => set(id, v === true)} />
      <Label htmlFor={`tpl-${id}`}>{label}</Label>
    </div>
  );

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="flex h-[85vh] max-w-4xl flex-col">
        <DialogHeader>
          <DialogTitle>{editing ? t("template.editTemplate") : t("template.createTemplate")}</DialogTitle>
          <DialogDescription>{editing ? t("template.editTemplate") : t("template.noTemplatesDesc")}</DialogDescription>
        </DialogHeader>
        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto pr-1">
          {!editing && (
            <Collapsible open={importOpen} onOpenChange={setImportOpen}>
              <CollapsibleTrigger asChild>
                <Button variant="ghost" size="sm" className="gap-1 px-1">
                  <ChevronRight className={cn("transition-transform", importOpen && "rotate-90")} />
                  {t("template.form.importFromCommand")}
                </Button>
              </CollapsibleTrigger>
              <CollapsibleContent className="space-y-2 pt-2">
                <Textarea rows={4} className="font-mono" value={command} placeholder={t("template.form.commandPlaceholder")} onChange={(e) => setCommand(e.target.value)} />
                <Button size="sm" disabled={!command.trim()} onClick={parse}>
                  {t("template.form.parseCommand")}
                </Button>
              </CollapsibleContent>
            </Collapsible>
          )}
          <div className="grid grid-cols-2 gap-3">
            {text("name", `${t("template.fields.name")} *`, "My Template")}
            {text("image", `${t("template.fields.image")} *`, "nginx:latest")}
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="tpl-description">{t("template.fields.description")}</Label>
            <Textarea id="tpl-description" rows={2} value={form.description} placeholder={t("template.fields.descriptionPlaceholder")} onChange={(e) => set("description", e.target.value)} />
          </div>
          <div className="grid grid-cols-3 gap-3">
            <div className="space-y-1.5">
              <Label>{t("template.fields.icon")}</Label>
              <EmojiPicker value={form.icon} onChange={(v) => set("icon", v)} />
            </div>
            <div className="space-y-1.5">
              <Label>{t("template.fields.category")}</Label>
              <CategoryPicker value={form.category} onChange={(v) => set("category", v)} />
            </div>
            {text("tags", t("template.fields.tags"), "tag1, tag2, tag3")}
          </div>
          {lines("env", t("template.fields.env"), "KEY=value\nPASSWORD=value #secret", t("template.form.secretHint"))}
          {text("cmd", t("template.fields.cmd"))}
          <div className="grid grid-cols-2 gap-3">
            {lines("binds", t("template.fields.binds"), "/host/path:/container/path")}
            {lines("ports", t("template.fields.ports"), "8080:80\n127.0.0.1:5432:5432")}
          </div>
          <div className="grid grid-cols-3 gap-3">
            {text("hostname", t("template.fields.hostname"))}
            {text("user", t("template.fields.user"))}
            {text("workingDir", t("template.fields.workingDir"))}
            {text("networkMode", t("template.fields.networkMode"))}
            {text("restart", t("template.fields.restart"), "unless-stopped")}
          </div>
          <div className="flex flex-wrap gap-4">
            {check("tty", "TTY")}
            {check("openStdin", t("template.fields.openStdin"))}
            {check("privileged", t("template.fields.privileged"))}
            {check("autoRemove", t("template.fields.autoRemove"))}
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button disabled={saving} onClick={() => void save()}>
            {saving ? t("template.form.saving") : editing ? t("template.form.update") : t("common.create")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
