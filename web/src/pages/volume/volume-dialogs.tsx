// The Volumes page's dialogs: create, inspect, remove and prune.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Plus, Trash2, TriangleAlert } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { volumeCommands, type VolumeSummary } from "../../commands/volume";
import { AlertDialog, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from "../../components/ui/alert-dialog";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Checkbox, Input, Label } from "../../components/ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { useAppStore } from "../../stores/app";
import { createVolumeConfig, megabytes, pairTexts, type KeyValueRow } from "./volume-rules";

const DRIVERS = ["local", "nfs", "cifs"];
const refresh = () => void useAppStore.getState().fetchVolumes();
const failed = (title: string, error: unknown) => toast.error(title, { description: getErrorMessage(error) });

function PairRows({ rows, onChange, idPrefix }: { rows: KeyValueRow[]; onChange(rows: KeyValueRow[]): void; idPrefix: string }) {
  const set = (i: number, patch: Partial<KeyValueRow>) => onChange(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  return (
    <>
      {rows.map((r, i) => (
        <div key={i} className="flex items-center gap-2">
          <Input id={`${idPrefix}-key-${i}`} placeholder="Key" value={r.key} onChange={(e) => set(i, { key: e.target.value })} />
          <Input id={`${idPrefix}-value-${i}`} placeholder="Value" value={r.value} onChange={(e) => set(i, { value: e.target.value })} />
          <Button type="button" variant="ghost" size="icon" aria-label="Remove" onClick={() => onChange(rows.filter((_, j) => j !== i))}>
            <Trash2 />
          </Button>
        </div>
      ))}
    </>
  );
}

export function CreateVolumeDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [driver, setDriver] = useState("local");
  const [labels, setLabels] = useState<KeyValueRow[]>([]);
  const [options, setOptions] = useState<KeyValueRow[]>([]);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setName("");
    setDriver("local");
    setLabels([]);
    setOptions([]);
  }, [open]);

  const submit = async () => {
    if (busy) return;
    if (!name.trim()) {
      toast.error(t("volume.nameRequired"));
      return;
    }
    setBusy(true);
    try {
      await volumeCommands.createVolume(createVolumeConfig({ name, driver, labels, options }));
      toast.success(t("volume.created"));
      refresh();
      onClose();
    } catch (error) {
      failed(t("volume.createFailed"), error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>{t("volume.createTitle")}</DialogTitle>
          <DialogDescription>{t("volume.createDesc")}</DialogDescription>
        </DialogHeader>
        <form
          className="grid max-h-[60vh] gap-4 overflow-y-auto"
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <div className="grid gap-1.5">
            <Label htmlFor="volume-name">{t("volume.fields.name")} *</Label>
            <Input id="volume-name" placeholder="my-volume" value={name} disabled={busy} onChange={(e) => setName(e.target.value)} />
          </div>
          <div className="grid gap-1.5">
            <Label htmlFor="volume-driver">{t("volume.fields.driver")}</Label>
            <Select value={driver} onValueChange={setDriver} disabled={busy}>
              <SelectTrigger id="volume-driver">
                <SelectValue placeholder={t("volume.fields.selectDriver")} />
              </SelectTrigger>
              <SelectContent>
                {DRIVERS.map((d) => (
                  <SelectItem key={d} value={d}>
                    {d}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          <div className="grid gap-2">
            <div className="flex items-center justify-between">
              <Label>{t("volume.fields.labelsOptional")}</Label>
              <Button type="button" variant="outline" size="sm" onClick={() => setLabels([...labels, { key: "", value: "" }])}>
                <Plus />
                {t("volume.fields.addLabel")}
              </Button>
            </div>
            <PairRows rows={labels} onChange={setLabels} idPrefix="volume-label" />
          </div>
          <div className="grid gap-2">
            <div className="flex items-center justify-between">
              <Label>{t("volume.fields.driverOptionsOptional")}</Label>
              <Button type="button" variant="outline" size="sm" onClick={() => setOptions([...options, { key: "", value: "" }])}>
                <Plus />
                {t("volume.fields.addOption")}
              </Button>
            </div>
            <PairRows rows={options} onChange={setOptions} idPrefix="volume-option" />
          </div>
          <button type="submit" hidden />
        </form>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button disabled={busy || !name.trim()} onClick={() => void submit()}>
            {busy ? t("common.creating") : t("common.create")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="grid gap-2">
      <h4 className="text-sm font-semibold">{title}</h4>
      {children}
    </section>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <>
      <span className="text-muted-foreground">{label}:</span>
      <span className="min-w-0 break-all">{children}</span>
    </>
  );
}

function PairBadges({ map }: { map: Record<string, unknown> | undefined }) {
  return (
    <div className="flex flex-wrap gap-1">
      {pairTexts(map).map((text) => (
        <Badge key={text} variant="outline" className="font-mono text-xs">
          {text}
        </Badge>
      ))}
    </div>
  );
}

export function StatusPairs({ status }: { status: Record<string, unknown> | undefined }) {
  return (
    <div className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-xs">
      {Object.entries(status ?? {}).map(([k, v]) => (
        <Field key={k} label={k}>
          {typeof v === "string" ? v : JSON.stringify(v)}
        </Field>
      ))}
    </div>
  );
}

const filled = (m: Record<string, unknown> | undefined) => Object.keys(m ?? {}).length > 0;

export function InspectVolumeDialog({ open, volume, onClose }: { open: boolean; volume: VolumeSummary | null; onClose(): void }) {
  const { t } = useTranslation();
  const [record, setRecord] = useState<VolumeSummary | null>(null);
  const [loading, setLoading] = useState(false);
  const name = volume?.Name;
  useEffect(() => {
    if (!open || !name) return;
    let live = true;
    setRecord(null);
    setLoading(true);
    volumeCommands
      .inspectVolume(name)
      .then((r) => live && setRecord(r))
      .catch((error) => live && failed(t("volume.inspectFailed"), error))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [open, name, t]);

  const usage = record?.UsageData;
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>{t("volume.inspectTitle")}</DialogTitle>
          <DialogDescription>{t("volume.inspectDesc")}</DialogDescription>
        </DialogHeader>
        <div className="grid max-h-[60vh] gap-4 overflow-y-auto text-sm">
          {loading ? (
            <p className="text-muted-foreground">{t("common.loading")}</p>
          ) : !record ? (
            <p className="text-muted-foreground">{t("volume.inspect.noData")}</p>
          ) : (
            <>
              <Section title={t("volume.inspect.basicInfo")}>
                <div className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
                  <Field label={t("volume.fields.name")}>
                    <span className="select-text font-mono">{record.Name}</span>
                  </Field>
                  <Field label={t("volume.fields.driver")}>{record.Driver}</Field>
                  <Field label={t("volume.inspect.scope")}>
                    <Badge variant="outline">{record.Scope || "local"}</Badge>
                  </Field>
                  <Field label={t("volume.inspect.mountpoint")}>
                    <span className="font-mono text-xs">{record.Mountpoint}</span>
                  </Field>
                  {record.CreatedAt && <Field label={t("volume.inspect.created")}>{new Date(record.CreatedAt).toLocaleString()}</Field>}
                </div>
              </Section>
              {usage && (
                <Section title={t("volume.inspect.usageInfo")}>
                  <div className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
                    <Field label={t("volume.inspect.refCount")}>
                      <Badge variant={usage.RefCount > 0 ? "default" : "outline"}>{usage.RefCount}</Badge>
                    </Field>
                    <Field label={t("volume.inspect.size")}>{megabytes(usage.Size)}</Field>
                  </div>
                </Section>
              )}
              {filled(record.Labels) && (
                <Section title={t("volume.fields.labels")}>
                  <PairBadges map={record.Labels} />
                </Section>
              )}
              {filled(record.Options) && (
                <Section title={t("volume.fields.driverOptions")}>
                  <PairBadges map={record.Options} />
                </Section>
              )}
              {filled(record.Status) && (
                <Section title={t("volume.inspect.status")}>
                  <StatusPairs status={record.Status} />
                </Section>
              )}
            </>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}

export function RemoveVolumeDialog({ open, volume, onClose }: { open: boolean; volume: VolumeSummary | null; onClose(): void }) {
  const { t } = useTranslation();
  const [force, setForce] = useState(false);
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    if (!volume?.Name) return;
    setBusy(true);
    try {
      await volumeCommands.removeVolume(volume.Name, { force });
      toast.success(t("volume.removed"));
      refresh();
      onClose();
    } catch (error) {
      failed(t("volume.removeFailed"), error);
    } finally {
      setForce(false);
      setBusy(false);
    }
  };
  return (
    <AlertDialog open={open} onOpenChange={(o) => !o && !busy && onClose()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{t("volume.removeTitle")}</AlertDialogTitle>
          <AlertDialogDescription>
            {t("volume.removeConfirm")} <span className="break-all font-mono font-bold text-foreground">{volume?.Name}</span>?
            <br />
            <br />
            {t("volume.removeWarning")}
          </AlertDialogDescription>
        </AlertDialogHeader>
        <div className="flex items-center gap-2">
          <Checkbox id="volume-force" checked={force} disabled={busy} onCheckedChange={(v) => setForce(!!v)} />
          <Label htmlFor="volume-force">{t("volume.forceRemove")}</Label>
        </div>
        <AlertDialogFooter>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" disabled={busy} onClick={() => void confirm()}>
            {busy ? t("common.removing") : t("common.remove")}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}

export function PruneVolumesDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true);
    try {
      const result = await volumeCommands.pruneVolumes();
      const count = result?.volumes_deleted?.length ?? 0;
      const mb = ((result?.space_reclaimed ?? 0) / 1048576).toFixed(2);
      toast.success(t("volume.prune.success"), { description: `Removed ${count} volume(s), reclaimed ${mb} MB` });
      refresh();
      onClose();
    } catch (error) {
      failed(t("volume.prune.failed"), error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <AlertDialog open={open} onOpenChange={(o) => !o && !busy && onClose()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle className="flex items-center gap-2">
            <TriangleAlert className="size-5 text-destructive" />
            {t("volume.prune.title")}
          </AlertDialogTitle>
          <AlertDialogDescription>
            {t("volume.prune.desc")}
            <br />
            <br />
            {t("volume.prune.warning")}
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" disabled={busy} onClick={() => void confirm()}>
            {busy ? t("volume.prune.pruning") : t("volume.prune.button")}
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
