// The Networks page's create, remove and inspect dialogs.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { networkCommands, type NetworkSummary } from "../../commands/network";
import { AlertDialog, AlertDialogContent, AlertDialogDescription, AlertDialogFooter, AlertDialogHeader, AlertDialogTitle } from "../../components/ui/alert-dialog";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Checkbox, Input, Label } from "../../components/ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { useAppStore } from "../../stores/app";
import { createNetworkConfig, EMPTY_CREATE, shortId, type CreateNetworkInput } from "./network-rules";

const DRIVERS = ["bridge", "host", "overlay", "macvlan", "none"];
export const refreshNetworks = () => void useAppStore.getState().fetchNetworks();
const failed = (title: string, error: unknown) => toast.error(title, { description: getErrorMessage(error) });

function Check({ id, label, checked, disabled, onChange }: { id: string; label: string; checked: boolean; disabled: boolean; onChange(v: boolean): void }) {
  return (
    <div className="flex items-center gap-2">
      <Checkbox id={id} checked={checked} disabled={disabled} onCheckedChange={(v) => onChange(!!v)} />
      <Label htmlFor={id}>{label}</Label>
    </div>
  );
}

export function CreateNetworkDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const [input, setInput] = useState<CreateNetworkInput>(EMPTY_CREATE);
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<CreateNetworkInput>) => setInput((i) => ({ ...i, ...patch }));
  const submit = async () => {
    if (busy) return;
    if (!input.name.trim()) {
      toast.error(t("network.nameRequired"));
      return;
    }
    setBusy(true);
    try {
      await networkCommands.createNetwork(createNetworkConfig(input));
      toast.success(t("network.created"));
      refreshNetworks();
      onClose();
      setInput(EMPTY_CREATE);
    } catch (error) {
      toast.error("Failed to create network", { description: getErrorMessage(error) });
    } finally {
      setBusy(false);
    }
  };
  const text = (id: string, key: "name" | "subnet" | "gateway" | "ipRange", label: string, placeholder: string) => (
    <div className="grid gap-1.5">
      <Label htmlFor={id}>{label}</Label>
      <Input id={id} placeholder={placeholder} value={input[key]} disabled={busy} onChange={(e) => set({ [key]: e.target.value })} />
    </div>
  );
  return (
    <Dialog open={open} onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>{t("network.createTitle")}</DialogTitle>
          <DialogDescription>{t("network.createDesc")}</DialogDescription>
        </DialogHeader>
        <form
          className="grid gap-4"
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          {text("network-name", "name", `${t("network.fields.name")} *`, "my-network")}
          <div className="grid gap-1.5">
            <Label htmlFor="network-driver">{t("network.fields.driver")}</Label>
            <Select value={input.driver} onValueChange={(driver) => set({ driver })} disabled={busy}>
              <SelectTrigger id="network-driver">
                <SelectValue />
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
          <Check id="network-internal" label={t("network.fields.internal")} checked={input.internal} disabled={busy} onChange={(internal) => set({ internal })} />
          <Check id="network-attachable" label={t("network.fields.attachable")} checked={input.attachable} disabled={busy} onChange={(attachable) => set({ attachable })} />
          <Check id="network-ipv6" label={t("network.fields.enableIpv6")} checked={input.enableIpv6} disabled={busy} onChange={(enableIpv6) => set({ enableIpv6 })} />
          <fieldset className="grid gap-3 rounded-md border p-3">
            <legend className="px-1 text-sm font-medium">{t("network.fields.ipamConfig")}</legend>
            {text("network-subnet", "subnet", t("network.fields.subnet"), "172.20.0.0/16")}
            {text("network-gateway", "gateway", t("network.fields.gateway"), "172.20.0.1")}
            {text("network-range", "ipRange", t("network.fields.ipRange"), "172.20.10.0/24")}
          </fieldset>
          <button type="submit" hidden />
        </form>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button disabled={busy} onClick={() => void submit()}>
            {busy ? t("common.creating") : t("common.create")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function RemoveNetworkDialog({ open, network, onClose }: { open: boolean; network: NetworkSummary | null; onClose(): void }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    if (!network?.Id) return;
    setBusy(true);
    try {
      await networkCommands.removeNetwork(network.Id);
      toast.success(t("network.removed"));
      refreshNetworks();
      onClose();
    } catch (error) {
      toast.error("Failed to remove network", { description: getErrorMessage(error) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <AlertDialog open={open} onOpenChange={(o) => !o && !busy && onClose()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{t("network.removeTitle")}</AlertDialogTitle>
          <AlertDialogDescription>
            {t("network.removeConfirm")} <span className="break-all font-bold text-foreground">{network?.Name}</span>
          </AlertDialogDescription>
        </AlertDialogHeader>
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

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <>
      <span className="text-muted-foreground">{label}:</span>
      <span className="min-w-0 break-all">{children}</span>
    </>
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

export function PairBadges({ map }: { map: Record<string, string> | undefined }) {
  return (
    <div className="flex flex-wrap gap-1">
      {Object.entries(map ?? {}).map(([k, v]) => (
        <Badge key={k} variant="outline" className="font-mono text-xs">
          {k}={v}
        </Badge>
      ))}
    </div>
  );
}

export function InspectNetworkDialog({ open, network, onClose }: { open: boolean; network: NetworkSummary | null; onClose(): void }) {
  const { t } = useTranslation();
  const [record, setRecord] = useState<NetworkSummary | null>(null);
  const [loading, setLoading] = useState(false);
  const id = network?.Id;
  useEffect(() => {
    if (!open) return;
    setRecord(null);
    if (!id) return;
    let live = true;
    setLoading(true);
    networkCommands
      .inspectNetwork(id)
      .then((r) => live && setRecord(r))
      .catch((error) => live && failed(t("network.inspectFailed"), error))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [open, id, t]);

  const containers = Object.entries(record?.Containers ?? {});
  const pools = record?.IPAM?.Config ?? [];
  const yesNo = (on: boolean | undefined, destructive = false) =>
    on ? <Badge variant={destructive ? "destructive" : "default"}>{t("network.column.yes")}</Badge> : <Badge variant="outline">{t("network.column.no")}</Badge>;
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>{t("network.inspectTitle")}</DialogTitle>
          <DialogDescription>{t("network.inspectDesc", { name: network?.Name ?? "" })}</DialogDescription>
        </DialogHeader>
        <div className="grid max-h-[60vh] gap-4 overflow-y-auto text-sm">
          {loading ? (
            <p className="text-muted-foreground">{t("common.loading")}</p>
          ) : !record ? (
            <p className="text-muted-foreground">{t("network.noData")}</p>
          ) : (
            <>
              <Section title={t("network.basicInfo")}>
                <div className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
                  <span className="text-muted-foreground">ID:</span>
                  <span className="font-mono">{shortId(record.Id)}</span>
                  <Field label={t("network.fields.name")}>{record.Name}</Field>
                  <Field label={t("network.fields.driver")}>{record.Driver}</Field>
                  <Field label={t("network.column.scope")}>
                    <Badge variant="outline">{record.Scope}</Badge>
                  </Field>
                  <Field label={t("network.column.internal")}>{yesNo(record.Internal, true)}</Field>
                  <Field label={t("network.fields.attachable")}>{yesNo(record.Attachable)}</Field>
                  <Field label={t("network.column.ipv6")}>
                    {record.EnableIPv6 ? <Badge>{t("network.column.enabled")}</Badge> : <Badge variant="outline">{t("network.column.disabled")}</Badge>}
                  </Field>
                </div>
              </Section>
              {record.IPAM && (
                <Section title={t("network.ipamConfiguration")}>
                  {record.IPAM.Driver && (
                    <div className="grid grid-cols-[auto_1fr] gap-x-3">
                      <Field label={t("network.fields.driver")}>{record.IPAM.Driver}</Field>
                    </div>
                  )}
                  {pools.length > 0 && (
                    <div className="grid gap-2">
                      <span className="text-muted-foreground">{t("network.fields.ipamConfig")}:</span>
                      {pools.map((p, i) => (
                        <div key={i} className="ml-4 grid grid-cols-[auto_1fr] gap-x-3 rounded border p-2">
                          {p.Subnet && <Field label={t("network.fields.subnet")}>{p.Subnet}</Field>}
                          {p.Gateway && <Field label={t("network.fields.gateway")}>{p.Gateway}</Field>}
                          {p.IPRange && <Field label={t("network.fields.ipRange")}>{p.IPRange}</Field>}
                        </div>
                      ))}
                    </div>
                  )}
                </Section>
              )}
              {containers.length > 0 && (
                <Section title={t("network.connectedContainers")}>
                  {containers.map(([cid, c]) => (
                    <div key={cid} className="grid gap-0.5 rounded border p-2 text-xs">
                      <span className="font-medium">{c.Name || shortId(cid)}</span>
                      {c.IPv4Address && <span>IPv4: {c.IPv4Address}</span>}
                      {c.IPv6Address && <span>IPv6: {c.IPv6Address}</span>}
                      {c.MacAddress && <span>MAC: {c.MacAddress}</span>}
                    </div>
                  ))}
                </Section>
              )}
              {Object.keys(record.Labels ?? {}).length > 0 && (
                <Section title={t("container.labels")}>
                  <PairBadges map={record.Labels} />
                </Section>
              )}
              {Object.keys(record.Options ?? {}).length > 0 && (
                <Section title="Options">
                  <PairBadges map={record.Options} />
                </Section>
              )}
            </>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}
