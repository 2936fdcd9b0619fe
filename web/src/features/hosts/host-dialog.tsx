// Adding and editing a stored SSH host: its label and icon, where to log in and how, and
// where its engine listens.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Eye, EyeOff, Upload } from "lucide-react";
import { toast } from "sonner";
import * as dialog from "../../api/dialog";
import { readTextFile } from "../../api/fs";
import { homeDir } from "../../api/path";
import type { RuntimePreference } from "../../commands/runtime";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from "../../components/ui/dialog";
import { Input, Label, Textarea } from "../../components/ui/inputs";
import { Popover, PopoverContent, PopoverTrigger } from "../../components/ui/popover";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { createHostService, DEFAULT_SOCKET_PATH, type HostInput } from "../../db/host-service";
import { useAppStore } from "../../stores/app";
import { NEW_HOST_FORM, validateHostForm, type HostForm, type HostFormErrors } from "./host-form";
import { HOST_ICON_CATEGORIES, HostIcon, randomHostIcon } from "./host-icons";

function IconPicker({ icon, onPick }: { icon: string; onPick(icon: string): void }) {
  const [category, setCategory] = useState<string | undefined>();
  const shown = category ? HOST_ICON_CATEGORIES[category as keyof typeof HOST_ICON_CATEGORIES] : Object.values(HOST_ICON_CATEGORIES).flat();
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button variant="outline" size="icon" aria-label="Icon">
          <HostIcon icon={icon} size={20} />
        </Button>
      </PopoverTrigger>
      <PopoverContent className="w-72">
        <div className="mb-2 flex flex-wrap gap-1">
          {Object.keys(HOST_ICON_CATEGORIES).map((c) => (
            <Button key={c} size="sm" variant={category === c ? "default" : "outline"} onClick={() => setCategory(category === c ? undefined : c)}>
              {c}
            </Button>
          ))}
        </div>
        <div className="grid grid-cols-6 gap-1">
          {shown.map((name) => (
            <Button key={name} size="icon" variant={name === icon ? "default" : "ghost"} title={name} onClick={() => onPick(name)}>
              <HostIcon icon={name} />
            </Button>
          ))}
        </div>
      </PopoverContent>
    </Popover>
  );
}

function Field({ label, error, children }: { label: string; error?: string; children: React.ReactNode }) {
  return (
    <div className="space-y-1.5">
      <div className="flex items-center justify-between gap-2">
        <Label>{label}</Label>
        {error && <span className="text-xs text-destructive">{error}</span>}
      </div>
      {children}
    </div>
  );
}

export function HostDialog() {
  const { t } = useTranslation();
  const open = useAppStore.use.hostDialogOpen();
  const initial = useAppStore.use.initialHost();
  const [form, setForm] = useState<HostForm>(NEW_HOST_FORM);
  const [label, setLabel] = useState("");
  const [editingLabel, setEditingLabel] = useState(true);
  const [icon, setIcon] = useState(randomHostIcon);
  const [errors, setErrors] = useState<HostFormErrors>({});
  const [showPassword, setShowPassword] = useState(false);

  useEffect(() => {
    if (!open) return;
    setErrors({});
    if (!initial) {
      setForm(NEW_HOST_FORM);
      setLabel("");
      setIcon(randomHostIcon());
      return;
    }
    setForm({
      ...NEW_HOST_FORM,
      username: initial.username,
      address: initial.address,
      port: initial.port,
      authMode: initial.authMode,
      runtimePreference: initial.runtimePreference,
      socketPath: initial.socketPath || DEFAULT_SOCKET_PATH,
    });
    setLabel(initial.label);
    setIcon(initial.icon);
    const db = useAppStore.getState().dbInstance;
    if (!db) return;
    void createHostService(db)
      .getCredential(initial.id)
      .then((secret) => {
        if (secret === undefined) return;
        setForm((f) => (initial.authMode === "password" ? { ...f, password: secret } : { ...f, sshKey: secret }));
      })
      .catch((error) => console.error(error));
  }, [open, initial]);

  const set = <K extends keyof HostForm>(key: K, value: HostForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  // While editing, the stored credential is read again into the field of the new mode.
  function switchAuthMode(mode: HostForm["authMode"]) {
    set("authMode", mode);
    const db = useAppStore.getState().dbInstance;
    if (!initial || !db) return;
    void createHostService(db)
      .getCredential(initial.id)
      .then((secret) => secret !== undefined && set(mode === "password" ? "password" : "sshKey", secret))
      .catch((error) => console.error(error));
  }

  async function upload() {
    try {
      const chosen = await dialog.open({
        directory: false,
        multiple: false,
        defaultPath: await homeDir(".ssh"),
        filters: [{ name: "SSH Keys", extensions: ["pem", "key", "pub"] }],
      });
      if (typeof chosen !== "string") return;
      set("sshKey", await readTextFile(chosen));
    } catch {
      toast.error("Failed to read file");
    }
  }

  async function submit() {
    const found = validateHostForm(form);
    setErrors(found);
    if (Object.keys(found).length) return;
    const values: HostInput = {
      label,
      icon,
      username: form.username,
      address: form.address,
      port: form.port,
      authMode: form.authMode,
      socketPath: form.socketPath,
      runtimePreference: form.runtimePreference,
      credential: form.authMode === "password" ? form.password : form.sshKey,
    };
    const store = useAppStore.getState();
    store.closeHostDialog();
    try {
      const db = store.dbInstance;
      if (!db) throw new Error("the database is not open");
      const service = createHostService(db);
      if (initial) await service.updateHost(initial.id, values);
      else await service.saveConnection(values);
      toast.success(t("host.saved"));
      await store.fetchHosts();
    } catch (error) {
      console.error(error);
      toast.error(t("host.saveFailed"));
    }
  }

  return (
    <Dialog open={open} onOpenChange={(next) => !next && useAppStore.getState().closeHostDialog()}>
      <DialogContent className="max-w-lg" data-testid="host-dialog">
        <DialogTitle className="flex items-center gap-2">
          <IconPicker icon={icon} onPick={setIcon} />
          {editingLabel ? (
            <Input
              aria-label="Label"
              value={label}
              placeholder={initial ? t("host.editServerName") : t("host.serverName")}
              onChange={(e) => setLabel(e.target.value)}
              onKeyDown={(e) => e.key === "Enter" && setEditingLabel(false)}
            />
          ) : (
            <span className="cursor-text" onClick={() => setEditingLabel(true)}>
              {label}
            </span>
          )}
        </DialogTitle>
        <DialogDescription className="sr-only">{initial ? t("host.editHost") : t("host.addHost")}</DialogDescription>
        <div className="grid gap-3">
          <Field label={t("host.address")} error={errors.address}>
            <Input name="address" placeholder={t("host.addressPlaceholder")} value={form.address} onChange={(e) => set("address", e.target.value)} />
          </Field>
          <Field label={t("host.username")} error={errors.username}>
            <Input name="username" value={form.username} onChange={(e) => set("username", e.target.value)} />
          </Field>
          <Field label={t("host.sshPort")} error={errors.port}>
            <Input name="port" placeholder="22" inputMode="numeric" value={String(form.port)} onChange={(e) => set("port", Number(e.target.value))} />
          </Field>
          <Field label={t("host.authMode")}>
            <Select value={form.authMode} onValueChange={(v) => switchAuthMode(v as HostForm["authMode"])}>
              <SelectTrigger aria-label={t("host.authMode")}>
                <SelectValue placeholder={t("host.selectAuthMode")} />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="password">{t("host.password")}</SelectItem>
                <SelectItem value="key">{t("host.sshKey")}</SelectItem>
              </SelectContent>
            </Select>
          </Field>
          {form.authMode === "password" ? (
            <Field label={t("host.password")} error={errors.password}>
              <div className="flex gap-2">
                <Input
                  name="password"
                  type={showPassword ? "text" : "password"}
                  placeholder={t("host.enterPassword")}
                  value={form.password}
                  onChange={(e) => set("password", e.target.value)}
                />
                <Button variant="outline" size="icon" aria-label={showPassword ? "Hide password" : "Show password"} onClick={() => setShowPassword((v) => !v)}>
                  {showPassword ? <EyeOff className="size-4" /> : <Eye className="size-4" />}
                </Button>
              </div>
            </Field>
          ) : (
            <Field label={t("host.sshKey")} error={errors.sshKey}>
              <Textarea name="sshKey" className="min-h-[120px]" rows={5} placeholder={t("host.pasteKey")} value={form.sshKey} onChange={(e) => set("sshKey", e.target.value)} />
              <Button variant="outline" size="sm" onClick={() => void upload()}>
                <Upload className="size-4" />
                {t("host.uploadKey")}
              </Button>
            </Field>
          )}
          <Field label="Runtime Preference">
            <Select value={form.runtimePreference} onValueChange={(v) => set("runtimePreference", v as RuntimePreference)}>
              <SelectTrigger aria-label="Runtime Preference">
                <SelectValue placeholder="Select runtime" />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="auto">Auto</SelectItem>
                <SelectItem value="docker">Docker</SelectItem>
                <SelectItem value="podman">Podman</SelectItem>
              </SelectContent>
            </Select>
          </Field>
          <Field label={t("host.dockerSocketPath")}>
            <Input name="socketPath" placeholder={DEFAULT_SOCKET_PATH} value={form.socketPath} onChange={(e) => set("socketPath", e.target.value)} />
          </Field>
        </div>
        <DialogFooter>
          <Button onClick={() => void submit()}>{initial ? t("common.update") : t("common.save")}</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
