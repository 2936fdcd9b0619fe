// Deploying a stack template as a compose project on the current engine.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Layers, Play, TriangleAlert } from "lucide-react";
import { toast } from "sonner";
import { composeCommands } from "../../commands/compose";
import { getErrorMessage } from "../../commands/errors";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input, Label, Textarea } from "../../components/ui/inputs";
import type { StackTemplate } from "../../db/stack-template-service";
import { parseOverrides, stackProjectName } from "./template-rules";

export function StackDeployDialog({
  stack,
  cliInstalled,
  onClose,
  onDeployed,
}: {
  stack?: StackTemplate;
  cliInstalled: boolean;
  onClose(): void;
  /** Counts the deployment; a failure there does not undo the project. */
  onDeployed(stack: StackTemplate): Promise<void>;
}) {
  const { t } = useTranslation();
  const [project, setProject] = useState("");
  const [overrides, setOverrides] = useState("");
  const [deploying, setDeploying] = useState(false);
  useEffect(() => {
    setProject(stack ? stackProjectName(stack.metadata.name) : "");
    setOverrides("");
  }, [stack]);
  if (!stack) return null;

  const deploy = async () => {
    const name = project.trim();
    if (!name) return void toast.error(t("stack.deploy.projectNameRequired"));
    setDeploying(true);
    let warning: string | null | undefined;
    try {
      ({ warning } = await composeCommands.deployComposeStack(stack.composeContent, name, parseOverrides(overrides)));
    } catch (error) {
      // Compose's own text says what it refused.
      console.error("Failed to deploy stack:", error);
      toast.error(getErrorMessage(error) || t("stack.deploy.failed"));
      setDeploying(false);
      return;
    }
    await onDeployed(stack);
    setDeploying(false);
    if (warning) toast.warning(warning);
    toast.success(t("stack.deploy.success"));
    onClose();
  };

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Layers className="size-5" />
            {t("stack.deploy.title")}
          </DialogTitle>
          <DialogDescription>{t("stack.deploy.description", { name: stack.metadata.name })}</DialogDescription>
        </DialogHeader>
        <div className="space-y-4">
          <div className="space-y-1.5">
            <Label htmlFor="stack-project">{t("stack.deploy.projectName")} *</Label>
            <Input id="stack-project" value={project} placeholder="my-stack" onChange={(e) => setProject(e.target.value)} />
            <p className="text-xs text-muted-foreground">{t("stack.deploy.projectNameHint")}</p>
          </div>
          <div className="space-y-1.5">
            <Label>
              {t("stack.services")} ({stack.services.length})
            </Label>
            <div className="flex h-24 flex-wrap content-start gap-1 overflow-y-auto rounded-md border p-2">
              {stack.services.map((s) => (
                <Badge key={s} variant="outline">
                  {s}
                </Badge>
              ))}
            </div>
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="stack-overrides">{t("stack.deploy.envOverrides")}</Label>
            <Textarea id="stack-overrides" rows={4} className="font-mono" value={overrides} placeholder={"DB_PASSWORD=secret\nAPI_KEY=key"} onChange={(e) => setOverrides(e.target.value)} />
            <p className="text-xs text-muted-foreground">{t("stack.deploy.envOverridesHint")}</p>
          </div>
          {!cliInstalled && (
            <div className="flex items-center gap-2 rounded-md border border-destructive/40 bg-destructive/10 p-3 text-sm text-destructive">
              <TriangleAlert className="size-4 shrink-0" />
              {t("compose.dockerCliRequired")}
            </div>
          )}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button disabled={deploying || !cliInstalled} onClick={() => void deploy()}>
            <Play />
            {deploying ? t("template.deploy.deploying") : t("template.deployBtn")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
