// Creates a k3d cluster and shows k3d's output live until it ends.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ChevronRight, Plus, X } from "lucide-react";
import { toast } from "sonner";
import { Channel } from "../../bridge";
import { getErrorMessage } from "../../commands/errors";
import { k8sClusterCommands, type K3dProgressMessage } from "../../commands/k8s/cluster";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input, Label, Switch } from "../../components/ui/inputs";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "../../components/ui/layout-primitives";
import { cn } from "../../lib/utils";
import { createConfig, createFormValid, EMPTY_CREATE_FORM, withoutColours, type CreateForm } from "./cluster-texts";

const asNumber = (value: string) => (value === "" ? 0 : Number(value));

export function CreateClusterDialog({ open, onClose, onCreated }: { open: boolean; onClose(): void; onCreated(): void }) {
  const { t } = useTranslation("kubernetes");
  const { t: tc } = useTranslation();
  const [form, setForm] = useState<CreateForm>(EMPTY_CREATE_FORM);
  const [advanced, setAdvanced] = useState(false);
  const [creating, setCreating] = useState(false);
  const [log, setLog] = useState<string[]>([]);
  const logEnd = useRef<HTMLDivElement>(null);

  useEffect(() => {
    logEnd.current?.scrollIntoView?.({ behavior: "smooth" });
  }, [log]);

  function close() {
    if (creating) return;
    setForm(EMPTY_CREATE_FORM);
    setAdvanced(false);
    setLog([]);
    onClose();
  }

  async function submit() {
    setCreating(true);
    setLog([]);
    const append = (line: string) => setLog((lines) => [...lines, line]);
    const channel = new Channel<K3dProgressMessage>((message) => {
      if (message.type === "log") append(withoutColours(message.data));
      else if (message.type === "done") {
        append(t("cluster.clusterCreatedSuccess", { name: message.data.name }));
        setCreating(false);
        toast.success(t("cluster.clusterCreated", { name: message.data.name }));
        onCreated();
      } else {
        append(`ERROR: ${message.data}`);
        setCreating(false);
        toast.error(t("cluster.failedToCreate", { error: message.data }));
      }
    });
    try {
      await k8sClusterCommands.createCluster(createConfig(form), channel);
    } catch (error) {
      const message = getErrorMessage(error);
      append(`ERROR: ${message}`);
      setCreating(false);
      toast.error(t("cluster.failedToCreate", { error: message }));
    }
  }

  const set = (patch: Partial<CreateForm>) => setForm((f) => ({ ...f, ...patch }));

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()}>
      <DialogContent className="max-w-lg" data-testid="create-cluster-dialog">
        <DialogHeader>
          <DialogTitle>{t("cluster.createK3d")}</DialogTitle>
          <DialogDescription>{t("cluster.creating")}</DialogDescription>
        </DialogHeader>
        {log.length > 0 ? (
          <div className="h-72 overflow-y-auto rounded-md border bg-muted/40 p-2 font-mono text-xs" data-testid="create-cluster-log">
            {log.map((line, i) => (
              <div key={i} className="whitespace-pre-wrap break-all">
                {line}
              </div>
            ))}
            <div ref={logEnd} />
          </div>
        ) : (
          <form
            id="create-cluster-form"
            className="grid gap-3"
            onSubmit={(e) => {
              e.preventDefault();
              if (createFormValid(form)) void submit();
            }}
          >
            <div className="grid gap-1.5">
              <Label htmlFor="cluster-name">{t("cluster.name")}</Label>
              <Input id="cluster-name" placeholder={t("cluster.namePlaceholder")} value={form.name} disabled={creating} onChange={(e) => set({ name: e.target.value })} />
            </div>
            <div className="grid grid-cols-2 gap-3">
              <div className="grid gap-1.5">
                <Label htmlFor="cluster-servers">{t("cluster.servers")}</Label>
                <Input id="cluster-servers" type="number" min={1} value={form.servers} disabled={creating} onChange={(e) => set({ servers: asNumber(e.target.value) })} />
              </div>
              <div className="grid gap-1.5">
                <Label htmlFor="cluster-agents">{t("cluster.agents")}</Label>
                <Input id="cluster-agents" type="number" min={0} value={form.agents} disabled={creating} onChange={(e) => set({ agents: asNumber(e.target.value) })} />
              </div>
            </div>
            <Collapsible open={advanced} onOpenChange={setAdvanced}>
              <CollapsibleTrigger className="flex items-center gap-1 text-sm font-medium">
                <ChevronRight className={cn("size-4 transition-transform", advanced && "rotate-90")} />
                {t("cluster.advanced")}
              </CollapsibleTrigger>
              <CollapsibleContent>
                <div className="mt-3 grid gap-3">
                  <div className="grid gap-1.5">
                    <Label htmlFor="cluster-image">{t("cluster.image")}</Label>
                    <Input id="cluster-image" placeholder={t("cluster.imagePlaceholder")} value={form.image} disabled={creating} onChange={(e) => set({ image: e.target.value })} />
                  </div>
                  <div className="grid gap-1.5">
                    <Label>{t("cluster.portMappings")}</Label>
                    {form.portMappings.map((p, i) => (
                      <div key={i} className="flex items-center gap-2">
                        <Input
                          type="number"
                          min={1}
                          placeholder={t("cluster.hostPort")}
                          value={p.host}
                          disabled={creating}
                          onChange={(e) => set({ portMappings: form.portMappings.map((q, j) => (j === i ? { ...q, host: asNumber(e.target.value) } : q)) })}
                        />
                        <span>:</span>
                        <Input
                          type="number"
                          min={1}
                          placeholder={t("cluster.containerPort")}
                          value={p.container}
                          disabled={creating}
                          onChange={(e) => set({ portMappings: form.portMappings.map((q, j) => (j === i ? { ...q, container: asNumber(e.target.value) } : q)) })}
                        />
                        <Button
                          type="button"
                          variant="ghost"
                          size="icon"
                          aria-label={t("cluster.removePortMapping")}
                          disabled={creating}
                          onClick={() => set({ portMappings: form.portMappings.filter((_, j) => j !== i) })}
                        >
                          <X className="size-4" />
                        </Button>
                      </div>
                    ))}
                    <Button
                      type="button"
                      variant="outline"
                      size="sm"
                      className="w-fit"
                      aria-label={t("cluster.addPortMapping")}
                      disabled={creating}
                      onClick={() => set({ portMappings: [...form.portMappings, { host: 8080, container: 80 }] })}
                    >
                      <Plus className="size-4" />
                    </Button>
                  </div>
                  <div className="flex items-center gap-2">
                    <Switch id="cluster-registry" checked={form.enableRegistry} disabled={creating} onCheckedChange={(v) => set({ enableRegistry: v })} />
                    <Label htmlFor="cluster-registry">{t("cluster.enableRegistry")}</Label>
                  </div>
                  {form.enableRegistry && (
                    <div className="grid gap-1.5">
                      <Label htmlFor="cluster-registry-port">{t("cluster.registryPort")}</Label>
                      <Input
                        id="cluster-registry-port"
                        type="number"
                        min={1}
                        value={form.registryPort}
                        disabled={creating}
                        onChange={(e) => set({ registryPort: asNumber(e.target.value) })}
                      />
                    </div>
                  )}
                </div>
              </CollapsibleContent>
            </Collapsible>
          </form>
        )}
        <DialogFooter>
          {log.length > 0 ? (
            !creating && <Button onClick={close}>{tc("common.close")}</Button>
          ) : (
            <>
              <Button variant="outline" disabled={creating} onClick={close}>
                {tc("common.cancel")}
              </Button>
              <Button type="submit" form="create-cluster-form" disabled={creating || !createFormValid(form)}>
                {creating ? tc("common.creating") : tc("common.create")}
              </Button>
            </>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
