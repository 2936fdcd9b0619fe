// The dialogs that attach a container to the network of a row and detach one from it.
import { useEffect, useState } from "react";
import { Unlink } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import { networkCommands, type NetworkSummary } from "../../commands/network";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Checkbox, Input, Label } from "../../components/ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { useAppStore } from "../../stores/app";
import { connectableContainers, connectConfig, containerLabel, shortId } from "./network-rules";

interface AttachProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  network: NetworkSummary | null;
  onSuccess(): void;
}

function Choice({ value, onChange, items, disabled }: { value: string; onChange(v: string): void; items: [string, string][]; disabled: boolean }) {
  return (
    <Select value={value} onValueChange={onChange} disabled={disabled}>
      <SelectTrigger id="attach-container">
        <SelectValue placeholder="Select a container" />
      </SelectTrigger>
      <SelectContent>
        {items.map(([id, label]) => (
          <SelectItem key={id} value={id}>
            {label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

/** The two checks both dialogs make before anything is sent; true when they pass. */
function ready(container: string, network: NetworkSummary | null): network is NetworkSummary {
  if (!container) {
    toast.error("Please select a container");
    return false;
  }
  if (!network?.Id) {
    toast.error("Network ID is missing");
    return false;
  }
  return true;
}

export function ConnectContainerDialog({ open, onOpenChange, network, onSuccess }: AttachProps) {
  const containers = useAppStore.use.containers();
  const [container, setContainer] = useState("");
  const [ipv4, setIpv4] = useState("");
  const [ipv6, setIpv6] = useState("");
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setContainer("");
    setIpv4("");
    setIpv6("");
  }, [open]);
  const offered = network ? connectableContainers(network, containers) : [];

  const submit = async () => {
    if (!ready(container, network)) return;
    setBusy(true);
    try {
      await networkCommands.connectContainerToNetwork(network.Id, connectConfig(container, ipv4, network.EnableIPv6 ? ipv6 : ""));
      toast.success("Container connected to network successfully");
      onSuccess();
      onOpenChange(false);
    } catch (error) {
      toast.error("Failed to connect container", { description: getErrorMessage(error) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !busy && onOpenChange(o)}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>Connect Container</DialogTitle>
          <DialogDescription>
            Connect a container to the network <span className="font-mono">{network?.Name}</span>
          </DialogDescription>
        </DialogHeader>
        <div className="grid gap-4">
          <div className="grid gap-1.5">
            <Label htmlFor="attach-container">Container *</Label>
            {offered.length ? (
              <Choice value={container} onChange={setContainer} disabled={busy} items={offered.map((c) => [c.Id, containerLabel(c)])} />
            ) : (
              <p className="text-sm text-muted-foreground">No available containers. All containers are either already connected or no containers exist.</p>
            )}
          </div>
          <div className="grid gap-1.5">
            <Label htmlFor="attach-ipv4">IPv4 Address (Optional)</Label>
            <Input id="attach-ipv4" placeholder="172.20.0.10" value={ipv4} disabled={busy} onChange={(e) => setIpv4(e.target.value)} />
            <p className="text-xs text-muted-foreground">Leave empty to auto-assign from the network's IP range</p>
          </div>
          {network?.EnableIPv6 && (
            <div className="grid gap-1.5">
              <Label htmlFor="attach-ipv6">IPv6 Address (Optional)</Label>
              <Input id="attach-ipv6" placeholder="2001:db8::10" value={ipv6} disabled={busy} onChange={(e) => setIpv6(e.target.value)} />
              <p className="text-xs text-muted-foreground">Leave empty to auto-assign from the network's IPv6 range</p>
            </div>
          )}
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={busy || !container} onClick={() => void submit()}>
            {busy ? "Connecting..." : "Connect"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function DisconnectContainerDialog({ open, onOpenChange, network, onSuccess }: AttachProps) {
  const [container, setContainer] = useState("");
  const [force, setForce] = useState(false);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setContainer("");
    setForce(false);
  }, [open]);
  const attached = Object.entries(network?.Containers ?? {});

  const submit = async () => {
    if (!ready(container, network)) return;
    setBusy(true);
    try {
      await networkCommands.disconnectContainerFromNetwork(network.Id, { container, force });
      toast.success("Container disconnected from network successfully");
      onSuccess();
      onOpenChange(false);
    } catch (error) {
      toast.error("Failed to disconnect container", { description: getErrorMessage(error) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !busy && onOpenChange(o)}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>Disconnect Container</DialogTitle>
          <DialogDescription className="flex items-center gap-2">
            <Unlink className="size-4" />
            <span>
              Disconnect a container from the network <span className="font-mono">{network?.Name}</span>
            </span>
          </DialogDescription>
        </DialogHeader>
        <div className="grid gap-4">
          <div className="grid gap-1.5">
            <Label htmlFor="attach-container">Container *</Label>
            {attached.length ? (
              <Choice value={container} onChange={setContainer} disabled={busy} items={attached.map(([id, c]) => [id, c.Name || shortId(id)])} />
            ) : (
              <p className="text-sm text-muted-foreground">No containers are connected to this network.</p>
            )}
          </div>
          <div className="flex items-center gap-2">
            <Checkbox id="detach-force" checked={force} disabled={busy} onCheckedChange={(v) => setForce(!!v)} />
            <Label htmlFor="detach-force">Force disconnect (may cause connection issues)</Label>
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={busy || !container} onClick={() => void submit()}>
            {busy ? "Disconnecting..." : "Disconnect"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
