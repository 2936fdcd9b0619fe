// The own engine's daemon.json: a form for the keys most users change and a raw JSON view for
// the rest, applied with a restart of the engine (the core rolls back a file it refuses).
// Edits live only while the section is shown.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Code, Loader2, Plus, Trash2 } from "lucide-react";
import { toast } from "sonner";
import { JsonEditor } from "../../components/code/code-editor";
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
import { Input, Label, Separator } from "../../components/ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { getErrorMessage } from "../../commands/errors";
import { wslCommands } from "../../commands/wsl";
import {
  applyFailureKey,
  buildConfig,
  configText,
  emptyForm,
  entryCounter,
  fillForm,
  LOG_DRIVERS,
  type DaemonConfigForm,
  type Entry,
} from "./daemon-config-form";

type ListKey = "registryMirrors" | "insecureRegistries" | "dnsServers";
// The select cannot hold an empty value: this one stands for the engine's default driver.
const DEFAULT_DRIVER = "__default__";

function EntryList({
  label,
  hint,
  add,
  placeholder,
  rows,
  nextId,
  onChange,
}: {
  label: string;
  hint?: string;
  add: string;
  placeholder: string;
  rows: Entry[];
  nextId(): number;
  onChange(next: Entry[]): void;
}) {
  const { t } = useTranslation();
  return (
    <div className="space-y-2" role="group" aria-label={label}>
      <Label>{label}</Label>
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
      {rows.map((row, at) => (
        <div key={row.id} className="flex gap-2">
          <Input
            value={row.text}
            placeholder={placeholder}
            aria-label={label}
            onChange={(e) => onChange(rows.map((r, i) => (i === at ? { ...r, text: e.target.value } : r)))}
          />
          <Button type="button" variant="outline" size="icon" aria-label={t("common.delete")} onClick={() => onChange(rows.filter((_, i) => i !== at))}>
            <Trash2 />
          </Button>
        </div>
      ))}
      <Button type="button" variant="outline" size="sm" onClick={() => onChange([...rows, { id: nextId(), text: "" }])}>
        <Plus />
        {add}
      </Button>
    </div>
  );
}

export function DaemonConfigSection() {
  const { t } = useTranslation();
  const nextId = useRef(entryCounter()).current;
  const [form, setForm] = useState<DaemonConfigForm>(emptyForm);
  const [loading, setLoading] = useState(false);
  const [applying, setApplying] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [rawMode, setRawMode] = useState(false);
  const [rawText, setRawText] = useState("");

  const fill = (config: unknown) => setForm(fillForm(config, nextId));

  const load = async () => {
    setLoading(true);
    try {
      const file = await wslCommands.readDaemonConfig();
      if (file.corrupt && file.raw) {
        toast.error(t("wsl.configCorrupt"));
        setRawText(file.raw);
        setRawMode(true);
        fill({});
      } else {
        fill(file.config);
        setRawText(configText(file.config));
        setRawMode(false);
      }
    } catch (error) {
      toast.error(getErrorMessage(error));
      fill({});
    } finally {
      setLoading(false);
    }
  };

  useEffect(() => {
    void load();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const setList = (key: ListKey) => (rows: Entry[]) => setForm((f) => ({ ...f, [key]: rows }));

  const toRaw = () => {
    setRawText(configText(buildConfig(form)));
    setRawMode(true);
  };
  const toForm = () => {
    try {
      fill(JSON.parse(rawText));
      setRawMode(false);
    } catch (error) {
      toast.error(error instanceof SyntaxError ? t("wsl.invalidJsonSyntax") : getErrorMessage(error));
    }
  };

  const apply = async () => {
    setConfirming(false);
    setApplying(true);
    try {
      let config: string;
      if (rawMode) {
        JSON.parse(rawText);
        config = rawText;
      } else {
        config = configText(buildConfig(form));
      }
      await wslCommands.applyDaemonConfig(config);
      toast.success(t("wsl.applySuccess"));
      await load();
    } catch (error) {
      toast.error(t(applyFailureKey(getErrorMessage(error))));
    } finally {
      setApplying(false);
    }
  };

  return (
    <section className="space-y-4 rounded-lg border p-4" aria-label={t("wsl.daemonConfig")}>
      <h2 className="text-base font-semibold">{t("wsl.daemonConfig")}</h2>
      {loading ? (
        <Loader2 className="mx-auto size-6 animate-spin text-muted-foreground" aria-label={t("wslPage.loading")} />
      ) : rawMode ? (
        <div className="space-y-2">
          <Button type="button" variant="outline" size="sm" onClick={toForm}>
            {t("wsl.backToForm")}
          </Button>
          <JsonEditor value={rawText} onChange={setRawText} className="h-64 overflow-hidden rounded-md border" />
        </div>
      ) : (
        <div className="space-y-4">
          <EntryList
            label={t("wsl.registryMirrors")}
            hint={t("wsl.registryMirrorsHint")}
            add={t("wsl.addMirror")}
            placeholder="https://mirror.example.com"
            rows={form.registryMirrors}
            nextId={nextId}
            onChange={setList("registryMirrors")}
          />
          <Separator />
          <EntryList
            label={t("wsl.insecureRegistries")}
            hint={t("wsl.insecureRegistriesHint")}
            add={t("wsl.addRegistry")}
            placeholder="registry.local:5000"
            rows={form.insecureRegistries}
            nextId={nextId}
            onChange={setList("insecureRegistries")}
          />
          <Separator />
          <div className="space-y-2">
            <Label>{t("wsl.logDriver")}</Label>
            <Select value={form.logDriver || DEFAULT_DRIVER} onValueChange={(v) => setForm((f) => ({ ...f, logDriver: v === DEFAULT_DRIVER ? "" : v }))}>
              <SelectTrigger className="w-48" aria-label={t("wsl.logDriver")}>
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value={DEFAULT_DRIVER}>{t("wsl.logDriverDefault")}</SelectItem>
                {LOG_DRIVERS.map((d) => (
                  <SelectItem key={d} value={d}>
                    {d}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <div className="flex gap-4">
              <label className="space-y-1 text-sm">
                <span>{t("wsl.logMaxSize")}</span>
                <Input className="w-24" placeholder="10m" value={form.maxSize} onChange={(e) => setForm((f) => ({ ...f, maxSize: e.target.value }))} />
              </label>
              <label className="space-y-1 text-sm">
                <span>{t("wsl.logMaxFile")}</span>
                <Input className="w-24" placeholder="3" value={form.maxFiles} onChange={(e) => setForm((f) => ({ ...f, maxFiles: e.target.value }))} />
              </label>
            </div>
          </div>
          <Separator />
          <EntryList label={t("wsl.dnsServers")} add={t("wsl.addDns")} placeholder="8.8.8.8" rows={form.dnsServers} nextId={nextId} onChange={setList("dnsServers")} />
          <Button type="button" variant="outline" size="sm" onClick={toRaw}>
            <Code />
            {t("wsl.editRawJson")}
          </Button>
        </div>
      )}
      {!loading && (
        <div className="flex justify-end gap-2">
          <Button type="button" variant="outline" disabled={applying} onClick={() => void load()}>
            {t("wsl.reset")}
          </Button>
          <Button type="button" disabled={applying} onClick={() => setConfirming(true)}>
            {applying && <Loader2 className="animate-spin" />}
            {applying ? t("wsl.restarting") : t("wsl.applyRestart")}
          </Button>
        </div>
      )}
      <AlertDialog open={confirming} onOpenChange={setConfirming}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>{t("wsl.restartConfirmTitle")}</AlertDialogTitle>
            <AlertDialogDescription>{t("wsl.restartConfirmBody")}</AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <AlertDialogCancel>{t("common.cancel")}</AlertDialogCancel>
            <Button type="button" onClick={() => void apply()}>
              {t("wsl.restartConfirm")}
            </Button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </section>
  );
}
