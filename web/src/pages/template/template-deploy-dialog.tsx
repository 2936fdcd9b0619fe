// Creating (not starting) a container from a container template; secret values are asked
// for here and used for this deployment only.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { containerCommands } from "../../commands/container";
import { getErrorMessage } from "../../commands/errors";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input, Label } from "../../components/ui/inputs";
import type { ContainerTemplate } from "../../db/template-service";
import { buildCreateBody, defaultContainerName } from "./template-rules";

export function TemplateDeployDialog({
  template,
  onClose,
  onDeployed,
}: {
  template?: ContainerTemplate;
  onClose(): void;
  /** Counts the use; a failure there does not undo the container. */
  onDeployed(template: ContainerTemplate): Promise<void>;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [secrets, setSecrets] = useState<Record<string, string>>({});
  const [deploying, setDeploying] = useState(false);
  useEffect(() => {
    setName("");
    setSecrets({});
  }, [template]);
  if (!template) return null;
  const config = template.config;
  const env = config.Env ?? [];
  const secretEntries = env.filter((e) => e.secret);
  const bindings = Object.entries(config.HostConfig?.PortBindings ?? {});
  const binds = config.HostConfig?.Binds ?? [];

  const deploy = async () => {
    const missing = secretEntries.find((e) => !(secrets[e.key] ?? "").trim());
    if (missing) return void toast.error(`${t("template.deploy.secretRequired")}${missing.key}`);
    setDeploying(true);
    try {
      const containerName = name.trim() || defaultContainerName(template.metadata.name, Date.now());
      await containerCommands.createContainer({ name: containerName }, buildCreateBody(config, secrets));
    } catch (error) {
      console.error("Failed to deploy container", error);
      toast.error(`${t("template.deploy.failed")}: ${getErrorMessage(error)}`);
      setDeploying(false);
      return;
    }
    // The container exists: a retry would make a second one, so a failed count is only logged.
    await onDeployed(template);
    setDeploying(false);
    toast.success(t("template.deploy.success"));
    onClose();
  };

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>{t("template.deploy.title")}</DialogTitle>
          <DialogDescription>
            {template.metadata.name} - {config.Image}
          </DialogDescription>
        </DialogHeader>
        <div className="space-y-4">
          <div className="space-y-1.5">
            <Label htmlFor="deploy-name">{t("template.fields.containerName")}</Label>
            <Input id="deploy-name" value={name} placeholder={t("template.deploy.namePlaceholder")} onChange={(e) => setName(e.target.value)} />
          </div>
          {secretEntries.length > 0 && (
            <div className="space-y-2">
              <p className="text-sm">{t("template.deploy.secretsIntro")}</p>
              {secretEntries.map((e) => (
                <div key={e.key} className="space-y-1">
                  <Label htmlFor={`secret-${e.key}`} className="font-mono">
                    {e.key}
                  </Label>
                  <Input
                    id={`secret-${e.key}`}
                    type="password"
                    autoComplete="off"
                    value={secrets[e.key] ?? ""}
                    placeholder={t("template.deploy.secretPlaceholder")}
                    onChange={(ev) => setSecrets((s) => ({ ...s, [e.key]: ev.target.value }))}
                  />
                </div>
              ))}
            </div>
          )}
          <div className="space-y-1.5">
            <Label>{t("template.deploy.preview")}</Label>
            <div className="h-[200px] space-y-1 overflow-y-auto rounded-md border bg-muted/30 p-3 font-mono text-xs">
              <div>Image: {config.Image}</div>
              {bindings.length > 0 && <div>Ports: {bindings.map(([key, list]) => `${list[0]?.HostPort ?? ""}:${key}`).join(", ")}</div>}
              {binds.length > 0 && <div>Volumes: {binds.length} bind(s)</div>}
              {env.length > 0 && (
                <div className="flex flex-wrap items-center gap-1">
                  Env:
                  {env.map((e) => (
                    <Badge key={e.key} variant={e.secret ? "destructive" : "outline"}>
                      {e.secret ? `${e.key} 🔒` : e.key}
                    </Badge>
                  ))}
                </div>
              )}
              {config.HostConfig?.RestartPolicy?.Name && <div>Restart: {config.HostConfig.RestartPolicy.Name}</div>}
            </div>
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button disabled={deploying} onClick={() => void deploy()}>
            {deploying ? t("template.deploy.deploying") : t("template.deployBtn")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
